// The distance the scorer measures on generated videos of a known path,
// lossless and lossy: within 3 % of the path's length, and a still animal
// travels under 1 cm a minute; in cm by the arm's width or a scale given.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cli/score_video.h"
#include "tests/cli/scorer_fixtures.h"

using namespace scorer_fixtures;

namespace {

constexpr int kFps = 10;

// The small maze (centre 80, 60): still in the centre, then out along the
// right arm and back, up the upper arm and back, at a walk; then still.
std::vector<PathPoint> walkingPath(double* length) {
  const std::vector<PathPoint> path = {
      {0.0, false, 80, 60, false},   // empty maze for the background
      {1.0, true, 80, 60, false},    // still in the centre
      {3.0, true, 80, 60, true},     // out to the right arm's end
      {6.0, true, 140, 60, true},    // back
      {9.0, true, 80, 60, true},     // up the upper arm
      {11.0, true, 80, 12, true},    // back
      {13.0, true, 80, 60, false},   // still again
  };
  *length = 2 * 60 + 2 * 48;
  return path;
}

class ScorerDistanceTest : public SceneVideoSuite<ScorerDistanceTest> {
 public:
  static constexpr const char* kFolder = "distance";
  static bool writeVideos(std::string* error) {
    double length = 0;
    const std::vector<PathPoint> walk = walkingPath(&length);
    const std::vector<PathPoint> still = {{0.0, false, 80, 60, false}, {1.0, true, 110, 60, false}};
    const MazeScene scene = smallScene();
    return writeSceneVideo(path("walk.avi"), FixtureCodec::kFfv1Avi, scene, walk, kFps, 200, false, error) &&
           writeSceneVideo(path("walk.mp4"), FixtureCodec::kH264Mp4, scene, walk, kFps, 200, false, error) &&
           writeSceneVideo(path("still.avi"), FixtureCodec::kFfv1Avi, scene, still, kFps, 610, false, error) &&
           writeSceneVideo(path("still.mp4"), FixtureCodec::kH264Mp4, scene, still, kFps, 610, false, error);
  }
};

}  // namespace

TEST_F(ScorerDistanceTest, AKnownWalkIsMeasuredWithin3PercentAndAStillAnimalHardlyMoves) {
  double length = 0;
  walkingPath(&length);
  for (const char* name : {"walk.avi", "walk.mp4"}) {
    const VideoResult r = scoreVideo(path(name), smallOptions());
    ASSERT_TRUE(r.ok()) << r.error;
    std::printf("%s: %.1f px of the path's %.1f (%+.2f %%)\n", name, r.track.distance, length,
                100 * (r.track.distance - length) / length);
    EXPECT_NEAR(r.track.distance, length, 0.03 * length) << name;
    // Out along the right arm and back: the centre's part of it is the centre's.
    EXPECT_GT(r.track.regionDistance[REGION_RIGHT], 60);
    EXPECT_GT(r.track.regionDistance[REGION_UPPER], 48);
    EXPECT_NEAR(r.track.immobileTime, 2 + 7, 0.5) << name;  // the two still spells
  }
  for (const char* name : {"still.avi", "still.mp4"}) {
    ScoreOptions options = smallOptions();
    options.armWidthCm = 5;
    const VideoResult r = scoreVideo(path(name), options);
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_TRUE(r.pixelsPerCm().has_value());
    EXPECT_DOUBLE_EQ(*r.pixelsPerCm(), 2 * 12 / 5.0);
    const double cmPerMinute = r.track.distance / *r.pixelsPerCm() / (r.scores.totalTime / 60);
    std::printf("%s: still, %.3f cm a minute\n", name, cmPerMinute);
    EXPECT_LT(cmPerMinute, 1.0) << name;
    EXPECT_GT(r.track.immobileTime, 55) << name;
  }
  // A scale given wins over the arm's width.
  ScoreOptions options = smallOptions();
  options.armWidthCm = 5;
  options.scale = 10;
  EXPECT_EQ(scoreVideo(path("still.avi"), options).pixelsPerCm(), 10.0);
}
