#pragma once
// The third stage: pairs of parallel edges across each axis of an aligned
// frame. The signed gradient across an axis, summed along its lines, makes
// a profile in which every long straight edge of that direction is a peak
// (a maze's arm edges, its walls, a table's edge); clutter lying every way
// mostly cancels. An arm is a strip between two peaks of opposite sign: its
// floor brighter, or darker, than both its sides.
#include <cstddef>
#include <vector>

#include "analysis/maze/orientation.h"

enum class Axis { kA, kB };  // across pair A's edges (along a), across pair B's

struct EdgePeak {
  double at = 0;     // cell, to a fraction
  double value = 0;  // the profile's signed height there
};

struct Strip {
  double lo = 0, hi = 0;  // the two edges, cells across the axis (lo < hi)
  int sign = 1;           // the gradient's sign at lo: +1 where the level rises into the strip
  double strength = 0;    // the lesser of the two peaks' heights
  double mid() const { return 0.5 * (lo + hi); }
  double half() const { return 0.5 * (hi - lo); }
};

// Cells of the frame an axis's profile sums over: a: [a0, a1), b: [b0, b1).
struct CellWindow {
  int a0 = 0, a1 = 0, b0 = 0, b1 = 0;
};

// The signed gradient across the axis summed along its lines (over the
// whole frame, or over the window), softened over three cells. Only
// gradients that lie across the axis count: dominance times their other
// component.
std::vector<double> edgeProfile(const AlignedFrame& frame, Axis axis, double dominance,
                                const CellWindow* window = nullptr);

// Local extremes of the profile at least share of its highest, to a
// fraction of a cell.
std::vector<EdgePeak> edgePeaks(const std::vector<double>& profile, double share);

// Every pair of opposite peaks minWidth to maxWidth apart, strongest first,
// at most `most`.
std::vector<Strip> stripsOf(const std::vector<EdgePeak>& peaks, double minWidth, double maxWidth,
                            size_t most);
