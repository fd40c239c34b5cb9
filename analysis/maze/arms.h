#pragma once
// The fourth stage: the evidence along one arm. An arm is walked out from
// the centre square along its two edges, a cell at a time, until the frame
// ends: where both edges show is the arm, and where they stop showing for
// good is its end. What a walk finds is kept as the arm's evidence: how far
// it reaches, along what share of that both edges show, how strong they are.
#include <optional>
#include <vector>

#include "analysis/maze/orientation.h"
#include "analysis/maze/strips.h"
#include "analysis/maze/tuning.h"

// One arm in an aligned frame.
struct ArmPath {
  Axis across = Axis::kA;  // kA: its edges lie across a, and it runs along b
  Strip strip;             // its two edges
  double centre = 0;       // the plus's centre, cells along the arm
  double start = 0;        // the walk starts this far out (the centre square's edge)
  int direction = 1;       // +1 or -1 along the arm
  double most = 1e9;       // and stops this far out at the latest
};

struct ArmEvidence {
  double start = 0;        // cells from the centre the walk started at
  double length = 0;       // from the centre to the arm's end, cells
  int shown = 0;           // cells of [start, length) along which both edges show
  double coverage = 0;     // shown over the cells walked
  double edgeShare[2] = {0, 0};  // each edge's own share (lo, hi)
  double strength = 0;     // mean gradient of the lesser edge where both show, levels per cell
  double evidence = 0;     // its sum over the cells shown
  bool cut = false;        // the arm runs into the frame's edge
};

// The edges' gradients at each cell along one strip, worked out once for
// every arm walked along it: the crosses of a strip with each strip of the
// other axis walk it from as many starts, over the same cells. For one
// frame, strip, axis and reach; walkArm passes over one made for others.
class StripEdges {
 public:
  StripEdges(const AlignedFrame& frame, Axis across, const Strip& strip, double reach);
  // The two edges' strongest gradients at the cell along the strip
  // (walkArm's lo and hi); false where either reaches off the usable cells.
  bool at(int alongCell, double* lo, double* hi);
  bool fits(const AlignedFrame& frame, const ArmPath& path, double reach) const;

 private:
  struct Cell {
    double lo = 0, hi = 0;
    signed char state = 0;  // 0 not worked out, 1 both edges show, -1 either is off
  };
  const AlignedFrame& frame_;
  Axis across_;
  Strip strip_;
  double reach_;
  std::vector<Cell> cells_;  // by cell along the strip
};

ArmEvidence walkArm(const AlignedFrame& frame, const ArmPath& path, const MazeTuning::Arms& tuning,
                    StripEdges* edges = nullptr);

// The arm's cross-section: at each offset from the strip's middle, -reach
// to +reach cells, the median over the walked cells (start to length) of
// the signed gradient across the arm. Walls, lips and floor edges that run
// along the arm stand out of it; an animal or a mark on part of it does not.
std::vector<double> armCrossSection(const AlignedFrame& frame, const ArmPath& path, double length,
                                    int reach);

// Where the arm's two edges end towards the centre, cells from the centre:
// the open arms' edges end where the closed arms' floor begins. nullopt
// where either edge fades rather than ends (still showing inside, or
// ending more than endsApart cells from the other), or the arm is too short.
std::optional<double> edgesEnd(const AlignedFrame& frame, const ArmPath& path, double length,
                               double halfWidth, double endsApart);

// Where the arm's floor ends at its tip, cells from the centre: the step
// along the arm across its whole floor, sought within two half-widths of
// `length`. nullopt where no step stands out: it must be at least clarity
// times the arm's floor edges' gradient, and three times the window's
// median.
std::optional<double> armTip(const AlignedFrame& frame, const ArmPath& path, double length,
                             double halfWidth, double clarity);
