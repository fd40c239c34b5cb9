/*
 * Tests RecordingRun by driving it directly through a FrameTracker it shares. For each step,
 * beginStep is called, then the test writes the tracker's region, entry flag and ratio as an
 * analysis would, then scoreStep reads them into RunScores. mayBeginStep ends a run after the
 * steps its limit allows, counted by running sums. runRecording runs the same begin, analyse and
 * score loop through a RecordingSteps object, here ScriptedSteps, and reports whether it ended at
 * the limit, the end or a stop.
 */
#include "analysis/recording_run.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// What the analysis of one step left in the tracker.
struct StepState {
  // The helper writes region, entered and ratio only for analysed steps; otherwise the tracker
  // keeps the previous step's values.
  bool analysed;
  int region;
  bool entered;
  double ratio;
};

// Every step lasts 0.1 s, so the expected times below are multiples of 0.1. With the default
// threshold of 60, ratios of 70 to 100 give open-arm time and 60 gives none.
RunScores scoreSteps(const std::vector<StepState>& steps, double ratioThreshold = 60) {
  FrameTracker tracker;
  RecordingRun run(tracker, ratioThreshold);
  double position = 0;
  for (const StepState& s : steps) {
    // position is passed as a variable the run advances, which the limit test checks.
    run.beginStep(position, 0.1);
    if (s.analysed) {
      tracker.currentRegion = s.region;
      tracker.entered = s.entered;
      tracker.currentRatio = s.ratio;
    }
    // scoreStep with false still adds the step to elapsed, but adds nothing to totalTime or the
    // arm times.
    run.scoreStep(s.analysed, 0.1);
  }
  return run.scores();
}

}  // namespace

TEST(RecordingRunTest, StartPutsBothRegionsAtTheCentre) {
  FrameTracker tracker;
  tracker.currentRegion = REGION_LEFT;
  tracker.previousRegion = REGION_UPPER;
  // Construction resets both the current and previous region to the centre, whatever they held.
  RecordingRun run(tracker, 60);
  EXPECT_EQ(tracker.currentRegion, REGION_CENTER);
  EXPECT_EQ(tracker.previousRegion, REGION_CENTER);
  EXPECT_EQ(run.startRatioThreshold(), 60);
}

TEST(RecordingRunTest, CountsEntriesAndTimes) {
  struct Case {
    const char* name;
    std::vector<StepState> steps;
    int closed, open;
    double openTime, totalTime, centerTime, closedTime, firstOpen;
  };
  // In the last case the lower arm is entered first (closed, 0.1 s), then the centre (0.1 s), then
  // left as the first open entry, so firstOpen is 0.3, the elapsed time after that step. A value
  // of -1 means no open entry.
  const Case cases[] = {
      {"upper, centre, upper",
       {{true, REGION_UPPER, true, 100}, {true, REGION_CENTER, false, 100}, {true, REGION_UPPER, true, 100}},
       2, 0, 0.0, 0.3, 0.1, 0.2, -1},
      {"right then straight into left",
       {{true, REGION_RIGHT, true, 90}, {true, REGION_LEFT, true, 90}},
       0, 2, 0.2, 0.2, 0.0, 0.0, 0.1},
      {"too few pixels in an open arm keeps the last decision's ratio",
       {{true, REGION_RIGHT, true, 80}, {true, REGION_RIGHT, false, 80}},
       0, 1, 0.2, 0.2, 0.0, 0.0, 0.1},
      {"no region above the threshold adds no open-arm time",
       {{true, REGION_LEFT, true, 70}, {true, REGION_LEFT, false, 0}},
       0, 1, 0.1, 0.2, 0.0, 0.0, 0.1},
      {"ratio equal to the threshold is no open-arm time",
       {{true, REGION_LEFT, true, 60}}, 0, 1, 0.0, 0.1, 0.0, 0.0, 0.1},
      {"a step that was not analysed counts nothing",
       {{true, REGION_RIGHT, true, 90}, {false, 0, false, 0}, {true, REGION_RIGHT, false, 90}},
       0, 1, 0.2, 0.2, 0.0, 0.0, 0.1},
      {"first open entry after a closed one",
       {{true, REGION_LOWER, true, 100}, {true, REGION_CENTER, false, 100}, {true, REGION_LEFT, true, 100}},
       1, 1, 0.1, 0.3, 0.1, 0.1, 0.3},
  };
  for (const Case& c : cases) {
    const RunScores s = scoreSteps(c.steps);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(s.closedEntries, c.closed);
    EXPECT_EQ(s.openEntries, c.open);
    EXPECT_NEAR(s.openArmTime, c.openTime, 1e-9);
    EXPECT_NEAR(s.totalTime, c.totalTime, 1e-9);
    EXPECT_NEAR(s.centerTime, c.centerTime, 1e-9);
    EXPECT_NEAR(s.closedArmTime, c.closedTime, 1e-9);
    EXPECT_NEAR(s.firstOpenEntryTime, c.firstOpen, 1e-9);
    // elapsed counts every step, analysed or not, so in the unanalysed case it is 0.3 against a
    // totalTime of 0.2.
    EXPECT_NEAR(s.elapsed, 0.1 * static_cast<double>(c.steps.size()), 1e-9);
  }
}

TEST(RecordingRunTest, StopsAfter3600StepsOfRunningSums) {
  FrameTracker tracker;
  RecordingRun run(tracker, 60);
  double position = 0;
  int steps = 0;
  // Only mayBeginStep ends this loop; the default limit allows 3600 steps of 0.1 s.
  while (run.mayBeginStep()) {
    run.beginStep(position, 0.1);
    run.scoreStep(true, 0.1);
    ++steps;
    if (steps == 1200) {
      // Running sums drift from exact tenths: just below 120 here.
      EXPECT_LT(run.scores().elapsed, 120.0);
      EXPECT_LT(position, 120.0);
    }
  }
  EXPECT_EQ(steps, 3600);
  char text[32];
  // Printed to one decimal, the drifted sums still read 360.0.
  std::snprintf(text, sizeof text, "%.1f", run.scores().elapsed);
  EXPECT_STREQ(text, "360.0");
  std::snprintf(text, sizeof text, "%.1f", run.scores().totalTime);
  EXPECT_STREQ(text, "360.0");
}

// A span given in seconds ends after as many steps of running sums, any
// length, beyond 360 s too.
TEST(RecordingRunTest, AGivenSpanEndsAfterItsSteps) {
  for (const auto& [seconds, steps] : {std::pair{300.0, 3000}, {600.0, 6000}, {0.05, 1}, {3600.0, 36000}}) {
    FrameTracker tracker;
    // The third argument is the limit, the span minus kRecordTimeMargin. A 0.05 s span, shorter
    // than one step, still gives one step.
    RecordingRun run(tracker, 60, seconds - kRecordTimeMargin);
    double position = 0;
    int begun = 0;
    while (run.mayBeginStep()) {
      run.beginStep(position, 0.1);
      run.scoreStep(true, 0.1);
      ++begun;
    }
    EXPECT_EQ(begun, steps) << seconds;
  }
}

namespace {

// Steps of a scripted run: each step's frame as told, the end where told,
// and a stop after so many steps.
class ScriptedSteps : public RecordingSteps {
 public:
  ScriptedSteps(double end, int stopAfter, int pastEndAt, double endFrom, double laterEnd)
      : end_(end),
        stopAfter_(stopAfter),
        pastEndAt_(pastEndAt),
        endFrom_(endFrom),
        laterEnd_(laterEnd) {}
  // Post-increment: calls before number stopAfter_ return true and that call returns false; with
  // -1 the run never stops.
  bool goOn() override { return begun_++ != stopAfter_; }
  StepFrame analyse(double position, double) override {
    // Once pastEndAt_ frames are analysed, this and every later call report kPastEnd, because
    // analysed_ no longer grows.
    if (analysed_ == pastEndAt_) return StepFrame::kPastEnd;
    ++analysed_;
    // Moving the end once the position reaches endFrom_ stands for frames that end sooner than
    // first reported.
    if (position >= endFrom_) end_ = laterEnd_;
    return StepFrame::kAnalysed;
  }
  void scored(const RecordingRun&, bool) override { ++scored_; }
  double end() const override { return end_; }
  int scored_ = 0;

 private:
  double end_;
  int stopAfter_;
  int pastEndAt_;
  double endFrom_;
  double laterEnd_;
  int begun_ = 0;
  int analysed_ = 0;
};

}  // namespace

// The loop both the window and the scorer run, by how it ends.
TEST(RecordingRunTest, TheRecordLoopEndsAtTheLimitTheEndOrAStop) {
  struct Case {
    const char* name;
    double start;
    double end;
    double limit;
    int stopAfter;   // -1: never
    int pastEndAt;   // the step whose frame lies past the end; -1: none
    double endFrom;  // from this position the end moves to laterEnd
    double laterEnd;
    RunEnd ended;
    int scored;
    double elapsed;   // record time at the end
    double position;  // where the run left the position
  };
  const Case cases[] = {
      {"to the end of the stream", 0, 0.95, 360, -1, -1, 99, 0, RunEnd::kEnd, 10, 1.0, 1.0},
      {"to the record limit", 0, 99, 0.5, -1, -1, 99, 0, RunEnd::kLimit, 5, 0.5, 0.5},
      {"starting at the end: no step", 2.0, 2.0, 360, -1, -1, 99, 0, RunEnd::kEnd, 0, 0, 0},
      {"stopped once the third step began: it is not scored", 0, 99, 360, 2, -1, 99, 0,
       RunEnd::kStopped, 2, 0.3, 0.3},
      {"frames end early: the end comes sooner", 0, 5.0, 360, -1, -1, 0.3, 0.55, RunEnd::kEnd, 6,
       0.6, 0.6},
      {"a step past the frames' end is taken back", 0, 5.0, 360, -1, 4, 99, 0, RunEnd::kEnd, 4, 0.4,
       0.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameTracker tracker;
    RecordingRun run(tracker, 60, c.limit);
    ScriptedSteps steps(c.end, c.stopAfter, c.pastEndAt, c.endFrom, c.laterEnd);
    double position = c.start;
    // An end of 0.95 allows ten steps, since the step at 0.9 still begins. A stop leaves the third
    // step begun but unscored, at 0.3. A frame past the end takes the fifth step back to 0.4.
    EXPECT_EQ(runRecording(run, position, 0.1, steps), c.ended);
    EXPECT_EQ(steps.scored_, c.scored);
    EXPECT_NEAR(run.scores().elapsed, c.elapsed, 1e-9);
    // Position is checked relative to the start, so the case starting at 2.0 expects it unchanged.
    EXPECT_NEAR(position, c.start + c.position, 1e-9);
  }
}
