// The plus's editing math: the angle's wrap, the swap of the closed pair,
// the coordinates against the region rule's, the handles and what dragging
// each does, and the plus a video starts from.
#include "mark/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "analysis/maze_layout.h"

namespace {

constexpr PictureSize kPicture{640, 480};

TEST(MarkGeometryTest, AnglesWrapIntoTheHalfTurnAboveMinusNinety) {
  const struct {
    double in, out;
  } cases[] = {{0, 0},    {90, 90},   {-90, 90}, {91, -89},      {180, 0},
               {270, 90}, {-135, 45}, {450, 90}, {-89.5, -89.5}, {17.5, 17.5}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(wrapAngle(c.in), c.out) << c.in;
  EXPECT_EQ(wrapAngle(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(wrapAngle(std::numeric_limits<double>::infinity()), 0);
}

TEST(MarkGeometryTest, SwappingTheClosedPairTurnsAQuarterAndBack) {
  const struct {
    double angle, swapped;
  } cases[] = {{0, 90}, {90, 0}, {17.5, -72.5}, {-45, 45}, {-89.99, 0.01}};
  for (const auto& c : cases) {
    const MarkGeometry g{320, 240, 30, c.angle, 150};
    const MarkGeometry once = swapClosedPair(g, kPicture);
    EXPECT_NEAR(once.angle, c.swapped, 1e-9) << c.angle;
    EXPECT_EQ(once.x0, 320);
    EXPECT_EQ(once.r, 30);
    EXPECT_EQ(once.armLength, 150);
    EXPECT_NEAR(swapClosedPair(once, kPicture).angle, wrapAngle(c.angle), 1e-9) << c.angle;
  }
}

// The plus's coordinates turn the way the scorer's region rule does, so
// that what is drawn is what is scored.
TEST(MarkGeometryTest, MazeCoordinatesAgreeWithTheRegionRule) {
  for (const double angle : {0.0, 17.5, -40.0, 90.0, 63.25}) {
    AnalysisSettings s;
    s.boundaryX0 = 300;
    s.boundaryY0 = 200;
    s.boundaryR = 20;
    s.angle = angle;
    const MazeLayout layout = mazeLayout(s);
    const MarkGeometry g{300, 200, 20, angle, 0};
    for (const auto& [x, y] : {std::pair{420, 130}, {250, 333}, {300, 17}, {611, 200}}) {
      double u = 0;
      double v = 0;
      mazeOf(g, {double(x), double(y)}, &u, &v);
      const MazePoint m = toMaze(layout, x, y);
      EXPECT_NEAR(u, double(m.u), 0.51) << angle << " at " << x << "," << y;
      EXPECT_NEAR(v, double(m.v), 0.51) << angle << " at " << x << "," << y;
      const Point back = pictureOf(g, u, v);
      EXPECT_NEAR(back.x, x, 1e-9);
      EXPECT_NEAR(back.y, y, 1e-9);
    }
  }
  // Clockwise from the vertical: a quarter turn puts the upper arm on the right.
  const Point tip = pictureOf({100, 100, 10, 90, 0}, 0, -50);
  EXPECT_NEAR(tip.x, 150, 1e-9);
  EXPECT_NEAR(tip.y, 100, 1e-9);
}

TEST(MarkGeometryTest, SettlingRoundsAndKeepsValuesASettingsFileTakes) {
  const struct {
    const char* what;
    MarkGeometry in, out;
  } cases[] = {
      {"rounded", {320.4, 239.6, 29.5, 12.345, 150.49}, {320, 240, 30, 12.35, 150}},
      {"centre kept in the picture", {-12, 900, 30, 0, 0}, {0, 480, 30, 0, 0}},
      {"R at least 1", {10, 10, 0.2, 0, 0}, {10, 10, 1, 0, 0}},
      {"arms longer than R", {10, 10, 30, 0, 12}, {10, 10, 30, 0, 31}},
      {"angle wrapped", {10, 10, 30, 135.004, 0}, {10, 10, 30, -45, 0}},
      {"NaN", {std::nan(""), 5, std::nan(""), std::nan(""), std::nan("")}, {0, 5, 1, 0, 0}},
  };
  for (const auto& c : cases) {
    const MarkGeometry s = settled(c.in, kPicture);
    EXPECT_EQ(s.x0, c.out.x0) << c.what;
    EXPECT_EQ(s.y0, c.out.y0) << c.what;
    EXPECT_EQ(s.r, c.out.r) << c.what;
    EXPECT_NEAR(s.angle, c.out.angle, 1e-9) << c.what;
    EXPECT_EQ(s.armLength, c.out.armLength) << c.what;
  }
}

TEST(MarkGeometryTest, NudgesMoveAPixelAndTurnATenthOfADegree) {
  MarkGeometry g{320, 240, 30, 89.95, 150};
  g = nudged(g, 1, -1, kPicture);
  EXPECT_EQ(g.x0, 321);
  EXPECT_EQ(g.y0, 239);
  g = turned(g, 0.1, kPicture);
  EXPECT_NEAR(g.angle, -89.95, 1e-9);  // past 90: wrapped
  g = turned(g, -0.1, kPicture);
  EXPECT_NEAR(g.angle, 89.95, 1e-9);
  // Thirty small turns add up without drift.
  for (int i = 0; i < 30; ++i) g = turned(g, 0.1, kPicture);
  EXPECT_NEAR(g.angle, -87.05, 1e-9);
  EXPECT_EQ(nudged({0, 0, 30, 0, 0}, -1, -1, kPicture).x0, 0);
}

TEST(MarkGeometryTest, ArmsWithoutALengthAreDrawnToThePicturesEdge) {
  const MarkGeometry g{320, 200, 30, 0, 0};
  EXPECT_DOUBLE_EQ(drawnLength(g, Arm::kUpper, kPicture), 200);
  EXPECT_DOUBLE_EQ(drawnLength(g, Arm::kLower, kPicture), 280);
  EXPECT_DOUBLE_EQ(drawnLength(g, Arm::kLeft, kPicture), 320);
  EXPECT_NEAR(drawnLength({320, 240, 30, 45, 0}, Arm::kUpper, kPicture), 240 * std::sqrt(2.0),
              1e-9);
  EXPECT_DOUBLE_EQ(drawnLength({320, 240, 30, 0, 150}, Arm::kRight, kPicture), 150);
  // A centre on the edge still shows its arm beyond the centre square.
  EXPECT_DOUBLE_EQ(drawnLength({320, 0, 30, 0, 0}, Arm::kUpper, kPicture), 38);
}

TEST(MarkGeometryTest, HandlesAreFoundWhereTheyAreDrawn) {
  const MarkGeometry g{320, 240, 30, 17.5, 150};
  for (const Handle h :
       {Handle::kUpperTip, Handle::kLowerTip, Handle::kUpperEdge, Handle::kRightEdge,
        Handle::kLowerEdge, Handle::kLeftEdge, Handle::kCentre}) {
    const Point p = handlePoint(g, h, kPicture);
    EXPECT_EQ(handleAt(g, p, 1, 7, kPicture), h) << static_cast<int>(h);
    EXPECT_EQ(handleAt(g, {p.x + 6, p.y - 6}, 1, 7, kPicture), h) << static_cast<int>(h);
    // The reach counts screen pixels: at zoom 2, 6 of them are 3 picture pixels.
    EXPECT_EQ(handleAt(g, {p.x + 3, p.y}, 2, 7, kPicture), h) << static_cast<int>(h);
  }
  // The upper tip lies along the closed axis, the edge handle R across it.
  double u = 0;
  double v = 0;
  mazeOf(g, handlePoint(g, Handle::kUpperTip, kPicture), &u, &v);
  EXPECT_NEAR(u, 0, 1e-9);
  EXPECT_NEAR(v, -150, 1e-9);
  mazeOf(g, handlePoint(g, Handle::kUpperEdge, kPicture), &u, &v);
  EXPECT_NEAR(std::fabs(u), 30, 1e-9);
  // Inside the centre square away from its handle, and nowhere near the plus.
  EXPECT_EQ(handleAt(g, pictureOf(g, 20, 20), 1, 7, kPicture), Handle::kCentre);
  EXPECT_EQ(handleAt(g, {20, 20}, 1, 7, kPicture), Handle::kNone);
  EXPECT_EQ(handleAt(g, pictureOf(g, 0, -100), 1, 7, kPicture), Handle::kNone);
}

TEST(MarkGeometryTest, DraggingEachHandle) {
  const MarkGeometry start{300, 200, 20, 10, 150};
  const Point centre{300, 200};
  auto at = [](double degrees, double length) {  // along the upper arm's direction
    const double a = degrees * 3.14159265358979323846 / 180;
    return Point{300 + length * std::sin(a), 200 - length * std::cos(a)};
  };
  const struct {
    const char* what;
    Handle handle;
    Point from, to;
    MarkGeometry out;
  } cases[] = {
      {"centre moved", Handle::kCentre, {305, 190}, {330.4, 215}, {325, 225, 20, 10, 150}},
      {"upper tip turned", Handle::kUpperTip, at(10, 150), at(30, 180), {300, 200, 20, 30, 180}},
      {"lower tip: the same axis",
       Handle::kLowerTip,
       at(190, 150),
       at(210, 180),
       {300, 200, 20, 30, 180}},
      {"tip past the horizontal wraps",
       Handle::kUpperTip,
       at(10, 150),
       at(120, 100),
       {300, 200, 20, -60, 100}},
      {"tip inside the centre", Handle::kUpperTip, at(10, 150), at(10, 5), {300, 200, 20, 10, 21}},
      {"tip on the centre: unchanged",
       Handle::kUpperTip,
       at(10, 150),
       centre,
       {300, 200, 20, 10, 150}},
      {"closed arm's edge",
       Handle::kUpperEdge,
       {0, 0},
       pictureOf(start, 27.2, -80),
       {300, 200, 27, 10, 150}},
      {"open arm's edge",
       Handle::kLeftEdge,
       {0, 0},
       pictureOf(start, -80, -33.6),
       {300, 200, 34, 10, 150}},
      {"edge onto the axis",
       Handle::kRightEdge,
       {0, 0},
       pictureOf(start, 60, 0),
       {300, 200, 1, 10, 150}},
  };
  for (const auto& c : cases) {
    const MarkGeometry g = dragged(start, c.handle, c.from, c.to, kPicture);
    EXPECT_EQ(g.x0, c.out.x0) << c.what;
    EXPECT_EQ(g.y0, c.out.y0) << c.what;
    EXPECT_EQ(g.r, c.out.r) << c.what;
    EXPECT_NEAR(g.angle, c.out.angle, 0.006) << c.what;
    EXPECT_EQ(g.armLength, c.out.armLength) << c.what;
  }
}

TEST(MarkGeometryTest, TheStartingPlus) {
  VideoResult found;
  found.width = 640;
  found.height = 480;
  found.maze.found = true;
  found.maze.plusRead = true;
  found.maze.confidence = 0.834;
  found.scoredWith.settings.boundaryX0 = 331;
  found.scoredWith.settings.boundaryY0 = 228;
  found.scoredWith.settings.boundaryR = 30;
  found.scoredWith.settings.angle = 17.5;
  found.scoredWith.settings.armLength = 190;

  VideoResult unsure = found;
  unsure.maze.found = false;
  unsure.maze.reason = "unsure: the arms' pairs are alike";
  unsure.maze.x0 = 310.6;
  unsure.maze.y0 = 250.2;
  unsure.maze.r = 24.4;
  unsure.maze.angle = -12.344;
  unsure.maze.armLength[0] = 120;
  unsure.maze.armLength[2] = 140.2;
  unsure.maze.confidence = 0.41;
  unsure.scoredWith.settings = AnalysisSettings();

  VideoResult none;
  none.width = 320;
  none.height = 200;
  none.maze.reason = "no plus in the picture";

  const struct {
    const char* what;
    const VideoResult* result;
    bool rowGave;
    MarkGeometry out;
    std::string source;
  } cases[] = {
      {"found", &found, false, {331, 228, 30, 17.5, 190}, "found, confidence 0.83"},
      {"the row's", &found, true, {331, 228, 30, 17.5, 190}, "from the settings file"},
      {"unsure guess",
       &unsure,
       false,
       {311, 250, 24, -12.34, 141},
       "not found: unsure: the arms' pairs are alike, confidence 0.41"},
      {"no guess", &none, false, {160, 100, 10, 0, 0}, "not found: no plus in the picture"},
  };
  for (const auto& c : cases) {
    const StartingPlus plus = startingPlus(*c.result, c.rowGave);
    EXPECT_EQ(plus.source, c.source) << c.what;
    EXPECT_EQ(plus.geometry.x0, c.out.x0) << c.what;
    EXPECT_EQ(plus.geometry.y0, c.out.y0) << c.what;
    EXPECT_EQ(plus.geometry.r, c.out.r) << c.what;
    EXPECT_NEAR(plus.geometry.angle, c.out.angle, 1e-9) << c.what;
    EXPECT_EQ(plus.geometry.armLength, c.out.armLength) << c.what;
  }
}

}  // namespace
