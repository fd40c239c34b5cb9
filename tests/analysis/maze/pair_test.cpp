// Which pair is closed: the walls that widen a band or line its floor.
#include "analysis/maze/pair.h"

#include <gtest/gtest.h>

#include <vector>

#include "analysis/maze/planes.h"
#include "tests/analysis/maze/drawn_maze.h"

using namespace drawn_maze;

namespace {

// The pair decision for the strongest cross of a drawn plus, seen along the
// picture's axes: pair A is the closed one as drawn.
PairDecision decisionFor(const DrawnPlus& d) {
  const MazeTuning tuning;
  const std::vector<uint8_t> gray = drawPlus(d);
  const MazePlane plane = makePlane(PlaneKind::kGray, gray.data(), d.width, d.height,
                                    {0, 0, d.width, d.height}, tuning.planes);
  const AlignedFrame frame = alignedFrame(plane, PlusOrientation{});
  const FrameStrips strips = frameStrips(frame, 2.5, 60, tuning.strips);
  const std::vector<CrossReading> crosses = crossesIn(frame, 0, strips, tuning);
  if (crosses.empty()) return {};
  return decidePair({{&frame, &strips}}, crosses[0], tuning);
}

TEST(MazePairTest, WallsTellTheClosedPair) {
  const struct {
    const char* name;
    Walls walls;
    double wallWidth;
    uint8_t wallLevel;
    PairRule rule;
    int closed;
  } cases[] = {
      {"walls beside the floor, darker", Walls::kBeside, 6, 100, PairRule::kWallsWiden, 0},
      {"walls beside the floor, brighter", Walls::kBeside, 6, 230, PairRule::kWallsWiden, 0},
      {"thin bright walls along the floor's edges", Walls::kInside, 2, 240, PairRule::kWallLines, 0},
      {"no walls", Walls::kNone, 0, 0, PairRule::kUnsure, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DrawnPlus d;
    d.walls = c.walls;
    d.wallWidth = c.wallWidth;
    d.wallLevel = c.wallLevel;
    const PairDecision p = decisionFor(d);
    EXPECT_EQ(p.rule, c.rule) << pairRuleName(p.rule);
    EXPECT_EQ(p.closed, c.closed);
    EXPECT_EQ(p.clarity > 0, c.closed >= 0);
  }
}

TEST(MazePairTest, TheBandWidensWithTheWalls) {
  DrawnPlus d;
  d.walls = Walls::kBeside;
  d.wallWidth = 6;
  const PairDecision p = decisionFor(d);
  EXPECT_NEAR(p.band[0].half(), d.r + d.wallWidth, 1);
  EXPECT_NEAR(p.band[1].half(), d.r, 1);
  EXPECT_NEAR(p.ratio, (d.r + d.wallWidth) / d.r, 0.08);
  EXPECT_DOUBLE_EQ(p.clarity, 1);
  // Walls a pixel wide widen it too little to tell.
  d.wallWidth = 1;
  const PairDecision thin = decisionFor(d);
  EXPECT_LT(thin.ratio, MazeTuning().pair.widenFull);
  EXPECT_LT(thin.clarity, 1);
}

}  // namespace
