/*
 * Lists every tuning field once with its stage, name, range, getter and setter, and checks a whole
 * record against that list and against the rules that tie fields together. mazeTuningProblem walks
 * the list in its order and reports only the first field out of range, then the ramp, widen, width
 * and size rules in turn; an empty string means the record can be used.
 */
#include "analysis/maze/tuning.h"

#include <cmath>
#include <cstdio>
#include <type_traits>

namespace {

// A field of stage `group` in [least, most].
#define TUNING_FIELD(group, field, least, most)                                            \
  MazeTuningField {                                                                         \
    #group, #field, least, most,                                                            \
        [](const MazeTuning& t) { return static_cast<double>(t.group.field); },             \
        [](MazeTuning& t, double v) {                                                       \
          t.group.field = static_cast<decltype(t.group.field)>(                             \
              std::is_integral_v<decltype(t.group.field)> ? std::round(v) : v);            \
        }                                                                                   \
  }

}  // namespace

// Each entry comes from TUNING_FIELD, which stringizes the group and field into the names, reads
// the field as a double and, through captureless lambdas held as function pointers, writes it back
// rounded for whole-number fields: orientations.most set to 4.6 becomes 5.
const std::vector<MazeTuningField>& mazeTuningFields() {
  // The static list is built once, on the first call, and the same reference is returned after
  // that; maxPixels has no entry, so it is checked by itself below.
  static const std::vector<MazeTuningField> fields = {
      TUNING_FIELD(planes, workingSize, 64, 4096),
      TUNING_FIELD(planes, smoothing, 0.3, 4),
      TUNING_FIELD(planes, fullSmoothing, 0.3, 4),
      TUNING_FIELD(orientations, most, 1, 16),
      TUNING_FIELD(orientations, leastPeak, 0, 1),
      TUNING_FIELD(orientations, gradientGate, 0, 20),
      TUNING_FIELD(orientations, maxSkew, 0, 10),
      TUNING_FIELD(orientations, peakReach, 0, 5),
      TUNING_FIELD(orientations, sharpenReach, 0, 10),
      TUNING_FIELD(orientations, sharpenStep, 0.01, 2),
      TUNING_FIELD(orientations, dominance, 0, 10),
      TUNING_FIELD(orientations, sameTurn, 0, 45),
      TUNING_FIELD(strips, minHalfWidth, 1, 100),
      TUNING_FIELD(strips, maxWidthShare, 0.01, 1),
      TUNING_FIELD(strips, peakShare, 0, 1),
      TUNING_FIELD(strips, paired, 1, 64),
      TUNING_FIELD(strips, lastResortPaired, 1, 200),
      TUNING_FIELD(strips, axisDominance, 0, 10),
      TUNING_FIELD(arms, edgeNoise, 0, 50),
      TUNING_FIELD(arms, edgeLevels, 0, 50),
      TUNING_FIELD(arms, faintEdgeNoise, 0, 50),
      TUNING_FIELD(arms, faintEdgeLevels, 0, 50),
      TUNING_FIELD(arms, edgeRelative, 0, 1),
      TUNING_FIELD(arms, edgeReach, 0.5, 5),
      TUNING_FIELD(arms, minShare, 0.05, 0.95),
      TUNING_FIELD(crosses, widthRatio, 1, 4),
      TUNING_FIELD(crosses, squareWidths, 1, 4),
      TUNING_FIELD(crosses, widthPenalty, 0, 1),
      TUNING_FIELD(crosses, minArmShown, 0, 50),
      TUNING_FIELD(crosses, maxArmLength, 1, 1000),
      TUNING_FIELD(crosses, longArmCap, 1, 10),
      TUNING_FIELD(pair, nestedStrength, 0, 1),
      TUNING_FIELD(pair, nestedReach, 1, 10),
      TUNING_FIELD(pair, nestedShown, 0, 1),
      TUNING_FIELD(pair, lineApart, 0, 10),
      TUNING_FIELD(pair, linesCentred, 0, 10),
      TUNING_FIELD(pair, lineStrength, 0, 1),
      TUNING_FIELD(pair, lineDepth, 0, 1),
      TUNING_FIELD(pair, widenLeast, 1, 4),
      TUNING_FIELD(pair, widenFull, 1, 4),
      TUNING_FIELD(floor, refineReach, 0.5, 5),
      TUNING_FIELD(floor, floorWidthMatch, 0, 0.5),
      TUNING_FIELD(floor, endsAgree, 0, 20),
      TUNING_FIELD(floor, agreeShare, 0, 1),
      TUNING_FIELD(floor, wallClearance, 0, 20),
      TUNING_FIELD(floor, tipClarity, 0, 5),
      TUNING_FIELD(confidence, coverageLeast, 0, 1),
      TUNING_FIELD(confidence, coverageFull, 0, 1),
      TUNING_FIELD(confidence, armsLeast, 0, 50),
      TUNING_FIELD(confidence, armsFull, 0, 50),
      TUNING_FIELD(confidence, runnerUpLeast, 1, 10),
      TUNING_FIELD(confidence, runnerUpFull, 1, 10),
      TUNING_FIELD(confidence, threshold, 0, 1),
      TUNING_FIELD(confidence, otherCentre, 0.1, 10),
      TUNING_FIELD(confidence, otherTurn, 0.1, 45),
  };
  return fields;
}

std::string mazeTuningProblem(const MazeTuning& tuning) {
  char text[160];
  for (const MazeTuningField& f : mazeTuningFields()) {
    const double v = f.get(tuning);
    // The negated test also rejects NaN, which fails both comparisons; a message longer than the
    // buffer's 160 characters is cut short by snprintf.
    if (!(v >= f.least && v <= f.most)) {
      std::snprintf(text, sizeof text, "%s.%s is %g, outside %g to %g", f.stage, f.name, v,
                    f.least, f.most);
      return text;
    }
  }
  const MazeTuning::Confidence& c = tuning.confidence;
  // Each confidence ramp maps to 0 at its Least bound and 1 at its Full one, so the bounds must be
  // strictly ordered: coverageLeast 0.6 with coverageFull 0.6 is refused even though both lie in
  // their range.
  const struct {
    const char* name;
    double least, full;
  } ramps[] = {{"coverage", c.coverageLeast, c.coverageFull},
               {"arms", c.armsLeast, c.armsFull},
               {"runnerUp", c.runnerUpLeast, c.runnerUpFull}};
  for (const auto& r : ramps)
    if (!(r.least < r.full)) {
      std::snprintf(text, sizeof text, "confidence.%sLeast (%g) is not below %sFull (%g)", r.name,
                    r.least, r.name, r.full);
      return text;
    }
  // Equal widen bounds would leave no span between not telling the pair and telling it fully.
  if (!(tuning.pair.widenLeast < tuning.pair.widenFull))
    return "pair.widenLeast is not below pair.widenFull";
  // Widths counted in full must lie within the widths allowed at all: squareWidths may equal
  // widthRatio but not exceed it.
  if (!(tuning.crosses.squareWidths <= tuning.crosses.widthRatio))
    return "crosses.squareWidths is above crosses.widthRatio";
  if (tuning.maxPixels < 1) return "maxPixels is below 1";
  return {};
}
