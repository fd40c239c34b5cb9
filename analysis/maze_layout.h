#pragma once
// Where the maze lies in the picture, and which region each pixel is in,
// for a maze turned by any angle.
//
// The rule, step by step (all integer after step 2):
//
//  1. X0, Y0 and R are the boundary values truncated toward zero; L, the arm
//     length, likewise (0: the arms reach the frame's edges).
//  2. The angle DEG (degrees, the closed arms' axis from the picture's
//     vertical, clockwise) becomes a fixed-point rotation with 16 fraction
//     bits: c = lround(cos(a) * 65536), s = lround(sin(a) * 65536), where
//     a = DEG * pi / 180 in double precision and lround rounds halves away
//     from zero. DEG 0 gives c = 65536, s = 0; 90 gives c = 0, s = 65536;
//     45 gives c = s = 46341. The open arms' axis, turned SKEW degrees
//     further, gives c2 and s2 the same way from DEG + SKEW (computed in
//     double precision); SKEW 0 gives c2 = c, s2 = s.
//  3. Pixel (x, y) has the maze coordinates
//        u = floor((dx * c + dy * s + 32768) / 65536)
//        v = floor((dy * c2 - dx * s2 + 32768) / 65536)
//     with dx = x - X0, dy = y - Y0, computed in 64-bit integers: (dx, dy)
//     turned by -DEG and rounded to the nearest whole pixel, halves upward.
//     u runs along the open arms (positive towards the right arm) and
//     measures across the closed arms, v along the closed arms (positive
//     towards the lower arm) and measures across the open arms. With c = c2
//     = 65536 and s = s2 = 0, u = dx and v = dy exactly.
//  4. The regions are the desktop program's half-open rectangles, taken in
//     maze coordinates:
//        upper   -R <= u < R,  v < -R
//        right   u >= R,       -R <= v < R
//        lower   -R <= u < R,  v >= R
//        left    u < -R,       -R <= v < R
//        centre  -R <= u < R,  -R <= v < R
//     Any other pixel is in no region. At angle 0 these are exactly the
//     rectangles of the unturned maze inside the frame.
//  5. On the maze (the maze mask): in a region, and, when L > 0, also
//     -L <= u < L and -L <= v < L.
//
// The exclude box stays a rectangle of the picture: what it hides (a time
// stamp, a clock) is burnt into the picture, not turned with the maze.
#include <cstdint>

#include "analysis/settings.h"

// One in the rotation's fixed point.
constexpr int64_t kRotationOne = 65536;

// Region index of a pixel in no region.
constexpr uint8_t kNoRegion = 5;

struct MazeLayout {
  int32_t x0 = 0;             // centre, pixels
  int32_t y0 = 0;
  int32_t r = 0;              // half-width of the arms
  int32_t armLength = 0;      // from the centre along each arm; 0: to the frame's edges
  int64_t c = kRotationOne;   // cos of the angle, fixed point
  int64_t s = 0;              // sin of the angle, fixed point
  int64_t c2 = kRotationOne;  // cos and sin of the angle plus the skew (the open arms')
  int64_t s2 = 0;

  // Whether the maze is turned at all: false exactly when the region rule is
  // the unturned rectangles'.
  bool turned() const { return c != kRotationOne || s != 0 || c2 != kRotationOne || s2 != 0; }
  bool operator==(const MazeLayout& o) const {
    return x0 == o.x0 && y0 == o.y0 && r == o.r && armLength == o.armLength && c == o.c &&
           s == o.s && c2 == o.c2 && s2 == o.s2;
  }
  bool operator!=(const MazeLayout& o) const { return !(*this == o); }
};

// The fixed-point rotation of step 2 (NaN and infinities: angle 0).
void rotationFor(double degrees, int64_t* c, int64_t* s);

// The layout the settings describe (steps 1 and 2).
MazeLayout mazeLayout(const AnalysisSettings& settings);

struct MazePoint {
  int64_t u = 0;
  int64_t v = 0;
};

// Step 3: maze coordinates of pixel (x, y).
MazePoint toMaze(const MazeLayout& layout, int64_t x, int64_t y);

// Step 4: the region of a point in maze coordinates, kNoRegion outside.
int regionOf(const MazeLayout& layout, MazePoint p);

// Step 5: whether a point in maze coordinates is on the maze.
bool onMaze(const MazeLayout& layout, MazePoint p);

// Each region's pixels in a row of the frame are one run of columns: u and
// v change monotonically along a row, and every condition of step 4 is a
// range of one of them. For each row y and region k of a width x height
// frame, spans[2 * (kRegionCount * y + k)] is the run's first column and the
// next entry its end (excluded); an empty run is 0, 0.
constexpr int kSpanInts = 2 * 5;  // entries per row
void fillRegionSpans(const MazeLayout& layout, int32_t width, int32_t height, int32_t* spans);

// Sets mask to 1 on each pixel off the maze (step 5); leaves the others.
void markOffMaze(const MazeLayout& layout, int32_t width, int32_t height, uint8_t* mask);

// The picture position of maze point (u, v) (the inverse of step 3 without
// its rounding), for drawing.
void toPicture(const MazeLayout& layout, double u, double v, double* x, double* y);
