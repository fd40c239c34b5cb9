// A batch's outputs: outputs over an input or over each other refused, the
// traces' and plots' names, and shards that join into one run.
#include "cli/batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/scorer_fixtures.h"

namespace fs = std::filesystem;

using scorer_fixtures::ScorerOutputTest;

// Three option sets, each placing an output on an input or on another output. runBatch must answer
// each with kExitUsage and print nothing.
TEST_F(ScorerOutputTest, OutputOverAnInputOrAnotherOutputIsRefused) {
  const std::string video = path("v.avi");
  writeAll(video, "not really a video");
  struct Case {
    const char* name;
    Options options;
  };
  Options csvOverInput;
  csvOverInput.csvPath = video;
  Options traceOverInput;
  // With the trace folder set to the inputs' folder, the input w.csv would become the target of
  // its own trace.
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
  // Each case gets fresh temporary streams, so the position checked afterwards is that case's
  // alone.
  for (const Options& options : {csvOverInput, traceOverInput, csvOverTrace}) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(runBatch(options, out, err), kExitUsage);
    EXPECT_EQ(std::ftell(out), 0);  // nothing scored, nothing printed
    std::fclose(out);
    std::fclose(err);
  }
  // The inputs are unchanged after all three refusals.
  EXPECT_EQ(readAll(video), "not really a video");
  EXPECT_EQ(readAll(path("w.csv")), "an input named like a trace");
}

TEST(ScorerPlanTest, TraceAndPlotNamesAreUnique) {
  Options options;
  options.traceDir = "t";
  options.plotDir = "p";
  // The names are two mouse.avi in different folders, a stem mouse-2 that clashes with the second
  // one's suffixed name, a third mouse and a name with no extension.
  options.videos = {"a/mouse.avi", "b/mouse.avi", "mouse-2.wmv", "c/mouse.mp4", "noext"};
  const std::vector<VideoOutputs> plan = planOutputs(options);
  ASSERT_EQ(plan.size(), 5u);
  EXPECT_EQ(plan[0].trace, "t/mouse.csv");
  EXPECT_EQ(plan[1].trace, "t/mouse-2.csv");
  // The name mouse-2 is already taken, so the .wmv gets mouse-2-2, and the .mp4 then gets the next
  // free number, 3.
  EXPECT_EQ(plan[2].trace, "t/mouse-2-2.csv");
  EXPECT_EQ(plan[3].trace, "t/mouse-3.csv");
  EXPECT_EQ(plan[4].trace, "t/noext.csv");
  EXPECT_EQ(plan[0].plot, "p/mouse.png");
  options.plotDir.clear();
  EXPECT_TRUE(planOutputs(options)[0].plot.empty());
}

TEST(ScorerShardTest, ShardsCutTheListIntoNearlyEqualRuns) {
  // For 20 videos in 3 shards the lengths must be 6 or 7, meeting end to start and covering 0 to
  // 20; for 0 videos every shard is empty.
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
  EXPECT_EQ(shardRange(5, 0, 0).end, 5u);  // not sharded: every video
}

TEST_F(ScorerOutputTest, JoinedShardsAreOneRunInPathOrder) {
  // Videos that are not there score at once, each with a row of its own.
  const std::vector<std::string> shuffled = {path("d.avi"), path("a.avi"), path("e 2.avi"),
                                             path("c.avi"), path("b.avi"), path("e 1.avi"),
                                             path("a.avi")};
  std::vector<std::string> sorted = shuffled;
  std::sort(sorted.begin(), sorted.end());
  auto run = [&](const std::vector<std::string>& videos, int index, int count) {
    Options options;
    options.quiet = true;
    options.csvPath = "-";
    // The header comes only with shard 0, so the joined text holds it once.
    options.csvHeader = index == 0;
    options.shardIndex = index;
    options.shardCount = count;
    options.videos = videos;
    std::string rows;
    std::string said;
    // Missing files make every run end in kExitSomeFailed, with a row for each video.
    EXPECT_EQ(scorer_fixtures::runBatchCapturing(options, &rows, &said), kExitSomeFailed);
    return rows;
  };
  const std::string whole = run(sorted, 0, 0);
  // The header plus 7 rows, since the repeated a.avi is scored twice.
  EXPECT_EQ(std::count(whole.begin(), whole.end(), '\n'), 8);
  for (int count : {1, 3, 7}) {
    std::string joined;
    // Shards of the shuffled list, appended in index order, must give the bytes of the sorted
    // whole.
    for (int index = 0; index < count; ++index) joined += run(shuffled, index, count);
    EXPECT_EQ(joined, whole) << count << " shards";
  }
}
