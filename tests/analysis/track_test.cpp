// The track's distance and still time on drawn tracks: a still animal's
// jitter adds nothing, a walk at any speed is counted whole, moves are
// given to the region they end in.
#include "analysis/track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr double kStep = 0.1;
constexpr double kR = 12;  // arm half-width, pixels

// Steps of a walk from (x0, y0) to (x1, y1) at speed pixels a second, in
// region, each place off by up to jitter pixels.
void walk(std::vector<TrackPoint>* track, double x0, double y0, double x1, double y1,
          double speed, int region, double jitter, std::mt19937* random) {
  std::uniform_real_distribution<double> off(-jitter, jitter);
  const double length = std::hypot(x1 - x0, y1 - y0);
  const int steps = std::max(1, static_cast<int>(std::lround(length / (speed * kStep))));
  for (int i = 1; i <= steps; ++i) {
    const double f = static_cast<double>(i) / steps;
    TrackPoint p;
    p.placed = true;
    p.region = static_cast<int8_t>(region);
    p.x = static_cast<float>(x0 + f * (x1 - x0) + off(*random));
    p.y = static_cast<float>(y0 + f * (y1 - y0) + off(*random));
    track->push_back(p);
  }
}

void stay(std::vector<TrackPoint>* track, double x, double y, double seconds, int region,
          double jitter, std::mt19937* random) {
  std::uniform_real_distribution<double> off(-jitter, jitter);
  for (int i = 0; i < static_cast<int>(std::lround(seconds / kStep)); ++i) {
    TrackPoint p;
    p.placed = true;
    p.region = static_cast<int8_t>(region);
    p.x = static_cast<float>(x + off(*random));
    p.y = static_cast<float>(y + off(*random));
    track->push_back(p);
  }
}

}  // namespace

TEST(TrackTest, AStillAnimalsJitterAddsNoDistanceAndCountsAsImmobile) {
  std::mt19937 random(7);
  for (const double jitter : {0.0, 0.5, 1.0}) {
    std::vector<TrackPoint> track;
    stay(&track, 100, 80, 60, REGION_UPPER, jitter, &random);
    const TrackMeasures m = measureTrack(track, kStep, kR);
    EXPECT_LT(m.distance, 0.2 * kR) << jitter;  // under 0.4 cm a minute on a mouse maze
    EXPECT_NEAR(m.immobileTime, 60 - kStep, 0.2) << jitter;
  }
}

TEST(TrackTest, AWalkIsCountedWholeAtAnySpeed) {
  std::mt19937 random(11);
  // From a creep (0.5 R/s) to a run (10 R/s, 15 cm/s on a mouse maze), with
  // and without jitter: out of the left arm, up the upper one, across.
  for (const double speed : {6.0, 24.0, 60.0, 120.0}) {
    for (const double jitter : {0.0, 1.0}) {
      SCOPED_TRACE(std::to_string(speed) + " px/s, jitter " + std::to_string(jitter));
      std::vector<TrackPoint> track;
      stay(&track, 20, 160, 1, REGION_LEFT, jitter, &random);
      walk(&track, 20, 160, 130, 160, speed, REGION_CENTER, jitter, &random);  // 110 px
      walk(&track, 130, 160, 130, 30, speed, REGION_UPPER, jitter, &random);   // 130 px
      walk(&track, 130, 30, 230, 110, speed, REGION_RIGHT, jitter, &random);   // 128.1 px
      stay(&track, 230, 110, 1, REGION_RIGHT, jitter, &random);
      const double length = 110 + 130 + std::hypot(100.0, 80.0);
      const TrackMeasures m = measureTrack(track, kStep, kR);
      // A creep of a pixel a step under a pixel of jitter each way gains a
      // little from the jitter across its way.
      const double tolerance = speed < 10 && jitter > 0 ? 0.05 : 0.03;
      EXPECT_NEAR(m.distance, length, tolerance * length);
      EXPECT_NEAR(m.regionDistance[REGION_CENTER], 110, 0.1 * 110);
      EXPECT_NEAR(m.regionDistance[REGION_UPPER], 130, 0.1 * 130);
      EXPECT_NEAR(m.regionDistance[REGION_LEFT], 0, 0.2 * kR);
      double sum = 0;
      for (const double d : m.regionDistance) sum += d;
      EXPECT_NEAR(sum, m.distance, 1e-9);
      // A creep under the immobility speed (0.8 R/s) is immobile for its
      // whole length; faster walks are not.
      if (speed < 0.8 * kR) {
        EXPECT_GT(m.immobileTime, 50);
      } else {
        EXPECT_LT(m.immobileTime, 2.5);
      }
    }
  }
}

// Back from an arm's end at a walk: the turn loses at most twice the dead band.
TEST(TrackTest, ATurnBackAtAnArmsEndLosesAtMostTwiceTheDeadBand) {
  std::mt19937 random(5);
  std::vector<TrackPoint> track;
  walk(&track, 100, 200, 100, 20, 36, REGION_UPPER, 0, &random);  // 180 px at 3 R/s
  walk(&track, 100, 20, 100, 200, 36, REGION_UPPER, 0, &random);
  EXPECT_NEAR(measureTrack(track, kStep, kR).distance, 360, 2 * 0.25 * kR + 1e-6);
}

TEST(TrackTest, StepsThatPlacedNothingAreBridgedAndBreakAStill) {
  std::mt19937 random(3);
  std::vector<TrackPoint> track;
  stay(&track, 50, 50, 1.5, REGION_CENTER, 0, &random);
  track.insert(track.end(), 30, TrackPoint{});  // 3 s unplaced
  stay(&track, 90, 50, 1.5, REGION_RIGHT, 0, &random);
  const TrackMeasures m = measureTrack(track, kStep, kR);
  EXPECT_NEAR(m.distance, 40, 1e-6);
  EXPECT_NEAR(m.regionDistance[REGION_RIGHT], 40, 1e-6);
  EXPECT_EQ(m.immobileTime, 0);  // neither still stretch lasts 2 s
  EXPECT_EQ(measureTrack({}, kStep, kR).distance, 0);
  EXPECT_EQ(measureTrack(std::vector<TrackPoint>(5), kStep, kR).distance, 0);
}

TEST(TrackTest, TuningIsCheckedOnEntry) {
  TrackTuning t;
  EXPECT_EQ(trackTuningProblem(t), "");
  t.medianReach = 11;
  EXPECT_EQ(trackTuningProblem(t), "medianReach must be 0 to 10 steps");
  t = TrackTuning{};
  t.deadBand = -1;
  EXPECT_EQ(trackTuningProblem(t), "deadBand must be 0 to 10 R");
}

// The values at each point agree with the summary: the distance so far ends
// at the distance, the immobile points add up to the immobile time, and the
// speed is the walk's while walking and under the immobility speed when still.
TEST(TrackTest, ValuesAtEachPointAgreeWithTheSummary) {
  for (const int reach : {0, 2}) {
    SCOPED_TRACE("median reach " + std::to_string(reach));
    std::mt19937 random(13);
    std::vector<TrackPoint> track;
    stay(&track, 50, 50, 3, REGION_LEFT, 0.5, &random);
    walk(&track, 50, 50, 170, 50, 24, REGION_CENTER, 0.5, &random);  // 5 s at 2 R/s
    const size_t gap = track.size();
    track.insert(track.end(), 5, TrackPoint{});
    stay(&track, 170, 50, 3, REGION_RIGHT, 0.5, &random);
    TrackTuning tuning;
    tuning.medianReach = reach;
    std::vector<TrackStepValues> values;
    const TrackMeasures m = measureTrack(track, kStep, kR, tuning, &values);
    const TrackMeasures alone = measureTrack(track, kStep, kR, tuning);
    EXPECT_EQ(m.distance, alone.distance);
    EXPECT_EQ(m.immobileTime, alone.immobileTime);
    ASSERT_EQ(values.size(), track.size());
    EXPECT_EQ(values.back().distance, m.distance);
    const size_t baseline = static_cast<size_t>(tuning.speedSteps);
    double immobile = 0;
    for (size_t i = 0; i < values.size(); ++i) {
      const TrackStepValues& v = values[i];
      SCOPED_TRACE("point " + std::to_string(i));
      EXPECT_EQ(v.placed, track[i].placed);
      if (i > 0) {
        EXPECT_GE(v.distance, values[i - 1].distance);
      }
      // Speed needs the whole baseline before it placed.
      const bool afterGap = i >= gap && i < gap + 5 + baseline;
      EXPECT_EQ(v.hasSpeed, i >= baseline && !afterGap);
      if (v.immobile) {
        immobile += kStep;
        EXPECT_TRUE(v.placed);
      }
      if (v.hasSpeed && i >= 30 + baseline && i + static_cast<size_t>(reach) < gap) {
        EXPECT_NEAR(v.speed, 24, 4);
      }
      if (v.hasSpeed && i < 30) {
        EXPECT_LT(v.speed, tuning.immobileSpeed * kR);
      }
    }
    EXPECT_NEAR(immobile, m.immobileTime, 1e-9);
    EXPECT_GT(m.immobileTime, 5);  // both still spells, of about 3 s each
    EXPECT_TRUE(values[10].immobile);
    EXPECT_FALSE(values[gap - 10].immobile);
  }
  // Nothing to measure with: no values either.
  std::vector<TrackStepValues> values(3);
  measureTrack(std::vector<TrackPoint>(5), kStep, 0, TrackTuning{}, &values);
  EXPECT_TRUE(values.empty());
}
