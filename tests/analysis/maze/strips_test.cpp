// Profiles across an axis, their peaks and the strips between them.
#include "analysis/maze/strips.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/maze/orientation.h"
#include "analysis/maze/planes.h"
#include "tests/analysis/maze/drawn_maze.h"

namespace {

// A profile of smooth peaks of the given heights at the given places.
std::vector<double> drawnProfile(int size, const std::vector<std::pair<double, double>>& peaks) {
  std::vector<double> p(static_cast<size_t>(size));
  for (int i = 0; i < size; ++i)
    for (const auto& [at, height] : peaks)
      p[static_cast<size_t>(i)] += height * std::exp(-(i - at) * (i - at) / 2.0);
  return p;
}

TEST(MazeStripsTest, PeaksAreFoundToAFractionOfACellAboveTheirShare) {
  const std::vector<double> profile =
      drawnProfile(100, {{20.3, 50}, {45.7, -40}, {70, 2}, {85.5, -30}});
  const std::vector<EdgePeak> peaks = edgePeaks(profile, 0.1);
  ASSERT_EQ(peaks.size(), 3u);  // the 2 is under a tenth of the highest
  EXPECT_NEAR(peaks[0].at, 20.3, 0.1);
  EXPECT_GT(peaks[0].value, 0);
  EXPECT_NEAR(peaks[1].at, 45.7, 0.1);
  EXPECT_LT(peaks[1].value, 0);
  EXPECT_NEAR(peaks[2].at, 85.5, 0.1);
  EXPECT_TRUE(edgePeaks(std::vector<double>(50, 0.0), 0.1).empty());
  EXPECT_TRUE(edgePeaks({}, 0.1).empty());
}

TEST(MazeStripsTest, StripsPairOppositePeaksWithinTheWidthsStrongestFirst) {
  const std::vector<EdgePeak> peaks = {{10, 30}, {20, 40}, {30, -50}, {60, -20}, {62, 25}};
  const std::vector<Strip> strips = stripsOf(peaks, 5, 45, 10);
  // 20-30, 10-30, 30-62 and 20-60 (40 wide); 10-60 is too wide, 60-62 too
  // narrow, 10-20 of one sign.
  ASSERT_EQ(strips.size(), 4u);
  EXPECT_EQ(strips[0].lo, 20);  // min(40, 50)
  EXPECT_EQ(strips[0].hi, 30);
  EXPECT_EQ(strips[0].strength, 40);
  EXPECT_EQ(strips[0].sign, 1);
  EXPECT_EQ(strips[1].strength, 30);  // 10-30
  EXPECT_EQ(strips[2].strength, 25);  // 30-62, falling then rising
  EXPECT_EQ(strips[2].sign, -1);
  EXPECT_EQ(strips[3].strength, 20);  // 20-60
  EXPECT_DOUBLE_EQ(strips[3].mid(), 40);
  EXPECT_DOUBLE_EQ(strips[3].half(), 20);
  EXPECT_EQ(stripsOf(peaks, 5, 45, 1).size(), 1u);
}

TEST(MazeStripsTest, AFramesProfilePeaksAtALongStripsEdges) {
  // One bright strip down a dark picture, x in [100, 140): in the frame
  // along the picture's axes its edges are at a 100 and 140, rising then
  // falling; the picture's own edge is no edge.
  drawn_maze::DrawnPlus d;
  d.walls = drawn_maze::Walls::kNone;
  d.r = 20;
  d.x0 = 120;
  d.length = 1000;  // the closed arms only, to the frame's edges
  d.noise = 0;
  std::vector<uint8_t> gray = drawn_maze::drawPlus(d);
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x)
      if (x < 100 || x >= 140) gray[static_cast<size_t>(y * d.width + x)] = d.surround;
  const MazePlane plane = makePlane(PlaneKind::kGray, gray.data(), d.width, d.height,
                                    {0, 0, d.width, d.height}, MazeTuning().planes);
  const AlignedFrame frame = alignedFrame(plane, PlusOrientation{});
  const std::vector<EdgePeak> peaks = edgePeaks(edgeProfile(frame, Axis::kA, 2), 0.05);
  ASSERT_EQ(peaks.size(), 2u);
  EXPECT_NEAR(frame.toPicture(peaks[0].at + 0.5, 0).x, 100, 0.3);
  EXPECT_GT(peaks[0].value, 0);
  EXPECT_NEAR(frame.toPicture(peaks[1].at + 0.5, 0).x, 140, 0.3);
  EXPECT_LT(peaks[1].value, 0);
  // Nothing across the other axis.
  EXPECT_TRUE(edgePeaks(edgeProfile(frame, Axis::kB, 2), 0.05).empty());
}

}  // namespace
