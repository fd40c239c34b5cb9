// Crosses of strips: what makes a plus and how it scores.
#include "analysis/maze/cross.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/maze/planes.h"
#include "tests/analysis/maze/drawn_maze.h"

using namespace drawn_maze;

namespace {

std::vector<CrossReading> crossesOfPicture(const std::vector<uint8_t>& gray, int width,
                                           int height, AlignedFrame* frameOut = nullptr) {
  const MazeTuning tuning;
  const MazePlane plane = makePlane(PlaneKind::kGray, gray.data(), width, height,
                                    {0, 0, width, height}, tuning.planes);
  const AlignedFrame frame = alignedFrame(plane, PlusOrientation{});
  const FrameStrips strips = frameStrips(frame, 2.5, 60, tuning.strips);
  if (frameOut != nullptr) *frameOut = frame;
  return crossesIn(frame, 0, strips, tuning);
}

TEST(MazeCrossTest, TheStrongestCrossIsThePlus) {
  DrawnPlus d;
  d.walls = Walls::kNone;
  d.x0 = 150;
  d.y0 = 110;
  const std::vector<uint8_t> gray = drawPlus(d);
  AlignedFrame frame;
  const std::vector<CrossReading> crosses = crossesOfPicture(gray, d.width, d.height, &frame);
  ASSERT_FALSE(crosses.empty());
  const CrossReading& best = crosses[0];
  const PicturePoint centre = frame.toPicture(best.a.mid() + 0.5, best.b.mid() + 0.5);
  EXPECT_NEAR(centre.x, 150, 0.5);
  EXPECT_NEAR(centre.y, 110, 0.5);
  EXPECT_NEAR(best.halfWidth(), d.r, 0.5);
  for (const ArmEvidence& arm : best.arms) EXPECT_NEAR(arm.length, d.length, 2);
}

TEST(MazeCrossTest, ThreeArmsOrTwoCablesAreNoPlus) {
  DrawnPlus d;
  d.walls = Walls::kNone;
  std::vector<uint8_t> tee = drawPlus(d);
  // The lower arm painted over with the surround: a T.
  for (int y = static_cast<int>(d.y0 + d.r + 1); y < d.height; ++y)
    for (int x = 0; x < d.width; ++x)
      if (std::abs(x + 0.5 - d.x0) < d.r + 3) tee[static_cast<size_t>(y * d.width + x)] = d.surround;
  EXPECT_TRUE(crossesOfPicture(tee, d.width, d.height).empty());

  // Two cables crossing: arms forty times longer than they are wide.
  DrawnPlus cables;
  cables.walls = Walls::kNone;
  cables.width = 640;
  cables.height = 480;
  cables.x0 = 320;
  cables.y0 = 240;
  cables.r = 3;
  cables.length = 1000;
  const std::vector<uint8_t> crossing = drawPlus(cables);
  EXPECT_TRUE(crossesOfPicture(crossing, cables.width, cables.height).empty());
}

TEST(MazeCrossTest, ScoresCountArmsUpToACapAndLoseForUnlikeWidths) {
  const MazeTuning::Crosses t;
  CrossReading c;
  c.a = {0, 20, 1, 100};
  c.b = {0, 20, 1, 100};
  for (ArmEvidence& arm : c.arms) arm.shown = 50, arm.evidence = 1000, arm.length = 60;
  EXPECT_DOUBLE_EQ(crossScore(c, t), 4000);
  c.arms[0].evidence = 10000;  // a table's edge running on: counts as 1.5 arms
  EXPECT_DOUBLE_EQ(crossScore(c, t), 3000 + 1500);
  c.arms[0].evidence = 1000;
  c.widthRatio = t.widthRatio;  // the least a plus of unlike widths keeps
  EXPECT_DOUBLE_EQ(crossScore(c, t), 4000 * (1 - t.widthPenalty));
  c.widthRatio = 1;
  c.arms[2].shown = 15;  // under two half-widths
  EXPECT_EQ(crossScore(c, t), 0);
  c.arms[2].shown = 50;
  c.arms[3].length = 500;  // over forty half-widths
  EXPECT_EQ(crossScore(c, t), 0);
}

}  // namespace
