#pragma once
// Finds the plus maze in a top-down picture of it (the background frame, best
// taken before the animal is put in): the centre X0, Y0 and the arm
// half-width R that the boundary controls hold, so the region rectangles fit
// the maze without dragging the three valuators.
//
// Method. The gray level of each pixel is (red + green + blue) / 3, as in the
// pixel pipeline. Otsu's method splits the gray levels, averaged over 3 x 3
// pixels to calm the noise, into two classes; the maze is told from the
// floor at the level midway between the two class means (for a clean
// two-level picture, midway between the two levels), and a 3 x 3 majority
// vote clears isolated noise pixels from that mask without moving a straight
// edge. Either class may be the maze (a bright maze on a dark floor or a dark
// maze on a light floor): both are tried, and only a class that forms a plus
// shape is taken.
//
// The closed arms make one dominant band in the mask's column profile (maze
// pixels per column), the open arms one in its row profile; each band is
// found where its profile stands above half the way from the profile's
// median to its peak, and it must be the only such band. Each band is then
// measured across its arms, line by line away from the centre square: the
// run of maze pixels in each line gives the arm's edges there, a straight
// line fitted through the runs' centres follows a slightly rotated arm, and
// the mean of the middle half of the runs' lengths, corrected for that slope,
// is the arm's width. X0, Y0 is where the two centre lines cross.
//
// How X0, Y0 and R relate to the arms: the region rectangles take the closed
// arms as x in [X0 - R, X0 + R) and the open arms as y in [Y0 - R, Y0 + R).
// A band whose pixels span [s, e) has centre (s + e) / 2 and width e - s, so
// X0 (Y0) is the closed (open) band's centre and R half the width of the
// narrower band, each rounded to the nearest whole pixel (halves up: an odd
// width gives a boundary one pixel wider than the arm, never narrower). A
// maze drawn with arms spanning exactly [X0 - R, X0 + R) and [Y0 - R, Y0 + R)
// gives back exactly X0, Y0 and R.
//
// Nothing is guessed: the result is "not found", with a reason, for a missing
// picture, one too large, a uniform one, when a band is missing or is not the only
// one, when the arms are too short to measure, when the two widths disagree
// by more than the tolerance, when an arm is tilted too far, when the arms
// reach the frame's edge sideways (the maze not wholly in view), or when too
// much of the area outside the plus has the maze's level.

#include <cstdint>
#include <string>

struct MazeGeometry {
  int x0 = 0;  // centre x: the closed arms span x in [x0 - r, x0 + r)
  int y0 = 0;  // centre y: the open arms span y in [y0 - r, y0 + r)
  int r = 0;   // half-width of the arms
};

// One band of arms as measured: the closed arms' band runs down the picture
// (its edges are x values), the open arms' band across it (edges are y).
struct MazeBand {
  double start = 0;        // first edge of the band where the two bands cross, pixels
  double end = 0;          // far edge (end - start = width)
  double width = 0;        // width across the arms, pixels
  // Closed arms: positive when the lower arm leans right; open arms: positive
  // when the right arm leans down.
  double tiltDegrees = 0;
  int lines = 0;           // lines across the arms the width was measured on
};

struct MazeDetectOptions {
  // The two bands' widths may differ by this share of the narrower one, or by
  // minWidthTolerance pixels when that is more, before the frame is refused.
  double widthTolerance = 0.25;
  double minWidthTolerance = 3;
  double minContrast = 16;       // least difference of the two class means, gray levels
  int minArmWidth = 4;           // a band narrower than this (pixels) is noise
  int minLines = 6;              // least lines across the arms to measure a band on
  double maxTiltDegrees = 8;     // arms tilted further from the frame's axes are refused
  double maxOutsideShare = 0.2;  // most of the area outside the plus that may have the maze's level
  int64_t maxPixels = int64_t{64} * 1024 * 1024;  // larger frames are refused, nothing allocated
};

struct MazeDetection {
  bool found = false;
  MazeGeometry geometry;      // the boundary, when found
  std::string reason;         // why nothing was found; empty when found
  double threshold = 0;       // gray level between floor and maze (0 before the split)
  bool mazeIsBright = true;   // the maze is the class above the threshold
  MazeBand closedArms;        // measured when the search got that far
  MazeBand openArms;
  double outsideShare = 0;    // share of the area outside the plus that has the maze's level
};

// rgb: width x height pixels of three bytes (red, green, blue), top row
// first, rows of exactly 3 x width bytes. Any width and height are safe;
// the buffers made come to about three bytes per pixel, freed on return.
MazeDetection detectMaze(const uint8_t* rgb, int width, int height,
                         const MazeDetectOptions& options = {});

// The same on gray levels of one byte per pixel (the background buffer).
MazeDetection detectMazeInGray(const uint8_t* gray, int width, int height,
                               const MazeDetectOptions& options = {});

// The maze at any rotation, found in a real picture: a single frame or the
// background (the median of frames over time). Built for what lab cameras
// see: walls in perspective that take more of the picture than the arm floor
// between them, clear acrylic with reflections, a lower platform around the
// centre, dim, warm or uneven light, cables and hands beside the maze, an
// animal on it.
//
// Method. The picture is shrunk to a working size and smoothed, and its
// gradients taken. The edges' directions, folded to a quarter turn, give a
// histogram whose peaks are the candidate orientations of the plus (its two
// axes lie a quarter turn apart, so both fold onto one peak). For each
// candidate, the signed gradient across each axis is summed along lines of
// that axis: every long straight edge of the maze becomes a sharp peak of
// one of the two profiles, and the edges of clutter, lying every way, mostly
// cancel. An arm floor is a pair of opposite peaks (floor brighter or darker
// than both its sides); the two arm pairs are taken as the pair in each
// profile that together are strongest with the same width, so a wall's edges
// or a platform's do not pass for the floor. The orientation is then refined
// by the sharpness of the four edges, and their places by the same profiles
// on the picture at full size. The centre is where the two floors' middle
// lines cross.
//
// Each of the four arms is then walked out from the centre along both of its
// floor edges: an arm that shows no edges beside its floor over at least
// minArmLength half-widths, or over less than minArmShare of the longest
// arm's length (but for an arm the frame cuts), is no arm, and nothing is
// found, nor where an arm runs more than maxArmLength half-widths (two
// cables crossing); where the edges stop is the arm's end (or the frame's edge). A plus
// whose longer pair of arms spans less than minSpanShare of the picture's
// shorter side is no maze either (a time stamp's characters).
//
// Which pair is closed: along each arm, the lines parallel to it just beyond
// its floor edges are measured against the floor edges themselves. Walls,
// whether wood or clear acrylic, in perspective or not, make such lines; the
// surround beside an open arm does not. When one pair's arms show them
// clearly more than the other's (wallRatio), or faint walls many times more
// (faintWallRatio), and each of the two arms shows at least a third of what
// its partner does (walls stand along both closed arms, while a cable or a
// table's edge may run beside one arm alone), that pair is closed (rule
// "walls"). Where no such lines
// show (walls a pixel or two thick in a small picture), walls still widen
// the band their arms' edges bound: a pair whose band is clearly wider than
// the other's (wallWidening) is closed (rule "walls widen the arms"), R is
// then the other pair's. Otherwise the pair nearer the picture's vertical is
// taken as closed (rule "nearer the vertical").
//
// With walls, the open arms' edges are the floor's own and give R and the
// orientation: the plus is turned to their line, measured place by place
// along the arms at full size (walls in perspective lean away from the
// camera and pull the four edges' sharpness a few tenths of a degree). The
// closed arms' floor is the band of that width between their edges that best has
// the open floor's level, its edges the strongest pair among the bands
// that have it about as well. Where the open arms' edges end beside the centre
// is where the closed arms' floor begins: when both ends are sharp, move the
// band by a good share of R and place it where the floor's level holds,
// they place it instead.
//
// In a colour picture the maze may stand out by colour rather than by
// brightness (wood on a blue-gray desk): when the gray levels show no maze,
// findMaze searches the warm-cold difference (red - blue) the same way. It
// does so too when the gray levels only guess the closed pair, and takes the
// colours' fit when that is the same cross and its walls told the pairs apart.
//
// Nothing is guessed: the result is "not found" with a reason for a missing,
// too large or featureless picture, no pair of parallel arm edges, two arm
// pairs of different widths, an arm that does not show, a centre outside
// the picture, or two orientations that fit about as well.

struct MazeFitOptions {
  int workingSize = 640;         // longest side of the picture searched at first, pixels
  double minHalfWidth = 2.5;     // least R searched, pixels of the full picture
  double maxWidthShare = 0.34;   // widest arm floor searched, share of the picture's shorter side
  double widthTolerance = 0.05;  // the two floors' widths may differ by this share (or 1.5 px)
  double minArmLength = 4;      // least arm length shown, in half-widths from the centre
  double maxArmLength = 40;     // most arm length, in half-widths from the centre
  double minArmShare = 0.35;    // least arm length, share of the longest (unless cut by the frame)
  double minEdgeShare = 0.6;     // least share of an arm's length along which both edges show
  // The gradient both floor edges of an arm must reach where they show:
  // edgeFloorNoise times the flat areas' noise (their median gradient) plus
  // edgeFloorLevels. Where findMaze and findMazeInMedian find no maze, they
  // search once more at the faint floor: an arm's edges may be faint rather
  // than absent. In the median of a lossy video, an arm on a desk of about
  // its own gray shows edges of 1 to 2 levels along its whole length, while
  // beyond its end the noise leaves well under one. The faint floor is not
  // the usual one: it lets clutter's lines pass for arms more often.
  double edgeFloorNoise = 3;
  double edgeFloorLevels = 0.5;
  double faintEdgeFloorNoise = 2;
  double faintEdgeFloorLevels = 0.25;
  // Least span of the longer arm pair, end to end, as a share of the
  // picture's shorter side (inside any bars).
  double minSpanShare = 0.2;
  double wallRatio = 1.8;        // walls decide when one pair shows them this many times more
  double minWallEvidence = 0.5;  // and at least this much (wall lines against floor edges)
  // Or faint walls (a small picture, clear acrylic, dim light), shown this
  // many times more by one pair and at least this much.
  double faintWallRatio = 3;
  double minFaintWallEvidence = 0.15;
  // Either way, the pair's weaker arm shows at least this share of the
  // pair's mean: a third of what its partner shows.
  double wallsOnBothArms = 0.5;
  // Or, where no wall lines show, the walls' width: one pair's edges bound
  // a band wider than the other's by this share of the narrower half-width,
  // and by at least minWallWidening pixels of half-width.
  double wallWidening = 0.15;
  double minWallWidening = 1.5;
  // With walls, the closed arms' floor is a band of the open arms' width
  // whose level is off the open floor's by at most this many times the
  // best band's (its edges then the strongest pair of such bands).
  double floorLevelFit = 1.25;
  // A band placed by its edges instead (an end showing none, below, or the
  // open arms' edges' ends) may also be off the floor's level by at most
  // floorLevelSlack levels more than the best band: where floor, walls and
  // shadows lie within a few levels of each other (dim light, clear walls),
  // the level tells bands apart no more finely.
  double floorLevelSlack = 2;
  // Where an end of that band shows no edge within 1.5 px (under
  // bandEdgeMissing of the strongest edge across the closed arms), the band
  // among those that fit the floor's level whose weaker end is strongest,
  // if that end is at least bandEdgesShown of the strongest edge.
  double bandEdgeMissing = 0.05;
  double bandEdgesShown = 0.1;
  // Where the open arms' floor edges end beside the centre places the
  // closed arms' floor: the ends move the floor's band when the edges are
  // this many times stronger beyond each end than before it, no end lies
  // more than edgeEndInside of R (+ 1.5 px) inside R, the ends lie 2 R
  // apart (give or take edgeEndTolerance of R, or 2 px), they move the band
  // by at least edgeEndMove of R, and the band they place fits the floor's
  // level (floorLevelFit, floorLevelSlack). An end further inside (the band
  // placed far off by the floor's level where tall walls lean over the
  // floor) still moves it when the ends lie 2 R apart within
  // edgeEndFarTolerance of R (or 1 px).
  double edgeEndContrast = 3;
  double edgeEndInside = 0.2;
  double edgeEndTolerance = 0.25;
  double edgeEndFarTolerance = 0.08;
  double edgeEndMove = 0.1;
  // Sharp ends within edgeEndsAgree px of the band the floor's level placed,
  // unless both lie inside R by more than edgeEndFarTolerance of it (or
  // 1 px), leave it there, whatever the open arms' tips say (below).
  double edgeEndsAgree = 1;
  // The open arms' tips place the centre between them where each shows at
  // least tipClarity of the strength of its arm's floor edges, they move
  // the closed arms' floor by tipMoveLeast px to tipMoveMost of R, and the
  // ends did not agree with the floor's level (edgeEndsAgree).
  double tipClarity = 0.5;
  double tipMoveLeast = 1.5;
  double tipMoveMost = 1.25;
  // A tip only the second picture shows (the warmth) is also at least
  // tipStandsOut times the median of the gradients along the arm about it.
  double tipStandsOut = 8;
  // With walls, the plus is turned to the open arms' floor edges' own line,
  // over up to openEdgePasses passes, each turning it by leastOpenEdgeTurn
  // to maxOpenEdgeTurn degrees (more: something else's line).
  int openEdgePasses = 3;
  double leastOpenEdgeTurn = 0.02;
  double maxOpenEdgeTurn = 3;
  // The arm pairs may meet off square by up to maxSkew degrees (a camera
  // tilted a little off the vertical); a difference under minSkew is taken
  // as square. 0: square only.
  double maxSkew = 8;
  double minSkew = 0.5;
  // The strongest ways to pair the floors' edges walked at each orientation.
  // Where findMaze and findMazeInMedian find no plus that way, at either
  // edge floor, they search once more walking lastResortWays: a floor
  // barely apart from the desk along one arm (a gray floor on a gray desk)
  // makes a weak pair, which clutter's bright lines outrank by hundreds.
  // Only as a last resort: so many ways let clutter make a plus more often.
  int waysWalked = 16;
  int lastResortWays = 256;
  double ambiguity = 0.9;        // a second orientation scoring this share of the best refuses
  int64_t maxPixels = int64_t{64} * 1024 * 1024;  // larger frames are refused
};

// Arms by region index: REGION_UPPER, REGION_RIGHT, REGION_LOWER, REGION_LEFT.
struct MazeFit {
  bool found = false;
  std::string reason;  // why nothing was found; empty when found
  double x0 = 0;       // centre, pixels (pixel x spans [x, x + 1))
  double y0 = 0;
  double r = 0;              // half-width of the arm floor between the walls, pixels
  double angle = 0;          // closed arms' axis from the vertical, clockwise, degrees, (-90, 90]
  double armLength[4] = {};  // centre to each arm's end (or the frame's edge), pixels
  // The rule that chose the closed pair: "walls", "walls widen the arms" or
  // "nearer the vertical".
  std::string closedRule;
  // Wall lines against floor edges, the mean of each pair's two arms:
  // closed pair, open pair.
  double wallEvidence[2] = {};
  // The open arms' axis turned this much further than square to the closed
  // arms' axis, clockwise, degrees (maze_layout.h; MazeFitOptions::maxSkew).
  double skew = 0;
  // With walls: how clearly the open arms' floor edges stand out of the
  // floor's own lines, the weaker edge against the strongest of them; with
  // the pair guessed, the less clear of the two pairs; else 0.
  double edgeClarity = 0;
  // Arms this picture shows too little of, shown in the other reading
  // (the warmth beside the gray levels, or the other way round).
  int armsFromOther = 0;
  // With walls: whether a second measure places the closed arms' floor
  // where it lies, the open edges' sharp ends agreeing with the floor's
  // level or both open arms' tips clear (MazeFitOptions::tipMoveMost).
  bool floorChecked = false;
  // With walls: whether the open edges' sharp ends placed the closed arms'
  // floor (or agreed with its level) and the tips, clear, agree with them.
  bool floorConfirmed = false;
  MazeGeometry geometry;        // x0, y0 and r rounded to whole pixels for the boundary
};

// The picture inside black (or any one-level) bars: a 4:3 picture in a 16:9
// frame, or the reverse. A column (row) at the frame's edge is bar when all
// but 1% of its pixels lie within a few levels of the edge column's median,
// and so is each next one inwards that does. Bars come in pairs of about one
// width on opposite sides (a single dark or clipped edge is the scene's),
// each at most 0.4 of the frame's width (height).
// Where findMazeInGray finds no maze in the frame, it searches the picture
// inside its bars: a bar's edge is the longest straight edge in the frame,
// and no arm.
struct PictureArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
PictureArea pictureInsideBars(const uint8_t* gray, int width, int height);

// rgb: width x height pixels of three bytes, top row first, rows of exactly
// 3 x width bytes; gray: one byte per pixel. Any size is safe. findMaze
// searches the gray levels and the warmth (warmthLevels) and takes the
// colours' fit where the gray levels find no maze, only guess the closed
// pair, or show the open floor's edges much less clearly. Each search walks
// its arms in the other levels too: an arm as bright as its surround in
// places may differ from it in colour there, and the other way round.
MazeFit findMaze(const uint8_t* rgb, int width, int height, const MazeFitOptions& options = {});
MazeFit findMazeInGray(const uint8_t* gray, int width, int height,
                       const MazeFitOptions& options = {});

// The maze of a video scored against the median of its frames: searched in
// the median's gray levels (no animal, no hand, little noise) and in the
// median of the frames' warmth (warmthLevels), where a maze that stands out
// from its surround by colour alone shows, the two fits weighed (and their
// arms walked in both) as findMaze does; else in the last colour frame sampled. median and
// warmthMedian: one byte per pixel; colourFrame: three, as findMaze takes;
// any may be null.
MazeFit findMazeInMedian(const uint8_t* median, const uint8_t* warmthMedian,
                         const uint8_t* colourFrame, int width, int height);
