#pragma once
// Every constant the maze finder uses, grouped by the stage that uses it,
// each with its default and why. findMazeInMedian and findMaze take one
// record and check it before they start (mazeTuningProblem); the stages
// take their own group. mazeTuningFields lists every field with its range:
// the checks, the tests and verdaxel-maze-table's listing come from it.
#include <cstdint>
#include <string>
#include <vector>

struct MazeTuning {
  // The pictures searched (planes.h).
  struct Planes {
    // Longest side of the picture the search starts on, pixels: a maze fills
    // a good share of the frame, and its arms stay several pixels wide.
    double workingSize = 640;
    // Gaussian smoothing of that picture, working pixels: calms the sensor's
    // and the codec's noise without merging a wall's two edges.
    double smoothing = 1.0;
    // And of the full-size picture the plus is placed in, full pixels.
    double fullSmoothing = 1.0;
  } planes;

  // Candidate orientations of the plus (orientation.h).
  struct Orientations {
    int most = 5;  // orientations tried per plane: the plus's, a table's, a frame's...
    // A peak of the folded histogram under this share of the highest is
    // another line in the scene, not a candidate.
    double leastPeak = 0.15;
    // Gradients under this many times the plane's noise are left out of the
    // histogram: flat floor votes for every direction.
    double gradientGate = 2;
    // The two pairs may meet this far off square, degrees (a camera not quite
    // above the maze); either axis may sit this far from the folded peak.
    double maxSkew = 8;
    double peakReach = 1;
    // Each axis is then turned, within sharpenReach degrees in steps of
    // sharpenStep, to where its edges line up most sharply; gradients count
    // there where dominance times their other component.
    double sharpenReach = 4;
    double sharpenStep = 0.25;
    double dominance = 2;
    // Candidates whose two normals both lie within this many degrees of a
    // stronger one's are that one again.
    double sameTurn = 2;
  } orientations;

  // Pairs of parallel edges across each axis (strips.h).
  struct Strips {
    double minHalfWidth = 2.5;   // narrowest arm searched, half-width in full pixels
    double maxWidthShare = 0.34; // widest arm, share of the picture's shorter side
    // A profile peak under this share of the highest is left out: the
    // remaining ones are a maze's edges, walls and the scene's long lines.
    double peakShare = 0.05;
    int paired = 12;  // strongest strips of each axis paired into crosses
    int lastResortPaired = 40;  // and in the faint edges' attempt (find.h)
    // A gradient counts towards an axis's profile where it is this many times
    // its component along the other axis: edges of that direction only.
    double axisDominance = 2;
  } strips;

  // Walking an arm out from the centre along its two edges (arms.h).
  struct Arms {
    // An edge shows where the gradient across it, of the strip's sign, is at
    // least edgeNoise times the plane's noise plus edgeLevels...
    double edgeNoise = 3;
    double edgeLevels = 0.5;
    // The faint edges' floor, for the attempt that searches again where no
    // plus shows (find.h): in the median of a lossy video an arm on a desk of
    // about its own gray shows edges of 1 to 2 levels along its length.
    double faintEdgeNoise = 2;
    double faintEdgeLevels = 0.25;
    // ...and at least edgeRelative of what the walk's best fifth shows: the
    // arm's own contrast sets the bar, so where the edges fade is its end.
    double edgeRelative = 0.25;
    double edgeReach = 1.5;  // an edge is sought this many pixels either side of its line
    // The arm ends where its edges stop showing along this share of it: each
    // place shown counts one, each not shown minShare / (1 - minShare).
    double minShare = 0.6;
  } arms;

  // Crosses: a strip of each axis and the four arms they make (cross.h).
  struct Crosses {
    double widthRatio = 1.8;   // the two strips may differ in width by this factor
    double squareWidths = 1.15; // widths within this factor count in full
    double widthPenalty = 0.5;  // the score lost at widthRatio
    double minArmShown = 2;     // each arm shows its edges over at least this many half-widths
    double maxArmLength = 40;   // and runs at most this many: a maze's arms are not cables
    double longArmCap = 1.5;    // an arm counts at most this many times the median arm
  } crosses;

  // Which pair is closed (pair.h).
  struct Pair {
    // Strips about a cross's strip taken as its pair's band: at least this
    // share of its strength, within nestedReach of its half-width of its
    // middle, their edges showing along nestedShown of both arms.
    double nestedStrength = 0.08;
    double nestedReach = 2.5;
    double nestedShown = 0.5;
    // Another strip about the cross's strip holds it, or lies in it, with
    // both edges at least this many cells from its: nearer, it is that
    // strip again, not a wall's line.
    double lineApart = 1;
    // Wall lines lie about the strip's middle: a strip's middle within this
    // many cells of its own (grain or a cable beside one arm does not).
    double linesCentred = 1;
    // Wall lines tell a pair where they are this share of the strength of
    // its own strip: a wall stands out, wood grain along an arm does not.
    double lineStrength = 0.12;
    // A line inside the strip lies within this share of its half-width of
    // its edges.
    double lineDepth = 0.3;
    // The walls widen the closed arms' band: a band widenLeast times the
    // other's tells the pair not at all, one widenFull times it fully.
    double widenLeast = 1.08;
    double widenFull = 1.25;
  } pair;

  // Placing the closed arms' floor and refining at full size (floor.h).
  struct Floor {
    double refineReach = 1.5;   // edges sought this many working pixels about the coarse ones
    double floorWidthMatch = 0.12;  // a closed floor this share off the open floor's width is no floor
    // Two measures of the closed floor agree within endsAgree pixels or
    // agreeShare of R, whichever is more.
    double endsAgree = 1.5;
    double agreeShare = 0.04;
    // A floor strip lies this many pixels inside the band of walls: its
    // edges are the walls' feet, not their outer edges.
    double wallClearance = 1.5;
    // An open arm's tip places the centre where the step at its end is at
    // least this share of the arm's floor edges' own.
    double tipClarity = 0.5;
  } floor;

  // How sure the finder is (confidence.h): each piece of evidence maps to 0
  // at its first bound and 1 at its second, the confidence is the least
  // (the closed pair's share is the pair stage's own clarity).
  struct Confidence {
    double coverageLeast = 0.35, coverageFull = 0.6;  // share of each arm its edges show along
    double armsLeast = 2.5, armsFull = 4;             // shortest arm shown, half-widths
    double runnerUpLeast = 1.05, runnerUpFull = 1.3;  // the best plus over the next other plus
    double threshold = 0.5;  // below it: "no maze found: unsure"
    // Another plus counts as the runner-up when its centre lies this many
    // half-widths away or it is turned this many degrees.
    double otherCentre = 1.0;
    double otherTurn = 5;
  } confidence;

  // Larger pictures are refused before anything is allocated.
  int64_t maxPixels = int64_t{64} * 1024 * 1024;
};

// One field of the record: its stage, its name, its range and how to read
// and write it (as a double; whole-number fields round).
struct MazeTuningField {
  const char* stage;
  const char* name;
  double least;
  double most;
  double (*get)(const MazeTuning&);
  void (*set)(MazeTuning&, double);
};
const std::vector<MazeTuningField>& mazeTuningFields();

// Why the record cannot be used (a field out of its range, or two bounds
// the wrong way round), empty when it can.
std::string mazeTuningProblem(const MazeTuning& tuning);
