// The maze finder as a whole, on drawn pictures: what it finds, how it
// reports the maze, what it refuses and why, and that no picture breaks it.
#include "analysis/maze/find.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "analysis/maze/planes.h"
#include "analysis/regions.h"
#include "tests/analysis/maze/drawn_maze.h"

using namespace drawn_maze;

namespace {

// Whether fit is the drawn plus: centre and R within tolerance pixels, the
// closed arms' angle within a degree.
void expectPlus(const MazeFit& fit, const DrawnPlus& d, double tolerance = 1) {
  ASSERT_TRUE(fit.found) << fit.reason;
  EXPECT_NEAR(fit.x0, d.x0, tolerance);
  EXPECT_NEAR(fit.y0, d.y0, tolerance);
  EXPECT_NEAR(fit.r, d.r, tolerance);
  EXPECT_LT(std::abs(std::remainder(fit.angle - d.angle, 180.0)), 1) << fit.angle;
  EXPECT_GE(fit.confidence, MazeTuning().confidence.threshold);
}

TEST(MazeFindTest, FindsDrawnPlusesWithWallsAtAnyAngle) {
  const struct {
    const char* name;
    Walls walls;
    double angle;
    PairRule rule;
  } cases[] = {
      {"walls beside, upright", Walls::kBeside, 0, PairRule::kWallsWiden},
      {"walls beside, turned 30", Walls::kBeside, 30, PairRule::kWallsWiden},
      {"walls beside, turned -62", Walls::kBeside, -62, PairRule::kWallsWiden},
      {"walls beside, across", Walls::kBeside, 90, PairRule::kWallsWiden},
      {"walls inside, upright", Walls::kInside, 0, PairRule::kWallLines},
      {"walls inside, turned 49", Walls::kInside, 49, PairRule::kWallLines},
      {"walls inside, across", Walls::kInside, -89, PairRule::kWallLines},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DrawnPlus d;
    d.walls = c.walls;
    d.angle = c.angle;
    d.wallWidth = c.walls == Walls::kInside ? 2 : 4;
    d.wallLevel = c.walls == Walls::kInside ? 240 : 110;
    const std::vector<uint8_t> gray = drawPlus(d);
    const MazeFit fit = findMazeInGray(gray.data(), d.width, d.height);
    expectPlus(fit, d);
    EXPECT_EQ(fit.closedBy, c.rule);
  }
}

TEST(MazeFindTest, ReportsTheMazeInTheLayoutsTerms) {
  // Closed arms 30 deg from the vertical, the open arms turned 3 deg further
  // than square, each arm of its own length.
  DrawnPlus d;
  d.width = 400;
  d.height = 300;
  d.x0 = 210;
  d.y0 = 140;
  d.angle = 30;
  d.length = 110;
  const std::vector<uint8_t> gray = drawPlus(d);
  const MazeFit fit = findMazeInGray(gray.data(), d.width, d.height);
  expectPlus(fit, d);
  EXPECT_NEAR(fit.skew, 0, 0.3);
  for (const int arm : {REGION_UPPER, REGION_RIGHT, REGION_LOWER, REGION_LEFT})
    EXPECT_NEAR(fit.armLength[arm], 110, 3) << arm;
  EXPECT_EQ(fit.geometry.x0, 210);
  EXPECT_EQ(fit.geometry.y0, 140);
  EXPECT_EQ(fit.geometry.r, 16);
  EXPECT_TRUE(fit.plusRead);
  EXPECT_EQ(fit.plane, PlaneKind::kGray);

  // The same maze a quarter turn on: the closed pair now the other way.
  d.angle = -60;
  const std::vector<uint8_t> turned = drawPlus(d);
  expectPlus(findMazeInGray(turned.data(), d.width, d.height), d);
}

TEST(MazeFindTest, RefusesWhatIsNoMazeOrCannotBeTold) {
  DrawnPlus noWalls;
  noWalls.walls = Walls::kNone;
  const std::vector<uint8_t> plain = drawPlus(noWalls);
  const MazeFit unsure = findMazeInGray(plain.data(), noWalls.width, noWalls.height);
  EXPECT_FALSE(unsure.found);
  EXPECT_TRUE(unsure.plusRead);
  EXPECT_EQ(unsure.reason.rfind("unsure: no walls tell the closed arms from the open ones", 0), 0u)
      << unsure.reason;
  // Its best guess is given, to give by hand.
  EXPECT_NE(unsure.reason.find("the best guess: x0 160, y0 120, r 16"), std::string::npos)
      << unsure.reason;

  const std::vector<uint8_t> flat(320 * 240, 77);
  EXPECT_EQ(findMazeInGray(flat.data(), 320, 240).reason, "no straight edges in the picture");
  std::vector<uint8_t> stripes(320 * 240);
  for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = (i % 320) / 40 % 2 ? 200 : 40;
  const MazeFit none = findMazeInGray(stripes.data(), 320, 240);
  EXPECT_FALSE(none.found);
  EXPECT_FALSE(none.plusRead);
}

TEST(MazeFindTest, AnyPictureIsSafe) {
  EXPECT_FALSE(findMazeInGray(nullptr, 64, 64).found);
  EXPECT_FALSE(findMaze(nullptr, 64, 64).found);
  EXPECT_FALSE(findMazeInMedian(nullptr, nullptr, nullptr, 64, 64).found);
  const std::vector<uint8_t> pixels(3 * 64 * 64, 128);
  EXPECT_EQ(findMaze(pixels.data(), 0, 64).reason, "no picture to search (frame 0 x 64)");
  EXPECT_NE(findMaze(pixels.data(), 1 << 30, 1 << 30).reason.find("too large"), std::string::npos);
  MazeTuning small;
  small.maxPixels = 100;
  EXPECT_NE(findMaze(pixels.data(), 64, 64, small).reason.find("too large"), std::string::npos);
  // Tiny, thin and noisy pictures, in gray and in colour.
  std::mt19937 random(7);
  for (const auto& [w, h] : {std::pair{1, 1}, {2, 3}, {1, 200}, {200, 1}, {7, 5}, {33, 17}}) {
    std::vector<uint8_t> noise(static_cast<size_t>(3 * w * h));
    for (uint8_t& v : noise) v = static_cast<uint8_t>(random());
    EXPECT_FALSE(findMaze(noise.data(), w, h).found) << w << "x" << h;
    EXPECT_FALSE(findMazeInGray(noise.data(), w, h).found) << w << "x" << h;
    EXPECT_FALSE(findMazeInMedian(noise.data(), noise.data(), noise.data(), w, h).found);
  }
}

TEST(MazeFindTest, BarsAroundThePictureAreCutOff) {
  const struct {
    const char* name;
    int width, height;
    int left, right, top, bottom;  // bars drawn
    PictureArea want;
  } cases[] = {
      {"pillarbox", 480, 288, 60, 60, 0, 0, {60, 0, 360, 288}},
      {"letterbox", 640, 480, 0, 0, 60, 60, {0, 60, 640, 360}},
      {"one dark side is the scene's", 480, 288, 60, 0, 0, 0, {0, 0, 480, 288}},
      {"no bars", 320, 240, 0, 0, 0, 0, {0, 0, 320, 240}},
  };
  // (The arms run to the frame's edges: a band of the surround's one level
  // all along two opposite edges would pass for bars, and harmlessly.)
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DrawnPlus d;
    d.width = c.width;
    d.height = c.height;
    d.x0 = c.width / 2.0;
    d.y0 = c.height / 2.0;
    d.length = 1000;
    std::vector<uint8_t> gray = drawPlus(d);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        if (x < c.left || x >= c.width - c.right || y < c.top || y >= c.height - c.bottom)
          gray[static_cast<size_t>(y * c.width + x)] = 0;
    const PictureArea area = pictureInsideBars(gray.data(), c.width, c.height);
    EXPECT_EQ(area.x, c.want.x);
    EXPECT_EQ(area.y, c.want.y);
    EXPECT_EQ(area.width, c.want.width);
    EXPECT_EQ(area.height, c.want.height);
    const MazeFit fit = findMazeInGray(gray.data(), c.width, c.height);
    EXPECT_TRUE(fit.found) << fit.reason;
    EXPECT_NEAR(fit.x0, d.x0, 1);
    EXPECT_NEAR(fit.y0, d.y0, 1);
  }
}

}  // namespace
