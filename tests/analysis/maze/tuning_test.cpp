// The maze finder's tuning record: its defaults hold, and a record out of
// range is refused by name before anything is searched.
#include "analysis/maze/tuning.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/maze/find.h"

namespace {

// Each listed field carries a stage, a name, bounds and accessors; the defaults must lie within
// them, and the upper bound set on a fresh record must read back unchanged.
TEST(MazeTuningTest, TheDefaultsAreInRangeAndEveryFieldReadsBackWhatIsSet) {
  const MazeTuning defaults;
  EXPECT_EQ(mazeTuningProblem(defaults), "");
  for (const MazeTuningField& f : mazeTuningFields()) {
    SCOPED_TRACE(std::string(f.stage) + "." + f.name);
    const double v = f.get(defaults);
    EXPECT_GE(v, f.least);
    EXPECT_LE(v, f.most);
    MazeTuning t;
    f.set(t, f.most);
    EXPECT_EQ(f.get(t), f.most);
  }
}

TEST(MazeTuningTest, AFieldOutOfItsRangeIsNamed) {
  for (const MazeTuningField& f : mazeTuningFields()) {
    const std::string name = std::string(f.stage) + "." + f.name;
    SCOPED_TRACE(name);
    MazeTuning t;
    // One past the upper bound puts just this field out of range, and the problem text must begin
    // with its stage and name.
    f.set(t, f.most + 1);
    EXPECT_EQ(mazeTuningProblem(t).rfind(name + " is ", 0), 0u) << mazeTuningProblem(t);
  }
  MazeTuning reversed;
  // Both fields stay within their own ranges; only their order is wrong, which the problem still
  // names.
  reversed.confidence.coverageLeast = reversed.confidence.coverageFull + 0.1;
  EXPECT_NE(mazeTuningProblem(reversed).find("coverageLeast"), std::string::npos);
  MazeTuning widen;
  // Equal values count as wrong too: widenLeast must lie below widenFull.
  widen.pair.widenLeast = widen.pair.widenFull;
  EXPECT_NE(mazeTuningProblem(widen).find("widenLeast"), std::string::npos);
}

TEST(MazeTuningTest, TheFinderRefusesABadRecordBeforeSearching) {
  MazeTuning t;
  // A share of 2 lies past its bound, so the fit is not found and its reason begins with the
  // tuning problem.
  t.arms.minShare = 2;
  const std::vector<uint8_t> gray(64 * 64, 100);
  const MazeFit fit = findMazeInGray(gray.data(), 64, 64, t);
  EXPECT_FALSE(fit.found);
  EXPECT_EQ(fit.reason.rfind("the maze finder's tuning: arms.minShare is 2", 0), 0u) << fit.reason;
}

}  // namespace
