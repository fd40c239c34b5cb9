#include "analysis/maze_detect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "analysis/regions.h"
#include "analysis/scene_model.h"
#include "tools/lab_scene.h"
#include "tools/maze_scene.h"

namespace {

constexpr int kToEdge = 100000;  // an arm length that runs off the frame

// A plus maze drawn from known values: arms spanning x in [x0 - rClosed,
// x0 + rClosed) and y in [y0 - rOpen, y0 + rOpen), each arm reaching its
// length from the centre, the whole turned by degrees (clockwise on screen)
// about the centre, with noise of the given standard deviation.
struct Drawing {
  const char* name;
  int width, height;
  int x0, y0, rClosed, rOpen;
  int up, down, left, right;  // arm lengths from the centre, pixels
  double noise;               // standard deviation, gray levels
  double degrees;
  uint8_t floorLevel = 40;
  uint8_t armLevel = 170;
  bool closedArms = true;
  bool openArms = true;
};

std::vector<uint8_t> draw(const Drawing& d, uint32_t seed) {
  std::vector<uint8_t> rgb(static_cast<size_t>(d.width) * static_cast<size_t>(d.height) * 3);
  std::mt19937 random(seed);
  auto gaussian = [&random] {  // Box-Muller, the same on every platform
    const double u1 = (static_cast<double>(random()) + 0.5) / 4294967296.0;
    const double u2 = (static_cast<double>(random()) + 0.5) / 4294967296.0;
    return std::sqrt(-2 * std::log(u1)) * std::cos(6.283185307179586 * u2);
  };
  const double radians = d.degrees * 3.141592653589793 / 180;
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  size_t i = 0;
  for (int y = 0; y < d.height; ++y) {
    for (int x = 0; x < d.width; ++x, i += 3) {
      const double dx = x + 0.5 - d.x0;
      const double dy = y + 0.5 - d.y0;
      const double u = c * dx + s * dy;   // along the open arms, before the turn
      const double v = -s * dx + c * dy;  // along the closed arms
      const bool closed =
          d.closedArms && u >= -d.rClosed && u < d.rClosed && v >= -d.up && v < d.down;
      const bool open = d.openArms && v >= -d.rOpen && v < d.rOpen && u >= -d.left && u < d.right;
      const bool maze = closed || open;
      const double level = (maze ? d.armLevel : d.floorLevel) + d.noise * gaussian();
      // A tint that leaves the gray level (r + g + b) / 3 as it is.
      const int tint[3] = {maze ? 6 : 0, maze ? -6 : 4, maze ? 0 : -4};
      for (int k = 0; k < 3; ++k) {
        const long value = std::lround(level) + tint[k];
        rgb[i + static_cast<size_t>(k)] = static_cast<uint8_t>(std::clamp(value, 0L, 255L));
      }
    }
  }
  return rgb;
}

void invert(std::vector<uint8_t>& rgb) {
  for (uint8_t& b : rgb) b = static_cast<uint8_t>(255 - b);
}

std::string describe(const MazeDetection& found) {
  char text[200];
  std::snprintf(text, sizeof text, "found x0 %d y0 %d r %d; closed %.2f..%.2f open %.2f..%.2f",
                found.geometry.x0, found.geometry.y0, found.geometry.r, found.closedArms.start,
                found.closedArms.end, found.openArms.start, found.openArms.end);
  return found.reason + " " + text;
}

// name, width, height, x0, y0, rClosed, rOpen, up, down, left, right, noise, degrees
const Drawing kMazes[] = {
    {"centred", 640, 480, 321, 241, 36, 36, 230, 230, 310, 310, 0, 0},
    {"small frame", 320, 240, 160, 120, 14, 14, 110, 110, 150, 150, 0, 0},
    {"wide frame", 1280, 720, 640, 360, 50, 50, 340, 340, 500, 500, 0, 0},
    {"off centre, unequal arms", 640, 480, 250, 300, 30, 30, 250, 150, 200, 350, 0, 0},
    {"arms cut by the frame", 640, 480, 200, 150, 25, 25, kToEdge, kToEdge, kToEdge, kToEdge, 0, 0},
    {"near a corner", 320, 240, 70, 60, 12, 12, kToEdge, kToEdge, kToEdge, kToEdge, 0, 0},
    {"narrow arms", 640, 480, 330, 230, 6, 6, 200, 220, 280, 290, 0, 0},
    {"wide arms", 640, 480, 320, 240, 70, 70, 235, 235, 315, 315, 0, 0},
    {"odd centre, short arms", 1280, 720, 517, 401, 23, 23, 120, 180, 150, 260, 0, 0},
    {"noise", 640, 480, 321, 241, 36, 36, 230, 230, 310, 310, 15, 0},
    {"heavy noise", 640, 480, 300, 260, 30, 30, 220, 200, 280, 320, 35, 0},
    {"heavy noise, small frame", 320, 240, 150, 130, 15, 15, 100, 100, 140, 160, 35, 0},
    {"turned +3", 640, 480, 321, 241, 36, 36, 220, 220, 300, 300, 0, 3},
    {"turned -3", 640, 480, 321, 241, 36, 36, 220, 220, 300, 300, 0, -3},
    {"turned +3, noise", 1280, 720, 600, 380, 45, 45, 330, 320, 560, 620, 20, 3},
    {"turned -3, noise, off centre", 640, 480, 260, 200, 28, 28, 190, 270, 250, 400, 20, -3},
    {"turned +3, thin arms to the edges", 1280, 720, 640, 360, 10, 10, kToEdge, kToEdge, kToEdge,
     kToEdge, 10, 3},
    {"turned -2, small frame, noise", 320, 240, 170, 110, 16, 16, 105, 120, 160, 140, 20, -2},
    {"turned +3, heavy noise, cut", 640, 480, 280, 220, 32, 32, kToEdge, kToEdge, kToEdge, kToEdge,
     30, 3},
    {"slightly different widths", 640, 480, 321, 241, 34, 38, 230, 230, 310, 310, 10, 0},
};

TEST(MazeDetectTest, FindsDrawnMazesInBothPolarities) {
  double worstX = 0, worstY = 0, worstR = 0;  // rounded boundary against the drawing
  double worstCentre = 0, worstWidth = 0;     // the bands before rounding
  uint32_t seed = 1;
  for (const Drawing& d : kMazes) {
    for (const bool darkMaze : {false, true}) {
      SCOPED_TRACE(std::string(d.name) + (darkMaze ? ", dark maze on a light floor" : ""));
      std::vector<uint8_t> rgb = draw(d, seed++);
      if (darkMaze) invert(rgb);
      const MazeDetection found = detectMaze(rgb.data(), d.width, d.height);
      ASSERT_TRUE(found.found) << describe(found);
      EXPECT_EQ(found.mazeIsBright, !darkMaze);
      EXPECT_TRUE(found.reason.empty());
      const int r = std::min(d.rClosed, d.rOpen);
      EXPECT_NEAR(found.geometry.x0, d.x0, 2) << describe(found);
      EXPECT_NEAR(found.geometry.y0, d.y0, 2) << describe(found);
      EXPECT_NEAR(found.geometry.r, r, 2) << describe(found);
      if (d.noise == 0 && d.degrees == 0) {
        EXPECT_EQ(found.geometry.x0, d.x0);
        EXPECT_EQ(found.geometry.y0, d.y0);
        EXPECT_EQ(found.geometry.r, r);
        EXPECT_EQ(found.closedArms.start, d.x0 - d.rClosed);
        EXPECT_EQ(found.closedArms.end, d.x0 + d.rClosed);
        EXPECT_EQ(found.openArms.start, d.y0 - d.rOpen);
        EXPECT_EQ(found.openArms.end, d.y0 + d.rOpen);
      }
      // Turned clockwise, the right arm leans down and the lower arm left.
      EXPECT_NEAR(found.openArms.tiltDegrees, d.degrees, 0.5);
      EXPECT_NEAR(found.closedArms.tiltDegrees, -d.degrees, 0.5);
      worstX = std::max(worstX, std::abs(found.geometry.x0 - d.x0 + 0.0));
      worstY = std::max(worstY, std::abs(found.geometry.y0 - d.y0 + 0.0));
      worstR = std::max(worstR, std::abs(found.geometry.r - r + 0.0));
      worstCentre = std::max({worstCentre,
                              std::abs((found.closedArms.start + found.closedArms.end) / 2 - d.x0),
                              std::abs((found.openArms.start + found.openArms.end) / 2 - d.y0)});
      worstWidth = std::max({worstWidth, std::abs(found.closedArms.width - 2 * d.rClosed),
                             std::abs(found.openArms.width - 2 * d.rOpen)});
    }
  }
  std::printf("worst errors: x0 %.0f, y0 %.0f, r %.0f px; band centres %.2f px, widths %.2f px\n",
              worstX, worstY, worstR, worstCentre, worstWidth);
}

TEST(MazeDetectTest, FindsTheSampleScenesMazeExactly) {
  // The program's own synthetic scene: walls along the closed arms, a time
  // stamp over the upper arm, and its inverse.
  MazeScene scene;
  std::vector<uint8_t> rgb(static_cast<size_t>(scene.width * scene.height * 3));
  paintMaze(scene, rgb.data(), 3 * scene.width);
  paintTimeStamp(scene, 0xfff, rgb.data(), 3 * scene.width);
  for (const bool inverted : {false, true}) {
    if (inverted) invertPicture(scene, rgb.data(), 3 * scene.width);
    const MazeDetection found = detectMaze(rgb.data(), scene.width, scene.height);
    ASSERT_TRUE(found.found) << describe(found);
    EXPECT_EQ(found.mazeIsBright, !inverted);
    EXPECT_EQ(found.geometry.x0, scene.centerX);
    EXPECT_EQ(found.geometry.y0, scene.centerY);
    EXPECT_EQ(found.geometry.r, scene.halfWidth);
  }
}

TEST(MazeDetectTest, GrayPlaneGivesTheSameAnswer) {
  const Drawing d{"gray", 320, 240, 161, 119, 15, 15, 100, 100, 140, 140, 10, 2};
  const std::vector<uint8_t> rgb = draw(d, 7);
  std::vector<uint8_t> gray(rgb.size() / 3);
  for (size_t i = 0; i < gray.size(); ++i)
    gray[i] = static_cast<uint8_t>((rgb[3 * i] + rgb[3 * i + 1] + rgb[3 * i + 2]) / 3);
  const MazeDetection fromRgb = detectMaze(rgb.data(), d.width, d.height);
  const MazeDetection fromGray = detectMazeInGray(gray.data(), d.width, d.height);
  ASSERT_TRUE(fromRgb.found) << describe(fromRgb);
  EXPECT_EQ(fromGray.found, fromRgb.found);
  EXPECT_EQ(fromGray.geometry.x0, fromRgb.geometry.x0);
  EXPECT_EQ(fromGray.geometry.y0, fromRgb.geometry.y0);
  EXPECT_EQ(fromGray.geometry.r, fromRgb.geometry.r);
}

TEST(MazeDetectTest, OddBandWidthRoundsToTheCoveringBoundary) {
  // Closed arms x 300..340 (41 px), open arms y 200..240 (41 px): centre
  // 320.5 and 220.5, half-width 20.5, rounded up to a boundary that covers
  // the arms.
  std::vector<uint8_t> rgb(640 * 480 * 3, 30);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const bool closed = x >= 300 && x <= 340 && y >= 20 && y < 460;
      const bool open = y >= 200 && y <= 240 && x >= 20 && x < 620;
      if (closed || open) std::fill_n(&rgb[(static_cast<size_t>(y) * 640 + x) * 3], 3, 200);
    }
  const MazeDetection found = detectMaze(rgb.data(), 640, 480);
  ASSERT_TRUE(found.found) << describe(found);
  EXPECT_EQ(found.closedArms.width, 41);
  EXPECT_EQ(found.geometry.x0, 321);
  EXPECT_EQ(found.geometry.y0, 221);
  EXPECT_EQ(found.geometry.r, 21);
}

struct Refusal {
  const char* name;
  Drawing drawing;
  const char* reasonHas;  // a part of the reason
};

TEST(MazeDetectTest, RefusesPicturesWithoutAPlusShape) {
  // name, width, height, x0, y0, rClosed, rOpen, up, down, left, right, noise, degrees,
  // floor, arm, closed arms drawn, open arms drawn
  const Refusal cases[] = {
      {"uniform", {"", 640, 480, 320, 240, 30, 30, 200, 200, 300, 300, 0, 0, 128, 128}, "uniform"},
      {"uniform small", {"", 7, 5, 3, 2, 1, 1, 2, 2, 3, 3, 0, 0, 10, 10}, "uniform"},
      {"nearly uniform",
       {"", 320, 240, 160, 120, 20, 20, 100, 100, 150, 150, 2, 0, 128, 133},
       "uniform"},
      {"faint noise only",
       {"", 640, 480, 320, 240, 30, 30, 200, 200, 300, 300, 6, 0, 128, 128},
       "uniform"},
      {"strong noise only",
       {"", 640, 480, 320, 240, 30, 30, 200, 200, 300, 300, 45, 0, 128, 128},
       "band"},
      {"closed arms only",
       {"", 640, 480, 320, 240, 30, 30, 220, 220, 300, 300, 10, 0, 40, 170, true, false},
       "no band of open arms"},
      {"open arms only",
       {"", 640, 480, 320, 240, 30, 30, 220, 220, 300, 300, 10, 0, 40, 170, false, true},
       "no band of closed arms"},
      {"very different widths",
       {"", 640, 480, 320, 240, 12, 50, 220, 220, 300, 300, 5, 0},
       "widths disagree"},
      {"a square, not a plus", {"", 640, 480, 320, 240, 60, 60, 60, 60, 60, 60, 5, 0}, "too short"},
      {"closed arms running off the side",
       {"", 640, 480, 20, 240, 36, 36, 230, 230, 310, 310, 0, 0},
       "frame's edge"},
      {"turned too far", {"", 640, 480, 320, 240, 30, 30, 220, 220, 300, 300, 0, 12}, "tilted"},
  };
  uint32_t seed = 100;
  for (const Refusal& c : cases) {
    for (const bool darkMaze : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (darkMaze ? ", inverted" : ""));
      std::vector<uint8_t> rgb = draw(c.drawing, seed++);
      if (darkMaze) invert(rgb);
      const MazeDetection found = detectMaze(rgb.data(), c.drawing.width, c.drawing.height);
      EXPECT_FALSE(found.found) << describe(found);
      EXPECT_NE(found.reason.find(c.reasonHas), std::string::npos) << found.reason;
    }
  }
}

TEST(MazeDetectTest, RefusesAPlusOnAFloorStrewnWithTheMazesLevel) {
  // Both bands stand out, but a third of the floor has the maze's level.
  const Drawing d{"strewn", 640, 480, 320, 240, 30, 30, 220, 220, 300, 300, 0, 0};
  std::vector<uint8_t> rgb = draw(d, 1);
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x) {
      const bool nearArms =
          std::abs(x - d.x0) < d.rClosed + 20 || std::abs(y - d.y0) < d.rOpen + 20;
      if (!nearArms && x % 10 < 6 && y % 10 < 6)
        std::fill_n(&rgb[static_cast<size_t>(y * d.width + x) * 3], 3, d.armLevel);
    }
  const MazeDetection found = detectMaze(rgb.data(), d.width, d.height);
  EXPECT_FALSE(found.found) << describe(found);
  EXPECT_NE(found.reason.find("no plus shape"), std::string::npos) << found.reason;
  EXPECT_GT(found.outsideShare, 0.2);
}

TEST(MazeDetectTest, TinyOddAndRefusedFramesAreSafe) {
  const std::vector<uint8_t> pixels(3 * 64 * 64, 0);
  EXPECT_FALSE(detectMaze(nullptr, 64, 64).found);
  EXPECT_FALSE(detectMaze(pixels.data(), 0, 64).found);
  EXPECT_FALSE(detectMaze(pixels.data(), 64, -1).found);
  EXPECT_FALSE(detectMazeInGray(nullptr, 1, 1).found);
  // Refused by size before a byte is read or a buffer made.
  const MazeDetection huge = detectMaze(pixels.data(), 1 << 30, 1 << 30);
  EXPECT_FALSE(huge.found);
  EXPECT_NE(huge.reason.find("too large"), std::string::npos) << huge.reason;
  MazeDetectOptions small;
  small.maxPixels = 1000;
  EXPECT_NE(detectMaze(pixels.data(), 64, 64, small).reason.find("too large"), std::string::npos);
  // Every small size, with a pattern of two levels: not found, no fault.
  std::vector<uint8_t> pattern(pixels.size());
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = (i / 3) % 5 < 2 ? 220 : 20;
  for (int w = 1; w <= 9; ++w)
    for (int h = 1; h <= 9; ++h) {
      const MazeDetection found = detectMaze(pattern.data(), w, h);
      EXPECT_FALSE(found.found) << w << " x " << h;
      EXPECT_FALSE(found.reason.empty());
    }
}

}  // namespace

// The maze at any rotation: drawn mazes without walls, both polarities. The
// closed pair is then the one nearer the vertical.
namespace {

double angleApart(double a, double b, double period) {
  return std::abs(std::remainder(a - b, period));
}

// A fit that took the closed pair by rule, on target: the angle within 1
// degree (over period: 180 where the pair is known, 90 where not), the
// centre and R within 2 px.
void expectFitAt(const MazeFit& fit, const char* rule, double angle, double period, double x0,
                 double y0, double r) {
  ASSERT_TRUE(fit.found) << fit.reason;
  EXPECT_EQ(fit.closedRule, rule);
  EXPECT_LT(angleApart(fit.angle, angle, period), 1) << fit.angle;
  EXPECT_NEAR(fit.x0, x0, 2);
  EXPECT_NEAR(fit.y0, y0, 2);
  EXPECT_NEAR(fit.r, r, 2);
}

TEST(FindMazeTest, FindsDrawnMazesAtAnyAngle) {
  // name, width, height, x0, y0, rClosed, rOpen, up, down, left, right, noise, degrees
  const Drawing mazes[] = {
      {"straight", 640, 480, 321, 241, 36, 36, 200, 200, 280, 280, 5, 0},
      {"17 deg", 640, 480, 300, 250, 25, 25, 200, 200, 200, 200, 10, 17},
      {"30 deg, small frame", 360, 288, 170, 150, 12, 12, 110, 110, 110, 110, 8, 30},
      {"-44 deg", 640, 480, 330, 230, 20, 20, 180, 180, 180, 180, 10, -44},
      {"-60 deg, wide frame", 1280, 720, 600, 380, 40, 40, 300, 300, 300, 300, 10, -60},
      {"89 deg", 640, 480, 320, 240, 22, 22, 200, 200, 200, 200, 10, 89},
      {"noise", 640, 480, 321, 241, 36, 36, 200, 200, 280, 280, 15, 0},
  };
  double worstCentre = 0, worstR = 0, worstAngle = 0;
  uint32_t seed = 500;
  for (const Drawing& d : mazes) {
    for (const bool darkMaze : {false, true}) {
      SCOPED_TRACE(std::string(d.name) + (darkMaze ? ", dark maze" : ""));
      std::vector<uint8_t> rgb = draw(d, seed++);
      if (darkMaze) invert(rgb);
      const MazeFit fit = findMaze(rgb.data(), d.width, d.height);
      ASSERT_TRUE(fit.found) << fit.reason;
      EXPECT_TRUE(fit.reason.empty());
      EXPECT_EQ(fit.closedRule, "nearer the vertical");
      // The drawing's closed arms lie at its angle; the pair nearer the vertical is closed.
      const double nearer =
          std::abs(d.degrees) <= 45 ? d.degrees : d.degrees - 90 * (d.degrees > 0 ? 1 : -1);
      EXPECT_LT(angleApart(fit.angle, nearer, 180), 1) << fit.angle;
      EXPECT_GT(fit.angle, -90);
      EXPECT_LE(fit.angle, 90);
      EXPECT_NEAR(fit.x0, d.x0, 2);
      EXPECT_NEAR(fit.y0, d.y0, 2);
      EXPECT_NEAR(fit.r, d.rOpen, 2);
      EXPECT_EQ(fit.geometry.x0, static_cast<int>(std::floor(fit.x0 + 0.5)));
      for (const double length : fit.armLength) EXPECT_GT(length, 2.5 * d.rOpen);
      worstCentre = std::max({worstCentre, std::abs(fit.x0 - d.x0), std::abs(fit.y0 - d.y0)});
      worstR = std::max(worstR, std::abs(fit.r - d.rOpen));
      worstAngle = std::max(worstAngle, angleApart(fit.angle, nearer, 180));
    }
  }
  std::printf("worst errors: centre %.2f px, R %.2f px, angle %.2f deg\n", worstCentre, worstR,
              worstAngle);
}

// A maze without walls with a cable running beside one of its arms, a
// little off the arm's edge: lines along one arm only are no walls, and the
// pair is still the one nearer the vertical (the cable once made its arm's
// pair "closed", the open pair at 30 deg).
TEST(FindMazeTest, ACableBesideOneArmIsNoWall) {
  struct Case {
    const char* name;
    double along;  // the cable's direction, degrees clockwise from the picture's vertical
    double off;    // its distance from the centre line of the arm beside it, pixels
  };
  const Case cases[] = {
      {"beside the right arm, 30 deg", 120, 40},
      {"beside the upper arm, 30 deg", 30, -38},
  };
  const Drawing d{"30 deg", 640, 480, 321, 241, 22, 22, 200, 200, 200, 200, 6, 30};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> rgb = draw(d, 77);
    // The cable: 3 px wide, from 0.3 to 0.95 of the arm's length out.
    const double a = c.along * 3.141592653589793 / 180;
    const double alongX = std::sin(a), alongY = -std::cos(a);
    for (double t = 0.3 * d.up; t <= 0.95 * d.up; t += 0.25) {
      for (double w = -1.5; w <= 1.5; w += 0.25) {
        const double x = d.x0 + alongX * t - alongY * (c.off + w);
        const double y = d.y0 + alongY * t + alongX * (c.off + w);
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(d.width) +
                          static_cast<size_t>(x)) * 3;
        rgb[i] = rgb[i + 1] = rgb[i + 2] = 5;
      }
    }
    expectFitAt(findMaze(rgb.data(), d.width, d.height), "nearer the vertical", d.degrees, 180,
                d.x0, d.y0, d.rOpen);
  }
}

TEST(FindMazeTest, RefusesPicturesWithoutAPlus) {
  // name, width, height, x0, y0, rClosed, rOpen, up, down, left, right, noise, degrees,
  // floor, arm, closed arms drawn, open arms drawn
  const Refusal cases[] = {
      {"uniform", {"", 640, 480, 320, 240, 30, 30, 200, 200, 300, 300, 0, 0, 128, 128},
       "no straight edges"},
      {"noise only", {"", 640, 480, 320, 240, 30, 30, 200, 200, 300, 300, 30, 0, 128, 128},
       "no straight edges"},
      {"one band",
       {"", 640, 480, 320, 240, 30, 30, 220, 220, 300, 300, 10, 20, 40, 170, true, false},
       "not a plus: an arm at"},
      {"a square", {"", 640, 480, 320, 240, 60, 60, 60, 60, 60, 60, 5, 10}, "px, less than the"},
      // A bright plus in a dark corner, as a time stamp's "+" or "4" makes.
      {"a plus far smaller than the picture",
       {"", 1280, 720, 200, 40, 4, 4, 30, 30, 30, 30, 5, 0, 20, 230}, "a maze fills"},
      // Two dark cables crossing the whole picture square to each other.
      {"two cables crossing",
       {"", 1280, 720, 700, 300, 5, 5, 900, 900, 900, 900, 5, 20, 150, 40},
       "half-widths of its floor"},
  };
  uint32_t seed = 900;
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> rgb = draw(c.drawing, seed++);
    const MazeFit fit = findMaze(rgb.data(), c.drawing.width, c.drawing.height);
    EXPECT_FALSE(fit.found) << fit.x0 << ", " << fit.y0 << " r " << fit.r << " angle " << fit.angle;
    EXPECT_NE(fit.reason.find(c.reasonHas), std::string::npos) << fit.reason;
  }
  const std::vector<uint8_t> pixels(3 * 64 * 64, 0);
  EXPECT_FALSE(findMaze(nullptr, 64, 64).found);
  EXPECT_FALSE(findMaze(pixels.data(), 0, 64).found);
  EXPECT_NE(findMaze(pixels.data(), 1 << 30, 1 << 30).reason.find("too large"), std::string::npos);
  for (int w = 1; w <= 20; w += 3)
    for (int h = 1; h <= 20; h += 3) EXPECT_FALSE(findMaze(pixels.data(), w, h).found);
}

TEST(FindMazeTest, MedianSearchTakesTheGrayThenTheWarmthThenTheFrame) {
  // A maze of colour alone: its gray levels are the floor's, its red and
  // blue are not.
  const int width = 320, height = 240;
  const Drawing d{"colour", width, height, 160, 120, 16, 16, 100, 100, 130, 130, 2, 0};
  std::vector<uint8_t> rgb = draw(d, 9);  // green: maze 164, floor 44, with noise
  for (size_t i = 0; i < rgb.size(); i += 3) {
    const int noise = rgb[i + 1] - (rgb[i + 1] > 105 ? 164 : 44);  // less the tint draw adds
    const int warm = rgb[i + 1] > 105 ? 30 : -10;  // wood on a blue-gray desk, gray 100 both
    rgb[i] = static_cast<uint8_t>(100 + warm + noise);
    rgb[i + 1] = static_cast<uint8_t>(100 + noise);
    rgb[i + 2] = static_cast<uint8_t>(100 - warm + noise);
  }
  const size_t pixels = static_cast<size_t>(width) * height;
  std::vector<uint8_t> gray(pixels), warmth(pixels);
  grayLevels(rgb.data(), static_cast<int64_t>(pixels), gray.data());
  warmthLevels(rgb.data(), static_cast<int64_t>(pixels), warmth.data());
  const MazeFit inGray = findMazeInGray(gray.data(), width, height);
  ASSERT_FALSE(inGray.found);

  const MazeFit byWarmth = findMazeInMedian(gray.data(), warmth.data(), nullptr, width, height);
  ASSERT_TRUE(byWarmth.found) << byWarmth.reason;
  EXPECT_EQ(byWarmth.geometry.x0, 160);
  EXPECT_EQ(byWarmth.geometry.y0, 120);
  EXPECT_NEAR(byWarmth.r, 16, 1);
  const MazeFit byFrame = findMazeInMedian(gray.data(), nullptr, rgb.data(), width, height);
  ASSERT_TRUE(byFrame.found) << byFrame.reason;
  EXPECT_EQ(byFrame.geometry.x0, 160);
  // Nowhere: the gray search's reason.
  const MazeFit none = findMazeInMedian(gray.data(), gray.data(), nullptr, width, height);
  EXPECT_FALSE(none.found);
  EXPECT_EQ(none.reason, inGray.reason);
  EXPECT_FALSE(findMazeInMedian(nullptr, nullptr, nullptr, width, height).found);
}

// One reading sees the maze: its closed pair's band wider than the open
// pair's (walls too thin for lines of their own), or wall lines beside its
// closed arms. The other sees a plus a third as wide crossing near its
// centre, plainer lines beside one of its pairs: a wall's top and the edge
// of its shadow. The wider plus is the maze, in either reading.
TEST(FindMazeTest, TakesTheWiderPlusOverANarrowPlusOfPlainerLines) {
  const int width = 360, height = 288;
  // Lines 2 px wide at offsets from the axis of a drawing's closed arms,
  // past 10 px from its centre.
  auto drawLines = [&](std::vector<uint8_t>& rgb, const Drawing& d, double near, uint8_t level) {
    const double a = d.degrees * 3.141592653589793 / 180;
    for (double t = -100; t <= 100; t += 0.25) {
      if (std::abs(t) < 10) continue;
      for (const double off : {-near - 1, -near, near, near + 1}) {
        const double x = d.x0 + std::cos(a) * off - std::sin(a) * t;
        const double y = d.y0 + std::sin(a) * off + std::cos(a) * t;
        if (x < 0 || y < 0 || x >= width || y >= height) continue;
        const size_t i = (static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 3;
        rgb[i] = rgb[i + 1] = rgb[i + 2] = level;
      }
    }
  };
  struct Case {
    const char* name;
    int rClosed;
    uint8_t wallLevel;  // 0: no wall lines
    const char* mazeRule;
    bool mazeInWarmth;
  };
  const Case cases[] = {
      {"walls widen the arms", 14, 0, "walls widen the arms", false},
      {"wall lines", 11, 70, "walls", false},
      {"wall lines in the warmth", 11, 70, "walls", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Drawing maze{"maze", width, height, 167, 138, c.rClosed, 11, 110, 110, 110, 110, 3, 60};
    const Drawing narrow{"narrow", width, height, 170, 129, 4, 4, 110, 110, 110, 110, 2, -30};
    std::vector<uint8_t> mazeRgb = draw(maze, 5);
    std::vector<uint8_t> narrowRgb = draw(narrow, 6);
    if (c.wallLevel > 0) drawLines(mazeRgb, maze, maze.rOpen + 3, c.wallLevel);
    drawLines(narrowRgb, narrow, 7, 170);
    const size_t pixels = static_cast<size_t>(width) * height;
    std::vector<uint8_t> mazeLevels(pixels), narrowLevels(pixels);
    grayLevels(mazeRgb.data(), static_cast<int64_t>(pixels), mazeLevels.data());
    grayLevels(narrowRgb.data(), static_cast<int64_t>(pixels), narrowLevels.data());
    const MazeFit alone = findMazeInGray(mazeLevels.data(), width, height);
    ASSERT_TRUE(alone.found) << alone.reason;
    EXPECT_EQ(alone.closedRule, c.mazeRule);
    const MazeFit narrowAlone = findMazeInGray(narrowLevels.data(), width, height);
    ASSERT_TRUE(narrowAlone.found) << narrowAlone.reason;
    EXPECT_EQ(narrowAlone.closedRule, "walls");
    EXPECT_NEAR(narrowAlone.r, 4, 1);
    const uint8_t* gray = c.mazeInWarmth ? narrowLevels.data() : mazeLevels.data();
    const uint8_t* warmth = c.mazeInWarmth ? mazeLevels.data() : narrowLevels.data();
    expectFitAt(findMazeInMedian(gray, warmth, nullptr, width, height), c.mazeRule,
                maze.degrees, 180, maze.x0, maze.y0, maze.rOpen);
  }
}

TEST(FindMazeTest, TellsBlackBarsFromThePicture) {
  struct Case {
    const char* name;
    int width, height;
    int left, right, top, bottom;  // bars drawn, pixels
    int barLevel;
    PictureArea expected;
  };
  const Case cases[] = {
      {"pillarbox", 480, 288, 60, 60, 0, 0, 0, {60, 0, 360, 288}},
      {"letterbox", 640, 480, 0, 0, 60, 60, 0, {0, 60, 640, 360}},
      {"windowbox, gray bars one pixel apart", 400, 300, 21, 20, 30, 30, 90, {21, 30, 359, 240}},
      {"one dark side is the scene's", 480, 288, 60, 0, 0, 0, 0, {0, 0, 480, 288}},
      {"bars of unequal width", 480, 288, 60, 30, 0, 0, 0, {0, 0, 480, 288}},
      {"no bars", 320, 240, 0, 0, 0, 0, 0, {0, 0, 320, 240}},
      {"bars wider than 0.4 of the frame", 100, 80, 45, 45, 0, 0, 0, {0, 0, 100, 80}},
  };
  std::mt19937 random(77);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> gray(static_cast<size_t>(c.width) * static_cast<size_t>(c.height));
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const bool bar = x < c.left || x >= c.width - c.right || y < c.top ||
                         y >= c.height - c.bottom;
        // The bars carry a codec's ringing of a few levels; the picture is
        // a ramp with noise.
        const int level = bar ? c.barLevel + static_cast<int>(random() % 7) - 3
                              : 60 + (x + y) % 90 + static_cast<int>(random() % 21);
        gray[static_cast<size_t>(y) * static_cast<size_t>(c.width) + static_cast<size_t>(x)] =
            static_cast<uint8_t>(std::clamp(level, 0, 255));
      }
    const PictureArea area = pictureInsideBars(gray.data(), c.width, c.height);
    EXPECT_EQ(area.x, c.expected.x);
    EXPECT_EQ(area.y, c.expected.y);
    EXPECT_EQ(area.width, c.expected.width);
    EXPECT_EQ(area.height, c.expected.height);
  }
  const std::vector<uint8_t> uniform(64 * 48, 0);
  EXPECT_EQ(pictureInsideBars(uniform.data(), 64, 48).width, 64);
  EXPECT_EQ(pictureInsideBars(nullptr, 64, 48).width, 64);
}

TEST(FindMazeTest, FindsTheMazeInLabScenes) {
  // Wooden mazes with walls in perspective, a platform, cables and a hand
  // beside them, an animal on them; the frame at 1.7 s, and the empty scene
  // as a background would give it.
  struct Scene {
    const char* name;
    int width, height;
    double angle, centerX, centerY, r, length;
    bool darkAnimal;
    uint32_t seed;
    ArmMaterial material = ArmMaterial::kWood;
    const char* rule = "walls";  // the rule expected to choose the closed pair
  };
  const Scene scenes[] = {
      {"10 deg, wood much as bright as the desk", 640, 480, 10, 330, 230, 22, 200, true, 19},
      {"30 deg, light animal", 640, 480, 30, 310, 250, 22, 200, false, 20},
      {"-30 deg", 640, 480, -30, 300, 240, 22, 200, true, 16},
      {"90 deg, closed arms across", 640, 480, 90, 320, 240, 22, 200, true, 24},
      {"-89 deg, 1280 x 720", 1280, 720, -89, 650, 350, 36, 320, false, 41},
      // Small pictures, whose walls show only faintly, closed arms far from
      // the vertical.
      {"-60 deg, 360 x 288, acrylic", 360, 288, -60, 178, 146, 11, 110, true, 7, ArmMaterial::kAcrylic},
      {"45 deg, 360 x 288", 360, 288, 45, 183, 141, 11, 110, true, 9},
      // Walls two pixels thick and no lines beyond them in the gray levels,
      // only the band their edges bound, wider than the open arms'; the
      // warmth shows the walls' lines at the same place, which decide.
      {"-60 deg, 360 x 288, light animal", 360, 288, -60, 192.6, 148.32, 11, 110, false, 194},
      // Closed arms whose floor's level alone places them a few pixels off
      // (grain across them, wall faces in perspective beside them): where
      // the open arms' floor edges end beside the centre places them.
      {"-89 deg, closed floor's level off its middle", 640, 480, -89, 348.8, 256.8, 22, 200, true,
       13},
      {"-30 deg, 360 x 288, closed floor's level off its middle", 360, 288, -30, 174.6, 149.76, 11,
       110, false, 196},
      // Beside the closed floor, a few pixels off it, a pair of edges the
      // floor's width apart stronger than its own.
      {"60 deg, 360 x 288, a stronger pair beside the floor", 360, 288, 60, 185.4, 136.8, 11, 110,
       true, 10},
      // Walls that hardly show in the gray levels, which only guess the
      // pair (the wrong one), but plainly in colour.
      {"-60 deg, walls plain in colour only", 640, 480, -60, 332.8, 232.8, 22, 200, true, 14},
      // Grain along the open arms as strong in the gray levels as one of
      // their floor edges, which it stands in for (R 2.7 px short); in
      // the colours the edges stand out clearly.
      {"45 deg, grain like a floor edge", 1280, 720, 45, 595.2, 345.6, 36, 320, true, 33},
      {"-89 deg, grain like a floor edge, light animal", 1280, 720, -89, 620.8, 374.4, 36, 320,
       false, 217},
  };
  double worstCentre = 0, worstR = 0, worstAngle = 0;
  for (const Scene& c : scenes) {
    LabScene scene =
        placedLabScene(c.seed, c.width, c.height, c.angle, c.centerX, c.centerY, c.r, c.length);
    scene.darkAnimal = c.darkAnimal;
    scene.material = c.material;
    const LabScenePainter painter(scene);
    std::vector<uint8_t> rgb(static_cast<size_t>(c.width) * static_cast<size_t>(c.height) * 3);
    for (const bool empty : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (empty ? ", empty" : ""));
      if (empty) {
        painter.paintEmpty(rgb.data(), 3 * c.width);
      } else {
        painter.paintFrame(25, rgb.data(), 3 * c.width);
      }
      const MazeFit fit = findMaze(rgb.data(), c.width, c.height);
      ASSERT_TRUE(fit.found) << fit.reason;
      EXPECT_EQ(fit.closedRule, c.rule);
      if (std::string(c.rule) == "walls") {
        EXPECT_GT(fit.wallEvidence[0], fit.wallEvidence[1]);
      }
      EXPECT_LT(angleApart(fit.angle, painter.truth().angle, 180), 1) << fit.angle;
      EXPECT_NEAR(fit.x0, c.centerX, 2);
      EXPECT_NEAR(fit.y0, c.centerY, 2);
      EXPECT_NEAR(fit.r, c.r, 2);
      // The arms reach at least their length (walls leaning outward may add).
      for (const double length : fit.armLength) EXPECT_GT(length, 0.9 * c.length);
      worstCentre =
          std::max({worstCentre, std::abs(fit.x0 - c.centerX), std::abs(fit.y0 - c.centerY)});
      worstR = std::max(worstR, std::abs(fit.r - c.r));
      worstAngle = std::max(worstAngle, angleApart(fit.angle, painter.truth().angle, 180));
    }
  }
  std::printf("worst errors: centre %.2f px, R %.2f px, angle %.2f deg\n", worstCentre, worstR,
              worstAngle);
}

TEST(FindMazeTest, AnArmEndsWhereItsEdgesStop) {
  // A dark acrylic maze on a dark desk. In line with the lower left open
  // arm, past its end and a gap, a box's edges run on: walked on over them,
  // the arm showed both its edges along only 55% of its length.
  LabScene scene = placedLabScene(64, 640, 480, -30, 339.2, 242.4, 22, 200);
  scene.material = ArmMaterial::kAcrylic;
  const LabScenePainter painter(scene);
  std::vector<uint8_t> rgb(640 * 480 * 3);
  painter.paintEmpty(rgb.data(), 3 * 640);
  const MazeFit fit = findMaze(rgb.data(), 640, 480);
  ASSERT_TRUE(fit.found) << fit.reason;
  EXPECT_EQ(fit.closedRule, "walls");
  EXPECT_LT(angleApart(fit.angle, -30, 180), 1) << fit.angle;
  EXPECT_NEAR(fit.x0, 339.2, 2);
  EXPECT_NEAR(fit.y0, 242.4, 2);
  EXPECT_NEAR(fit.r, 22, 2);
  EXPECT_NEAR(fit.armLength[REGION_LEFT], 200, 10);
  EXPECT_NEAR(fit.armLength[REGION_RIGHT], 200, 10);
}

// The scene's frame 25, in colour.
std::vector<uint8_t> frameOf(const LabScene& scene) {
  const LabScenePainter painter(scene);
  std::vector<uint8_t> rgb(static_cast<size_t>(scene.width) * static_cast<size_t>(scene.height) *
                           3);
  painter.paintFrame(25, rgb.data(), 3 * scene.width);
  return rgb;
}

// A fit of scene's maze that took the closed pair by its walls (by rule:
// their lines, or their width), on target: the angle within 1 degree, the
// centre and R within the pixels given.
void expectWallsFit(const MazeFit& fit, const LabScene& scene, const char* rule = "walls",
                    double within = 2) {
  ASSERT_TRUE(fit.found) << fit.reason;
  EXPECT_EQ(fit.closedRule, rule);
  EXPECT_LT(angleApart(fit.angle, scene.angle, 180), 1) << fit.angle;
  EXPECT_NEAR(fit.x0, scene.centerX, within);
  EXPECT_NEAR(fit.y0, scene.centerY, within);
  EXPECT_NEAR(fit.r, scene.armHalfWidth, within);
}

// Walls half an arm tall, filmed from a camera off to one side: the walls
// on its side lean over the closed arms' floor and hide much of it, so the
// floor's level alone places the closed arms 11 px off. The open arms'
// floor edges still end 2 R apart beside the centre, which places them.
TEST(FindMazeTest, PlacesClosedArmsUnderWallsLeaningOverTheirFloor) {
  LabScene scene = placedLabScene(303, 640, 480, -45, 345.6, 252, 22, 260);
  scene.wallHeight = 130;
  scene.cameraX = scene.centerX + 60;
  scene.cameraY = scene.centerY - 40;
  const LabScenePainter painter(scene);
  std::vector<uint8_t> rgb(static_cast<size_t>(scene.width) * static_cast<size_t>(scene.height) * 3);
  painter.paintEmpty(rgb.data(), 3 * scene.width);
  std::vector<uint8_t> gray(static_cast<size_t>(scene.width) * static_cast<size_t>(scene.height));
  grayLevels(rgb.data(), static_cast<int64_t>(gray.size()), gray.data());
  const MazeFit fit = findMazeInGray(gray.data(), scene.width, scene.height);
  expectWallsFit(fit, scene);
}

TEST(FindMazeTest, FindsTurnedMazesInPixelsThatAreNotSquare) {
  // A 4:3 lab picture captured as 720 x 576 PAL (pixels 16:15 wide): the
  // scene drawn at 768 x 576 and squeezed across. A turned maze's arms then
  // cross off square, by 3.7 degrees at 45.
  struct Scene {
    const char* name;
    double angle;
    uint32_t seed;
    bool dim, bare;  // dim warm light; no clutter or platform
  };
  const Scene scenes[] = {
      {"-45 deg", -45, 55, false, false},
      {"30 deg, dim warm light", 30, 133, true, false},
      {"-60 deg, no clutter", -60, 45, false, true},
  };
  const int wide = 768, width = 720, height = 576;
  const double squeeze = static_cast<double>(width) / wide;
  for (const Scene& c : scenes) {
    SCOPED_TRACE(c.name);
    LabScene scene;
    scene.seed = c.seed;
    scene.width = wide;
    scene.height = height;
    sizeLabMaze(scene, 24, 220);
    scene.angle = c.angle;
    scene.centerX = wide / 2 + ((c.seed * 37) % 21 - 10.0) * wide / 200;
    scene.centerY = height / 2 + ((c.seed * 53) % 21 - 10.0) * height / 200;
    if (c.dim) {
      scene.light = 0.35;
      scene.warm = true;
      scene.noise = 4;
    }
    scene.clutter = scene.platform = !c.bare;
    const LabScenePainter painter(scene);
    std::vector<uint8_t> square(static_cast<size_t>(wide) * height * 3);
    painter.paintFrame(25, square.data(), 3 * wide);
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const double from = std::clamp((x + 0.5) / squeeze - 0.5, 0.0, wide - 1.0);
        const int left = std::min(static_cast<int>(from), wide - 2);
        const double w = from - left;
        for (int k = 0; k < 3; ++k) {
          const size_t at = (static_cast<size_t>(y) * wide + left) * 3 + k;
          rgb[(static_cast<size_t>(y) * width + x) * 3 + k] =
              static_cast<uint8_t>(std::lround(square[at] * (1 - w) + square[at + 3] * w));
        }
      }
    }
    // The truth squeezed: the closed arms' axis from the vertical, the open
    // arms' from the horizontal, both clockwise.
    const LabTruth& truth = painter.truth();
    const double a = truth.angle * M_PI / 180;
    const double closed = std::atan2(squeeze * std::sin(a), std::cos(a)) * 180 / M_PI;
    const double open = std::atan2(std::sin(a), squeeze * std::cos(a)) * 180 / M_PI;
    const MazeFit fit = findMaze(rgb.data(), width, height);
    ASSERT_TRUE(fit.found) << fit.reason;
    EXPECT_NEAR(fit.x0, truth.x0 * squeeze, 2);
    EXPECT_NEAR(fit.y0, truth.y0, 2);
    EXPECT_LT(angleApart(fit.angle, closed, 180), 1) << fit.angle;
    EXPECT_NEAR(fit.skew, open - closed, 1);
    // Taking the arms to cross square instead puts the angle 1.5 degrees or
    // more off, or finds no plus at all.
    MazeFitOptions squareOnly;
    squareOnly.maxSkew = 0;
    const MazeFit squared = findMaze(rgb.data(), width, height, squareOnly);
    EXPECT_TRUE(!squared.found || angleApart(squared.angle, closed, 180) > 1.5) << squared.angle;
  }
}

// The medians of a scene's gray levels and warmth over the frames the
// scorer samples from its video.
struct LevelPlanes {
  std::vector<uint8_t> gray, warmth;
};

LevelPlanes medianLevels(const LabScene& scene) {
  const LabScenePainter painter(scene);
  std::vector<uint8_t> rgb(static_cast<size_t>(scene.width) * static_cast<size_t>(scene.height) * 3);
  FrameSamples gray(scene.width, scene.height, kMedianFrames);
  FrameSamples warmth(scene.width, scene.height, kMedianFrames, SampleLevels::kWarmth);
  for (const double t : sampleTimes(0, scene.seconds, kMedianFrames)) {
    painter.paintFrame(static_cast<int>(t * scene.fps), rgb.data(), 3 * scene.width);
    gray.add(rgb.data());
    warmth.add(rgb.data());
  }
  LevelPlanes planes{std::vector<uint8_t>(static_cast<size_t>(gray.pixels())),
                     std::vector<uint8_t>(static_cast<size_t>(gray.pixels()))};
  gray.median(planes.gray.data());
  warmth.median(planes.warmth.data());
  return planes;
}

// Clear acrylic walls a third of an arm tall, the camera all but above one
// of a closed arm's walls, which shows only its top: right beside the floor
// and at much the floor's own level, so that bands of the floor's width
// over some 20 px fit the floor's level about as well as each other. The
// strongest pair of edges among them, the top's outer edge and no edge at
// all, placed the closed arms 11 px off; the floor's own band is the one
// with an edge at each end.
TEST(FindMazeTest, PlacesClosedArmsBetweenEdgesBesideAnAcrylicWallsTop) {
  LabScene scene = placedLabScene(88, 1920, 1080, -30, 873.6, 496.8, 55, 480);
  scene.material = ArmMaterial::kAcrylic;
  const std::vector<uint8_t> gray = medianLevels(scene).gray;
  const MazeFit fit = findMazeInGray(gray.data(), scene.width, scene.height);
  expectWallsFit(fit, scene);
}

// Walls leaning over the closed arms' floor (the camera beyond one of them)
// hide one of its edges under the wall's top, which lies over a strip of
// the floor: its level and its edges placed the closed arms 3 to 5 px off. The
// open arms' tips, as far from the centre as each other and on the floor's
// level, place them.
TEST(FindMazeTest, PlacesClosedArmsMidwayBetweenTheOpenArmsTips) {
  struct Case {
    const char* name;
    LabScene scene;
  };
  Case cases[] = {
      {"clear acrylic, the camera beyond a closed arm",
       placedLabScene(92, 1920, 1080, 30, 883.2, 507.6, 55, 480)},
      {"wood, the camera off the maze's centre",
       placedLabScene(304, 640, 480, -30, 329.6, 228, 22, 200)},
      // The open arms' tips lie 70 and 150 px short of the frame's edge,
      // across bare desk: their walks must end at the tips, not take the
      // arms on to the frame's edge, where they have no tip to measure.
      {"wood on a bare desk, the open arms ending short of the frame's edge",
       placedLabScene(286, 1920, 1080, 60, 1046.4, 577.8, 55, 480)},
  };
  cases[0].scene.material = ArmMaterial::kAcrylic;
  cases[1].scene.cameraX = cases[1].scene.centerX + 60;
  cases[1].scene.cameraY = cases[1].scene.centerY - 40;
  cases[2].scene.clutter = cases[2].scene.platform = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LevelPlanes planes = medianLevels(c.scene);
    expectWallsFit(findMazeInMedian(planes.gray.data(), planes.warmth.data(), nullptr,
                                    c.scene.width, c.scene.height),
                   c.scene);
  }
}

// A small picture whose walls are too thin to show lines of their own: the
// closed pair is told by the wider band its edges bound, walls and all. The
// camera sees the faces of the walls on one side only, so the middle of
// that band lies 2 px off the floor's; the closed floor is the band of the
// open arms' width with the open floor's level, as where wall lines show.
TEST(FindMazeTest, PlacesTheClosedFloorBetweenWallsTooThinToShowLines) {
  LabScene scene = placedLabScene(204, 360, 288, 90, 178.2, 155.52, 11, 110);
  scene.darkAnimal = false;
  const LevelPlanes planes = medianLevels(scene);
  expectWallsFit(findMazeInMedian(planes.gray.data(), planes.warmth.data(), nullptr, scene.width,
                                  scene.height),
                 scene, "walls widen the arms", 1);
}

// The maze findMazeInMedian finds in scene's median levels bent by a lens
// (bendLikeALens, k); scene's centre is moved to where the lens shows it.
MazeFit findMazeThroughALens(LabScene& scene, double k) {
  LevelPlanes planes = medianLevels(scene);
  bendLikeALens(planes.gray, scene.width, scene.height, 1, k);
  bendLikeALens(planes.warmth, scene.width, scene.height, 1, k);
  bentPoint(scene.centerX, scene.centerY, scene.width, scene.height, k);
  return findMazeInMedian(planes.gray.data(), planes.warmth.data(), nullptr, scene.width,
                          scene.height);
}

// A wide lens bends the picture barrel-like, and shortens the open arm
// further from the picture's centre more: midway between the tips lay 4 px
// off. The open edges' ends, sharp and 2 R apart about the band the floor's
// level placed, leave the closed floor there.
TEST(FindMazeTest, KeepsTheClosedFloorWhereTheEdgesEndsAgreeThroughABendingLens) {
  LabScene scene = placedLabScene(29, 1280, 720, -10, 588.8, 338.4, 36, 320);
  const MazeFit fit = findMazeThroughALens(scene, 0.15);
  expectWallsFit(fit, scene, "walls", 1);
}

// Two cables crossing near the top of the picture make a plus whose arms
// run across the whole picture, and so outranked the maze (a wide lens
// bending it a little, its arms' edges show along less of their length).
TEST(FindMazeTest, TakesTheMazeOverTwoCablesCrossing) {
  LabScene scene = placedLabScene(334, 1920, 1080, 60, 960, 594, 55, 480);
  scene.cameraX = scene.centerX + 0.3 * scene.armLength;
  scene.cameraY = scene.centerY - 0.2 * scene.armLength;
  const MazeFit fit = findMazeThroughALens(scene, 0.05);
  expectWallsFit(fit, scene);
}

// A white painted floor with gray walls on a gray desk: the gray levels
// show the maze, the warmth little but the cables, whose crossing it takes
// for a plus 5 px wide whose "walls" stand out of the other pair's lines
// more plainly than the maze's do. That plainness weighs two readings of
// one maze only; the cable cross, 960 px away, was taken for the maze.
TEST(FindMazeTest, KeepsTheGrayLevelsMazeOverACableCrossInTheWarmth) {
  LabScene scene = placedLabScene(377, 1920, 1080, -10, 912, 540, 55, 480);
  scene.material = ArmMaterial::kPainted;
  const LevelPlanes planes = medianLevels(scene);
  expectWallsFit(findMazeInMedian(planes.gray.data(), planes.warmth.data(), nullptr, scene.width,
                                  scene.height),
                 scene);
}

// Light from one side: the walls' shadows darken a strip of the closed
// arms' floor, up to two thirds of it, and the band of the floor's level
// moves off it (the wall's top beside the lit edge fits that level better
// than the shadow does), by up to 33 px. The open arms' tips, clear of the
// shadows, place the floor: in either reading, and the reading they place
// it in is taken.
TEST(FindMazeTest, PlacesTheClosedFloorBesideTheWallsShadows) {
  struct Case {
    const char* name;
    LabScene scene;
  } cases[] = {
      // The gray levels' tips place the floor, the warmth shows none.
      {"1280 x 720, 0 deg", placedLabScene(414, 1280, 720, 0, 633.6, 388.8, 36, 320)},
      // The warmth's edges' ends and tips place it, the gray levels' not.
      {"640 x 480, 75 deg", placedLabScene(407, 640, 480, 75, 294.4, 225.6, 22, 200)},
      // The floor's level places the floor 25 px off, so far that the tips
      // were looked for beyond their window.
      {"1280 x 720, 10 deg", placedLabScene(415, 1280, 720, 10, 601.6, 352.8, 36, 320)},
      // The tips move it 26 px (0.5 R) in the warmth; the gray levels place
      // it 63 px from there.
      {"1920 x 1080, -45 deg", placedLabScene(423, 1920, 1080, -45, 921.6, 550.8, 55, 480)},
      // One tip 4 px from the frame's edge: the walk ran on to the edge,
      // and the tip was not looked for there. The floor's level places the
      // floor 20 px off.
      {"1280 x 720, 90 deg", placedLabScene(420, 1280, 720, 90, 576, 324, 36, 320)},
      // In the gray levels the floor's level and the open edges' ends both
      // place the floor 3 px off, the tips where it lies; in the warmth the
      // ends place it and the tips agree.
      {"640 x 480, 10 deg", placedLabScene(403, 640, 480, 10, 291.2, 220.8, 22, 200)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.scene.wallShadow = 0.5;
    const LevelPlanes planes = medianLevels(c.scene);
    expectWallsFit(findMazeInMedian(planes.gray.data(), planes.warmth.data(), nullptr,
                                    c.scene.width, c.scene.height),
                   c.scene);
  }
}

// Clear acrylic walls and their shadows in dim, warm light: floor, walls
// and shadows across the closed arms lie within 9 levels of each other. The
// floor's level places the closed floor 4 px off; the open arms' edges end
// 2 R apart 10 px from there, at a band that fits the floor's level by 1.8
// levels to the best band's 1.4. That is as well as the level can tell, if
// not within a quarter, and only one open arm's tip shows: the closed arms
// lay 11 px off.
TEST(FindMazeTest, PlacesTheClosedFloorByItsEdgesWhereTheLevelsBarelyDiffer) {
  LabScene scene = placedLabScene(5, 720, 576, 45, 376.39, 316.26, 19.75, 234.7);
  scene.material = ArmMaterial::kAcrylic;
  scene.wallHeight = 59.3;
  scene.wallShadow = 0.5;
  scene.light = 0.4;
  scene.noise = 4.5;
  scene.warm = true;
  scene.unevenLight = 0.19;
  scene.clutter = false;
  scene.seconds = 30;
  const LevelPlanes planes = medianLevels(scene);
  expectWallsFit(findMazeInMedian(planes.gray.data(), planes.warmth.data(), nullptr, scene.width,
                                  scene.height),
                 scene);
}

// One frame of shadowed wood at 45 deg: the gray levels see a plus a third
// of the floor's width (a wall's top and a floor edge), its pair told only
// by one band being wider than the other; the warmth sees the maze and its
// walls' lines. The lines outweigh the band.
TEST(FindMazeTest, TakesTheWarmthsWallLinesOverTheGrayLevelsWiderBand) {
  LabScene scene = placedLabScene(417, 1280, 720, 45, 672, 356.4, 36, 320);
  scene.wallShadow = 0.5;
  const std::vector<uint8_t> rgb = frameOf(scene);
  expectWallsFit(findMaze(rgb.data(), scene.width, scene.height), scene);
}

// One frame of wood without walls: in the gray levels the grain along the
// arms stands in for the floor's edges (R 41 for 55), crossing 2.8 deg off
// the arms; the warmth's floor edges stand 21 times as clear.
TEST(FindMazeTest, TakesTheWarmthsClearEdgesOverGrainTurnedAFewDegrees) {
  LabScene scene = placedLabScene(134, 1920, 1080, -60, 883.2, 507.6, 55, 480);
  scene.wallHeight = 0;
  const std::vector<uint8_t> rgb = frameOf(scene);
  expectFitAt(findMaze(rgb.data(), scene.width, scene.height), "nearer the vertical", scene.angle,
              90, scene.centerX, scene.centerY, scene.armHalfWidth);
}

// Shadowed wood on a blue-gray desk, 30 s: the gray levels see a plus whose
// walls do not show (R 26 for 36, the centre 29 px off, the pair guessed),
// the warmth the maze with its walls, its open edges 90 times as clear. A
// reading that sees walls outweighs a guess within an R, as a guess does.
TEST(FindMazeTest, TakesTheWarmthsWallsOverAGuessInTheGrayLevels) {
  LabScene scene = placedLabScene(35, 1280, 720, 30, 665.6, 349.2, 36, 320);
  scene.wallShadow = 0.5;
  scene.seconds = 30;
  const LevelPlanes planes = medianLevels(scene);
  expectWallsFit(findMazeInMedian(planes.gray.data(), planes.warmth.data(), nullptr, scene.width,
                                  scene.height),
                 scene);
}

// Walls half an arm tall, the camera off to one side: in the gray levels
// the walls on its side, of the floor's wood, lean over the closed floor,
// whose level places it 15 px (0.7 R) off. The open arms' tips, looked for
// where the arms' walk ended them, place it in the gray levels alone.
TEST(FindMazeTest, TheTipsPlaceTheFloorTallWallsLeanOver) {
  LabScene scene = placedLabScene(305, 640, 480, -10, 313.6, 254.4, 22, 260);
  scene.wallHeight = 130;
  scene.cameraX = scene.centerX + 60;
  scene.cameraY = scene.centerY - 40;
  const LevelPlanes planes = medianLevels(scene);
  expectWallsFit(findMazeInMedian(planes.gray.data(), nullptr, nullptr, scene.width, scene.height),
                 scene);
}

// The four edges' sharpness turns the plus off where walls pull it; the
// open arms' own edges, measured along them, turn it back.
TEST(FindMazeTest, TurnsThePlusToTheOpenArmsOwnEdges) {
  // Walls in perspective, the camera off the maze's centre: the walls' tops
  // lean away from it, and the plus came out 0.6 deg off, which, summed
  // along the open arms, put their edges 2.4 px inside R.
  {
    SCOPED_TRACE("camera off centre, the median");
    LabScene scene = placedLabScene(322, 1280, 720, 60, 620.8, 374.4, 36, 320);
    scene.cameraX = scene.centerX + 96;
    scene.cameraY = scene.centerY - 64;
    const std::vector<uint8_t> gray = medianLevels(scene).gray;
    const MazeFit fit = findMazeInGray(gray.data(), scene.width, scene.height);
    expectWallsFit(fit, scene, "walls", 1);
    EXPECT_LT(angleApart(fit.angle, scene.angle, 180), 0.2) << fit.angle;
  }
  // Clear acrylic in a small picture, one frame: 2.1 deg off, the centre
  // 5 px. Turned, the angle is right; the closed floor, placed by its
  // level alone (neither the ends of the open edges nor the tips show
  // sharply), still lies 2.7 px off.
  {
    SCOPED_TRACE("acrylic, 360 x 288, one frame");
    LabScene scene = placedLabScene(58, 360, 288, 60, 169.2, 141.12, 11, 110);
    scene.material = ArmMaterial::kAcrylic;
    const LabScenePainter painter(scene);
    std::vector<uint8_t> rgb(static_cast<size_t>(scene.width) * scene.height * 3);
    painter.paintFrame(25, rgb.data(), 3 * scene.width);
    const MazeFit fit = findMaze(rgb.data(), scene.width, scene.height);
    expectWallsFit(fit, scene, "walls", 3);
    EXPECT_LT(angleApart(fit.angle, scene.angle, 180), 0.2) << fit.angle;
  }
}

// Dim warm light, one frame: the gray levels' arms show only where their
// walk takes the warmth's edges too, and then their walls' lines stand out
// of the other pair's less than twice over, along the open arms; the
// warmth's walls stand out 25 times over along the closed ones. The two
// readings disagree about the closed pair, and the plainer walls decide.
TEST(FindMazeTest, TakesTheReadingWhoseWallsStandOutMorePlainly) {
  LabScene scene = placedLabScene(174, 1280, 720, 0, 652.8, 334.8, 36, 320);
  scene.light = 0.35;
  scene.warm = true;
  scene.noise = 4;
  const std::vector<uint8_t> rgb = frameOf(scene);
  expectWallsFit(findMaze(rgb.data(), scene.width, scene.height), scene);
}

// The maze both searches find: the gray levels' alone first, then the two weighed.
struct MedianCase {
  const char* name;
  LabScene scene;
  const char* grayRule;  // the rule of the gray levels' fit, which is off; null: none found
  const char* rule;      // the rule of the fit weighed with the warmth's
};

TEST(FindMazeTest, MedianSearchWeighsTheWarmthsFitAgainstTheGrayLevels) {
  MedianCase cases[] = {
      // Walls that hardly show in the gray levels, which take the wrong pair
      // by the rule "nearer the vertical"; in the warmth they show.
      {"walls plain in colour only", placedLabScene(39, 640, 480, -60, 332.8, 232.8, 22, 200),
       "nearer the vertical", "walls"},
      // Wood without walls on a blue-gray desk: neither search can tell the
      // pairs apart. In the gray levels the grain along the arms stands in
      // for the floor's edges (R 36 for 55); in the warmth the edges stand clear.
      {"grain like floor edges, no walls", placedLabScene(144, 1920, 1080, 90, 1008, 534.6, 55, 480),
       "nearer the vertical", "nearer the vertical"},
      // Wood walls on a desk without clutter: in the gray levels a wall's
      // line and the far floor edge make a narrower plus (R 39 for 55, 15 px
      // off); the warmth's floor edges stand out hundreds of times as clearly.
      {"a wall's line for a floor edge", placedLabScene(8693, 1920, 1080, 30, 912, 540, 55, 480),
       "walls", "walls"},
      // Dim warm light: the gray levels show no plus, the warmth a plus
      // without walls, whose pair it guesses wrong; the walls show in the
      // gray levels along the warmth's arms.
      {"walls in the gray levels, the plus in the warmth",
       placedLabScene(167, 640, 480, 75, 304, 240, 22, 200), nullptr, "walls"},
      // Clear acrylic whose open arms are the desk's gray level beside them:
      // the gray levels show them along a third of their length, the
      // warmth's orientations peak at the codec's blocks, not the arms. The
      // warmth's edges, three levels deep, show the open arms whole.
      {"open arms as bright as the desk", placedLabScene(61, 640, 480, -89, 320, 264, 22, 200),
       nullptr, "walls"},
      // Wood without walls: the gray levels make a plus only with two arms
      // walked in the warmth, on grain lines (R 32 for 36); the warmth shows
      // all four arms by itself, and lines beside one arm, which are no
      // walls: the pair is guessed.
      {"gray arms shown only in the warmth",
       placedLabScene(131, 1280, 720, 75, 684.8, 370.8, 36, 320), nullptr,
       "nearer the vertical"},
  };
  cases[1].scene.wallHeight = 0;
  cases[2].scene.clutter = cases[2].scene.platform = false;
  cases[3].scene.light = 0.3;
  cases[3].scene.warm = true;
  cases[3].scene.noise = 4;
  cases[4].scene.material = ArmMaterial::kAcrylic;
  cases[5].scene.wallHeight = 0;
  for (const MedianCase& c : cases) {
    SCOPED_TRACE(c.name);
    const LabScene& s = c.scene;
    const LevelPlanes planes = medianLevels(s);
    // Off: the wrong pair (with walls to tell), or the wrong place or R.
    const MazeFit alone = findMazeInMedian(planes.gray.data(), nullptr, nullptr, s.width, s.height);
    const double period = s.wallHeight > 0 ? 180 : 90;
    if (c.grayRule == nullptr) {
      EXPECT_FALSE(alone.found);
    } else {
      ASSERT_TRUE(alone.found) << alone.reason;
      EXPECT_EQ(alone.closedRule, c.grayRule);
    }
    EXPECT_TRUE(!alone.found || angleApart(alone.angle, s.angle, period) > 1 ||
                std::hypot(alone.x0 - s.centerX, alone.y0 - s.centerY) > 5 ||
                std::abs(alone.r - s.armHalfWidth) > 5)
        << alone.angle << " " << alone.x0 << "," << alone.y0 << " R " << alone.r;

    const MazeFit fit = findMazeInMedian(planes.gray.data(), planes.warmth.data(), nullptr,
                                         s.width, s.height);
    ASSERT_TRUE(fit.found) << fit.reason;
    EXPECT_EQ(fit.closedRule, c.rule);
    EXPECT_LT(angleApart(fit.angle, s.angle, period), 1) << fit.angle;
    EXPECT_NEAR(fit.x0, s.centerX, 2);
    EXPECT_NEAR(fit.y0, s.centerY, 2);
    EXPECT_NEAR(fit.r, s.armHalfWidth, 2);
  }
}

}  // namespace
