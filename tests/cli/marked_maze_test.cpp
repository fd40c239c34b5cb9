// Scoring with a maze marked once for a setup: sessions of one setup whose
// camera moved by known amounts, each scored from the one marked maze and
// the picture it was marked on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "cli/options.h"
#include "cli/plot.h"
#include "cli/report.h"
#include "cli/score_video.h"
#include "cli/video_settings.h"
#include "tests/cli/scorer_fixtures.h"
#include "tools/lab_scene.h"

namespace fs = std::filesystem;
using scorer_fixtures::writeAll;

namespace {

// The setup: a 480 x 360 picture, the maze a little off centre and turned.
LabScene setupScene() {
  LabScene scene = placedLabScene(31, 480, 360, 12, 236, 184, 22, 150);
  scene.seconds = 5;
  scene.fps = 10;
  return scene;
}

class MarkedMazeTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("verdaxel-marked-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    std::string error;
    ASSERT_TRUE(writeLabScene(path("marked.mp4"), setupScene(), &truth_, &error)) << error;
    // The background verdaxel-mark shows and saves, with the maze marked
    // where the scene drew it.
    ScoreOptions o = marked(std::string());
    o.keepFrame = true;
    o.mazeOnly = true;
    const VideoResult r = scoreVideo(path("marked.mp4"), o);
    ASSERT_EQ(static_cast<int>(r.frame.size()), 3 * r.width * r.height) << r.error;
    ASSERT_TRUE(writePicture(path("marked.png"), r.frame.data(), r.width, r.height, &error))
        << error;
  }
  static void TearDownTestSuite() {
    releasePlotCaches();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  static std::string path(const std::string& name) { return (dir_ / name).string(); }

  // The scorer's defaults with the maze as marked, and the picture given.
  static ScoreOptions marked(const std::string& picture) {
    ScoreOptions o = scorerDefaults();
    o.settings.boundaryX0 = std::round(truth_.x0);
    o.settings.boundaryY0 = std::round(truth_.y0);
    o.settings.boundaryR = std::round(truth_.r);
    o.settings.angle = truth_.angle;
    o.settings.armLength = truth_.armLength;
    o.mazeGiven = kMazePlaced | kMazeArmLength;
    o.mazePicture = picture;
    return o;
  }

  static fs::path dir_;
  static LabTruth truth_;
};

fs::path MarkedMazeTest::dir_;
LabTruth MarkedMazeTest::truth_;

TEST_F(MarkedMazeTest, TheMarkedMazeFollowsTheCamera) {
  std::printf("  shift  turn | x0 error  y0 error  angle error | camera dx, dy, turn\n");
  for (const double shift : {0.0, 5.0, 12.0, 25.0}) {
    for (const double turn : {0.0, 1.0, 3.0}) {
      SCOPED_TRACE(testing::Message() << "shifted " << shift << " px, turned " << turn << " deg");
      LabScene scene = setupScene();
      // Down and to the left, as a camera knocked aside.
      scene.cameraShiftX = -shift * 0.8;
      scene.cameraShiftY = shift * 0.6;
      scene.cameraTurn = turn;
      LabTruth truth;
      std::string error;
      const std::string video = path("session.mp4");
      ASSERT_TRUE(writeLabScene(video, scene, &truth, &error)) << error;
      const VideoResult r = scoreVideo(video, marked(path("marked.png")));
      ASSERT_TRUE(r.ok()) << r.error;
      const AnalysisSettings& s = r.scoredWith.settings;
      std::printf("  %5.0f %5.0f | %8.2f %9.2f %12.2f | %.1f, %.1f, %.2f\n", shift, turn,
                  s.boundaryX0 - truth.x0, s.boundaryY0 - truth.y0, s.angle - truth.angle,
                  r.camera.dx, r.camera.dy, r.camera.turn);
      EXPECT_NEAR(s.boundaryX0, truth.x0, 1);
      EXPECT_NEAR(s.boundaryY0, truth.y0, 1);
      EXPECT_NEAR(s.angle, truth.angle, 0.5);
      EXPECT_EQ(s.boundaryR, std::round(truth.r));
      EXPECT_EQ(r.camera.moved, shift > 0 || turn > 0);
      // The summary says where the maze came from, and how it moved.
      const std::string line = csvSummaryLine(r);
      EXPECT_NE(line.find(",marked and followed,"), std::string::npos) << line;
      EXPECT_EQ(r.marked.boundaryX0, std::round(truth_.x0));
    }
  }
}

// A camera that did not move leaves every score as the marked maze alone
// gives it.
TEST_F(MarkedMazeTest, ACameraThatStayedChangesNothing) {
  const VideoResult followed = scoreVideo(path("marked.mp4"), marked(path("marked.png")));
  const VideoResult plain = scoreVideo(path("marked.mp4"), marked(std::string()));
  ASSERT_TRUE(followed.ok()) << followed.error;
  ASSERT_TRUE(plain.ok()) << plain.error;
  EXPECT_FALSE(followed.camera.moved);
  std::vector<std::string> a = settingValues(followed.scoredWith);
  std::vector<std::string> b = settingValues(plain.scoredWith);
  a.pop_back();  // the picture
  b.pop_back();
  EXPECT_EQ(a, b);
  EXPECT_EQ(followed.scores.closedEntries, plain.scores.closedEntries);
  EXPECT_EQ(followed.scores.openEntries, plain.scores.openEntries);
  EXPECT_EQ(followed.scores.openArmTime, plain.scores.openArmTime);
  EXPECT_EQ(followed.scores.totalTime, plain.scores.totalTime);
}

// --resume keeps a followed video's row: its cells hold the maze as it
// moved, and maze_marked the maze as marked, which is what is compared.
TEST_F(MarkedMazeTest, ResumeComparesTheMazeAsMarked) {
  std::string error;
  LabScene moved = setupScene();
  moved.cameraShiftX = 8;
  ASSERT_TRUE(writeLabScene(path("moved.mp4"), moved, nullptr, &error)) << error;
  Options options;
  options.scoring = marked(path("marked.png"));
  options.csvPath = path("resume.csv");
  options.quiet = true;
  options.resume = true;
  options.videos = {path("marked.mp4"), path("moved.mp4")};
  std::string out, said;
  ASSERT_EQ(scorer_fixtures::runBatchCapturing(options, &out, &said), kExitScored) << said;
  const std::string first = scorer_fixtures::readAll(path("resume.csv"));
  EXPECT_NE(first.find(",244,184,22,"), std::string::npos) << first;           // the maze moved
  EXPECT_NE(first.find(",236 184 22 12 0 150,"), std::string::npos) << first;  // as marked
  ASSERT_EQ(scorer_fixtures::runBatchCapturing(options, &out, &said), kExitScored) << said;
  EXPECT_EQ(said.find("scored again"), std::string::npos) << said;
  EXPECT_EQ(scorer_fixtures::readAll(path("resume.csv")), first);
  options.scoring.settings.boundaryX0 += 1;
  ASSERT_EQ(scorer_fixtures::runBatchCapturing(options, &out, &said), kExitScored) << said;
  EXPECT_NE(said.find("(maze_marked 237 184 22 12 0 150, was 236 184 22 12 0 150)"),
            std::string::npos)
      << said;
}

TEST_F(MarkedMazeTest, WhatCannotBeFollowedIsRefusedWithItsReason) {
  std::string error;
  LabScene far = setupScene();
  far.cameraShiftX = 50;
  ASSERT_TRUE(writeLabScene(path("far.mp4"), far, nullptr, &error)) << error;
  LabScene other = placedLabScene(7, 480, 360, -30, 250, 170, 26, 160);
  other.seconds = 3;
  other.fps = 10;
  ASSERT_TRUE(writeLabScene(path("other.mp4"), other, nullptr, &error)) << error;
  LabScene small = setupScene();
  small.width = 320;
  small.height = 240;
  small.centerX = 160;
  small.centerY = 120;
  ASSERT_TRUE(writeLabScene(path("small.mp4"), small, nullptr, &error)) << error;
  writeAll(path("notes.png"), "not a picture\n");

  ScoreOptions unplaced = marked(path("marked.png"));
  unplaced.mazeGiven = kMazeX0 | kMazeY0;
  struct Case {
    const char* name;
    std::string video;
    ScoreOptions options;
    std::string status;  // how it starts
  };
  const Case cases[] = {
      {"moved past the limit", "far.mp4", marked(path("marked.png")), "camera moved: shifted 50"},
      {"another setup", "other.mp4", marked(path("marked.png")), "camera moved: "},
      {"a picture missing", "marked.mp4", marked(path("gone.png")),
       "maze picture '" + path("gone.png") + "': no such picture"},
      {"not a picture", "marked.mp4", marked(path("notes.png")),
       "maze picture '" + path("notes.png") + "': not a PNG picture"},
      {"another camera's size", "small.mp4", marked(path("marked.png")),
       "maze picture '" + path("marked.png") + "' is 480x360, the video's frames 320x240"},
      {"no maze marked", "marked.mp4", unplaced, "a maze picture is given without the maze"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VideoResult r = scoreVideo(path(c.video), c.options);
    EXPECT_EQ(r.status().rfind(c.status, 0), 0u) << r.status();
  }
}

}  // namespace
