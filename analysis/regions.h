#pragma once
#include <cstdint>

// The five regions of the plus maze. Upper and lower are the closed arms,
// right and left the open arms.
enum : int {
  REGION_UPPER = 0,
  REGION_RIGHT = 1,
  REGION_LOWER = 2,
  REGION_LEFT = 3,
  REGION_CENTER = 4,
};

constexpr int kRegionCount = 5;

inline bool isClosedArm(int region) { return region == REGION_UPPER || region == REGION_LOWER; }
inline bool isOpenArm(int region) { return region == REGION_RIGHT || region == REGION_LEFT; }

// A region's rectangle in frame pixels. The bounds are 64-bit so that
// X0 + R and the like cannot overflow.
struct RegionRect {
  int64_t left, top, right, bottom;
};

// The rectangle of region in the plus maze of centre (x0, y0) and arm
// half-width r. The arms reach the frame's edges at 0 and at right and
// bottom: the frame's width and height for the pixels counted (ends
// excluded), its last column and row for outlines drawn through pixels.
inline RegionRect regionRect(int region, int64_t x0, int64_t y0, int64_t r, int64_t right,
                             int64_t bottom) {
  const int64_t west = x0 - r;
  const int64_t east = x0 + r;
  const int64_t north = y0 - r;
  const int64_t south = y0 + r;
  switch (region) {
    case REGION_UPPER: return {west, 0, east, north};
    case REGION_RIGHT: return {east, north, right, south};
    case REGION_LOWER: return {west, south, east, bottom};
    case REGION_LEFT: return {0, north, west, south};
    default: return {west, north, east, south};  // the centre
  }
}
