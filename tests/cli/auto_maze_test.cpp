// --auto-maze: the boundary found in generated maze videos of several sizes,
// offsets, arm widths and both polarities, through lossless and lossy codecs,
// scores as the drawn boundary does; a video without a maze fails with its
// reason; the background frame is the one searched; the summary shows what
// was found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/options.h"
#include "cli/report.h"
#include "cli/score_video.h"
#include "cli/version.h"
#include "tests/cli/scorer_fixtures.h"

namespace fs = std::filesystem;
using namespace scorer_fixtures;

namespace {

constexpr int kFps = 10;
constexpr int kFrames = 30;  // 3 s

struct MazeVideo {
  const char* name;
  FixtureCodec codec;
  int width, height, centerX, centerY, halfWidth;
  bool inverted;  // a dark maze on a light floor, with a dark animal
  bool exact;     // lossless: the drawn boundary exactly
};

const MazeVideo kVideos[] = {
    {"small.avi", FixtureCodec::kFfv1Avi, 160, 120, 80, 60, 12, false, true},
    {"off-centre.avi", FixtureCodec::kFfv1Avi, 320, 240, 140, 131, 20, false, true},
    {"wide-arms-dark.avi", FixtureCodec::kFfv1Avi, 320, 240, 171, 110, 30, true, true},
    {"narrow-arms.avi", FixtureCodec::kFfv1Avi, 320, 240, 160, 120, 7, false, true},
    {"default-mjpeg.avi", FixtureCodec::kMjpegAvi, 640, 480, 321, 241, 36, false, false},
    {"h264-dark.mp4", FixtureCodec::kH264Mp4, 320, 240, 150, 125, 16, true, false},
};

MazeScene sceneOf(const MazeVideo& v) {
  MazeScene scene = smallScene();
  scene.width = v.width;
  scene.height = v.height;
  scene.centerX = v.centerX;
  scene.centerY = v.centerY;
  scene.halfWidth = v.halfWidth;
  return scene;
}

// Empty maze for a second, then the animal in the upper arm, the centre and
// the right arm.
std::vector<PathPoint> visit(const MazeScene& s) {
  const double cx = s.centerX;
  const double cy = s.centerY;
  return {{0.0, false, cx, cy, false},
          {1.05, true, cx, cy - s.halfWidth - 20.0, false},
          {1.55, true, cx, cy, false},
          {2.05, true, cx + s.halfWidth + 22.0, cy, false}};
}

ScoreOptions optionsFor(const MazeVideo& v) {
  ScoreOptions o = smallOptions();
  o.settings.boundaryX0 = v.centerX;
  o.settings.boundaryY0 = v.centerY;
  o.settings.boundaryR = v.halfWidth;
  o.settings.invertLevels = v.inverted;
  return o;
}

ScoreOptions automatic(ScoreOptions o) {
  o.autoMaze = true;
  o.settings.boundaryX0 = o.settings.boundaryY0 = o.settings.boundaryR = 0;
  return o;
}

// Centre (160, 120), arms 16 px either side of the centre lines, 90 px
// long; maze and desk differ in colour only: (176, 124, 80) and (96, 128,
// 156) both have the gray level 380 / 3, and so do the closed arms' walls,
// 4 px inside their edges, of (210, 100, 70).
void paintColourOnlyMaze(int frame, uint8_t* rgb, int stride) {
  const double angle = frame * 0.21;
  const double ax = 160 + 40 * std::cos(angle), ay = 120 + 40 * std::sin(angle);
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int dx = x - 160, dy = y - 120;
      const bool onMaze = (dx >= -16 && dx < 16 && dy >= -90 && dy < 90) ||
                          (dy >= -16 && dy < 16 && dx >= -90 && dx < 90);
      const bool wall = (dx >= -16 && dx < -12) || (dx >= 12 && dx < 16);
      const bool onWall = wall && (dy < -16 || dy >= 16) && dy >= -90 && dy < 90;
      uint8_t* p = rgb + y * stride + 3 * x;
      const uint8_t colour[3] = {static_cast<uint8_t>(onWall ? 210 : onMaze ? 176 : 96),
                                 static_cast<uint8_t>(onWall ? 100 : onMaze ? 124 : 128),
                                 static_cast<uint8_t>(onWall ? 70 : onMaze ? 80 : 156)};
      const bool animal = (x - ax) * (x - ax) / 100 + (y - ay) * (y - ay) / 36 <= 1;
      for (int c = 0; c < 3; ++c) p[c] = animal ? 30 : colour[c];
    }
  }
}

class ScorerAutoMazeTest : public SceneVideoSuite<ScorerAutoMazeTest> {
 public:
  static constexpr const char* kFolder = "auto-maze";
  static bool writeVideos(std::string* error) {
    bool ok = true;
    for (const MazeVideo& v : kVideos) {
      const MazeScene scene = sceneOf(v);
      ok = ok && writeSceneVideo(path(v.name), v.codec, scene, visit(scene), kFps, kFrames,
                                 v.inverted, error);
    }
    // A floor without a maze, with the animal on it.
    MazeScene bare = smallScene();
    bare.armLevel = bare.wallLevel = bare.floorLevel;
    ok = ok && writeSceneVideo(path("no-maze.avi"), FixtureCodec::kFfv1Avi, bare, visit(bare),
                               kFps, kFrames, false, error);
    // A warm maze on a cold desk of the same gray level, a dark animal
    // walking round the centre from the first frame.
    FixtureVideoSpec colourSpec;
    colourSpec.width = 320;
    colourSpec.height = 240;
    colourSpec.fpsNum = kFps;
    colourSpec.frameCount = kFrames;
    ok = ok && writeFixtureVideo(path("colour-only.avi"), colourSpec, paintColourOnlyMaze, error);
    // The light comes on at 0.5 s: the first frame is one gray.
    const MazeScene scene = smallScene();
    FixtureVideoSpec spec;
    spec.width = scene.width;
    spec.height = scene.height;
    spec.fpsNum = kFps;
    spec.frameCount = kFrames;
    return ok && writeFixtureVideo(
                     path("dark-start.avi"), spec,
                     [&](int frame, uint8_t* rgb, int stride) {
                       if (frame < 5) {
                         std::fill(rgb, rgb + stride * scene.height, uint8_t{20});
                       } else {
                         paintMaze(scene, rgb, stride);
                       }
                     },
                     error);
  }
};

}  // namespace

TEST_F(ScorerAutoMazeTest, FoundBoundaryScoresAsTheDrawnOne) {
  for (const MazeVideo& v : kVideos) {
    SCOPED_TRACE(v.name);
    const VideoResult drawn = scoreVideo(path(v.name), optionsFor(v));
    const VideoResult found = scoreVideo(path(v.name), automatic(optionsFor(v)));
    ASSERT_TRUE(drawn.ok()) << drawn.error;
    ASSERT_TRUE(found.ok()) << found.error;
    EXPECT_TRUE(found.mazeFound);
    EXPECT_FALSE(drawn.mazeFound);
    const AnalysisSettings& b = found.scoredWith.settings;
    if (v.exact) {
      EXPECT_EQ(b.boundaryX0, v.centerX);
      EXPECT_EQ(b.boundaryY0, v.centerY);
      EXPECT_EQ(b.boundaryR, v.halfWidth);
    } else {
      EXPECT_NEAR(b.boundaryX0, v.centerX, 2);
      EXPECT_NEAR(b.boundaryY0, v.centerY, 2);
      EXPECT_NEAR(b.boundaryR, v.halfWidth, 2);
    }
    // The animal is seen where the drawn boundary sees it.
    EXPECT_EQ(found.scores.closedEntries, 1);
    EXPECT_EQ(found.scores.openEntries, 1);
    EXPECT_EQ(found.scores.closedEntries, drawn.scores.closedEntries);
    EXPECT_EQ(found.scores.openEntries, drawn.scores.openEntries);
    EXPECT_EQ(found.scores.openArmTime, drawn.scores.openArmTime);
    EXPECT_EQ(found.scores.centerTime, drawn.scores.centerTime);
  }
}

TEST_F(ScorerAutoMazeTest, NoMazeFailsWithTheReason) {
  const VideoResult r = scoreVideo(path("no-maze.avi"), automatic(smallOptions()));
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE(r.mazeFound);
  EXPECT_EQ(r.error.rfind("no maze found: ", 0), 0u) << r.error;
  EXPECT_GT(r.error.size(), std::string("no maze found: ").size());
}

// A video whose maze is not found still gets its plot: the picture searched,
// beside the reason, to give the maze from by hand. A video never read gets
// none.
TEST_F(ScorerAutoMazeTest, VideoWithoutAMazeFoundIsPlottedWithTheReason) {
  Options options;
  options.videos = {path("no-maze.avi"), path("never-written.avi")};
  options.scoring = automatic(smallOptions());
  options.plotDir = path("unfound-plots");
  options.quiet = true;
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  EXPECT_EQ(runBatch(options, out, err), kExitSomeFailed);
  std::fclose(out);
  std::fclose(err);
  const std::string png = readAll(path("unfound-plots/no-maze.png"));
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // The header's size: the frame beside the panel, under the file name.
  auto word = [&png](size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(png[at + i]);
    return value;
  };
  const MazeScene scene = smallScene();
  EXPECT_EQ(word(16), static_cast<uint32_t>(scene.width + 330));
  EXPECT_EQ(word(20), static_cast<uint32_t>(std::max(scene.height, 420) + 30));
  EXPECT_FALSE(fs::exists(path("unfound-plots/never-written.png")));
}

TEST_F(ScorerAutoMazeTest, SearchesTheBackgroundFrameElseTheFirst) {
  ScoreOptions o = automatic(smallOptions());
  o.backgroundAt.reset();
  const VideoResult first = scoreVideo(path("dark-start.avi"), o);
  // The first frame is all dark: no edge in it.
  EXPECT_EQ(first.error.rfind("no maze found: no straight edges", 0), 0u) << first.error;
  o.backgroundAt = 1.0;
  const VideoResult background = scoreVideo(path("dark-start.avi"), o);
  ASSERT_TRUE(background.ok()) << background.error;
  EXPECT_EQ(background.scoredWith.settings.boundaryX0, 80);
  EXPECT_EQ(background.scoredWith.settings.boundaryY0, 60);
  EXPECT_EQ(background.scoredWith.settings.boundaryR, 12);
}

// The median background has gray levels only; a maze that differs from its
// surround by colour alone is found in a frame sampled for it.
TEST_F(ScorerAutoMazeTest, MazeOfColourAloneIsFoundBesideTheMedian) {
  ScoreOptions o = automatic(smallOptions());
  o.backgroundAt.reset();
  o.medianBackground = true;
  const VideoResult r = scoreVideo(path("colour-only.avi"), o);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_TRUE(r.mazeFound);
  EXPECT_NEAR(r.scoredWith.settings.boundaryX0, 160, 1);
  EXPECT_NEAR(r.scoredWith.settings.boundaryY0, 120, 1);
  EXPECT_NEAR(r.scoredWith.settings.boundaryR, 16, 1);
}

TEST_F(ScorerAutoMazeTest, SummaryShowsWhatWasFound) {
  // Per row: found, not found, and a row with the command line's boundary.
  writeAll(path("rows.csv"),
           "file,auto_maze\n"
           "off-centre.avi,yes\n"
           "no-maze.avi,yes\n"
           "small.avi,\n");
  Options options;
  const char* argv[] = {"verdaxel-score", "--settings", nullptr, "-q"};
  const std::string rows = path("rows.csv");
  argv[2] = rows.c_str();
  const ParseResult parsed = parseOptions(4, argv, &options);
  ASSERT_EQ(parsed.outcome, ParseOutcome::kRun) << parsed.message;
  options.scoring = smallOptions();
  options.csvPath = path("summary.csv");
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  EXPECT_EQ(runBatch(options, out, err), kExitSomeFailed);  // the video without a maze
  std::fclose(out);
  std::fclose(err);
  const std::vector<std::string> lines = linesOf(readAll(options.csvPath));
  ASSERT_EQ(lines.size(), 4u);
  const std::string settings = "no,\"0,0,0,0\",50,100,60,0.5,yes,0,none,none,none,none,bright";
  EXPECT_NE(lines[1].find(",ok,140,131,20,yes,\"0,0,0,0\","), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2], path("no-maze.avi") + ",,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,no maze," + csvField(
                          scoreVideo(path("no-maze.avi"), automatic(smallOptions())).error) +
                          ",,,,yes,\"0,0,0,0\",50,100,60,0.5,yes,0,none,none,none,none,bright,,,,yes,yes,ratio,no,,,,,,,,,,,,,none,,,,,,,,," +
                          csvField(versionText()));
  EXPECT_NE(lines[3].find(",ok,80,60,12," + settings), std::string::npos) << lines[3];

  // The table gets a column of the boundary when a maze was to be found.
  std::vector<VideoResult> results = {
      scoreVideo(path("off-centre.avi"), automatic(smallOptions())),
      scoreVideo(path("no-maze.avi"), automatic(smallOptions()))};
  // The JSON says which rule told the closed arms, for the video whose maze was found.
  const std::string json = jsonSummary(results, ScoreOptions());
  EXPECT_NE(json.find("\"angle\": "), std::string::npos) << json;
  EXPECT_EQ(json.find("\"closed_arms_by\": \""), json.rfind("\"closed_arms_by\": \"")) << json;
  EXPECT_NE(json.find("\"closed_arms_by\": \""), std::string::npos) << json;
  const std::vector<std::string> table = linesOf(summaryTable(results));
  ASSERT_EQ(table.size(), 3u);
  const size_t column = table[0].find("Maze X0,Y0,R,angle,skew,L");
  ASSERT_NE(column, std::string::npos);
  // X0, Y0, R, then the angle (within a tenth of a degree of 0) and the longest arm.
  EXPECT_NE(table[1].find(" 140,131,20,"), std::string::npos) << table[1];
  EXPECT_NE(table[1].find("  ok"), std::string::npos) << table[1];
  EXPECT_NE(table[2].find("-  no maze found: "), std::string::npos) << table[2];
  results.pop_back();
  results[0] = scoreVideo(path("small.avi"), smallOptions());
  EXPECT_EQ(summaryTable(results).find("Maze"), std::string::npos);
}
