// Choosing between the planes' readings, and how sure the choice is.
#include "analysis/maze/choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/maze/confidence.h"

namespace {

MazeReading reading(double x, double y, double confidence, double score,
                    FloorRule floor = FloorRule::kFloorStrip) {
  MazeReading r;
  r.centre = {x, y};
  r.r = 20;
  r.confidence = confidence;
  r.cross.score = score;
  r.cross.a = {0, 40, 1, 1};
  r.cross.b = {0, 40, 1, 1};
  r.pair.closed = 0;
  r.pair.band[0] = {0, 48, 1, 1};
  r.pair.band[1] = {0, 40, 1, 1};
  r.floor.rule = floor;
  return r;
}

TEST(MazeChoiceTest, TheRulesTakeTheMostConfidentReadingOrDoubtIt) {
  const MazeTuning tuning;
  const struct {
    const char* name;
    std::vector<MazeReading> readings;
    ChoiceRule rule;
    int reading, other;
  } cases[] = {
      {"one plane", {reading(100, 100, 0.8, 50)}, ChoiceRule::kOnePlane, 0, -1},
      {"the same plus, the more confident",
       {reading(100, 100, 0.6, 90), reading(103, 99, 0.9, 40)}, ChoiceRule::kPlanesAgree, 1, -1},
      {"the same plus as sure, the floor placed by more measures",
       {reading(100, 100, 1, 90), reading(101, 100, 1, 40, FloorRule::kStripAndTips)},
       ChoiceRule::kPlanesAgree, 1, -1},
      {"another plus, not sure of it",
       {reading(100, 100, 0.9, 50), reading(300, 100, 0.3, 500)}, ChoiceRule::kPlanesAgree, 0, -1},
      {"another plus, as sure of it",
       {reading(100, 100, 0.9, 50), reading(300, 100, 0.8, 500)}, ChoiceRule::kPlanesDisagree, 0,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Choice choice = chooseReading(c.readings, tuning);
    EXPECT_EQ(choice.rule, c.rule) << choiceRuleName(choice.rule);
    EXPECT_EQ(choice.reading, c.reading);
    EXPECT_EQ(choice.other, c.other);
  }
  EXPECT_EQ(chooseReading({}, tuning).reading, -1);
}

TEST(MazeChoiceTest, PlusesAreOneWithinAHalfWidthAndAFewDegrees) {
  const MazeTuning::Confidence t;
  EXPECT_TRUE(samePlus({100, 100}, 20, 10, {110, 105}, 20, 12, t));
  EXPECT_TRUE(samePlus({100, 100}, 20, 0, {100, 100}, 20, 89, t));  // a quarter turn is none
  EXPECT_FALSE(samePlus({100, 100}, 20, 10, {125, 100}, 20, 10, t));
  EXPECT_FALSE(samePlus({100, 100}, 20, 10, {100, 100}, 20, 30, t));
}

TEST(MazeConfidenceTest, TheLeastEvidenceSetsItAndIsNamed) {
  const MazeTuning::Confidence t;
  MazeEvidence e;
  e.coverage = 0.9;
  e.shortestArm = 8;
  e.runnerUp = 0;  // no other plus
  e.pairClarity = 1;
  EXPECT_EQ(mazeConfidence(e, t).value, 1);
  EXPECT_EQ(mazeConfidence(e, t).weakest, MazeDoubt::kNone);
  const struct {
    const char* name;
    void (*weaken)(MazeEvidence&);
    MazeDoubt doubt;
    const char* words;
  } cases[] = {
      {"edges", [](MazeEvidence& x) { x.coverage = 0.4, x.coverageArm = 1; }, MazeDoubt::kEdges,
       "right arm's edges show along only 40%"},
      {"arms", [](MazeEvidence& x) { x.shortestArm = 3, x.shortArm = 0; }, MazeDoubt::kArms,
       "upper arm shows over only 3.0 half-widths"},
      {"runner-up", [](MazeEvidence& x) { x.runnerUp = 1.1, x.runnerUpX = 40, x.runnerUpY = 50; },
       MazeDoubt::kRunnerUp, "centred at 40,50"},
      {"pair", [](MazeEvidence& x) { x.pairClarity = 0.2, x.closedBand = 20, x.openBand = 19.5; },
       MazeDoubt::kPair, "bands are 40.0 and 39.0 px wide"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MazeEvidence weak = e;
    c.weaken(weak);
    const MazeConfidence m = mazeConfidence(weak, t);
    EXPECT_LT(m.value, t.threshold);
    EXPECT_EQ(m.weakest, c.doubt);
    EXPECT_NE(doubtText(weak, m.weakest).find(c.words), std::string::npos)
        << doubtText(weak, m.weakest);
  }
}

}  // namespace
