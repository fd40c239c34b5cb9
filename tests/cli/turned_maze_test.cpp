// The scorer on turned mazes: one path, given in the maze's own coordinates
// and painted at each angle, scores the same entries and times at every
// angle, by either decision rule, with and without the maze mask; a hand
// beside the maze moves nothing once the mask is on.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/options.h"
#include "cli/score_video.h"
#include "tests/cli/scorer_fixtures.h"

using namespace scorer_fixtures;

namespace {

// Where the animal is, u pixels along the open arms (towards the right arm)
// and v along the closed arms (towards the lower arm) from the centre. Each
// change falls midway between two recording steps.
struct MazePlace {
  double time;
  bool visible;
  double u, v;
};
const MazePlace kPath[] = {
    {0.0, false, 0, 0},   // empty maze: steps 0.1 .. 1.0
    {1.05, true, 0, 0},   // centre: 1.1 .. 1.5
    {1.55, true, 0, -35}, // upper (closed) arm: 1.6 .. 2.0
    {2.05, true, 0, 0},   // centre: 2.1 .. 2.5
    {2.55, true, 40, 0},  // right (open) arm: 2.6 .. 3.0
    {3.05, true, -40, 0}, // straight into the left (open) arm: 3.1 .. 3.5
    {3.55, true, 0, 35},  // lower (closed) arm: 3.6 .. end
};
constexpr int kFps = 20;
constexpr int kFrames = 80;
constexpr int kArmLength = 52;  // the animal reaches 50 from the centre

MazeScene turnedScene(double angle) {
  MazeScene scene = smallScene();
  scene.angle = angle;
  scene.armLength = kArmLength;
  return scene;
}

std::vector<PathPoint> turnedPath(const MazeScene& scene) {
  std::vector<PathPoint> path;
  for (const MazePlace& p : kPath) {
    double x = 0, y = 0;
    scenePoint(scene, p.u, p.v, &x, &y);
    path.push_back({p.time, p.visible, x, y, false});
  }
  return path;
}

// A hand, larger than the animal, beyond the right arm's end during the
// animal's first visit to the centre.
void addHand(MazeScene* scene) {
  double x = 0, y = 0;
  scenePoint(*scene, 70, 0, &x, &y);
  scene->clutter.push_back({1.05, 1.55, static_cast<int>(x) - 11, static_cast<int>(y) - 11, 22,
                            22, 235});
}

class TurnedMazeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dir_ = suiteFolder("turned").string(); }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

  // Writes the path at angle (with the hand when asked) once; its file name.
  static std::string video(double angle, bool hand) {
    char name[64];
    std::snprintf(name, sizeof name, "/turned%+05.1f%s.avi", angle, hand ? "-hand" : "");
    const std::string path = dir_ + name;
    if (!std::filesystem::exists(path)) {
      MazeScene scene = turnedScene(angle);
      if (hand) addHand(&scene);
      std::string error;
      EXPECT_TRUE(writeSceneVideo(path, FixtureCodec::kFfv1Avi, scene, turnedPath(scene), kFps,
                                  kFrames, false, &error))
          << error;
    }
    return path;
  }

  static ScoreOptions options(double angle, DecideRule rule, bool mask) {
    ScoreOptions o = smallOptions();
    o.settings.angle = angle;
    o.settings.decide = rule;
    o.mazeMask = mask;
    o.settings.armLength = mask ? kArmLength : 0;
    return o;
  }

  static std::string dir_;
};

std::string TurnedMazeTest::dir_;

struct Variant {
  const char* name;
  DecideRule rule;
  bool mask;
};
const Variant kVariants[] = {{"ratio", DecideRule::kRatio, false},
                             {"ratio, mask", DecideRule::kRatio, true},
                             {"centroid", DecideRule::kCentroid, false},
                             {"centroid, mask", DecideRule::kCentroid, true}};

void expectThePathsScores(const VideoResult& r, const std::string& what) {
  ASSERT_TRUE(r.ok()) << what << ": " << r.error;
  const RunScores& s = r.scores;
  const double recordTime = runRecordTime(0, r.streamLength);
  EXPECT_EQ(r.unreadSteps, 0) << what;
  EXPECT_EQ(s.closedEntries, 2) << what;  // upper, lower
  EXPECT_EQ(s.openEntries, 2) << what;    // right, then straight into left
  EXPECT_NEAR(s.openArmTime, 1.0, 1e-9) << what;
  EXPECT_NEAR(s.totalTime, recordTime, 1e-9) << what;
  EXPECT_NEAR(s.centerTime, 2.0, 1e-9) << what;
  EXPECT_NEAR(s.closedArmTime, recordTime - 3.0, 1e-9) << what;
  EXPECT_NEAR(s.firstOpenEntryTime, 2.6, 1e-9) << what;
}

}  // namespace

TEST_F(TurnedMazeTest, SamePathScoresTheSameAtEveryAngle) {
  for (const double angle : {0.0, 30.0, 45.0, -60.0, 90.0}) {
    const std::string path = video(angle, false);
    for (const Variant& v : kVariants) {
      const VideoResult r = scoreVideo(path, options(angle, v.rule, v.mask));
      expectThePathsScores(r, "angle " + std::to_string(angle) + ", " + v.name);
    }
  }
}

// The regions must follow the maze: the turned video scored as if the maze
// were straight puts the arms' visits in the wrong places.
TEST_F(TurnedMazeTest, UnturnedRegionsMisplaceATurnedMaze) {
  const VideoResult r = scoreVideo(video(45, false), options(0, DecideRule::kRatio, false));
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_FALSE(r.scores.closedEntries == 2 && r.scores.openEntries == 2 &&
               r.scores.openArmTime > 0.99 && r.scores.openArmTime < 1.01);
}

// A hand beyond the right arm's end, larger than the animal, while the
// animal first sits in the centre: without the mask it makes an open-arm
// entry of its own, with it the path's scores stand.
TEST_F(TurnedMazeTest, MaskKeepsAHandBesideTheMazeOut) {
  for (const double angle : {0.0, 30.0}) {
    const std::string path = video(angle, true);
    for (const Variant& v : kVariants) {
      const VideoResult r = scoreVideo(path, options(angle, v.rule, v.mask));
      const std::string what = "angle " + std::to_string(angle) + ", " + v.name;
      if (v.mask) {
        expectThePathsScores(r, what);
      } else {
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_GT(r.scores.openEntries, 2) << what;
      }
    }
  }
}

// --angle 0 scores exactly as no angle at all: the same summary row, and
// the same trace, step by step, on straight videos with and without clutter.
TEST_F(TurnedMazeTest, AngleZeroScoresAsWithoutIt) {
  const std::vector<std::string> videos = {video(0, false), video(0, true)};
  auto run = [&](const std::string& name, std::vector<std::string> args) {
    const std::string traces = dir_ + "/traces-" + name;
    args.insert(args.begin(), {"verdaxel-score", "-q", "--desktop", "--x0", "80", "--y0", "60", "--r", "12",
                               "--no-exclude", "--pixel-count-threshold", "100",
                               "--background-at", "0.5", "--csv", dir_ + "/" + name + ".csv",
                               "--trace", traces});
    args.insert(args.end(), videos.begin(), videos.end());
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    Options options;
    EXPECT_EQ(parseOptions(static_cast<int>(argv.size()), argv.data(), &options).outcome,
              ParseOutcome::kRun);
    std::FILE* sink = std::tmpfile();
    EXPECT_EQ(runBatch(options, sink, sink), kExitScored);
    std::fclose(sink);
    std::string all = readAll(dir_ + "/" + name + ".csv");
    for (const char* trace : {"/turned+00.0.csv", "/turned+00.0-hand.csv"}) {
      all += readAll(traces + trace);
    }
    return all;
  };
  for (const char* rule : {"ratio", "centroid"}) {
    SCOPED_TRACE(rule);
    const std::string without = run(std::string("plain-") + rule, {"--decide", rule});
    std::string withZero =
        run(std::string("zero-") + rule, {"--decide", rule, "--angle", "0"});
    // Only the list of the maze's values given by hand, and so where the
    // maze came from (placed whole, or partly given), tell them apart.
    for (size_t at; (at = withZero.find(",x0 y0 r angle,,marked,")) != std::string::npos;) {
      withZero.replace(at, 23, ",x0 y0 r,,given,");
    }
    EXPECT_GT(countLines(without), 2 * static_cast<size_t>(kFrames / 2));
    EXPECT_EQ(without, withZero);
  }
}
