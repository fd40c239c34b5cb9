/*
 * Turns a maze's evidence into one confidence value and words for the doubt behind it.
 * mazeConfidence maps each measure onto 0 to 1 and keeps the lowest, with the doubt it came from;
 * doubtText words any doubt from the same evidence, naming arms by region.
 */
#include "analysis/maze/confidence.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/regions.h"

namespace {

// Linear from 0 at least to 1 at full, clamped; e.g. least 0.5, full 0.9 and value 0.7 give 0.5.
// Where full is not above least, it becomes a step at full.
double ramp(double value, double least, double full) {
  if (!(full > least)) return value >= full ? 1 : 0;
  return std::clamp((value - least) / (full - least), 0.0, 1.0);
}

const char* armName(int region) {
  switch (region) {
    case REGION_UPPER: return "upper";
    case REGION_RIGHT: return "right";
    case REGION_LOWER: return "lower";
    case REGION_LEFT: return "left";
  }
  return "?";
}

}  // namespace

MazeConfidence mazeConfidence(const MazeEvidence& e, const MazeTuning::Confidence& t) {
  // The pieces are edge coverage, the shortest arm, how far the best plus outscores its runner-up,
  // and the pair's clarity as given; a runnerUp of 0 or less counts as full.
  const struct {
    MazeDoubt doubt;
    double share;
  } pieces[] = {
      {MazeDoubt::kEdges, ramp(e.coverage, t.coverageLeast, t.coverageFull)},
      {MazeDoubt::kArms, ramp(e.shortestArm, t.armsLeast, t.armsFull)},
      {MazeDoubt::kRunnerUp,
       e.runnerUp > 0 ? ramp(e.runnerUp, t.runnerUpLeast, t.runnerUpFull) : 1.0},
      {MazeDoubt::kPair, e.pairClarity},
  };
  MazeConfidence c;
  // Starting at 1, weakest is set only when some piece falls below full; on a tie, the earlier
  // piece is kept.
  c.value = 1;
  for (const auto& piece : pieces)
    if (piece.share < c.value) c.value = piece.share, c.weakest = piece.doubt;
  return c;
}

std::string doubtText(const MazeEvidence& e, MazeDoubt doubt) {
  // Text longer than the buffer is cut short by snprintf.
  char text[200];
  switch (doubt) {
    case MazeDoubt::kNone:
      return "nothing";
    case MazeDoubt::kEdges:
      std::snprintf(text, sizeof text, "the %s arm's edges show along only %.0f%% of it",
                    armName(e.coverageArm), 100 * e.coverage);
      break;
    case MazeDoubt::kArms:
      std::snprintf(text, sizeof text, "the %s arm shows over only %.1f half-widths",
                    armName(e.shortArm), e.shortestArm);
      break;
    case MazeDoubt::kRunnerUp:
      std::snprintf(text, sizeof text,
                    "another plus, centred at %.0f,%.0f, fits almost as well (the best scores "
                    "%.2f times it)",
                    e.runnerUpX, e.runnerUpY, e.runnerUp);
      break;
    case MazeDoubt::kPlanes:
      std::snprintf(text, sizeof text, "the %s show another plus, centred at %.0f,%.0f",
                    planeName(e.otherPlane), e.otherX, e.otherY);
      break;
    case MazeDoubt::kSkew:
      std::snprintf(text, sizeof text,
                    "the arms meet %.1f degrees off square, more than the %.0f a camera not "
                    "quite above the maze gives",
                    std::abs(e.skew), e.mostSkew);
      break;
    case MazeDoubt::kPair:
      std::snprintf(text, sizeof text,
                    "no walls tell the closed arms from the open ones (their bands are %.1f and "
                    "%.1f px wide)",
                    2 * e.closedBand, 2 * e.openBand);
      break;
  }
  return text;
}
