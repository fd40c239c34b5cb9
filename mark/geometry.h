#pragma once
// The plus being marked by eye, and the edits the window makes to it, free
// of any window: where its handles are, which one a point is on, what a drag
// of each does, the nudges and the swap of the closed pair.
//
// The geometry follows analysis/maze_layout.h: (x0, y0) is the centre in
// picture coordinates (pixel x spans [x, x + 1)), r the arms' half-width,
// angle the closed arms' axis from the picture's vertical, clockwise, in
// degrees in (-90, 90], and armLength the arms' length from the centre (0:
// they reach the picture's edges). u runs along the open arms (towards the
// right arm), v along the closed arms (towards the lower arm).
#include <string>

#include "cli/score_video.h"

struct MarkGeometry {
  double x0 = 0;
  double y0 = 0;
  double r = 1;
  double angle = 0;
  double armLength = 0;
  bool operator==(const MarkGeometry& o) const {
    return x0 == o.x0 && y0 == o.y0 && r == o.r && angle == o.angle && armLength == o.armLength;
  }
  bool operator!=(const MarkGeometry& o) const { return !(*this == o); }
};

// The picture the plus is marked on, in pixels.
struct PictureSize {
  int width = 0;
  int height = 0;
};

// An angle in degrees turned by whole half turns into (-90, 90]; NaN and
// infinities give 0.
double wrapAngle(double degrees);

// The geometry as it is saved and drawn: the centre, R and the arm length
// whole pixels (the centre kept inside the picture, R at least 1, the arm
// length 0 or longer than R), the angle wrapped and rounded to 0.01 degree.
MarkGeometry settled(const MarkGeometry& g, PictureSize picture);

// The other pair of arms made the closed one: the angle a quarter turn on.
MarkGeometry swapClosedPair(const MarkGeometry& g, PictureSize picture);
// The centre moved by (dx, dy) pixels, and the plus turned by degrees.
MarkGeometry nudged(const MarkGeometry& g, double dx, double dy, PictureSize picture);
MarkGeometry turned(const MarkGeometry& g, double degrees, PictureSize picture);

// The four arms, in maze_layout.h's region order.
enum class Arm { kUpper = 0, kRight = 1, kLower = 2, kLeft = 3 };
constexpr int kArmCount = 4;

// A point of the picture, continuous coordinates.
struct Point {
  double x = 0;
  double y = 0;
};

// The picture point u along the open arms and v along the closed arms from
// the centre, and the reverse.
Point pictureOf(const MarkGeometry& g, double u, double v);
void mazeOf(const MarkGeometry& g, Point p, double* u, double* v);

// How far an arm is drawn from the centre: the arm length, or with 0 where
// its axis leaves the picture (R + 8 at least, so that its tip stays apart
// from the centre square).
double drawnLength(const MarkGeometry& g, Arm arm, PictureSize picture);

// What can be taken and dragged.
enum class Handle {
  kNone,
  kCentre,    // the centre square: moves the plus
  kUpperTip,  // a closed arm's tip: turns the plus and sets the arm length
  kLowerTip,
  kUpperEdge,  // an arm's edge, half way along it: sets R
  kRightEdge,
  kLowerEdge,
  kLeftEdge,
};

// Where a handle is drawn, in picture coordinates (kCentre: the centre).
Point handlePoint(const MarkGeometry& g, Handle handle, PictureSize picture);

// The handle at picture point p when the picture is shown zoom screen
// pixels a picture pixel, with handles reach screen pixels from their point
// counting as hit: tips first, then edges, then the centre handle or
// anywhere in the centre square. kNone: nothing there.
Handle handleAt(const MarkGeometry& g, Point p, double zoom, double reach, PictureSize picture);

// The geometry after dragging handle from point from to point to, starting
// from start (as it was when the drag began), settled.
MarkGeometry dragged(const MarkGeometry& start, Handle handle, Point from, Point to,
                     PictureSize picture);

// Where the plus to start from came from, and the words the window shows
// for it.
struct StartingPlus {
  MarkGeometry geometry;
  std::string source;  // "found, confidence 0.83", "not found: ...", "from the settings file"
};

// The plus to start marking from, for the result of scoreVideo with
// mazeOnly: the settings file's when its row gave the centre, R and the
// angle (rowGave), else the finder's answer, found or its unsure guess,
// else a plus at the picture's centre with R min(width, height) / 20.
StartingPlus startingPlus(const VideoResult& result, bool rowGave);
