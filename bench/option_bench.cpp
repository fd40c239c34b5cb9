// The scorer's options against a plain run of the same video timed in the
// same iteration: the counter "ratio" is the option's scoring time over the
// plain run's by the wall clock, "cpu_ratio" by processor time (all threads),
// which a busy machine disturbs less. Video: the straight synthetic session (80 s FFV1 at 15 fps),
// written at the first run into the build folder; for square pixels, a lab
// scene of non-square ones.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/maze_options.h"
#include "cli/options.h"
#include "cli/score_video.h"
#include "tools/lab_scene.h"
#include "tools/maze_scene.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string samplePath() {
  const std::string path = (fs::path(VERDAXEL_BENCH_VIDEOS) / "sample-ffv1.avi").string();
  if (fs::exists(path)) return path;
  fs::create_directories(fs::path(path).parent_path());
  std::string error;
  if (!writeSampleSession(path, FixtureCodec::kFfv1Avi, kSampleFramesPerSecond, kSampleSeconds,
                          &error)) {
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), error.c_str());
    return std::string();
  }
  return path;
}

ScoreOptions plainOptions() {
  ScoreOptions options;
  options.backgroundAt = 1.0;
  return options;
}

// Times the scorer with the given options against a plain run.
void timeAgainstPlain(benchmark::State& state, const ScoreOptions& with) {
  const std::string path = samplePath();
  if (path.empty()) {
    state.SkipWithError("cannot write the video");
    return;
  }
  double plainTotal = 0;
  double withTotal = 0;
  double plainCpu = 0;
  double withCpu = 0;
  for (auto _ : state) {
    const Clock::time_point plainStart = Clock::now();
    const std::clock_t plainCpuStart = std::clock();
    const VideoResult plain = scoreVideo(path, plainOptions());
    plainCpu += static_cast<double>(std::clock() - plainCpuStart);
    const double plainSeconds = secondsSince(plainStart);
    const Clock::time_point withStart = Clock::now();
    const std::clock_t withCpuStart = std::clock();
    const VideoResult result = scoreVideo(path, with);
    withCpu += static_cast<double>(std::clock() - withCpuStart);
    const double withSeconds = secondsSince(withStart);
    if (!plain.ok() || !result.ok()) {
      state.SkipWithError("the sample was not scored");
      return;
    }
    state.SetIterationTime(withSeconds);
    plainTotal += plainSeconds;
    withTotal += withSeconds;
  }
  state.counters["plain_s"] = plainTotal / static_cast<double>(state.iterations());
  state.counters["ratio"] = withTotal / plainTotal;
  state.counters["cpu_ratio"] = withCpu / plainCpu;
}

void BM_MazeOptionVsPlain(benchmark::State& state) {
  const BenchMazeOption& option = kBenchMazeOptions[state.range(0)];
  state.SetLabel(option.name);
  ScoreOptions with = plainOptions();
  option.apply(&with.settings);
  with.mazeMask = with.settings.mazeMask;  // the scorer takes the mask from here
  timeAgainstPlain(state, with);
}
BENCHMARK(BM_MazeOptionVsPlain)
    ->DenseRange(0, static_cast<int>(std::size(kBenchMazeOptions)) - 1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// What real footage asks for, each by itself against the plain run, as the
// scorer's command line gives it: the median background, the animal's
// values measured (against the background frame the plain run saves), the
// maze found, and --auto, which is all of them with the maze mask.
struct AutoOption {
  const char* name;
  std::vector<const char*> arguments;
};
const AutoOption kAutoOptions[] = {
    {"background-median", {"--background-at", "median"}},
    {"animal-auto", {"--background-at", "1", "--animal", "auto"}},
    {"thresholds-auto",
     {"--background-at", "1", "--pixel-threshold", "auto", "--pixel-count-threshold", "auto"}},
    {"auto-maze", {"--background-at", "1", "--auto-maze"}},
    {"auto", {"--auto"}},
};

void BM_AutoOptionVsPlain(benchmark::State& state) {
  const AutoOption& option = kAutoOptions[state.range(0)];
  state.SetLabel(option.name);
  std::vector<const char*> argv{"verdaxel-score"};
  argv.insert(argv.end(), option.arguments.begin(), option.arguments.end());
  argv.push_back("video");
  Options parsed;
  const ParseResult result = parseOptions(static_cast<int>(argv.size()), argv.data(), &parsed);
  if (result.outcome != ParseOutcome::kRun) {
    state.SkipWithError(result.message.c_str());
    return;
  }
  timeAgainstPlain(state, parsed.scoring);
}
BENCHMARK(BM_AutoOptionVsPlain)
    ->DenseRange(0, static_cast<int>(std::size(kAutoOptions)) - 1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Frames of non-square pixels stretched to square ones (--square-pixels)
// against the frame's own pixels, the maze given: a 640 x 480 lab scene
// stored 480 wide with 4:3 pixels, 60 s of H.264 at 15 fps.
std::string widePixelsPath() {
  const std::string path = (fs::path(VERDAXEL_BENCH_VIDEOS) / "lab-wide-pixels.mp4").string();
  if (fs::exists(path)) return path;
  fs::create_directories(fs::path(path).parent_path());
  LabScene scene = placedLabScene(7, 640, 480, 30, 320, 240, 22, 200);
  scene.storedWidth = 480;
  scene.seconds = 60;
  std::string error;
  if (!writeLabScene(path, scene, nullptr, &error)) {
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), error.c_str());
    return std::string();
  }
  return path;
}

void BM_SquarePixelsVsStored(benchmark::State& state) {
  const std::string path = widePixelsPath();
  if (path.empty()) {
    state.SkipWithError("cannot write the video");
    return;
  }
  ScoreOptions stored;
  stored.backgroundAt = 1.0;
  stored.squarePixels = false;
  ScoreOptions square = stored;
  square.squarePixels = true;
  double storedTotal = 0, squareTotal = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    const VideoResult a = scoreVideo(path, stored);
    storedTotal += secondsSince(start);
    start = Clock::now();
    const VideoResult b = scoreVideo(path, square);
    const double seconds = secondsSince(start);
    if (!a.ok() || !b.ok() || b.width != 640) {
      state.SkipWithError("the scene was not scored at its full width");
      return;
    }
    state.SetIterationTime(seconds);
    squareTotal += seconds;
  }
  state.counters["stored_s"] = storedTotal / static_cast<double>(state.iterations());
  state.counters["ratio"] = squareTotal / storedTotal;
}
BENCHMARK(BM_SquarePixelsVsStored)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
