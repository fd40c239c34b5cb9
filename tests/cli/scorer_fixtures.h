#pragma once
// Small maze videos and helpers shared by the scorer's tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/score_video.h"
#include "tools/fixture_video.h"
#include "tools/maze_scene.h"
#include "tools/whole_file.h"

namespace scorer_fixtures {

// A small maze: 160 x 120, centre (80, 60), arms 24 pixels wide.
inline MazeScene smallScene() { return smallMazeScene(); }

// The small maze's boundary, no exclude box, a pixel count threshold the
// animal exceeds, and the background saved at 0.5 s (before the animal).
inline ScoreOptions smallOptions() {
  const MazeScene scene = smallScene();
  ScoreOptions o;
  o.settings.boundaryX0 = scene.centerX;
  o.settings.boundaryY0 = scene.centerY;
  o.settings.boundaryR = scene.halfWidth;
  o.settings.pixelCountThreshold = 100;
  o.excludeBox = ExcludeBox{0, 0, 0, 0};
  o.backgroundAt = 0.5;
  return o;
}

// Record time of a run from start on a stream of the given length, summed
// step by step as the run sums it.
inline double runRecordTime(double start, double streamLength) {
  double position = start;
  double elapsed = 0;
  while (streamLength > position && elapsed < kRecordTimeLimit) {
    position += kPlaybackStep;
    elapsed += kPlaybackStep;
  }
  return elapsed;
}

using ::readAll;
using ::writeAll;

inline size_t countLines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The lines of text without their line ends.
inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The text written to a temporary stream.
inline std::string streamText(std::FILE* stream) {
  std::string text(static_cast<size_t>(std::ftell(stream)), '\0');
  std::rewind(stream);
  if (std::fread(text.data(), 1, text.size(), stream) != text.size()) text.clear();
  return text;
}

// Runs the batch; what it writes to standard output and standard error
// comes back in *out and *err.
inline int runBatchCapturing(const Options& options, std::string* out, std::string* err) {
  std::FILE* outStream = std::tmpfile();
  std::FILE* errStream = std::tmpfile();
  const int status = runBatch(options, outStream, errStream);
  *out = streamText(outStream);
  *err = streamText(errStream);
  std::fclose(outStream);
  std::fclose(errStream);
  return status;
}

// A folder of its own under the temporary folder, for one test suite.
inline std::filesystem::path suiteFolder(const std::string& name) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("verdaxel-" + name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// A fresh folder per test, removed afterwards; path names a file in it.
class ScorerOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("verdaxel-out-" + std::to_string(getpid()) + "-" + info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  size_t entries() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir_),
                                             std::filesystem::directory_iterator()));
  }

  std::filesystem::path dir_;
};

// A suite whose tests share a folder of their own and the videos written
// into it once for the suite. Suite derives from SceneVideoSuite<Suite> and
// gives the folder's name and the videos:
//   static constexpr const char* kFolder = "name";
//   static bool writeVideos(std::string* error);  // into path(...)
// A test of the suite fails at its start when the videos could not be written.
template <typename Suite>
class SceneVideoSuite : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    dir_ = suiteFolder(Suite::kFolder);
    std::string error;
    ready_ = Suite::writeVideos(&error);
    if (!ready_) std::fprintf(stderr, "cannot write the test videos: %s\n", error.c_str());
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

 protected:
  void SetUp() override { ASSERT_TRUE(ready_); }

  static std::string path(const std::string& name) { return (dir_ / name).string(); }

  static inline std::filesystem::path dir_;
  static inline bool ready_ = false;
};

}  // namespace scorer_fixtures
