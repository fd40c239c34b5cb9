// The realistic lab scene: its regions agree with the rectangles the program
// scores, the animal is drawn where the true path says, the scene is the same
// for a seed and differs between seeds, bad scenes are refused, and the video
// it writes holds the frames asked for.
#include "tools/lab_scene.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/regions.h"
#include "tests/video/video_test_support.h"

namespace {

std::vector<uint8_t> paint(const LabScenePainter& painter, const LabScene& scene, int frame) {
  std::vector<uint8_t> rgb(static_cast<size_t>(scene.width) * static_cast<size_t>(scene.height) *
                           3);
  if (frame < 0) {
    painter.paintEmpty(rgb.data(), 3 * scene.width);
  } else {
    painter.paintFrame(frame, rgb.data(), 3 * scene.width);
  }
  return rgb;
}

TEST(LabSceneTest, RegionsAtAngleZeroAreTheScoredRectangles) {
  // X0 321, Y0 241, R 36: pixel (x, y) is scored in the rectangle holding it;
  // its centre (x + 0.5, y + 0.5) must fall in the same region.
  LabTruth truth;
  truth.x0 = 321;
  truth.y0 = 241;
  truth.r = 36;
  struct Point {
    int x, y, region;
  };
  const Point points[] = {
      {285, 0, REGION_UPPER},
      {356, 204, REGION_UPPER},
      {357, 205, REGION_RIGHT},
      {639, 276, REGION_RIGHT},
      {285, 277, REGION_LOWER},
      {356, 479, REGION_LOWER},
      {0, 205, REGION_LEFT},
      {284, 276, REGION_LEFT},
      {285, 205, REGION_CENTER},
      {356, 276, REGION_CENTER},
      {284, 204, -1},
      {357, 277, -1},
      {284, 277, -1},
      {357, 204, -1},
  };
  for (const Point& p : points) {
    EXPECT_EQ(labRegionAt(truth, p.x + 0.5, p.y + 0.5), p.region) << p.x << ", " << p.y;
  }
}

TEST(LabSceneTest, RegionsTurnWithTheMaze) {
  // A point along each arm's axis, at every angle, lands in that arm.
  for (const double angle : {-89.0, -45.0, -30.0, 0.0, 17.0, 45.0, 60.0, 90.0}) {
    SCOPED_TRACE(angle);
    LabTruth truth;
    truth.x0 = 200.5;
    truth.y0 = 150.25;
    truth.r = 20;
    truth.angle = angle;
    const double a = angle * 3.141592653589793 / 180;
    const double c = std::cos(a), s = std::sin(a);
    auto at = [&](double u, double v) {
      return labRegionAt(truth, truth.x0 + c * u - s * v, truth.y0 + s * u + c * v);
    };
    EXPECT_EQ(at(0, -60), REGION_UPPER);
    EXPECT_EQ(at(60, 0), REGION_RIGHT);
    EXPECT_EQ(at(0, 60), REGION_LOWER);
    EXPECT_EQ(at(-60, 0), REGION_LEFT);
    EXPECT_EQ(at(5, -5), REGION_CENTER);
    EXPECT_EQ(at(40, 40), -1);
  }
}

struct Case {
  const char* name;
  LabScene scene;
};

std::vector<Case> cases() {
  std::vector<Case> list;
  LabScene dark;  // defaults: a dark animal on wood, rotated below
  dark.angle = 30;
  dark.centerX = 300;
  dark.centerY = 250;
  list.push_back({"dark animal, wood, 30 deg", dark});
  LabScene light = dark;
  light.seed = 2;
  light.darkAnimal = false;
  light.material = ArmMaterial::kAcrylic;
  light.angle = -60;
  light.light = 0.5;
  light.warm = true;
  list.push_back({"light animal, acrylic, -60 deg, dim warm light", light});
  LabScene small;
  small.seed = 3;
  small.width = 360;
  small.height = 288;
  small.centerX = 170;
  small.centerY = 150;
  small.armHalfWidth = 12;
  small.armLength = 110;
  small.wallHeight = 30;
  small.angle = 90;
  small.material = ArmMaterial::kPainted;
  list.push_back({"360 x 288, 90 deg, painted", small});
  return list;
}

TEST(LabSceneTest, AnimalIsDrawnWhereThePathSays) {
  for (Case c : cases()) {
    SCOPED_TRACE(c.name);
    c.scene.noise = 0;
    c.scene.clutter = false;  // no hand: what changes is the animal alone
    const LabScenePainter painter(c.scene);
    const LabTruth& truth = painter.truth();
    ASSERT_EQ(truth.steps.size(), 100u);  // 10 s of 0.1 s steps
    const std::vector<uint8_t> empty = paint(painter, c.scene, -1);
    bool seen[kRegionCount] = {};
    for (size_t k = 0; k < truth.steps.size(); k += 7) {
      const LabStep& step = truth.steps[k];
      SCOPED_TRACE(step.time);
      ASSERT_GE(step.region, 0);
      seen[step.region] = true;
      // The centroid of the changed pixels (weighted by the change) is the
      // body's centre, pulled a little toward the tail.
      const int frame = static_cast<int>(std::floor(step.time * c.scene.fps + 1e-9));
      const std::vector<uint8_t> rgb = paint(painter, c.scene, frame);
      double sum = 0, sx = 0, sy = 0;
      for (int y = 0; y < c.scene.height; ++y)
        for (int x = 0; x < c.scene.width; ++x) {
          const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(c.scene.width) +
                            static_cast<size_t>(x)) *
                           3;
          const double change =
              std::abs(rgb[i] + rgb[i + 1] + rgb[i + 2] - (empty[i] + empty[i + 1] + empty[i + 2]));
          sum += change;
          sx += change * (x + 0.5);
          sy += change * (y + 0.5);
        }
      ASSERT_GT(sum, 0);
      const double body =
          c.scene.animalLength > 0 ? c.scene.animalLength : 1.5 * c.scene.armHalfWidth;
      EXPECT_LT(std::hypot(sx / sum - step.x, sy / sum - step.y), 0.35 * body);
      EXPECT_EQ(step.region, labRegionAt(truth, step.x, step.y));
    }
    EXPECT_TRUE(seen[REGION_CENTER]);  // put in the centre, present from the start
    EXPECT_EQ(truth.steps.front().region, REGION_CENTER);
  }
}

// The walls' shadows darken the floor beside them and nothing else: the
// desk lies far below the maze.
TEST(LabSceneTest, WallsCastShadowsOnTheFloorOnly) {
  LabScene lit = cases().front().scene;
  lit.noise = 0;
  LabScene shaded = lit;
  shaded.wallShadow = 0.5;
  const LabScenePainter litPainter(lit), shadedPainter(shaded);
  const std::vector<uint8_t> a = paint(litPainter, lit, -1), b = paint(shadedPainter, shaded, -1);
  const LabTruth& truth = litPainter.truth();
  int darker = 0;
  for (int y = 0; y < lit.height; ++y)
    for (int x = 0; x < lit.width; ++x) {
      const size_t i =
          (static_cast<size_t>(y) * static_cast<size_t>(lit.width) + static_cast<size_t>(x)) * 3;
      const int change = (b[i] + b[i + 1] + b[i + 2]) - (a[i] + a[i + 1] + a[i + 2]);
      if (change == 0) continue;
      ASSERT_LT(change, 0) << x << "," << y;
      // On the floor only.
      ASSERT_GE(labRegionAt(truth, x + 0.5, y + 0.5), 0) << x << "," << y;
      ++darker;
    }
  // A strip beside each closed arm's wall on the light's side at least.
  EXPECT_GT(darker, 2 * 0.25 * lit.wallHeight * (lit.armLength - lit.armHalfWidth));
}

// An automatic exposure scales every level of a frame by the factor of its
// time, which wanders slowly within the swing asked for.
TEST(LabSceneTest, ExposureScalesTheWholeFrameSlowly) {
  LabScene fixed = cases().front().scene;
  fixed.noise = 0;
  fixed.seconds = 60;
  LabScene swinging = fixed;
  swinging.exposureSwing = 0.2;
  const LabScenePainter fixedPainter(fixed), swingingPainter(swinging);
  double lowest = 2, highest = 0;
  for (int frame = 0; frame < 60 * fixed.fps; frame += 30) {
    const double t = static_cast<double>(frame) / fixed.fps;
    const double e = swingingPainter.exposureAt(t);
    lowest = std::min(lowest, e);
    highest = std::max(highest, e);
    // A tenth of a second on, the factor has hardly moved.
    EXPECT_NEAR(swingingPainter.exposureAt(t + 0.1), e, 0.01) << t;
    EXPECT_EQ(fixedPainter.exposureAt(t), 1.0);
    if (frame % 300 != 0) continue;
    const std::vector<uint8_t> a = paint(fixedPainter, fixed, frame);
    const std::vector<uint8_t> b = paint(swingingPainter, swinging, frame);
    for (size_t i = 0; i < a.size(); i += 97) {
      ASSERT_EQ(b[i], std::min(255L, std::lround(a[i] * e))) << t << " " << i;
    }
  }
  EXPECT_GE(lowest, 0.8);
  EXPECT_LE(highest, 1.2);
  EXPECT_GT(highest - lowest, 0.15);
  swinging.exposureSwing = 0.6;
  EXPECT_NE(labSceneProblem(swinging), "");
}

// A resting animal sits in one place, deep in a closed arm, for its share
// of the video; the path's own pauses last seconds at most.
TEST(LabSceneTest, ARestingAnimalSitsInAClosedArm) {
  LabScene scene = cases().front().scene;
  scene.seconds = 20;
  scene.restShare = 0.6;
  const LabScenePainter painter(scene);
  const std::vector<LabStep>& steps = painter.truth().steps;
  size_t longest = 0, run = 0;
  int region = -1;
  for (size_t k = 1; k < steps.size(); ++k) {
    const bool still = steps[k].x == steps[k - 1].x && steps[k].y == steps[k - 1].y;
    run = still ? run + 1 : 0;
    if (run > longest) {
      longest = run;
      region = steps[k].region;
    }
  }
  EXPECT_GE(longest, 119u);  // 12 s of 0.1 s steps
  EXPECT_TRUE(isClosedArm(region)) << region;
  scene.restShare = 0.9;
  EXPECT_NE(labSceneProblem(scene), "");
}

TEST(LabSceneTest, SameSeedSamePictureOtherSeedOtherPicture) {
  const LabScene scene = cases().front().scene;
  LabScene other = scene;
  other.seed = scene.seed + 1;
  const LabScenePainter a(scene), b(scene), c(other);
  EXPECT_EQ(paint(a, scene, 40), paint(b, scene, 40));
  EXPECT_NE(paint(a, scene, 40), paint(a, scene, 41));  // noise differs per frame
  EXPECT_NE(paint(a, scene, -1), paint(c, other, -1));
  EXPECT_EQ(a.truth().steps.size(), b.truth().steps.size());
}

TEST(LabSceneTest, RefusesScenesItCannotDraw) {
  struct Bad {
    const char* name;
    void (*spoil)(LabScene&);
    const char* reasonHas;
  };
  const Bad bad[] = {
      {"odd width", [](LabScene& s) { s.width = 641; }, "width"},
      {"too tall", [](LabScene& s) { s.height = 2000; }, "height"},
      {"no arm width", [](LabScene& s) { s.armHalfWidth = 0; }, "half-width"},
      {"arms shorter than wide", [](LabScene& s) { s.armLength = 20; }, "shorter"},
      {"no light", [](LabScene& s) { s.light = 0; }, "light"},
      {"NaN angle", [](LabScene& s) { s.angle = std::nan(""); }, "finite"},
      {"no frames", [](LabScene& s) { s.seconds = 0; }, "length"},
      {"odd bars", [](LabScene& s) { s.barWidth = 31; }, "bar width"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    LabScene scene;
    b.spoil(scene);
    EXPECT_NE(labSceneProblem(scene).find(b.reasonHas), std::string::npos)
        << labSceneProblem(scene);
    std::string error;
    EXPECT_FALSE(writeLabScene("never-written.mp4", scene, nullptr, &error));
    EXPECT_NE(error.find(b.reasonHas), std::string::npos) << error;
  }
  EXPECT_TRUE(labSceneProblem(LabScene{}).empty());
  EXPECT_FALSE(std::filesystem::exists("never-written.mp4"));
}

TEST(LabSceneTest, WritesTheVideoInEachLossyCodec) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("lab-scene-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const FixtureCodec codec : {FixtureCodec::kH264Mp4, FixtureCodec::kMpeg4Avi}) {
    LabScene scene = cases().back().scene;
    scene.codec = codec;
    scene.seconds = 1;
    const std::string path = (dir / (codec == FixtureCodec::kH264Mp4 ? "s.mp4" : "s.avi")).string();
    LabTruth truth;
    std::string error;
    ASSERT_TRUE(writeLabScene(path, scene, &truth, &error)) << error;
    EXPECT_EQ(truth.steps.size(), 10u);
    // The frame read back at 0.5 s is the one painted, but for the codec's loss.
    FrameReader reader;
    ASSERT_GE(reader.open(path), 0);
    ASSERT_EQ(reader.width(), scene.width);
    ASSERT_EQ(reader.height(), scene.height);
    ASSERT_GE(reader.grab(0.5), 0);
    const LabScenePainter painter(scene);
    const std::vector<uint8_t> painted = paint(painter, scene, static_cast<int>(0.5 * scene.fps));
    double difference = 0;
    for (int y = 0; y < scene.height; ++y) {
      const uint8_t* row = reader.bits() + static_cast<size_t>(scene.height - 1 - y) * 3 *
                                               static_cast<size_t>(scene.width);
      for (int x = 0; x < scene.width; ++x)
        for (int k = 0; k < 3; ++k)
          difference +=
              std::abs(row[3 * x + 2 - k] -
                       painted[(static_cast<size_t>(y) * static_cast<size_t>(scene.width) +
                                static_cast<size_t>(x)) *
                                   3 +
                               static_cast<size_t>(k)]);
    }
    EXPECT_LT(difference / (3.0 * scene.width * scene.height), 6) << path;
    EXPECT_DOUBLE_EQ(truth.angle, 90);
    EXPECT_DOUBLE_EQ(truth.r, 12);
  }
  std::filesystem::remove_all(dir);
}

TEST(LabSceneTest, MonochromeCameraWritesGrayLevelsOnly) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("lab-gray-" + std::to_string(::getpid()) + ".mp4");
  LabScene scene = cases().back().scene;
  scene.seconds = 1;
  scene.warm = true;  // colours that must not survive
  scene.gray = true;
  std::string error;
  ASSERT_TRUE(writeLabScene(path.string(), scene, nullptr, &error)) << error;
  FrameReader reader;
  ASSERT_GE(reader.open(path.string()), 0);
  ASSERT_GE(reader.grab(0.5), 0);
  // The painted frame's luma, but for the codec's loss, in all three colours.
  const LabScenePainter painter(scene);
  const std::vector<uint8_t> painted = paint(painter, scene, static_cast<int>(0.5 * scene.fps));
  int mostApart = 0;
  double difference = 0;
  for (int y = 0; y < scene.height; ++y) {
    const uint8_t* row = reader.bits() + static_cast<size_t>(scene.height - 1 - y) * 3 *
                                             static_cast<size_t>(scene.width);
    for (int x = 0; x < scene.width; ++x) {
      const uint8_t* bgr = row + 3 * x;
      mostApart = std::max({mostApart, std::abs(bgr[0] - bgr[1]), std::abs(bgr[1] - bgr[2])});
      const uint8_t* rgb =
          &painted[(static_cast<size_t>(y) * static_cast<size_t>(scene.width) +
                    static_cast<size_t>(x)) * 3];
      difference += std::abs(bgr[1] - (299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2]) / 1000.0);
    }
  }
  EXPECT_LE(mostApart, 3);
  EXPECT_LT(difference / (scene.width * scene.height), 6);
  std::filesystem::remove(path);
}

}  // namespace
