// The scorer on videos with no empty-maze frame: the median background, and
// the animal's side, pixel threshold and pixel count threshold measured from
// the video.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/score_video.h"
#include "tests/cli/scorer_fixtures.h"
#include "tools/lab_scene.h"

using namespace scorer_fixtures;

namespace {

// The animal is on the maze from the first frame on, 20 frames a second for
// 4 s; each place changes midway between two recording steps.
std::vector<PathPoint> alwaysPresent(const MazeScene& s) {
  const double cx = s.centerX;
  const double cy = s.centerY;
  return {
      {0.0, true, cx, cy, false},    // centre: steps 0.1 .. 0.5
      {0.55, true, cx, 25, false},   // upper (closed) arm: 0.6 .. 1.0
      {1.05, true, cx, cy, false},   // centre: 1.1 .. 1.5
      {1.55, true, 125, cy, false},  // right (open) arm: 1.6 .. 2.0
      {2.05, true, 35, cy, false},   // straight into the left (open) arm: 2.1 .. 2.5
      {2.55, true, cx, 95, false},   // lower (closed) arm: 2.6 .. end
  };
}

// From 0.55 s on, a different arm every step, round and round: what grain
// or a second moving thing makes of the "animal" when the thresholds let
// it through.
std::vector<PathPoint> leapingFromArmToArm(const MazeScene& s) {
  const double cx = s.centerX;
  const double cy = s.centerY;
  const PathPoint arms[] = {{0, true, cx, 25, false},
                            {0, true, 125, cy, false},
                            {0, true, cx, 95, false},
                            {0, true, 35, cy, false}};
  std::vector<PathPoint> path = {{0.0, true, cx, cy, false}};
  for (int k = 0; k < 34; ++k) {
    path.push_back(arms[k % 4]);
    path.back().time = 0.55 + 0.1 * k;
  }
  return path;
}

// On the maze for the first 1.2 s, then out of view.
std::vector<PathPoint> soonOutOfView(const MazeScene& s) {
  return {{0.0, true, s.centerX + 0.0, 25, false},
          {0.6, true, 125, s.centerY + 0.0, false},
          {1.2, false, 0, 0, false}};
}

constexpr int kFps = 20;
constexpr int kFrames = 80;

class ScoreVideoAutoTest : public SceneVideoSuite<ScoreVideoAutoTest> {
 public:
  static constexpr const char* kFolder = "auto";
  static bool writeVideos(std::string* error) {
    const MazeScene scene = smallScene();
    return writeSceneVideo(path("bright.mkv"), FixtureCodec::kFfv1Mkv, scene, alwaysPresent(scene),
                           kFps, kFrames, false, error) &&
           writeSceneVideo(path("dark.mkv"), FixtureCodec::kFfv1Mkv, scene, alwaysPresent(scene),
                           kFps, kFrames, true, error) &&
           writeSceneVideo(path("leaping.mkv"), FixtureCodec::kFfv1Mkv, scene,
                           leapingFromArmToArm(scene), kFps, kFrames, false, error) &&
           writeSceneVideo(path("gone.mkv"), FixtureCodec::kFfv1Mkv, scene, soonOutOfView(scene),
                           kFps, kFrames, false, error);
  }

 protected:
  // The small maze's boundary with no background time.
  static ScoreOptions withoutBackground() {
    ScoreOptions o = smallOptions();
    o.backgroundAt.reset();
    return o;
  }

  static void expectPathScores(const VideoResult& r) {
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.scores.closedEntries, 2);  // upper, lower
    EXPECT_EQ(r.scores.openEntries, 2);    // right, then straight into left
    EXPECT_NEAR(r.scores.openArmTime, 1.0, 1e-9);
    EXPECT_NEAR(r.scores.centerTime, 1.0, 1e-9);
    EXPECT_NEAR(r.scores.firstOpenEntryTime, 1.6, 1e-9);
  }
};

}  // namespace

TEST_F(ScoreVideoAutoTest, MedianBackgroundScoresAnAnimalThatIsNeverAbsent) {
  ScoreOptions o = withoutBackground();
  o.medianBackground = true;
  expectPathScores(scoreVideo(path("bright.mkv"), o));

  // A frame saved at any time holds the animal: where it stood, it vanishes
  // from the difference, and the centre it starts in is never seen.
  ScoreOptions saved = withoutBackground();
  saved.backgroundAt = 0.2;
  const VideoResult r = scoreVideo(path("bright.mkv"), saved);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_NEAR(r.scores.centerTime, 0.5, 1e-9);
}

TEST_F(ScoreVideoAutoTest, AnimalSideAndThresholdsMeasuredFromTheVideo) {
  for (const char* name : {"bright.mkv", "dark.mkv"}) {
    SCOPED_TRACE(name);
    const bool dark = std::string(name) == "dark.mkv";
    ScoreOptions o = withoutBackground();
    o.settings.pixelCountThreshold = 10000;  // replaced by the measured value
    o.settings.pixelThreshold = 254;
    o.autoAnimal = o.autoPixelThreshold = o.autoPixelCountThreshold = true;
    const VideoResult r = scoreVideo(path(name), o);
    expectPathScores(r);
    EXPECT_TRUE(r.animal.found);
    EXPECT_EQ(r.animal.dark, dark);
    EXPECT_EQ(r.scoredWith.settings.invertLevels, dark);
    // The scene's animal stands 150 levels off its arm; the floor around the
    // arms is not counted.
    EXPECT_EQ(r.scoredWith.settings.pixelThreshold, r.animal.pixelThreshold);
    EXPECT_GE(r.animal.pixelThreshold, 8);
    EXPECT_LT(r.animal.pixelThreshold, 150);
    // The small scene's animal covers about 190 pixels.
    EXPECT_NEAR(r.animal.animalPixels, 190, 40);
    EXPECT_EQ(r.scoredWith.settings.pixelCountThreshold, r.animal.pixelCountThreshold);
    EXPECT_NEAR(r.animal.pixelCountThreshold, 190 * kAnimalShare, 12);
  }
}

TEST_F(ScoreVideoAutoTest, GivenValuesStayWhileOthersAreMeasured) {
  ScoreOptions o = withoutBackground();
  o.settings.invertLevels = false;  // told bright, so the dark animal is not seen
  o.autoPixelCountThreshold = true;
  const VideoResult r = scoreVideo(path("dark.mkv"), o);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.error.rfind("no animal found: ", 0), 0u) << r.error;

  o.settings.invertLevels = true;
  const VideoResult told = scoreVideo(path("dark.mkv"), o);
  expectPathScores(told);
  EXPECT_EQ(told.scoredWith.settings.pixelThreshold, 50);
  EXPECT_FALSE(told.animal.darkMeasured);
}

TEST_F(ScoreVideoAutoTest, MeasuredThresholdsThatTrackLeapsOrLittleAreUnsure) {
  ScoreOptions o = withoutBackground();
  o.autoAnimal = o.autoPixelThreshold = o.autoPixelCountThreshold = true;
  const VideoResult r = scoreVideo(path("leaping.mkv"), o);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.error.rfind("tracking unsure: in ", 0), 0u) << r.error;
  EXPECT_GE(r.armLeaps, 30);
  EXPECT_LE(r.armLeaps, r.regionChanges);

  // Thresholds the user gave are the user's: the same run is scored.
  ScoreOptions given = withoutBackground();
  given.medianBackground = true;
  const VideoResult scored = scoreVideo(path("leaping.mkv"), given);
  ASSERT_TRUE(scored.ok()) << scored.error;
  EXPECT_EQ(scored.armLeaps, r.armLeaps);
  EXPECT_GE(scored.scores.closedEntries + scored.scores.openEntries, 30);

  // The batch keeps such a run's trace to look at; its summary row has the
  // reason and no numbers.
  Options batch;
  batch.videos = {path("leaping.mkv")};
  batch.scoring = o;
  batch.traceDir = path("traces");
  batch.csvPath = path("leaping.csv");
  batch.quiet = true;
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  EXPECT_EQ(runBatch(batch, out, err), kExitSomeFailed);
  std::fclose(out);
  std::fclose(err);
  EXPECT_NE(readAll(path("leaping.csv")).find("tracking unsure: in "), std::string::npos);
  EXPECT_EQ(countLines(readAll(path("traces/leaping.csv"))),
            static_cast<size_t>(r.analysedSteps + r.unreadSteps) + 1);

  // An animal placed in only a few steps is no better.
  const VideoResult gone = scoreVideo(path("gone.mkv"), o);
  EXPECT_FALSE(gone.ok());
  EXPECT_EQ(gone.error.rfind("tracking unsure: only ", 0), 0u) << gone.error;
  EXPECT_LT(gone.placedSteps, gone.analysedSteps / 2);
  EXPECT_TRUE(scoreVideo(path("gone.mkv"), given).ok());

  // A leap or two in a run are an animal's: the other videos' path goes
  // from the right arm straight into the left, and from there into the lower.
  const VideoResult few = scoreVideo(path("bright.mkv"), o);
  ASSERT_TRUE(few.ok()) << few.error;
  EXPECT_EQ(few.armLeaps, 2);
}

namespace {

// A lab scene written as a video and scored with the scorer's defaults,
// which measure everything, the exclude box given; the truth drawn into
// *truth.
VideoResult scoreLabScene(const LabScene& scene, const char* name, LabTruth* truth,
                          const ExcludeBox& excludeBox = ExcludeBox{0, 0, 0, 0},
                          const ScoreOptions* given = nullptr) {
  const std::string path =
      (std::filesystem::temp_directory_path() /
       ("verdaxel-" + std::string(name) + "-" + std::to_string(getpid()) + ".mp4"))
          .string();
  std::string error;
  if (!writeLabScene(path, scene, truth, &error)) {
    VideoResult failed;
    failed.fail({Failure::kUnreadable, "cannot write the scene: " + error});
    return failed;
  }
  // As a bare verdaxel-score call scores it, with the box where one is given.
  ScoreOptions options = scorerDefaults();
  if (excludeBox.w > 0 && excludeBox.h > 0) {
    options.excludeBox = excludeBox;
    options.settings.excludeBox = true;
  }
  VideoResult r = scoreVideo(path, given != nullptr ? *given : options);
  std::filesystem::remove(path);
  return r;
}

// The maze found where the scene drew it: centre and R within 2 px, the
// angle within 1 deg (90 and -89.9 are the same axis), so the closed pair
// right.
void expectMazeOfTruth(const VideoResult& r, const LabTruth& truth) {
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_TRUE(r.mazeFound);
  const AnalysisSettings& found = r.scoredWith.settings;
  EXPECT_NEAR(found.boundaryX0, truth.x0, 2);
  EXPECT_NEAR(found.boundaryY0, truth.y0, 2);
  EXPECT_NEAR(found.boundaryR, truth.r, 2);
  EXPECT_LT(std::abs(std::remainder(found.angle - truth.angle, 180.0)), 1) << found.angle;
}

// Lab scenes as lossy videos, each a condition that once defeated the maze
// finder. Whatever it answers, a maze found is never off by more than real
// pictures are held to (a quarter of R for the centre, a fifth of R for R,
// 1.5 deg, the closed pair right); where the scene's outcome is kExact it is
// found within 2 px, where kRefused it is refused.
enum class LabOutcome {
  kExact,
  kFound,    // found, within the real pictures' tolerance
  kRefused,
};
struct LabMazeCase {
  const char* name;
  LabScene (*scene)();
  LabOutcome outcome;
};

const LabMazeCase kLabMazeCases[] = {
    // Walls half an arm tall, of the floor's own wood, filmed from a camera
    // off to one side: a wall's top and a floor edge make a plus a third as
    // wide, an R off the maze's centre.
    {"tall-walls",
     [] {
       LabScene s = placedLabScene(4119, 1280, 720, -30, 614.4, 367.2, 36, 320);
       s.wallHeight = 160;
       s.cameraX = s.centerX + 96;
       s.cameraY = s.centerY - 64;
       s.seconds = 30;
       return s;
     },
     LabOutcome::kExact},
    // A 360 x 288 picture pillarboxed into 480 x 288: the bars' edges are
    // the longest straight edges in the frame.
    {"pillarbox",
     [] {
       LabScene s = placedLabScene(5662, 360, 288, -45, 196.2, 154.08, 11, 110);
       s.seconds = 20;
       s.barWidth = 60;
       return s;
     },
     LabOutcome::kExact},
    // A monochrome camera's video of wood on a desk of about its gray: one
    // arm's edges a level or two deep show over two and a half half-widths
    // of it, and it is refused as unsure.
    {"faint-edges",
     [] {
       LabScene s = placedLabScene(19, 1280, 720, 90, 640, 396, 36, 320);
       s.darkAnimal = false;
       s.gray = true;
       s.seconds = 10;
       return s;
     },
     LabOutcome::kRefused},
    // Clear acrylic on a blotchy blue-gray desk: blotches beside the open
    // arms as bright as their floor, the warmth coded in blocks; the open
    // arms' edges show along too little of them, and it is refused.
    {"colour-edges",
     [] {
       LabScene s = placedLabScene(8, 1920, 1080, -10, 883.2, 507.6, 55, 480);
       s.material = ArmMaterial::kAcrylic;
       s.seconds = 10;
       return s;
     },
     LabOutcome::kRefused},
    // A gray painted floor on a desk of about its gray, cables and a box
    // making edges hundreds of times stronger than one open arm's: that arm
    // has the desk's level nearly all along it, and a plus of three arms is
    // refused rather than guessed.
    {"gray-paint",
     [] {
       LabScene s = placedLabScene(30, 640, 480, 10, 345.6, 252, 22, 200);
       s.material = ArmMaterial::kPainted;
       s.seconds = 30;
       return s;
     },
     LabOutcome::kRefused},
    // Clear walls casting long shadows, a small warm picture, the camera off
    // the centre, a light animal: the shadow covers most of the closed
    // floor, whose edges are lost in it; found 3 px (a third of R) off.
    {"warm-tip",
     [] {
       LabScene s = placedLabScene(80, 320, 240, -33.838, 144.025, 116.396, 11.146, 134.426);
       s.material = ArmMaterial::kAcrylic;
       s.wallHeight = 40.534;
       s.wallShadow = 0.593;
       s.darkAnimal = false;
       s.warm = true;
       s.unevenLight = 0.217;
       s.noise = 2.904;
       s.clutter = false;
       s.cameraX = 147.286;
       s.cameraY = 85.016;
       s.fps = 25;
       s.seconds = 30;
       return s;
     },
     LabOutcome::kFound},
    // Painted walls of the floor's own colour, the camera off the centre:
    // the walls' faces have the floor's level, yet widen the closed arms'
    // band enough to tell the pair.
    {"painted-tips",
     [] {
       LabScene s = placedLabScene(88, 720, 576, 82.69, 341.91, 268.4, 16.07, 238.46);
       s.material = ArmMaterial::kPainted;
       s.wallHeight = 49.41;
       s.warm = true;
       s.unevenLight = 0.2;
       s.noise = 3.71;
       s.cameraX = 411.77;
       s.cameraY = 316.15;
       s.fps = 30;
       s.seconds = 30;
       return s;
     },
     LabOutcome::kExact},
    // A maze without walls 10 deg off the vertical: nothing in the picture
    // tells the closed arms from the open ones.
    {"wall-less-turned",
     [] {
       LabScene s =
           placedLabScene(170, 360, 288, 9.8752304, 178.119909, 137.844205, 10.3803269, 118.56614);
       s.material = ArmMaterial::kAcrylic;
       s.wallHeight = 0;
       s.unevenLight = 0.496957373;
       s.noise = 2.30665045;
       s.platform = false;
       s.fps = 25;
       s.seconds = 30;
       return s;
     },
     LabOutcome::kRefused},
    // Tall clear walls in dim light: the warmth a few levels deep, coded in
    // blocks.
    {"dim-clear-walls",
     [] {
       LabScene s =
           placedLabScene(139, 640, 480, 0, 290.888391, 235.614879, 14.9209634, 180.030163);
       s.material = ArmMaterial::kAcrylic;
       s.wallHeight = 71.9343405;
       s.light = 0.409319657;
       s.noise = 4.95999519;
       s.unevenLight = 0.121037461;
       s.clutter = false;
       s.platform = false;
       s.fps = 25;
       s.seconds = 30;
       return s;
     },
     LabOutcome::kExact},
    // Wood walls casting shadows: a wall's top and the edges of shadows make
    // a plus 50 px off the maze.
    {"shadow-band",
     [] {
       LabScene s = placedLabScene(35, 1280, 720, 30, 665.6, 349.2, 36, 320);
       s.wallShadow = 0.5;
       s.seconds = 30;
       return s;
     },
     LabOutcome::kExact},
    // Clear walls casting shadows over most of the closed floor, in a small
    // gray MPEG-4 video.
    {"shadowed-floor",
     [] {
       LabScene s =
           placedLabScene(135, 360, 288, 31.145383, 187.982281, 131.578485, 7.10820674, 105.88801);
       s.material = ArmMaterial::kAcrylic;
       s.wallHeight = 31.6391915;
       s.wallShadow = 0.433419109;
       s.noise = 2.01033063;
       s.unevenLight = 0.206307296;
       s.gray = true;
       s.clutter = false;
       s.codec = FixtureCodec::kMpeg4Avi;
       s.fps = 30;
       s.seconds = 30;
       return s;
     },
     LabOutcome::kExact},
};

class LabMazeTest : public ::testing::TestWithParam<LabMazeCase> {};

TEST_P(LabMazeTest, FindsTheMazeWhereItIsOrRefusesIt) {
  const LabMazeCase& c = GetParam();
  LabTruth truth;
  const VideoResult r = scoreLabScene(c.scene(), c.name, &truth);
  if (r.mazeFound) {
    const MazeFit& fit = r.maze;
    EXPECT_LE(std::hypot(fit.x0 - truth.x0, fit.y0 - truth.y0), truth.r / 4);
    EXPECT_LE(std::abs(fit.r - truth.r), truth.r / 5);
    EXPECT_LE(std::abs(std::remainder(fit.angle - truth.angle, 180.0)), 1.5);
  }
  switch (c.outcome) {
    case LabOutcome::kExact:
      expectMazeOfTruth(r, truth);
      break;
    case LabOutcome::kFound:
      EXPECT_TRUE(r.mazeFound) << r.status();
      break;
    case LabOutcome::kRefused:
      EXPECT_FALSE(r.mazeFound);
      EXPECT_EQ(r.status().rfind("no maze found: ", 0), 0u) << r.status();
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, LabMazeTest, ::testing::ValuesIn(kLabMazeCases),
                         [](const ::testing::TestParamInfo<LabMazeCase>& param) {
                           std::string name = param.param.name;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

// An old capture card's non-square pixels: a 360 x 288 picture stored 320
// wide, its pixels 9:8 as the stream states. Squeezed, the closed arms'
// floor is 11 % narrower than the open arms', which passed for walls
// widening the open pair: the wrong pair was closed. The frames are
// stretched back to square pixels first.
TEST(ScoreVideoAutoLabTest, FindsTheMazeInAVideoOfNonSquarePixels) {
  LabScene scene = placedLabScene(1, 360, 288, 0, 190.8, 145.44, 11, 110);
  scene.storedWidth = 320;
  scene.seconds = 10;
  LabTruth truth;
  const VideoResult r = scoreLabScene(scene, "wide-pixels", &truth);
  expectMazeOfTruth(r, truth);
  EXPECT_EQ(r.width, 360);
  EXPECT_EQ(r.pixelAspectNum, 9);
  EXPECT_EQ(r.pixelAspectDen, 8);
}

// A camera's time stamp over the end of the upper arm, its seconds changing
// and the exclude box over it, in dim warm light: the stamp's strokes along
// the arm passed for walls beside the open arms, so the wrong pair was
// closed. What the box hides is neither searched nor measured.
TEST(ScoreVideoAutoLabTest, LeavesTheTimeStampInTheExcludeBoxOut) {
  LabScene scene = placedLabScene(1208, 1920, 1080, -89, 940.8, 572.4, 55, 480);
  scene.light = 0.35;
  scene.warm = true;
  scene.noise = 4;
  scene.seconds = 12;
  scene.timeStamp = true;
  const LabBox box = timeStampBox(scene);
  LabTruth truth;
  expectMazeOfTruth(
      scoreLabScene(scene, "time-stamp", &truth, ExcludeBox{0, 0, box.x + box.width + 8.0,
                                                             box.y + box.height + 8.0}),
      truth);
}

}  // namespace

namespace {

// A camera that sets its own exposure, in a lossy video: over the run the
// whole picture brightens and darkens by a fifth, so against the median the
// light floor moves by as much as a white mouse stands out from it.
// Following the exposure, the path's entries are scored; compared as it is,
// the floor passes for the animal.
TEST(ScoreVideoAutoLabTest, FollowsACameraThatSetsItsOwnExposure) {
  LabScene scene = placedLabScene(9, 360, 288, 30, 180, 144, 11, 110);
  scene.darkAnimal = false;
  scene.exposureSwing = 0.2;
  scene.seconds = 20;
  LabTruth truth;
  const VideoResult r = scoreLabScene(scene, "exposure", &truth);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_TRUE(r.scoredWith.settings.followExposure);
  const LabEntries want = labEntries(truth);
  EXPECT_EQ(r.scores.closedEntries, want.closed);
  EXPECT_EQ(r.scores.openEntries, want.open);

  ScoreOptions fixed;
  fixed.medianBackground = fixed.autoMaze = true;
  fixed.autoAnimal = fixed.autoPixelThreshold = fixed.autoPixelCountThreshold = true;
  fixed.excludeBox = ExcludeBox{0, 0, 0, 0};
  fixed.followExposure = false;
  const VideoResult f = scoreLabScene(scene, "exposure-fixed", &truth, fixed.excludeBox, &fixed);
  EXPECT_FALSE(f.ok() && f.scores.closedEntries == want.closed &&
               f.scores.openEntries == want.open)
      << f.status();
}

// A mouse that sits still in a closed arm for three fifths of the run: the
// median holds it there, and the floor it left is mended in, with the values
// measured or given. Against the median alone the animal vanished wherever
// it sat, and most of the run went undecided.
TEST(ScoreVideoAutoLabTest, AnAnimalRestingMostOfTheRunIsScored) {
  LabScene scene = placedLabScene(4, 360, 288, -30, 184, 140, 11, 110);
  scene.restShare = 0.6;
  scene.seconds = 20;
  LabTruth truth;
  const VideoResult r = scoreLabScene(scene, "resting", &truth);
  expectMazeOfTruth(r, truth);
  EXPECT_GT(static_cast<double>(r.restMended), 0.5 * truth.animalArea);
  const LabEntries want = labEntries(truth);
  EXPECT_EQ(r.scores.closedEntries, want.closed);
  EXPECT_EQ(r.scores.openEntries, want.open);
  EXPECT_GT(r.placedSteps, 0.9 * r.analysedSteps);

  // With every value given, the median is mended all the same.
  ScoreOptions given;
  given.medianBackground = true;
  given.settings = r.scoredWith.settings;
  given.excludeBox = ExcludeBox{0, 0, 0, 0};
  const VideoResult g = scoreLabScene(scene, "resting-given", &truth, given.excludeBox, &given);
  ASSERT_TRUE(g.ok()) << g.error;
  EXPECT_GT(static_cast<double>(g.restMended), 0.5 * truth.animalArea);
  EXPECT_FALSE(g.animal.found);  // nothing measured to report
  EXPECT_EQ(g.scores.closedEntries, want.closed);
  EXPECT_EQ(g.scores.openEntries, want.open);
  EXPECT_GT(g.placedSteps, 0.9 * g.analysedSteps);  // seen where it sat
}

}  // namespace
