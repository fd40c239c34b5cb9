// Walking one arm: how far its edges reach, along what share, where the
// frame cuts it, where its floor ends at the tip and where its edges end
// towards the centre.
#include "analysis/maze/arms.h"

#include <gtest/gtest.h>

#include <vector>

#include "analysis/maze/planes.h"
#include "tests/analysis/maze/drawn_maze.h"

using namespace drawn_maze;

namespace {

// The upright plus's frame (its cells the picture's pixels) and its upper
// arm's path: edges at x0 -+ r, from the centre square up.
struct UprightPlus {
  DrawnPlus d;
  std::vector<uint8_t> gray;
  MazePlane plane;
  AlignedFrame frame;

  explicit UprightPlus(const DrawnPlus& drawn) : d(drawn), gray(drawPlus(drawn)) {
    plane = makePlane(PlaneKind::kGray, gray.data(), d.width, d.height, {0, 0, d.width, d.height},
                      MazeTuning().planes);
    frame = alignedFrame(plane, PlusOrientation{});
  }
  ArmPath upper() const {
    ArmPath p;
    p.across = Axis::kA;
    p.strip.lo = frame.aOf({d.x0 - d.r, 0}) - 0.5;  // cell indices of the edges
    p.strip.hi = frame.aOf({d.x0 + d.r, 0}) - 0.5;
    p.strip.sign = d.floor > d.surround ? 1 : -1;
    p.centre = frame.bOf({0, d.y0});
    p.start = d.r + 1;
    p.direction = -1;
    return p;
  }
};

TEST(MazeArmsTest, AWalkEndsWhereTheArmEnds) {
  DrawnPlus d;
  d.walls = Walls::kNone;
  d.length = 90;
  const UprightPlus plus(d);
  const ArmEvidence e = walkArm(plus.frame, plus.upper(), MazeTuning().arms);
  EXPECT_NEAR(e.length, 90, 2);
  EXPECT_GT(e.coverage, 0.95);
  EXPECT_GT(e.edgeShare[0], 0.95);
  EXPECT_GT(e.edgeShare[1], 0.95);
  EXPECT_FALSE(e.cut);
  EXPECT_GT(e.strength, 10);
  EXPECT_NEAR(e.evidence, e.strength * e.shown, 1e-6 * e.evidence);

  // Dark or bright: the strip's sign follows the floor.
  d.floor = 30;
  d.surround = 200;
  const UprightPlus dark(d);
  EXPECT_NEAR(walkArm(dark.frame, dark.upper(), MazeTuning().arms).length, 90, 2);
}

TEST(MazeArmsTest, AnArmRunningOffThePictureIsCut) {
  DrawnPlus d;
  d.walls = Walls::kNone;
  d.length = 500;
  const UprightPlus plus(d);
  const ArmEvidence e = walkArm(plus.frame, plus.upper(), MazeTuning().arms);
  EXPECT_TRUE(e.cut);
  EXPECT_NEAR(e.length, d.y0 - 2, 3);  // to two pixels short of the picture's edge
  EXPECT_FALSE(armTip(plus.frame, plus.upper(), e.length, d.r, 0.5).has_value());
}

// The crosses of one strip walk it from several starts, both ways, sharing
// its edges: each walk finds what a walk of its own finds. Edges made for
// another strip are passed over.
TEST(MazeArmsTest, WalksSharingAStripsEdgesFindWhatTheirOwnFind) {
  DrawnPlus d;
  d.length = 120;
  const UprightPlus plus(d);
  const MazeTuning::Arms tuning = MazeTuning().arms;
  ArmPath path = plus.upper();
  StripEdges shared(plus.frame, path.across, path.strip, tuning.edgeReach);
  ArmPath other = path;
  other.strip.lo += 3;
  StripEdges another(plus.frame, other.across, other.strip, tuning.edgeReach);
  for (const double start : {d.r + 1.0, 0.5 * d.r, 2.0 * d.r + 0.25, 80.0}) {
    for (const int direction : {-1, 1}) {
      path.start = start;
      path.direction = direction;
      const ArmEvidence own = walkArm(plus.frame, path, tuning);
      for (StripEdges* edges : {&shared, &another}) {
        const ArmEvidence e = walkArm(plus.frame, path, tuning, edges);
        EXPECT_EQ(e.length, own.length) << start << " " << direction;
        EXPECT_EQ(e.shown, own.shown);
        EXPECT_EQ(e.evidence, own.evidence);
        EXPECT_EQ(e.edgeShare[0], own.edgeShare[0]);
        EXPECT_EQ(e.edgeShare[1], own.edgeShare[1]);
        EXPECT_EQ(e.cut, own.cut);
      }
    }
  }
}

TEST(MazeArmsTest, EdgesHiddenAlongPartOfTheArmLowerItsCoverageNotItsLength) {
  DrawnPlus d;
  d.walls = Walls::kNone;
  d.length = 100;
  d.noise = 0;
  std::vector<uint8_t> gray = drawPlus(d);
  // Something of the floor's level over both edges from 40 to 60 above the centre.
  for (int y = static_cast<int>(d.y0) - 60; y < d.y0 - 40; ++y)
    for (int x = static_cast<int>(d.x0 - d.r - 6); x < d.x0 + d.r + 6; ++x)
      gray[static_cast<size_t>(y * d.width + x)] = d.floor;
  UprightPlus plus(d);
  plus.gray = gray;
  plus.plane = makePlane(PlaneKind::kGray, gray.data(), d.width, d.height, {0, 0, d.width, d.height},
                         MazeTuning().planes);
  plus.frame = alignedFrame(plus.plane, PlusOrientation{});
  const ArmEvidence e = walkArm(plus.frame, plus.upper(), MazeTuning().arms);
  EXPECT_NEAR(e.length, 100, 2);
  EXPECT_NEAR(e.coverage, 0.76, 0.06);  // 20 of 83 cells hidden, and their edges' reach
}

TEST(MazeArmsTest, TheTipAndTheEdgesEndsArePlaced) {
  DrawnPlus d;
  d.walls = Walls::kNone;
  d.length = 90;
  const UprightPlus plus(d);
  const ArmPath path = plus.upper();
  const ArmEvidence e = walkArm(plus.frame, path, MazeTuning().arms);
  const std::optional<double> tip = armTip(plus.frame, path, e.length, d.r, 0.5);
  ASSERT_TRUE(tip.has_value());
  EXPECT_NEAR(*tip, 90, 0.5);
  // The upper arm's edges end where the open arms' floor crosses it, R out.
  ArmPath fromCentre = path;
  fromCentre.start = 0;
  const std::optional<double> end = edgesEnd(plus.frame, fromCentre, e.length, d.r, 2);
  ASSERT_TRUE(end.has_value());
  EXPECT_NEAR(*end, d.r, 0.7);
}

}  // namespace
