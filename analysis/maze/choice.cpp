#include "analysis/maze/choice.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// How the closed floor was placed, best first: two measures agreeing, one,
// the band's middle.
int floorRank(FloorRule rule) {
  switch (rule) {
    case FloorRule::kStripAndTips:
    case FloorRule::kEndsAndStrip: return 0;
    case FloorRule::kTips:
    case FloorRule::kFloorStrip:
    case FloorRule::kOpenEdgeEnds: return 1;
    case FloorRule::kBandMiddle: return 2;
  }
  return 2;
}

// How far the open pair's band runs beyond the strip R was taken from: an
// open arm is its floor alone, so a wider band means the strip was a line
// on the floor (grain) rather than its edges.
double openExcess(const MazeReading& r) {
  const int open = r.pair.closed == 0 ? 1 : 0;
  const Strip& strip = open == 0 ? r.cross.a : r.cross.b;
  return r.pair.band[open].half() / std::max(1e-9, strip.half());
}

// Whether reading x is better than y: more confident; between equals, its
// floor placed by more measures, its R the open arms' whole floor, its
// score higher (scores of one plane compare).
bool better(const MazeReading& x, const MazeReading& y) {
  if (x.confidence != y.confidence) return x.confidence > y.confidence;
  if (floorRank(x.floor.rule) != floorRank(y.floor.rule))
    return floorRank(x.floor.rule) < floorRank(y.floor.rule);
  if (std::abs(openExcess(x) - openExcess(y)) > 0.02) return openExcess(x) < openExcess(y);
  return x.cross.score > y.cross.score;
}

// The best reading's index.
int mostConfident(const std::vector<MazeReading>& readings) {
  int best = 0;
  for (size_t i = 1; i < readings.size(); ++i)
    if (better(readings[i], readings[static_cast<size_t>(best)])) best = static_cast<int>(i);
  return best;
}

// A confident reading of another plus than the most confident one; -1 for none.
int confidentOther(const std::vector<MazeReading>& readings, const MazeTuning& tuning) {
  const MazeReading& best = readings[static_cast<size_t>(mostConfident(readings))];
  for (size_t i = 0; i < readings.size(); ++i) {
    const MazeReading& r = readings[i];
    if (r.confidence >= tuning.confidence.threshold &&
        !samePlus(best.centre, best.r, best.normal, r.centre, r.r, r.normal, tuning.confidence))
      return static_cast<int>(i);
  }
  return -1;
}

bool onePlane(const std::vector<MazeReading>& readings, const MazeTuning&) {
  return readings.size() == 1;
}

bool planesAgree(const std::vector<MazeReading>& readings, const MazeTuning& tuning) {
  return confidentOther(readings, tuning) < 0;
}

bool always(const std::vector<MazeReading>&, const MazeTuning&) { return true; }

struct ChoiceRow {
  ChoiceRule rule;
  bool (*applies)(const std::vector<MazeReading>&, const MazeTuning&);
};

// In order; each takes the most confident reading where it applies.
constexpr ChoiceRow kChoiceRules[] = {
    {ChoiceRule::kOnePlane, onePlane},
    {ChoiceRule::kPlanesAgree, planesAgree},
    {ChoiceRule::kPlanesDisagree, always},
};

}  // namespace

const char* choiceRuleName(ChoiceRule rule) {
  switch (rule) {
    case ChoiceRule::kOnePlane: return "one plane";
    case ChoiceRule::kPlanesAgree: return "planes agree";
    case ChoiceRule::kPlanesDisagree: return "planes disagree";
  }
  return "?";
}

bool samePlus(PicturePoint c1, double r1, double normal1, PicturePoint c2, double r2,
              double normal2, const MazeTuning::Confidence& tuning) {
  const double apart = std::hypot(c1.x - c2.x, c1.y - c2.y);
  const double turned = std::abs(std::remainder(normal1 - normal2, 90.0));
  return apart < tuning.otherCentre * std::max(r1, r2) && turned < tuning.otherTurn;
}

Choice chooseReading(const std::vector<MazeReading>& readings, const MazeTuning& tuning) {
  Choice choice;
  if (readings.empty()) return choice;
  for (const ChoiceRow& row : kChoiceRules) {
    if (!row.applies(readings, tuning)) continue;
    choice.rule = row.rule;
    choice.reading = mostConfident(readings);
    if (row.rule == ChoiceRule::kPlanesDisagree) choice.other = confidentOther(readings, tuning);
    break;
  }
  return choice;
}
