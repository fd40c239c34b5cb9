#pragma once
// A batch: every video of the options scored on worker threads, each worker
// with its own tracker, and the summary, traces and plots written.
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/options.h"

// Output files of one video (empty: not asked for).
struct VideoOutputs {
  std::string trace;
  std::string plot;
  std::string thumb;  // the plot's thumbnail in the report's folder
};

// Names the trace and plot files of each video in the folders asked for:
// the video's name without its extension, then ".csv" or ".png"; a name
// used by an earlier video gets "-2", "-3", ... appended.
std::vector<VideoOutputs> planOutputs(const Options& options);
std::vector<VideoOutputs> planOutputs(const Options& options, const std::vector<VideoTask>& tasks);

// The videos of shard index (0-based) of count: positions begin to end of
// the batch's videos sorted by path. The shards' lengths differ by one at
// most, the longer ones first; count 0: every video.
struct ShardRange {
  size_t begin = 0;
  size_t end = 0;
};
ShardRange shardRange(size_t videos, int index, int count);

// Scores the batch and writes its outputs: the summary to out (table, JSON
// or CSV on "-"), messages and progress to err. Returns the exit status:
// kExitScored when every video was scored whole, kExitSomeFailed when one
// failed or was truncated or an output failed, kExitUsage for unusable
// output paths. When *stop turns non-zero (a signal's number, set from
// another thread) no further video is begun, the running ones stop at their
// next step and only the finished ones are written, in their order; the
// status is then 128 + that number.
int runBatch(const Options& options, std::FILE* out, std::FILE* err,
             const std::atomic<int>* stop = nullptr);
