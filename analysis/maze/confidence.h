#pragma once
// How sure the finder is of a maze, and why. Each piece of evidence maps to
// a share from 0 (at its first bound in MazeTuning::Confidence) to 1 (at its
// second), linearly between; the confidence is the least of them, and a
// maze below the threshold is refused as unsure, naming the weakest.
#include <string>

#include "analysis/maze/rules.h"
#include "analysis/maze/tuning.h"

// The evidence behind a maze found.
struct MazeEvidence {
  double coverage = 0;      // least share of an arm along which both its edges show
  int coverageArm = 0;      // which arm (by region index)
  double shortestArm = 0;   // shortest arm's edges shown, in half-widths (of those the frame does not cut)
  int shortArm = 0;         // which arm
  // The best plus's score over the next other plus's (another centre or
  // orientation); 0 where none was read.
  double runnerUp = 0;
  double runnerUpX = 0, runnerUpY = 0;  // where the other plus's centre lies, pixels
  double bandRatio = 1;     // the closed pair's band over the open pair's
  double closedBand = 0, openBand = 0;  // their half-widths, pixels
  double pairClarity = 0;   // how clearly the walls told the pairs (pair.h), 0..1
  // Where another plane reads another plus as confidently (choice.h).
  PlaneKind otherPlane = PlaneKind::kGray;
  double otherX = 0, otherY = 0;
  // How far off square the arms meet, degrees, and the most the search
  // allows (MazeTuning::Orientations::maxSkew): placing the floor may turn
  // each axis a little further than the orientations searched.
  double skew = 0;
  double mostSkew = 0;
};


struct MazeConfidence {
  double value = 0;                  // 0..1
  MazeDoubt weakest = MazeDoubt::kNone;  // the evidence that set it
};

MazeConfidence mazeConfidence(const MazeEvidence& evidence, const MazeTuning::Confidence& tuning);

// The weakest evidence in words, for "no maze found: unsure: ...".
std::string doubtText(const MazeEvidence& evidence, MazeDoubt doubt);
