// --resume: the rows of the CSV there is are kept while they hold for the
// same video, settings and outputs, the rest scored again with the reason
// said; the CSV is then the one a single run writes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/resume.h"
#include "tests/cli/scorer_fixtures.h"

namespace fs = std::filesystem;
using namespace scorer_fixtures;

namespace {

class ScorerResumeTest : public ::testing::Test {
 protected:
  // Three short videos of the animal on the small maze.
  static void SetUpTestSuite() {
    dir_ = suiteFolder("resume");
    const MazeScene scene = smallScene();
    std::string error;
    ready_ = writeSceneVideo(path("a.avi"), FixtureCodec::kFfv1Avi, scene, samplePath(scene), 10,
                             40, false, &error);
    if (!ready_) std::fprintf(stderr, "cannot write the video: %s\n", error.c_str());
    for (const char* name : {"b.avi", "c.avi", "d.avi"}) {
      if (ready_) fs::copy_file(path("a.avi"), path(name));
    }
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  void SetUp() override {
    ASSERT_TRUE(ready_);
    fs::remove_all(dir_ / "out");
    fs::create_directories(dir_ / "out");
  }

  static std::string path(const std::string& name) { return (dir_ / name).string(); }

  static Options batch(const std::vector<std::string>& videos) {
    Options options;
    options.scoring = smallOptions();
    options.csvPath = path("out/out.csv");
    options.traceDir = path("out/traces");
    options.scoring.binSeconds = 1;
    options.binsCsvPath = path("out/bins.csv");
    options.quiet = true;
    for (const std::string& video : videos) options.videos.push_back(path(video));
    return options;
  }

  // Runs the batch; its messages are returned in *said.
  static int run(const Options& options, std::string* said) {
    std::string out;
    return runBatchCapturing(options, &out, said);
  }

  static fs::path dir_;
  static bool ready_;
};

fs::path ScorerResumeTest::dir_;
bool ScorerResumeTest::ready_ = false;

}  // namespace

TEST_F(ScorerResumeTest, RowsThatHoldAreKeptAndTheOthersScoredAgainWithTheReason) {
  const std::vector<std::string> videos = {"a.avi", "b.avi", "c.avi"};
  const std::string csv = path("out/out.csv");
  struct Case {
    const char* name;
    std::function<void(Options*)> change;  // to the files and options, before the resumed run
    std::string message;                   // said by the resumed run ("": nothing)
    size_t kept;                           // rows kept
    std::vector<std::string> resumedVideos = {"a.avi", "b.avi", "c.avi"};
  };
  const Case cases[] = {
      {"nothing changed", [](Options*) {}, "", 3},
      {"a setting changed", [](Options* o) { o->scoring.settings.pixelThreshold = 40; },
       path("a.avi") + ": scored again: its settings differ from its row in " + csv +
           " (pixel_threshold 40, was 50)",
       0},
      {"a video touched",
       [&](Options*) {
         fs::last_write_time(path("b.avi"), fs::last_write_time(path("b.avi")) + std::chrono::seconds(5));
       },
       path("b.avi") +
           ": scored again: the video has changed since (its size or modification time)",
       2},
      {"a trace removed", [&](Options*) { fs::remove(path("out/traces/c.csv")); },
       path("c.avi") + ": scored again: its trace " + path("out/traces/c.csv") + " is missing", 2},
      {"the sizes and times removed", [&](Options*) { fs::remove(videoStampsPath(csv)); },
       path("a.avi") + ": scored again: no size and time of it in " + csv + ".videos", 0},
      {"a video that could not be opened then",
       [&](Options*) {
         const std::string text = readAll(csv);
         const size_t row = text.find("\n" + path("b.avi") + ",");
         const std::string scored = ",ok,ok,";  // its outcome and status
         const size_t ok = text.find(scored, row);
         ASSERT_NE(ok, std::string::npos);
         writeAll(csv, text.substr(0, ok) +
                           ",not opened,cannot open the video: Permission denied," +
                           text.substr(ok + scored.size()));
       },
       path("b.avi") + ": scored again: it could not be opened then (cannot open the video: "
                       "Permission denied)",
       2},
      {"a video added and one left out", [](Options*) {}, "", 2, {"a.avi", "d.avi", "c.avi"}},
      {"bins of another length", [](Options* o) { o->scoring.binSeconds = 2; },
       path("a.avi") + ": scored again: its settings differ from its row in " + csv +
           " (bins 2, was 1)",
       0},
      {"the group changed", [](Options* o) { o->scoring.group = "treated, day 2"; }, "", 3},
      {"the bins removed", [&](Options*) { fs::remove(path("out/bins.csv")); },
       path("a.avi") + ": scored again: its bins are missing from " + path("out/bins.csv"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string said;
    ASSERT_EQ(run(batch(videos), &said), kExitScored) << said;
    // A row kept is not scored: its trace stays as it is.
    const std::string marked = "a trace not written again\n";
    writeAll(path("out/traces/a.csv"), marked);
    Options options = batch(c.resumedVideos);
    c.change(&options);
    options.resume = true;
    ASSERT_EQ(run(options, &said), kExitScored) << said;
    if (!c.message.empty()) {
      EXPECT_NE(said.find(c.message), std::string::npos) << said;
    }
    EXPECT_EQ(said.find("rows of videos not in this run, left out: 1") != std::string::npos,
              c.resumedVideos != videos)
        << said;
    EXPECT_EQ(said.find("scored again") != std::string::npos, !c.message.empty()) << said;
    EXPECT_NE(said.find(csv + ": " + std::to_string(c.kept) + " of 3 videos scored before, " +
                        std::to_string(3 - c.kept) + " to score"),
              std::string::npos)
        << said;
    const bool aKept = c.kept == 3 || (c.kept == 2 && c.message.find(path("a.avi")) == std::string::npos);
    EXPECT_EQ(readAll(path("out/traces/a.csv")) == marked, aKept);
    // The CSV, its sizes and times and its bins are those of one run over
    // the videos.
    const std::string resumed = readAll(csv);
    const std::string stamps = readAll(videoStampsPath(csv));
    const std::string bins = readAll(path("out/bins.csv"));
    options.resume = false;
    ASSERT_EQ(run(options, &said), kExitScored) << said;
    EXPECT_EQ(resumed, readAll(csv));
    EXPECT_EQ(stamps, readAll(videoStampsPath(csv)));
    EXPECT_EQ(bins, readAll(path("out/bins.csv")));
    EXPECT_GT(countLines(bins), 4u);
    EXPECT_EQ(countLines(resumed), 4u);
  }
}

// The report covers every row of the CSV, the rows kept and the rows
// scored now alike.
TEST_F(ScorerResumeTest, TheReportCoversEveryRowOfTheCsv) {
  Options options = batch({"a.avi", "b.avi"});
  options.reportDir = path("out/report");
  options.plotDir = path("out/report/plots");
  options.scoring.group = "control";
  std::string said;
  ASSERT_EQ(run(options, &said), kExitScored) << said;
  options.videos.push_back(path("c.avi"));
  options.resume = true;
  ASSERT_EQ(run(options, &said), kExitScored) << said;
  EXPECT_NE(said.find("2 of 3 videos scored before, 1 to score"), std::string::npos) << said;
  const std::string page = readAll(path("out/report/index.html"));
  for (const char* name : {"a", "b", "c"}) {
    EXPECT_NE(page.find("data-file=\"" + path(std::string(name) + ".avi") + "\""), std::string::npos)
        << name;
    EXPECT_NE(page.find("data-src=\"thumbs/" + std::string(name) + ".png\""), std::string::npos)
        << name;
  }
  EXPECT_NE(page.find("<th>control</th>"), std::string::npos);
}

// A row names the plot drawn of its video: a run that draws none, or
// draws it elsewhere, scores the video again rather than keep a row that
// names a plot it did not draw.
TEST_F(ScorerResumeTest, RowsNamingAnotherPlotAreScoredAgain) {
  Options options = batch({"a.avi"});
  options.plotDir = path("out/plots");
  std::string said;
  ASSERT_EQ(run(options, &said), kExitScored) << said;
  EXPECT_NE(readAll(path("out/out.csv")).find("," + path("out/plots/a.png") + ","),
            std::string::npos);
  options.plotDir.clear();
  options.resume = true;
  ASSERT_EQ(run(options, &said), kExitScored) << said;
  EXPECT_NE(said.find(path("a.avi") + ": scored again: its plot was " + path("out/plots/a.png") +
                      ", this run's is none"),
            std::string::npos)
      << said;
  EXPECT_EQ(readAll(path("out/out.csv")).find(path("out/plots/a.png")), std::string::npos);
}

TEST_F(ScorerResumeTest, FailedRowsAreKeptAndCountInTheExitStatus) {
  // A video that is not there fails the same way again (until it is there,
  // with a size and time): its row is kept, and the exit status says a
  // video failed, as the first run's did.
  const std::vector<std::string> videos = {"a.avi", "missing.avi"};
  std::string said;
  ASSERT_EQ(run(batch(videos), &said), kExitSomeFailed) << said;
  const std::string first = readAll(path("out/out.csv"));
  Options options = batch(videos);
  options.resume = true;
  EXPECT_EQ(run(options, &said), kExitSomeFailed) << said;
  EXPECT_NE(said.find("2 of 2 videos scored before, 0 to score"), std::string::npos) << said;
  EXPECT_EQ(readAll(path("out/out.csv")), first);
}

TEST_F(ScorerResumeTest, WithoutAnEarlierCsvEveryVideoIsScored) {
  Options options = batch({"a.avi"});
  options.resume = true;
  std::string said;
  ASSERT_EQ(run(options, &said), kExitScored) << said;
  EXPECT_NE(said.find("0 of 1 videos scored before, 1 to score"), std::string::npos) << said;
  EXPECT_EQ(countLines(readAll(path("out/out.csv"))), 2u);
  // Rows of another program are not taken for this one's.
  writeAll(path("out/out.csv"), "file,score\n" + path("a.avi") + ",3\n");
  ASSERT_EQ(run(options, &said), kExitScored) << said;
  EXPECT_NE(said.find("rows not read, not summary rows of this program: 2"), std::string::npos)
      << said;
  EXPECT_EQ(countLines(readAll(path("out/out.csv"))), 2u);
}
