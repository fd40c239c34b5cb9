// Real mazes in motion: an animal of known path drawn over real lab
// pictures (../shared/fixtures/real-mazes, with the maze measured by hand),
// scored with everything measured, as --auto scores a video. The maze is
// found, the closed pair right, and the entries and times are the path's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/regions.h"
#include "cli/options.h"
#include "cli/score_video.h"
#include "tests/video/video_test_support.h"
#include "tools/fixture_video.h"
#include "tools/full_decode.h"

namespace {

constexpr double kPi = 3.141592653589793;

// A picture of the fixtures, with its hand-measured maze (truth.csv).
struct RealMaze {
  const char* name;
  double x0, y0, r, angle;
  double closedReach, openReach;  // how far out along each pair the animal goes, pixels
  bool brightAnimal;              // a white animal (on dark arms), else a black one
};

const RealMaze kRealMazes[] = {
    {"dim-maze-rotated-49-567x425", 281, 179, 22, 48.9, 150, 140, true},
    {"grey-maze-in-white-ring-720x480", 355, 240, 24, -0.3, 150, 170, false},
    {"white-acrylic-black-mouse-797x599", 393.5, 307, 18.5, 89.3, 180, 160, false},
    {"webcam-white-maze-black-board-640x360", 290, 192, 16, 88.8, 120, 110, false},
};

// Where the animal is over time, in maze coordinates: u along the open arms
// (towards the right arm), v along the closed arms (towards the lower one),
// as shares of the reach; each place from its time on.
struct Place {
  double time, u, v;
  int region;
};
const Place kPath[] = {
    {0.0, 0, 0, REGION_CENTER},      {2.05, 0, -1, REGION_UPPER},  {5.05, 0, 0, REGION_CENTER},
    {6.05, 1, 0, REGION_RIGHT},      {9.05, 0, 0, REGION_CENTER},  {10.05, 0, 1, REGION_LOWER},
    {13.05, 0, 0, REGION_CENTER},    {14.05, -1, 0, REGION_LEFT},  {17.05, 0, 0, REGION_CENTER},
};
constexpr double kSeconds = 20;
constexpr int kFps = 10;

const Place& placeAt(double t) {
  size_t k = 0;
  for (size_t i = 0; i < std::size(kPath); ++i)
    if (kPath[i].time <= t) k = i;
  return kPath[k];
}

// The picture's first frame as top-down RGB.
bool firstFrame(const std::string& path, std::vector<uint8_t>* rgb, int* width, int* height) {
  FullDecode decode;
  if (!decodeEveryFrame(path, &decode, nullptr) || decode.frames.empty()) return false;
  *width = decode.width;
  *height = decode.height;
  const std::vector<uint8_t>& bgr = decode.frames[0].bits;  // bottom-up BGR
  rgb->resize(bgr.size());
  const size_t row = static_cast<size_t>(3 * decode.width);
  for (int y = 0; y < decode.height; ++y)
    for (size_t i = 0; i < row; i += 3) {
      const uint8_t* from = &bgr[static_cast<size_t>(decode.height - 1 - y) * row + i];
      uint8_t* to = &(*rgb)[static_cast<size_t>(y) * row + i];
      to[0] = from[2], to[1] = from[1], to[2] = from[0];
    }
  return true;
}

TEST(RealMazeTest, AnAnimalOverARealMazeIsScoredAlongItsPath) {
  for (const RealMaze& m : kRealMazes) {
    SCOPED_TRACE(m.name);
    const std::string picture = sharedFixture(std::string("real-mazes/") + m.name + ".mp4");
    if (!fileExists(picture)) GTEST_SKIP() << "shared fixture missing: " << picture;
    std::vector<uint8_t> still;
    int width = 0, height = 0;
    ASSERT_TRUE(firstFrame(picture, &still, &width, &height));
    const double a = m.angle * kPi / 180;
    // The animal: an ellipse along the arm it is in, 1.2 R long, 0.7 R wide.
    auto paint = [&](int frame, uint8_t* rgb, int stride) {
      for (int y = 0; y < height; ++y)
        std::copy(&still[static_cast<size_t>(y * 3 * width)],
                  &still[static_cast<size_t>((y + 1) * 3 * width)], rgb + y * stride);
      const Place& p = placeAt(frame / static_cast<double>(kFps));
      const double u = p.u * m.openReach, v = p.v * m.closedReach;
      const double cx = m.x0 + u * std::cos(a) - v * std::sin(a);
      const double cy = m.y0 + u * std::sin(a) + v * std::cos(a);
      const bool alongClosed = p.region == REGION_UPPER || p.region == REGION_LOWER;
      const double da = alongClosed ? a + kPi / 2 : a;  // the body's long axis
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
          const double along = dx * std::cos(da) + dy * std::sin(da);
          const double across = -dx * std::sin(da) + dy * std::cos(da);
          if (along * along / (1.2 * m.r * 1.2 * m.r) + across * across / (0.7 * m.r * 0.7 * m.r) > 1)
            continue;
          uint8_t* px = rgb + y * stride + 3 * x;
          px[0] = px[1] = px[2] = m.brightAnimal ? 235 : 20;
        }
    };
    FixtureVideoSpec spec;
    spec.codec = FixtureCodec::kH264Mp4;
    spec.width = width;
    spec.height = height;
    spec.fpsNum = kFps;
    spec.frameCount = static_cast<int>(kSeconds * kFps);
    const std::string video = (std::filesystem::temp_directory_path() /
                               (std::string("verdaxel-real-") + m.name + "-" +
                                std::to_string(getpid()) + ".mp4"))
                                  .string();
    std::string error;
    ASSERT_TRUE(writeFixtureVideo(video, spec, paint, &error)) << error;
    // Scored as a bare verdaxel-score call scores it.
    const VideoResult r = scoreVideo(video, scorerDefaults());
    std::filesystem::remove(video);
    ASSERT_TRUE(r.clean()) << r.status();
    ASSERT_TRUE(r.mazeFound);
    // The closed pair right, and the centre where it was measured.
    EXPECT_LT(std::abs(std::remainder(r.maze.angle - m.angle, 180.0)), 3) << r.maze.angle;
    EXPECT_LT(std::hypot(r.maze.x0 - m.x0, r.maze.y0 - m.y0), m.r / 2);
    EXPECT_EQ(r.scores.closedEntries, 2);
    EXPECT_EQ(r.scores.openEntries, 2);
    EXPECT_NEAR(r.scores.openArmTime, 6.0, 0.3);
    EXPECT_NEAR(r.scores.closedArmTime, 6.0, 0.3);
  }
}

}  // namespace
