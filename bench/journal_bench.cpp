// What the batch's journal costs. A batch of 20 short videos (30 s of the
// sample's script on the small maze, 300 steps each, scored one at a time)
// with its summary in a CSV file, which keeps the journal (every row
// appended and synced as its video finishes, the file locked, removed at
// the end), beside the same batch with its summary on a stream, which keeps
// none; and one journal row appended and synced on its own. After the usual
// table it prints the batch's time with the journal as a multiple of the
// time without, and a row's time as a share of one video's, from the
// fastest repetition of each (run with --benchmark_repetitions=N). The
// journal is on the build folder's file system, as a batch's CSV would be.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/fastest_reporter.h"
#include "cli/batch.h"
#include "cli/journal.h"
#include "tools/maze_scene.h"
#include "video/video_thread.h"

namespace fs = std::filesystem;

namespace {

constexpr int kVideos = 20;
const fs::path kFolder = fs::path(VERDAXEL_BENCH_VIDEOS) / "journal";

// The batch's videos, written at the first run.
bool writeVideos() {
  const fs::path first = kFolder / "v1.avi";
  if (fs::exists(kFolder / ("v" + std::to_string(kVideos) + ".avi"))) return true;
  fs::create_directories(kFolder);
  const MazeScene scene = smallMazeScene();
  std::string error;
  if (!writeSceneVideo(first.string(), FixtureCodec::kFfv1Avi, scene, samplePath(scene), 10, 300,
                       false, &error)) {
    std::fprintf(stderr, "cannot write %s: %s\n", first.c_str(), error.c_str());
    return false;
  }
  for (int v = 2; v <= kVideos; ++v) {
    fs::copy_file(first, kFolder / ("v" + std::to_string(v) + ".avi"), fs::copy_options::overwrite_existing);
  }
  return true;
}

Options batchOptions(bool csvFile) {
  Options options;
  const MazeScene scene = smallMazeScene();
  options.scoring.settings.boundaryX0 = scene.centerX;
  options.scoring.settings.boundaryY0 = scene.centerY;
  options.scoring.settings.boundaryR = scene.halfWidth;
  options.scoring.settings.pixelCountThreshold = 100;
  options.scoring.excludeBox = ExcludeBox{0, 0, 0, 0};
  options.scoring.backgroundAt = 0.5;
  options.jobs = 1;
  options.quiet = true;
  options.csvPath = csvFile ? (kFolder / "out.csv").string() : "-";
  for (int v = 1; v <= kVideos; ++v) options.videos.push_back((kFolder / ("v" + std::to_string(v) + ".avi")).string());
  return options;
}

// range(0): 1 with the summary in a CSV file and its journal, 0 on a stream.
void BM_Batch(benchmark::State& state) {
  if (!writeVideos()) {
    state.SkipWithError("no videos");
    return;
  }
  const Options options = batchOptions(state.range(0) == 1);
  std::FILE* sink = std::fopen("/dev/null", "w");
  prepareVideoThread();
  for (auto _ : state) {
    if (runBatch(options, sink, sink) != kExitScored) state.SkipWithError("the batch failed");
  }
  releaseVideoThread();
  std::fclose(sink);
  state.SetLabel(state.range(0) == 1 ? "journal" : "none");
}
BENCHMARK(BM_Batch)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// One finished video's row appended and synced.
void BM_JournalRow(benchmark::State& state) {
  fs::create_directories(kFolder);
  const std::string csv = (kFolder / "row-bench.csv").string();
  BatchJournal journal;
  std::string error, note;
  if (!journal.open(csv, &error, &note) || !journal.begin(false, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const JournalRow row{std::string(900, 'x') + "\n", "123456,2026-12-16T10:00:00.000000000Z",
                       std::string()};
  for (auto _ : state) {
    if (!journal.add(row, &error)) state.SkipWithError(error.c_str());
  }
  journal.remove();
}
BENCHMARK(BM_JournalRow)->Unit(benchmark::kMicrosecond);

class RatioReporter : public FastestReporter {
 public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto& batch = byLabel_["BM_Batch"];
    const auto with = batch.find("journal");
    const auto without = batch.find("none");
    if (with == batch.end() || without == batch.end() || without->second <= 0) return;
    std::printf("batch of %d videos: %.0f ms with the journal, %.0f ms without, ratio %.3fx\n",
                kVideos, with->second, without->second, with->second / without->second);
    const auto& rows = byLabel_["BM_JournalRow"];
    if (rows.empty()) return;
    const double rowMs = rows.begin()->second / 1000;  // microseconds
    const double videoMs = without->second / kVideos;
    std::printf("a journal row: %.3f ms, %.4f of a video's %.1f ms\n", rowMs, rowMs / videoMs, videoMs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  return runBenchmarks(argc, argv, &reporter);
}
