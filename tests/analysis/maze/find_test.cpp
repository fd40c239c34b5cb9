// The maze finder as a whole, on drawn pictures: what it finds, how it
// reports the maze, what it refuses and why, and that no picture breaks it.
#include "analysis/maze/find.h"

#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
