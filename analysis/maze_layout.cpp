/*
 * Maps picture pixels into a fixed-point rotated frame centred on the maze and sorts them into arm
 * regions. mazeLayout turns the settings into a MazeLayout once. toMaze rotates each pixel, and
 * regionOf and onMaze test the result. fillRegionSpans and markOffMaze sweep the whole frame
 * through that chain, and toPicture maps maze coordinates back to picture positions.
 */
#include "analysis/maze_layout.h"

#include <algorithm>
#include <cmath>

#include "analysis/regions.h"
#include "analysis/truncate.h"

namespace {

// floor(a / kRotationOne) for any sign of a.
int64_t fixedToPixel(int64_t a) {
  int64_t q = a / kRotationOne;
  // C++ division truncates toward zero, so a negative remainder means q is one too high: -1 gives
  // q 0, stepped down to -1.
  if (a % kRotationOne != 0 && a < 0) --q;
  return q;
}

constexpr int64_t kHalf = kRotationOne / 2;

bool inBand(int64_t value, int64_t half) { return -half <= value && value < half; }

}  // namespace

void rotationFor(double degrees, int64_t* c, int64_t* s) {
  // A non-finite angle becomes 0, giving c 65536 and s 0.
  if (!std::isfinite(degrees)) degrees = 0;
  const double a = degrees * M_PI / 180.0;
  *c = std::lround(std::cos(a) * static_cast<double>(kRotationOne));
  *s = std::lround(std::sin(a) * static_cast<double>(kRotationOne));
}

MazeLayout mazeLayout(const AnalysisSettings& settings) {
  MazeLayout layout;
  layout.x0 = truncateValue(settings.boundaryX0);
  layout.y0 = truncateValue(settings.boundaryY0);
  layout.r = truncateValue(settings.boundaryR);
  layout.armLength = truncateValue(settings.armLength);
  rotationFor(settings.angle, &layout.c, &layout.s);
  // Copying keeps c2 and s2 exactly equal to c and s, which toPicture tests to take its plain-turn
  // path.
  if (settings.skew == 0) {
    layout.c2 = layout.c;
    layout.s2 = layout.s;
  } else {
    rotationFor(settings.angle + settings.skew, &layout.c2, &layout.s2);
  }
  return layout;
}

MazePoint toMaze(const MazeLayout& layout, int64_t x, int64_t y) {
  const int64_t dx = x - layout.x0;
  const int64_t dy = y - layout.y0;
  // Adding kHalf before the floor rounds to nearest. At 45 degrees (c = s = 46341) with dx 3 and
  // dy 0, (139023 + 32768) floors to u 2, and (-139023 + 32768) floors to v -2.
  return {fixedToPixel(dx * layout.c + dy * layout.s + kHalf),
          fixedToPixel(dy * layout.c2 - dx * layout.s2 + kHalf)};
}

int regionOf(const MazeLayout& layout, MazePoint p) {
  const int64_t r = layout.r;
  const bool acrossClosed = inBand(p.u, r);  // within the closed arms' width
  const bool acrossOpen = inBand(p.v, r);    // within the open arms' width
  // With r 10, u 0 and v -15 gives upper, while u 12 and v 12 lies in neither band: a corner
  // between arms, so no region.
  if (acrossClosed && acrossOpen) return REGION_CENTER;
  if (acrossClosed) {
    if (p.v < -r) return REGION_UPPER;
    if (p.v >= r) return REGION_LOWER;
  }
  if (acrossOpen) {
    if (p.u >= r) return REGION_RIGHT;
    if (p.u < -r) return REGION_LEFT;
  }
  return kNoRegion;
}

bool onMaze(const MazeLayout& layout, MazePoint p) {
  if (regionOf(layout, p) == kNoRegion) return false;
  const int64_t l = layout.armLength;
  // An arm length of 0 or less puts no bound on u or v.
  return l <= 0 || (inBand(p.u, l) && inBand(p.v, l));
}

void fillRegionSpans(const MazeLayout& layout, int32_t width, int32_t height, int32_t* spans) {
  for (int32_t y = 0; y < height; ++y) {
    int32_t* row = spans + static_cast<int64_t>(y) * kSpanInts;
    std::fill(row, row + kSpanInts, 0);
    bool begun[kRegionCount] = {};
    for (int32_t x = 0; x < width; ++x) {
      const int k = regionOf(layout, toMaze(layout, x, y));
      if (k == kNoRegion) continue;
      // Only the first hit sets the start, and every hit moves the end, so one span per region
      // relies on its columns being contiguous.
      if (!begun[k]) row[2 * k] = x;
      begun[k] = true;
      row[2 * k + 1] = x + 1;
    }
  }
}

void markOffMaze(const MazeLayout& layout, int32_t width, int32_t height, uint8_t* mask) {
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = mask + static_cast<int64_t>(y) * width;
    for (int32_t x = 0; x < width; ++x) {
      // Pixels on the maze keep whatever the mask already held.
      if (!onMaze(layout, toMaze(layout, x, y))) row[x] = 1;
    }
  }
}

void toPicture(const MazeLayout& layout, double u, double v, double* x, double* y) {
  const double one = static_cast<double>(kRotationOne);
  const double c = static_cast<double>(layout.c) / one, s = static_cast<double>(layout.s) / one;
  const double c2 = static_cast<double>(layout.c2) / one;
  const double s2 = static_cast<double>(layout.s2) / one;
  if (layout.c2 == layout.c && layout.s2 == layout.s) {  // square: a turn
    *x = layout.x0 + u * c - v * s;
    *y = layout.y0 + u * s + v * c;
    return;
  }
  // u = dx c + dy s and v = dy c2 - dx s2, solved for dx and dy.
  const double det = c * c2 + s * s2;
  *x = layout.x0 + (u * c2 - v * s) / det;
  *y = layout.y0 + (v * c + u * s2) / det;
}
