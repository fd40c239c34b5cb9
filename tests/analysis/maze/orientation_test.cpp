// The plus's candidate orientations, and frames resampled along one.
#include "analysis/maze/orientation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/maze/planes.h"
#include "tests/analysis/maze/drawn_maze.h"

using namespace drawn_maze;

namespace {

MazePlane planeOf(const std::vector<uint8_t>& gray, int width, int height) {
  return makePlane(PlaneKind::kGray, gray.data(), width, height, {0, 0, width, height},
                   MazeTuning().planes);
}

// The angle between two normals, degrees, a half turn being none.
double apart(double a, double b) { return std::abs(std::remainder(a - b, 180.0)); }

TEST(MazeOrientationTest, TheFirstCandidateIsThePlusAtAnyAngle) {
  for (const double angle : {0.0, 7.5, 30.0, 45.0, -62.0, 89.0}) {
    SCOPED_TRACE(angle);
    DrawnPlus d;
    d.angle = angle;
    const std::vector<uint8_t> gray = drawPlus(d);
    const std::vector<PlusOrientation> found =
        plusOrientations(planeOf(gray, d.width, d.height), MazeTuning().orientations);
    ASSERT_FALSE(found.empty());
    // The closed arms' edges' normal is the angle; the open arms' a quarter turn on.
    const double a = found[0].normalA, b = found[0].normalB;
    EXPECT_LT(std::min(apart(a, angle), apart(b, angle)), 0.3) << a << " " << b;
    EXPECT_LT(std::abs(found[0].skew()), 0.3);
  }
}

TEST(MazeOrientationTest, APictureWithoutLinesHasNoCandidates) {
  const std::vector<uint8_t> flat(320 * 240, 90);
  EXPECT_TRUE(plusOrientations(planeOf(flat, 320, 240), MazeTuning().orientations).empty());
  const std::vector<uint8_t> tiny(4, 90);
  EXPECT_TRUE(plusOrientations(planeOf(tiny, 2, 2), MazeTuning().orientations).empty());
}

TEST(MazeOrientationTest, FramesMapTheirCellsBackToThePicture) {
  DrawnPlus d;
  const std::vector<uint8_t> gray = drawPlus(d);
  const MazePlane plane = planeOf(gray, d.width, d.height);
  for (const double normal : {0.0, 30.0, -45.0}) {
    SCOPED_TRACE(normal);
    PlusOrientation o;
    o.normalA = normal;
    o.normalB = normal + 92;  // two degrees off square
    const AlignedFrame f = alignedFrame(plane, o);
    for (const PicturePoint p : {PicturePoint{10, 20}, PicturePoint{160, 120}, PicturePoint{300, 5}}) {
      const PicturePoint back = f.toPicture(f.aOf(p), f.bOf(p));
      EXPECT_NEAR(back.x, p.x, 1e-9);
      EXPECT_NEAR(back.y, p.y, 1e-9);
      // Well inside the picture a cell is usable, outside it is not.
      if (p.x > 5 && p.y > 5 && p.x < d.width - 5 && p.y < d.height - 5) {
        EXPECT_TRUE(f.usable(static_cast<int>(f.aOf(p)), static_cast<int>(f.bOf(p))));
      }
    }
    EXPECT_FALSE(f.usable(-1, 0));
    EXPECT_FALSE(f.usable(0, 0));  // a corner of the frame, outside the turned picture
    EXPECT_GT(f.noise, 0);
  }
}

}  // namespace
