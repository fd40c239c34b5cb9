#include "analysis/camera_move.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tools/lab_scene.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The setup the tests mark the maze in: a 480 x 360 picture, the maze at
// its centre turned 10 degrees.
constexpr int kWidth = 480;
constexpr int kHeight = 360;
constexpr double kCentreX = 240, kCentreY = 180, kAngle = 10;

// Where a camera moved by (dx, dy) and turned by turn degrees about the
// picture's centre shows the maze's centre.
void movedCentre(double dx, double dy, double turn, double zoom, double* x, double* y) {
  *x = kCentreX;
  *y = kCentreY;
  cameraMovedPoint(*x, *y, kWidth, kHeight, dx, dy, turn, zoom);
}

// The gray levels of a frame of the setup as a camera moved so shows it.
std::vector<uint8_t> view(double dx, double dy, double turn, int frame = 0, uint32_t seed = 11,
                          double zoom = 1) {
  const LabScene scene = placedLabScene(seed, kWidth, kHeight, kAngle, kCentreX, kCentreY, 24, 160);
  const LabScenePainter painter(scene);
  std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
  painter.paintFrame(frame, rgb.data(), kWidth * 3);
  moveLikeACamera(rgb.data(), kWidth * 3, kWidth, kHeight, dx, dy, turn, zoom);
  std::vector<uint8_t> gray(static_cast<size_t>(kWidth) * kHeight);
  for (size_t i = 0; i < gray.size(); ++i) {
    gray[i] = static_cast<uint8_t>((299 * rgb[3 * i] + 587 * rgb[3 * i + 1] +
                                    114 * rgb[3 * i + 2] + 500) / 1000);
  }
  return gray;
}

TEST(CameraMoveTest, TheMarkedMazeFollowsACameraThatMoved) {
  const std::vector<uint8_t> marked = view(0, 0, 0);
  struct Case {
    double dx, dy, turn, zoom;
  };
  for (const Case c : {Case{5, 0, 0, 1}, Case{-12, 7, 0, 1}, Case{25, -9, 0, 1}, Case{0, 0, 1, 1},
                       Case{0, 0, -3, 1}, Case{12, 5, 1, 1}, Case{-25, 3, 3, 1},
                       Case{4, -20, -2, 1}, Case{6, 2, 0, 1.04}, Case{0, 0, 1, 0.97}}) {
    SCOPED_TRACE(testing::Message() << "moved " << c.dx << ", " << c.dy << " px, " << c.turn
                                    << " deg, zoom " << c.zoom);
    const CameraMove move = alignCamera(
        marked.data(), view(c.dx, c.dy, c.turn, 30, 11, c.zoom).data(), kWidth, kHeight);
    ASSERT_TRUE(move.aligned) << move.problem;
    EXPECT_TRUE(move.moved);
    AnalysisSettings s;
    s.boundaryX0 = kCentreX;
    s.boundaryY0 = kCentreY;
    s.boundaryR = 24;
    s.angle = kAngle;
    s.armLength = 160;
    followCamera(move, &s);
    double x = 0, y = 0;
    movedCentre(c.dx, c.dy, c.turn, c.zoom, &x, &y);
    EXPECT_NEAR(s.boundaryX0, x, 1);
    EXPECT_NEAR(s.boundaryY0, y, 1);
    EXPECT_NEAR(s.angle, kAngle + c.turn, 0.3);
    EXPECT_NEAR(s.boundaryR, 24 * c.zoom, 0.5);
    EXPECT_NEAR(s.armLength, 160 * c.zoom, 1);
    EXPECT_NEAR(move.turn, c.turn, 0.3);
    EXPECT_NEAR(move.scale, c.zoom, 0.005);
    EXPECT_GT(move.correlation, 0.8);
  }
}

// A picture larger than the working size is fitted a level down, and the
// maze still lands within a pixel.
TEST(CameraMoveTest, ALargePictureIsFollowedAsClosely) {
  constexpr int w = 1920, h = 1080;
  const LabScene scene = placedLabScene(5, w, h, -20, 980, 520, 55, 420);
  const LabScenePainter painter(scene);
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  auto gray = [&]() {
    std::vector<uint8_t> g(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < g.size(); ++i) g[i] = rgb[3 * i + 1];
    return g;
  };
  painter.paintFrame(0, rgb.data(), 3 * w);
  const std::vector<uint8_t> marked = gray();
  painter.paintFrame(20, rgb.data(), 3 * w);
  moveLikeACamera(rgb.data(), 3 * w, w, h, 23, -11, 2);
  const CameraMove move = alignCamera(marked.data(), gray().data(), w, h);
  ASSERT_TRUE(move.aligned) << move.problem;
  AnalysisSettings s;
  s.boundaryX0 = 980;
  s.boundaryY0 = 520;
  s.angle = -20;
  followCamera(move, &s);
  double x = 980, y = 520;
  cameraMovedPoint(x, y, w, h, 23, -11, 2);
  EXPECT_NEAR(s.boundaryX0, x, 1);
  EXPECT_NEAR(s.boundaryY0, y, 1);
  EXPECT_NEAR(s.angle, -18, 0.3);
}

// Another frame of the same view (another noise, the animal elsewhere, the
// hand in): the camera did not move, and the maze stays exactly as marked.
TEST(CameraMoveTest, ACameraThatStayedMovesNothing) {
  const CameraMove move =
      alignCamera(view(0, 0, 0).data(), view(0, 0, 0, 45).data(), kWidth, kHeight);
  ASSERT_TRUE(move.aligned) << move.problem;
  EXPECT_FALSE(move.moved);
  EXPECT_EQ(move.dx, 0);
  EXPECT_EQ(move.turn, 0);
  AnalysisSettings s;
  s.boundaryX0 = 240.4;  // not even rounded
  s.angle = 10.123;
  const AnalysisSettings before = s;
  followCamera(move, &s);
  EXPECT_EQ(s.boundaryX0, before.boundaryX0);
  EXPECT_EQ(s.angle, before.angle);
}

TEST(CameraMoveTest, RefusesWhatItCannotFollow) {
  const std::vector<uint8_t> marked = view(0, 0, 0);
  struct Case {
    const char* name;
    std::vector<uint8_t> now;
    const char* problem;
  };
  std::vector<uint8_t> black(marked.size(), 0);
  const Case cases[] = {
      {"shifted past the limit", view(45, 0, 0), "shifted"},
      {"turned past the limit", view(0, 0, 9), "turned"},
      {"zoomed past the limit", view(0, 0, 0, 0, 11, 1.08), "scaled"},
      {"another setup", view(0, 0, 0, 0, 977), ""},
      {"the light off", black, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CameraMove move = alignCamera(marked.data(), c.now.data(), kWidth, kHeight);
    EXPECT_FALSE(move.aligned) << move.turn << " " << move.dx;
    EXPECT_FALSE(move.problem.empty());
    EXPECT_NE(move.problem.find(c.problem), std::string::npos) << move.problem;
    AnalysisSettings s;
    followCamera(move, &s);
    EXPECT_EQ(s.boundaryX0, AnalysisSettings{}.boundaryX0);
  }
  // Too small to align, or nothing to align.
  EXPECT_FALSE(alignCamera(marked.data(), marked.data(), 20, 20).aligned);
  EXPECT_FALSE(alignCamera(nullptr, marked.data(), kWidth, kHeight).aligned);
}

TEST(CameraMoveTest, TuningIsChecked) {
  EXPECT_EQ(cameraTuningProblem(CameraTuning{}), "");
  CameraTuning even;
  even.smoothing = 4;
  CameraTuning noLevels;
  noLevels.levels = 0;
  CameraTuning noTurn;
  noTurn.maxTurn = 0;
  for (const CameraTuning& t : {even, noLevels, noTurn}) {
    EXPECT_NE(cameraTuningProblem(t), "");
    const std::vector<uint8_t> marked = view(0, 0, 0);
    const CameraMove move = alignCamera(marked.data(), marked.data(), kWidth, kHeight, t);
    EXPECT_FALSE(move.aligned);
    EXPECT_EQ(move.problem.rfind("camera tuning: ", 0), 0u) << move.problem;
  }
}

}  // namespace
