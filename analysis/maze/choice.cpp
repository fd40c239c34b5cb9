#include "analysis/maze/choice.h"

#include <cmath>
#include <cstddef>

namespace {

// The most confident reading's index (the higher score between equals).
int mostConfident(const std::vector<MazeReading>& readings) {
  int best = 0;
  for (size_t i = 1; i < readings.size(); ++i) {
    const MazeReading& r = readings[i];
    const MazeReading& b = readings[static_cast<size_t>(best)];
    if (r.confidence > b.confidence || (r.confidence == b.confidence && r.cross.score > b.cross.score))
      best = static_cast<int>(i);
  }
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
