// The scorer's options against a plain run of the same video timed in the
// same iteration: the counter "ratio" is the option's scoring time over the
// plain run's by the wall clock, "cpu_ratio" by processor time (all threads),
// which a busy machine disturbs less. Video: the straight synthetic session (80 s FFV1 at 15 fps),
// written at the first run into the build folder; for square pixels, the
// camera's exposure and a resting animal, lab scenes of non-square pixels,
// of a swinging exposure and of an animal resting or not.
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

// Times the scorer on withPath with options `with` against a run of
// basePath with options `base`, in the same iteration.
void timeAgainst(benchmark::State& state, const std::string& basePath, const ScoreOptions& base,
                 const std::string& withPath, const ScoreOptions& with) {
  if (basePath.empty() || withPath.empty()) {
    state.SkipWithError("cannot write the video");
    return;
  }
  double baseTotal = 0;
  double withTotal = 0;
  double baseCpu = 0;
  double withCpu = 0;
  for (auto _ : state) {
    const Clock::time_point baseStart = Clock::now();
    const std::clock_t baseCpuStart = std::clock();
    const VideoResult plain = scoreVideo(basePath, base);
    baseCpu += static_cast<double>(std::clock() - baseCpuStart);
    const double baseSeconds = secondsSince(baseStart);
    const Clock::time_point withStart = Clock::now();
    const std::clock_t withCpuStart = std::clock();
    const VideoResult result = scoreVideo(withPath, with);
    withCpu += static_cast<double>(std::clock() - withCpuStart);
    const double withSeconds = secondsSince(withStart);
    if (!plain.ok() || !result.ok()) {
      state.SkipWithError("the video was not scored");
      return;
    }
    state.SetIterationTime(withSeconds);
    baseTotal += baseSeconds;
    withTotal += withSeconds;
  }
  state.counters["base_s"] = baseTotal / static_cast<double>(state.iterations());
  state.counters["ratio"] = withTotal / baseTotal;
  state.counters["cpu_ratio"] = withCpu / baseCpu;
}

// The same video with options `with` against options `base`.
void timeAgainst(benchmark::State& state, const std::string& path, const ScoreOptions& base,
                 const ScoreOptions& with) {
  timeAgainst(state, path, base, path, with);
}

// Times the scorer with the given options against a plain run of the sample.
void timeAgainstPlain(benchmark::State& state, const ScoreOptions& with) {
  timeAgainst(state, samplePath(), plainOptions(), with);
}

// A lab scene's video in the build folder, written at the first run.
std::string labScenePath(const char* name, const LabScene& scene) {
  const std::string path = (fs::path(VERDAXEL_BENCH_VIDEOS) / name).string();
  if (fs::exists(path)) return path;
  fs::create_directories(fs::path(path).parent_path());
  std::string error;
  if (!writeLabScene(path, scene, nullptr, &error)) {
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), error.c_str());
    return std::string();
  }
  return path;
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
void BM_SquarePixelsVsStored(benchmark::State& state) {
  LabScene scene = placedLabScene(7, 640, 480, 30, 320, 240, 22, 200);
  scene.storedWidth = 480;
  scene.seconds = 60;
  const std::string path = labScenePath("lab-wide-pixels.mp4", scene);
  ScoreOptions stored;
  stored.backgroundAt = 1.0;
  stored.squarePixels = false;
  ScoreOptions square = stored;
  square.squarePixels = true;
  if (!path.empty() && scoreVideo(path, square).width != 640) {
    state.SkipWithError("the scene was not scored at its full width");
    return;
  }
  timeAgainst(state, path, stored, square);
}
BENCHMARK(BM_SquarePixelsVsStored)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

// Following the camera's exposure (--follow-exposure) against comparing
// each frame with the background as it is, on a 640 x 480 lab scene whose
// exposure swings by a fifth (60 s of H.264 at 15 fps), against its median,
// the maze and the thresholds given: each frame's gain and, where it moves a
// level, the background scaled to it.
void BM_FollowExposureVsFixed(benchmark::State& state) {
  LabScene scene = placedLabScene(7, 640, 480, 30, 320, 240, 22, 200);
  scene.exposureSwing = 0.2;
  scene.seconds = 60;
  const std::string path = labScenePath("lab-exposure.mp4", scene);
  ScoreOptions fixed;
  fixed.medianBackground = true;
  fixed.settings.boundaryX0 = 320;
  fixed.settings.boundaryY0 = 240;
  fixed.settings.boundaryR = 22;
  fixed.settings.angle = 30;
  fixed.settings.invertLevels = true;
  fixed.settings.pixelThreshold = 30;
  fixed.settings.pixelCountThreshold = 100;
  fixed.followExposure = false;
  ScoreOptions followed = fixed;
  followed.followExposure = true;
  timeAgainst(state, path, fixed, followed);
}
BENCHMARK(BM_FollowExposureVsFixed)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

// --auto on a lab scene whose animal rests in a closed arm for three fifths
// of it (the median background mended where it sat, the animal measured
// twice) against --auto on the same scene walking all the time: 640 x 480,
// 60 s of H.264 at 15 fps.
void BM_AutoRestingVsWalking(benchmark::State& state) {
  LabScene scene = placedLabScene(7, 640, 480, 30, 320, 240, 22, 200);
  scene.seconds = 60;
  const std::string walking = labScenePath("lab-walking.mp4", scene);
  scene.restShare = 0.6;
  const std::string resting = labScenePath("lab-resting.mp4", scene);
  ScoreOptions options;
  options.medianBackground = options.autoMaze = true;
  options.autoAnimal = options.autoPixelThreshold = options.autoPixelCountThreshold = true;
  if (!resting.empty() && scoreVideo(resting, options).restMended <= 0) {
    state.SkipWithError("nothing was mended in the resting scene");
    return;
  }
  timeAgainst(state, walking, options, resting, options);
}
BENCHMARK(BM_AutoRestingVsWalking)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
