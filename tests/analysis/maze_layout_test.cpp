#include "analysis/maze_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "analysis/regions.h"

namespace {

MazeLayout layoutOf(int32_t x0, int32_t y0, int32_t r, double angle, int32_t armLength = 0,
                    double skew = 0) {
  AnalysisSettings s;
  s.boundaryX0 = x0;
  s.boundaryY0 = y0;
  s.boundaryR = r;
  s.angle = angle;
  s.armLength = armLength;
  s.skew = skew;
  return mazeLayout(s);
}

// The region of pixel (x, y) by the unturned rectangles' table, or kNoRegion.
int rectangleRegion(int64_t x, int64_t y, int64_t x0, int64_t y0, int64_t r, int64_t width,
                    int64_t height) {
  const int64_t ranges[kRegionCount][4] = {
      {x0 - r, x0 + r, 0, y0 - r},      {x0 + r, width, y0 - r, y0 + r},
      {x0 - r, x0 + r, y0 + r, height}, {0, x0 - r, y0 - r, y0 + r},
      {x0 - r, x0 + r, y0 - r, y0 + r}};
  for (int k = 0; k < kRegionCount; ++k) {
    if (ranges[k][0] <= x && x < ranges[k][1] && ranges[k][2] <= y && y < ranges[k][3]) return k;
  }
  return kNoRegion;
}

// The region of each pixel from a frame's runs of columns per region.
std::vector<int> regionsFromSpans(const MazeLayout& layout, int32_t width, int32_t height) {
  std::vector<int32_t> spans(static_cast<size_t>(kSpanInts) * height, -1);
  fillRegionSpans(layout, width, height, spans.data());
  std::vector<int> regions(static_cast<size_t>(width) * height, kNoRegion);
  for (int32_t y = 0; y < height; ++y) {
    for (int k = 0; k < kRegionCount; ++k) {
      const int32_t* run = &spans[static_cast<size_t>(y) * kSpanInts + 2 * k];
      EXPECT_TRUE(0 <= run[0] && run[0] <= run[1] && run[1] <= width);
      for (int32_t x = run[0]; x < run[1]; ++x) {
        EXPECT_EQ(regions[static_cast<size_t>(y) * width + x], kNoRegion) << "two runs overlap";
        regions[static_cast<size_t>(y) * width + x] = k;
      }
    }
  }
  return regions;
}

}  // namespace

TEST(MazeLayoutTest, AngleAsFixedPointRotation) {
  struct Case {
    double degrees;
    int64_t c, s;
  };
  const Case cases[] = {
      {0, 65536, 0},          {90, 0, 65536},          {45, 46341, 46341},
      {30, 56756, 32768},     {-60, 32768, -56756},    {-45, 46341, -46341},
      {1, 65526, 1144},       {0.0001, 65536, 0},      {NAN, 65536, 0},
  };
  for (const Case& c : cases) {
    int64_t cosine = 0, sine = 0;
    rotationFor(c.degrees, &cosine, &sine);
    EXPECT_EQ(cosine, c.c) << c.degrees;
    EXPECT_EQ(sine, c.s) << c.degrees;
  }
  EXPECT_FALSE(layoutOf(10, 10, 3, 0).turned());
  EXPECT_FALSE(layoutOf(10, 10, 3, 0.0001).turned());  // rounds to no turn at all
  EXPECT_TRUE(layoutOf(10, 10, 3, 0.01).turned());
  // A skew turns the open arms' axis alone: from the angle plus the skew.
  const MazeLayout skewed = layoutOf(10, 10, 3, 30, 0, 5);
  EXPECT_EQ(skewed.c, 56756);
  EXPECT_EQ(skewed.s, 32768);
  EXPECT_EQ(skewed.c2, 53684);
  EXPECT_EQ(skewed.s2, 37590);
  EXPECT_TRUE(layoutOf(10, 10, 3, 0, 0, 2).turned());
  EXPECT_EQ(layoutOf(10, 10, 3, 30), layoutOf(10, 10, 3, 30, 0, 0));
}

// At angle 0 every pixel is in the region the desktop program's rectangles
// give it, for centres inside, on the edge of and outside the frame.
TEST(MazeLayoutTest, UnturnedRegionsAreTheRectangles) {
  struct Case {
    int32_t width, height, x0, y0, r;
  };
  const Case cases[] = {
      {40, 30, 17, 13, 4}, {40, 30, 0, 0, 5},    {40, 30, 39, 29, 3}, {40, 30, 17, 13, 0},
      {40, 30, 60, 13, 4}, {40, 30, 17, -8, 30}, {7, 5, 3, 2, 1},     {1, 1, 0, 0, 1},
  };
  for (const Case& c : cases) {
    const std::vector<int> regions = regionsFromSpans(layoutOf(c.x0, c.y0, c.r, 0), c.width, c.height);
    for (int32_t y = 0; y < c.height; ++y) {
      for (int32_t x = 0; x < c.width; ++x) {
        ASSERT_EQ(regions[static_cast<size_t>(y) * c.width + x],
                  rectangleRegion(x, y, c.x0, c.y0, c.r, c.width, c.height))
            << "pixel " << x << "," << y << " of maze " << c.x0 << "," << c.y0 << "," << c.r;
      }
    }
  }
}

// At any angle each region's pixels in a row are one run of columns: the
// runs give every pixel the region its maze coordinates give it.
TEST(MazeLayoutTest, RunsOfColumnsHoldEveryRegionAtAnyAngle) {
  for (double angle = -89.5; angle <= 90; angle += 3.7) {
    for (const auto& [r, skew] : {std::pair{0, 0.0}, std::pair{1, 0.0}, std::pair{6, 0.0},
                                  std::pair{13, 0.0}, std::pair{6, -7.5}, std::pair{13, 10.0}}) {
      const MazeLayout layout = layoutOf(31, 22, r, angle, 0, skew);
      const std::vector<int> regions = regionsFromSpans(layout, 64, 48);
      for (int32_t y = 0; y < 48; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
          ASSERT_EQ(regions[static_cast<size_t>(y) * 64 + x], regionOf(layout, toMaze(layout, x, y)))
              << "angle " << angle << " R " << r << " pixel " << x << "," << y;
        }
      }
    }
  }
}

// A point d pixels from the centre along each arm's direction lies in that
// arm, at every angle: the upper arm points along (sin, -cos) of the angle,
// clockwise from straight up; the right arm a quarter turn further, and the
// skew further still.
TEST(MazeLayoutTest, ArmsTurnClockwiseWithTheAngle) {
  const int32_t x0 = 200, y0 = 150, r = 10;
  const std::pair<double, double> turns[] = {{0, 0},  {30, 0},    {45, 0},  {-60, 0}, {90, 0},
                                             {12.5, 0}, {-89, 0}, {45, 6.7}, {-30, -4}, {0, 3}};
  for (const auto& [angle, skew] : turns) {
    const MazeLayout layout = layoutOf(x0, y0, r, angle, 0, skew);
    const double a = angle * M_PI / 180, b = (angle + skew) * M_PI / 180;
    const double up[2] = {std::sin(a), -std::cos(a)};
    const double right[2] = {std::cos(b), std::sin(b)};
    const struct {
      double dx, dy;
      int region;
    } arms[] = {{up[0], up[1], REGION_UPPER},
                {right[0], right[1], REGION_RIGHT},
                {-up[0], -up[1], REGION_LOWER},
                {-right[0], -right[1], REGION_LEFT}};
    for (const auto& arm : arms) {
      for (const double d : {14.0, 40.0, 120.0}) {
        const int64_t x = std::lround(x0 + d * arm.dx);
        const int64_t y = std::lround(y0 + d * arm.dy);
        EXPECT_EQ(regionOf(layout, toMaze(layout, x, y)), arm.region)
            << "angle " << angle << " skew " << skew << " distance " << d;
      }
      // Beside the arm, past its half-width and outside the centre: no region.
      const int64_t x = std::lround(x0 + 40 * arm.dx + 20 * arm.dy);
      const int64_t y = std::lround(y0 + 40 * arm.dy - 20 * arm.dx);
      EXPECT_EQ(regionOf(layout, toMaze(layout, x, y)), kNoRegion) << "angle " << angle;
    }
    EXPECT_EQ(regionOf(layout, toMaze(layout, x0, y0)), REGION_CENTER);
  }
}

TEST(MazeLayoutTest, MazeCoordinatesExactly) {
  struct Case {
    double angle;
    int64_t x, y, u, v;
    double skew = 0;
  };
  // Centre (100, 100).
  const Case cases[] = {
      {0, 103, 90, 3, -10},   {90, 103, 90, -10, -3},  {90, 100, 120, 20, 0},
      {45, 110, 90, 0, -14},  {45, 101, 100, 1, -1},   {-60, 100, 80, 17, -10},
      {30, 100, 100, 0, 0},   {45, 99, 99, -1, 0},
      // u as without a skew; v across the open arms turned by the skew.
      {30, 110, 100, 9, -6, 5}, {-60, 100, 80, 17, -8, -7.5}, {0, 130, 100, 30, -2, 3},
  };
  for (const Case& c : cases) {
    const MazeLayout layout = layoutOf(100, 100, 5, c.angle, 0, c.skew);
    const MazePoint p = toMaze(layout, c.x, c.y);
    EXPECT_EQ(p.u, c.u) << c.angle << ": " << c.x << "," << c.y;
    EXPECT_EQ(p.v, c.v) << c.angle << ": " << c.x << "," << c.y;
    double x = 0, y = 0;
    toPicture(layout, static_cast<double>(p.u), static_cast<double>(p.v), &x, &y);
    EXPECT_NEAR(x, static_cast<double>(c.x), 0.75);
    EXPECT_NEAR(y, static_cast<double>(c.y), 0.75);
  }
}

TEST(MazeLayoutTest, OnTheMazeWithinTheArmLength) {
  struct Case {
    int32_t armLength;
    int64_t u, v;
    bool on;
  };
  const Case cases[] = {
      {0, 0, -500, true},  {0, 12, 12, false},  // no length: arms without end; corners off
      {30, 0, -30, true},  {30, 0, -31, false}, {30, 0, 29, true},  {30, 0, 30, false},
      {30, 29, 0, true},   {30, 30, 0, false},  {30, -30, 0, true}, {30, -31, 0, false},
      {30, 0, 0, true},    {30, 9, -20, true},  {30, 10, -20, false},
  };
  for (const Case& c : cases) {
    const MazeLayout layout = layoutOf(0, 0, 10, 0, c.armLength);
    EXPECT_EQ(onMaze(layout, MazePoint{c.u, c.v}), c.on)
        << "L " << c.armLength << " at " << c.u << "," << c.v;
  }
  // The mask marks exactly the pixels off the maze, at any angle.
  const MazeLayout turned = layoutOf(30, 25, 4, 30, 18);
  std::vector<uint8_t> mask(60 * 50, 0);
  markOffMaze(turned, 60, 50, mask.data());
  for (int32_t y = 0; y < 50; ++y) {
    for (int32_t x = 0; x < 60; ++x) {
      ASSERT_EQ(mask[static_cast<size_t>(y) * 60 + x] != 0, !onMaze(turned, toMaze(turned, x, y)));
    }
  }
}
