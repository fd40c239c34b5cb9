#pragma once
// Finds the plus maze in a picture of it: its centre, the half-width R of
// its arm floor, the closed arms' angle, how far off square the arms meet,
// each arm's length, and which pair is closed. With a confidence and the
// evidence behind it; below the confidence threshold nothing is found, and
// the reason says why ("unsure: ...").
//
// The stages, each in its own file, hand typed records on:
//   planes.h       the pictures searched: gray levels, warmth, colour
//   orientation.h  the orientations the plus may have
//   strips.h       pairs of parallel edges across each axis
//   arms.h         the evidence along one arm
//   cross.h        a strip of each axis and the four arms they make
//   pair.h         which pair is closed
//   floor.h        the plus placed at full size, the closed floor in it
//   choice.h       choosing between the planes' readings
//   confidence.h   how sure, and why
// and the order of attempts below (kMazeAttempts). Every constant is in
// one record, MazeTuning (tuning.h).
#include <cstdint>
#include <string>

#include "analysis/maze/confidence.h"
#include "analysis/maze/rules.h"
#include "analysis/maze/tuning.h"

struct MazeGeometry {
  int x0 = 0;  // centre x: the closed arms span x in [x0 - r, x0 + r)
  int y0 = 0;  // centre y: the open arms span y in [y0 - r, y0 + r)
  int r = 0;   // half-width of the arms
};

// Arms by region index: REGION_UPPER, REGION_RIGHT, REGION_LOWER, REGION_LEFT.
struct MazeFit {
  bool found = false;
  bool plusRead = false;  // a plus was read: found, or refused as unsure (the fields below hold it)
  std::string reason;     // why nothing was found; empty when found
  double x0 = 0;       // centre, pixels (pixel x spans [x, x + 1))
  double y0 = 0;
  double r = 0;              // half-width of the arm floor, pixels
  double angle = 0;          // closed arms' axis from the vertical, clockwise, degrees, (-90, 90]
  // The open arms' axis turned this much further than square to the closed
  // arms' axis, clockwise, degrees (maze_layout.h).
  double skew = 0;
  double armLength[4] = {};  // centre to each arm's end (or the frame's edge), pixels
  double confidence = 0;     // 0..1; found only at MazeTuning::Confidence::threshold or above
  MazeEvidence evidence;
  MazeDoubt weakest = MazeDoubt::kNone;
  PlaneKind plane = PlaneKind::kGray;    // the picture it was read in
  PairRule closedBy = PairRule::kUnsure;
  FloorRule floorBy = FloorRule::kBandMiddle;
  ChoiceRule chosenBy = ChoiceRule::kPlanesAgree;
  int attempt = 0;  // which of kMazeAttempts found it
  MazeGeometry geometry;  // x0, y0 and r rounded to whole pixels for the boundary
};

// The order of attempts: the scorer's median background first (no animal,
// no hand, little noise); where it shows no plus at all, the same with the
// faint edges' floor (MazeTuning::Arms: an arm's edges may be a level or
// two deep rather than absent) and more strips paired (a floor barely apart
// from the desk makes a weak pair, which clutter's lines outrank), both of
// which let clutter pass for arms more often; then the colour frame's
// levels. A plus an attempt shows, but
// not surely, is not settled by a later one.
enum class MazeSource { kMedian, kFrame };
struct MazeAttempt {
  const char* name;
  MazeSource source;
  bool faint;  // with the faint edges' floor
};
inline constexpr MazeAttempt kMazeAttempts[] = {
    {"the median background", MazeSource::kMedian, false},
    {"the median background's faint edges", MazeSource::kMedian, true},
    {"the colour frame", MazeSource::kFrame, false},
};

// The maze of a video scored against the median of its frames: median and
// warmthMedian one byte per pixel, colourFrame three (red, green, blue, top
// row first); any may be null. Any size is safe.
MazeFit findMazeInMedian(const uint8_t* median, const uint8_t* warmthMedian,
                         const uint8_t* colourFrame, int width, int height,
                         const MazeTuning& tuning = {});

// The maze in one colour frame, or in one picture of gray levels.
MazeFit findMaze(const uint8_t* rgb, int width, int height, const MazeTuning& tuning = {});
MazeFit findMazeInGray(const uint8_t* gray, int width, int height, const MazeTuning& tuning = {});
