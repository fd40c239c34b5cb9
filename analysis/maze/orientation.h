#pragma once
// The second stage: the orientations the plus may have, and a plane
// resampled so that one of them runs along its rows and columns.
//
// A plus's arm edges are long straight lines in two directions a quarter
// turn apart (give or take a skew). The histogram of the gradients'
// directions, weighted by their size and folded to a quarter turn, peaks
// there; it also peaks at a table's or a frame's edges, which the later
// stages tell apart. Each candidate names the normals of the two pairs'
// edges: pair A's arms run across normalA, pair B's across normalB.
#include <vector>

#include "analysis/maze/grid.h"
#include "analysis/maze/planes.h"
#include "analysis/maze/tuning.h"

struct PlusOrientation {
  double normalA = 0;   // degrees from the picture's x axis, clockwise (y down)
  double normalB = 90;  // normalA + 90 + skew
  double weight = 0;    // the folded histogram's height at the peak
  double skew() const { return normalB - normalA - 90; }
};

// Up to tuning.most candidates, strongest first.
std::vector<PlusOrientation> plusOrientations(const MazePlane& plane,
                                              const MazeTuning::Orientations& tuning);

// A plane resampled along an orientation: cell (a, b) lies at a across
// pair A's edges and b across pair B's, so pair A's arms run down the
// columns and pair B's along the rows. Gradients ga, gb are taken along a
// and b; valid marks the cells inside the picture, two pixels clear of its
// edge.
struct AlignedFrame {
  PlusOrientation orientation;
  PlaneKind kind = PlaneKind::kGray;
  double scale = 1;  // picture pixels per cell: the plane's scale at working size, 1 at full size
  double noise = 0;  // the median gradient over its cells: the flat areas' noise
  PicturePoint nA, nB;  // the two normals
  double offA = 0, offB = 0;
  Grid<float> ga, gb;
  Grid<uint8_t> valid;

  // Continuous cell coordinates (cell a spans [a, a + 1)) and the sampled
  // picture's (working or full) continuous coordinates.
  PicturePoint toPicture(double a, double b) const;
  double aOf(PicturePoint p) const { return p.x * nA.x + p.y * nA.y - offA; }
  double bOf(PicturePoint p) const { return p.x * nB.x + p.y * nB.y - offB; }
  bool usable(int a, int b) const { return valid.inside(a, b) && valid.at(a, b) != 0; }
};

// The plane's working levels along the orientation.
AlignedFrame alignedFrame(const MazePlane& plane, const PlusOrientation& orientation);

// Its full-size levels along the orientation, over the part of the picture
// within reach (picture pixels) of centre (full-size coordinates).
AlignedFrame alignedFullFrame(const MazePlane& plane, const PlusOrientation& orientation,
                              PicturePoint centre, double reach);
