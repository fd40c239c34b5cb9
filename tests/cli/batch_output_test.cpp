/*
 * Tests the batch scorer's output side. SafeFile writes through a temporary file that replaces the
 * target only on commit. FileSet recognises a path given through a link or through '.' and '..'.
 * runBatch refuses outputs that would land on an input or on another output, planOutputs gives
 * each video distinct trace and plot names, and shardRange cuts a list so that the shards joined
 * equal the unsharded run. Tests built on ScorerOutputTest get an empty folder of their own before
 * each test, lose it afterwards, and count its entries to see temporary files appear and go.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/batch.h"
#include "cli/safe_file.h"
#include "tests/cli/scorer_fixtures.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder per test, removed afterwards.
class ScorerOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder's name joins the process id and the test's name, so neither two tests nor two
    // test processes running at once share a folder.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("verdaxel-out-" + std::to_string(getpid()) + "-" + info->name());
    // Clears whatever an earlier run with the same pid and test name left behind, so entries()
    // starts at zero.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // Counts only the folder's direct entries, hidden temporary files included.
  size_t entries() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }

  fs::path dir_;
};

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeAll(const std::string& path, const std::string& text) {
  // The unnamed stream is closed at the end of this statement, so the text is on disk before the
  // caller goes on.
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST_F(ScorerOutputTest, SafeFileAppearsOnlyWhenCommitted) {
  const std::string target = path("summary.csv");
  writeAll(target, "old");
  {
    // Neither committed nor abandoned by hand: leaving this block destroys it, and the checks
    // after the block expect that to remove its temporary file.
    SafeFile file;
    ASSERT_TRUE(file.open(target)) << file.error();
    file.write("new");
    file.flush();
    EXPECT_EQ(readAll(target), "old");  // the old file stays until the rename
    // Two entries: the old target and the temporary file being written beside it.
    EXPECT_EQ(entries(), 2u);
  }
  // Abandoned: the temporary file is gone and the old file untouched.
  EXPECT_EQ(readAll(target), "old");
  EXPECT_EQ(entries(), 1u);

  SafeFile file;
  ASSERT_TRUE(file.open(target));
  file.write("new");
  // commit renames the temporary file over the target, so the new text appears and a single entry
  // remains.
  ASSERT_TRUE(file.commit()) << file.error();
  EXPECT_EQ(readAll(target), "new");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(ScorerOutputTest, SafeFileInMissingFolderFails) {
  SafeFile file;
  // open fails when the folder does not exist, and commit after a failed open stays false.
  EXPECT_FALSE(file.open(path("no/such/folder/x.csv")));
  // The message names the file asked for, not the temporary one, and what
  // is missing.
  EXPECT_EQ(file.error(), "cannot create " + path("no/such/folder/x.csv") +
                              ": there is no folder " + path("no/such/folder"));
  EXPECT_FALSE(file.commit());
}

TEST_F(ScorerOutputTest, FileSetKnowsFilesByAnyName) {
  writeAll(path("v.avi"), "video");
  fs::create_symlink(path("v.avi"), path("link.avi"));
  FileSet files;
  // The checks below expect a match through a symbolic link and through '.' and '..' parts.
  // Neither other.avi nor the sub folder exists, so that last match can only come from the path's
  // text.
  files.add(path("other.avi"));  // does not exist
  files.add(path("v.avi"));
  EXPECT_TRUE(files.contains(path("v.avi")));
  EXPECT_TRUE(files.contains(path("link.avi")));
  EXPECT_TRUE(files.contains((dir_ / "." / "v.avi").string()));
  EXPECT_TRUE(files.contains((dir_ / "sub" / ".." / "other.avi").string()));
  EXPECT_FALSE(files.contains(path("v.csv")));
}

TEST_F(ScorerOutputTest, OutputOverAnInputOrAnotherOutputIsRefused) {
  const std::string video = path("v.avi");
  writeAll(video, "not really a video");
  struct Case {
    const char* name;
    Options options;
  };
  // Three refused layouts: the CSV is an input; the trace folder is the inputs' folder, so w.csv's
  // trace would be w.csv itself; the CSV is the trace planned for v.avi.
  Options csvOverInput;
  csvOverInput.csvPath = video;
  Options traceOverInput;
  traceOverInput.traceDir = dir_.string();
  writeAll(path("w.csv"), "an input named like a trace");
  for (Options* o : {&csvOverInput, &traceOverInput}) {
    o->quiet = true;
    o->videos = {video, path("w.csv")};
  }
  Options csvOverTrace;
  csvOverTrace.traceDir = dir_.string();
  csvOverTrace.csvPath = path("v.csv");  // the trace of v.avi
  csvOverTrace.quiet = true;
  csvOverTrace.videos = {video};
  for (const Options& options : {csvOverInput, traceOverInput, csvOverTrace}) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(runBatch(options, out, err), kExitUsage);
    // A position of 0 in out shows that runBatch refused before writing anything.
    EXPECT_EQ(std::ftell(out), 0);  // nothing scored, nothing printed
    std::fclose(out);
    std::fclose(err);
  }
  // Both inputs keep their bytes.
  EXPECT_EQ(readAll(video), "not really a video");
  EXPECT_EQ(readAll(path("w.csv")), "an input named like a trace");
}

TEST(ScorerPlanTest, TraceAndPlotNamesAreUnique) {
  Options options;
  options.traceDir = "t";
  options.plotDir = "p";
  options.videos = {"a/mouse.avi", "b/mouse.avi", "mouse-2.wmv", "c/mouse.mp4", "noext"};
  const std::vector<VideoOutputs> plan = planOutputs(options);
  ASSERT_EQ(plan.size(), 5u);
  EXPECT_EQ(plan[0].trace, "t/mouse.csv");
  EXPECT_EQ(plan[1].trace, "t/mouse-2.csv");
  // The stem of mouse-2.wmv is mouse-2, already given to the second mouse, so it gets a further
  // suffix; the fourth mouse then takes the next free number, 3.
  EXPECT_EQ(plan[2].trace, "t/mouse-2-2.csv");
  EXPECT_EQ(plan[3].trace, "t/mouse-3.csv");
  EXPECT_EQ(plan[4].trace, "t/noext.csv");
  EXPECT_EQ(plan[0].plot, "p/mouse.png");
  options.plotDir.clear();
  // With no plot folder, the plan leaves each plot name empty.
  EXPECT_TRUE(planOutputs(options)[0].plot.empty());
}

TEST(ScorerShardTest, ShardsCutTheListIntoNearlyEqualRuns) {
  // Every pair must give shards that meet end to start, from 0 to the list's size, each videos /
  // count long or one more. For 7 videos in 3 shards the lengths are 2 or 3 and sum to 7; for 7 in
  // 25 each shard holds 0 or 1.
  for (size_t videos : {0u, 1u, 7u, 20u, 1001u}) {
    for (int count : {1, 2, 3, 7, 25}) {
      size_t next = 0;
      for (int index = 0; index < count; ++index) {
        const ShardRange shard = shardRange(videos, index, count);
        EXPECT_EQ(shard.begin, next) << videos << " videos, shard " << index << "/" << count;
        const size_t length = shard.end - shard.begin;
        EXPECT_TRUE(length == videos / count || length == videos / count + 1);
        next = shard.end;
      }
      EXPECT_EQ(next, videos) << videos << " videos, " << count << " shards";
    }
  }
  // A count of 0 means no sharding: index 0 of 0 covers every video, here all 5.
  EXPECT_EQ(shardRange(5, 0, 0).end, 5u);  // not sharded: every video
}

TEST_F(ScorerOutputTest, JoinedShardsAreOneRunInPathOrder) {
  // Videos that are not there score at once, each with a row of its own.
  const std::vector<std::string> shuffled = {path("d.avi"), path("a.avi"), path("e 2.avi"),
                                             path("c.avi"), path("b.avi"), path("e 1.avi"),
                                             path("a.avi")};
  // The list holds a.avi twice and names with spaces. Shards of the shuffled list must join into
  // the run over the sorted list, so the batch is expected to sort paths before cutting shards.
  std::vector<std::string> sorted = shuffled;
  std::sort(sorted.begin(), sorted.end());
  auto run = [&](const std::vector<std::string>& videos, int index, int count) {
    Options options;
    options.quiet = true;
    options.csvPath = "-";
    // Only the first shard writes the header, so joined shards hold it once, as the unsharded run
    // does.
    options.csvHeader = index == 0;
    options.shardIndex = index;
    options.shardCount = count;
    options.videos = videos;
    std::string rows;
    std::string said;
    // None of these files exists, so each run ends in kExitSomeFailed yet still writes a row per
    // video.
    EXPECT_EQ(scorer_fixtures::runBatchCapturing(options, &rows, &said), kExitSomeFailed);
    return rows;
  };
  const std::string whole = run(sorted, 0, 0);
  // 8 lines: the header plus one row for each of the 7 paths, with the repeated a.avi counted
  // twice.
  EXPECT_EQ(std::count(whole.begin(), whole.end(), '\n'), 8);
  for (int count : {1, 3, 7}) {
    std::string joined;
    for (int index = 0; index < count; ++index) joined += run(shuffled, index, count);
    EXPECT_EQ(joined, whole) << count << " shards";
  }
}
