// The headless scorer against plain decoding, per codec. Each iteration
// decodes the first 360 s of a 370 s 640x480 30 fps session with
// `ffmpeg -v error -i FILE -t 360 -f null -` and then scores it (background
// at 1 s, a 360 s run from 0), both timed in the same iteration. Counters:
// "ratio" is the quickest scoring run over the quickest ffmpeg run (wall
// time), "cpu_ratio" the same for processor time (all threads), which a busy
// machine disturbs less; "score_s" and "ffmpeg_s" are the quickest runs.
// The second argument 1 pins the process to the first core (as
// `taskset -c 0` would) and runs `taskset -c 0 ffmpeg -threads 1`.
// Sessions: H.264 with B-frames and B-pyramid (x264 -preset fast), H.264
// baseline (no B-frames), MPEG-4 Part 2 with B-frames, WMV2, MJPEG and FFV1,
// all of the sample's maze scene, written at the first run into the build
// folder. BM_Threads scores four videos with -j 2 and with -j 1; "speedup"
// is the -j 1 time over the -j 2 time. BM_DamagedVsFfmpeg: damaged
// long-GOP videos (below). bench/run-speed prints the table.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_session.h"
#include "cli/batch.h"
#include "cli/score_video.h"
#include "tools/fixture_video.h"
#include "tools/maze_scene.h"
#include "video/video_thread.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSessionFps = 30;
constexpr double kSessionSeconds = 370.0;

struct BenchVideo {
  const char* name;
  FixtureCodec codec;
  int fps;
  double seconds;
};

const BenchVideo kSessions[] = {
    {"session-h264-bframes.mp4", FixtureCodec::kH264FastMp4, kSessionFps, kSessionSeconds},
    {"session-h264-baseline.mp4", FixtureCodec::kH264BaselineMp4, kSessionFps, kSessionSeconds},
    {"session-mpeg4.avi", FixtureCodec::kMpeg4Avi, kSessionFps, kSessionSeconds},
    {"session-wmv2.wmv", FixtureCodec::kWmv2Wmv, kSessionFps, kSessionSeconds},
    {"session-mjpeg.avi", FixtureCodec::kMjpegAvi, kSessionFps, kSessionSeconds},
    {"session-ffv1.avi", FixtureCodec::kFfv1Avi, kSessionFps, kSessionSeconds},
};
constexpr int kSessionCount = static_cast<int>(sizeof kSessions / sizeof kSessions[0]);

std::string videoPath(const BenchVideo& v) {
  return (fs::path(VERDAXEL_BENCH_VIDEOS) / v.name).string();
}

ScoreOptions benchOptions() {
  ScoreOptions options;
  options.backgroundAt = 1.0;
  return options;
}

// Pins the calling thread, and the threads it starts from then on, to the
// first core while alive; then gives back the cores it had.
class PinnedToOneCore {
 public:
  PinnedToOneCore() {
    sched_getaffinity(0, sizeof before_, &before_);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~PinnedToOneCore() { sched_setaffinity(0, sizeof before_, &before_); }
  PinnedToOneCore(const PinnedToOneCore&) = delete;
  PinnedToOneCore& operator=(const PinnedToOneCore&) = delete;
  bool pinned() const { return pinned_; }

 private:
  cpu_set_t before_{};
  bool pinned_ = false;
};

void BM_ScoreVsFfmpeg(benchmark::State& state) {
  const BenchVideo& video = kSessions[state.range(0)];
  const bool oneCore = state.range(1) != 0;
  const std::string path = videoPath(video);
  state.SetLabel(std::string(video.name) + (oneCore ? " one core" : " default threads"));
  if (!writeSession(path, video.codec, video.fps, video.seconds)) {
    state.SkipWithError("cannot write the video");
    return;
  }
  const std::string command = std::string(oneCore ? "taskset -c 0 ffmpeg -threads 1" : "ffmpeg") +
                              " -v error -i '" + path + "' -t 360 -f null -";
  constexpr double kNone = std::numeric_limits<double>::infinity();
  double ffmpegWall = kNone, ffmpegCpu = kNone, scoreWall = kNone, scoreCpu = kNone;
  for (auto _ : state) {
    const double childStart = cpuSeconds(RUSAGE_CHILDREN);
    const Clock::time_point decodeStart = Clock::now();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
    ffmpegWall = std::min(ffmpegWall, secondsSince(decodeStart));
    ffmpegCpu = std::min(ffmpegCpu, cpuSeconds(RUSAGE_CHILDREN) - childStart);

    VideoResult result;
    double wall = 0;
    const double selfStart = cpuSeconds(RUSAGE_SELF);
    {
      std::optional<PinnedToOneCore> pin;
      if (oneCore && !pin.emplace().pinned()) {
        state.SkipWithError("cannot pin to the first core");
        return;
      }
      const Clock::time_point scoreStart = Clock::now();
      result = scoreVideo(path, benchOptions());
      wall = secondsSince(scoreStart);
    }
    scoreCpu = std::min(scoreCpu, cpuSeconds(RUSAGE_SELF) - selfStart);
    scoreWall = std::min(scoreWall, wall);
    if (!result.ok()) {
      state.SkipWithError(result.error.c_str());
      return;
    }
    state.SetIterationTime(wall);
    state.counters["steps"] = std::round(result.scores.elapsed / kPlaybackStep);
  }
  state.counters["score_s"] = scoreWall;
  state.counters["ffmpeg_s"] = ffmpegWall;
  state.counters["ratio"] = scoreWall / ffmpegWall;
  state.counters["cpu_ratio"] = scoreCpu / ffmpegCpu;
}
BENCHMARK(BM_ScoreVsFfmpeg)
    ->ArgsProduct({benchmark::CreateDenseRange(0, kSessionCount - 1, 1), {0, 1}})
    ->ArgNames({"video", "one_core"})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Four videos: two samples (80 s FFV1 at 15 fps) and two 80-second MJPEG
// sessions.
void BM_Threads(benchmark::State& state) {
  const BenchVideo sample = {"sample-ffv1.avi", FixtureCodec::kFfv1Avi, kSampleFramesPerSecond,
                             kSampleSeconds};
  const BenchVideo mjpeg80 = {"short-mjpeg.avi", FixtureCodec::kMjpegAvi, 30, kSampleSeconds};
  const std::string samplePath = videoPath(sample);
  const std::string shortSession = videoPath(mjpeg80);
  if (!writeSession(samplePath, sample.codec, sample.fps, sample.seconds) ||
      !writeSession(shortSession, mjpeg80.codec, mjpeg80.fps, mjpeg80.seconds)) {
    state.SkipWithError("cannot write the videos");
    return;
  }
  Options options;
  options.scoring = benchOptions();
  options.quiet = true;
  options.videos = {samplePath, shortSession, samplePath, shortSession};
  std::FILE* sink = std::fopen("/dev/null", "w");
  double oneTotal = 0;
  double twoTotal = 0;
  for (auto _ : state) {
    options.jobs = 1;
    const Clock::time_point oneStart = Clock::now();
    const int oneStatus = runBatch(options, sink, sink);
    const double oneSeconds = secondsSince(oneStart);
    options.jobs = 2;
    const Clock::time_point twoStart = Clock::now();
    const int twoStatus = runBatch(options, sink, sink);
    const double twoSeconds = secondsSince(twoStart);
    if (oneStatus != kExitScored || twoStatus != kExitScored) {
      state.SkipWithError("a video was not scored");
      break;
    }
    state.SetIterationTime(twoSeconds);
    oneTotal += oneSeconds;
    twoTotal += twoSeconds;
  }
  std::fclose(sink);
  if (twoTotal > 0) {
    state.counters["j1_s"] = oneTotal / static_cast<double>(state.iterations());
    state.counters["j2_s"] = twoTotal / static_cast<double>(state.iterations());
    state.counters["speedup"] = oneTotal / twoTotal;
  }
}
BENCHMARK(BM_Threads)->Iterations(2)->UseManualTime()->Unit(benchmark::kSecond);

// The scorer on damaged videos against ffmpeg decoding them: each iteration
// decodes the file with `ffmpeg -v error -i FILE -f null -` and scores it
// (background at 0 s, the desktop program's other defaults). Videos: the
// shared fixture damaged-h264-444-long-gop.mp4 (a real recording, H.264
// High 4:4:4 with a keyframe every 6.5 s, damaged by a byte-level fuzzer),
// when it is there, and damaged copies of a 60 s 640x480 H.264 video with
// a keyframe every 6 s, 60 bytes changed at random after its first tenth
// (seeds 1 to 3), written at the first run into the build folder. The
// ratios are those of BM_ScoreVsFfmpeg.
const char kSharedDamaged[] = VERDAXEL_SHARED_FIXTURES "/damaged-h264-444-long-gop.mp4";

// A 60 s long-GOP video of a square walking over a gray floor.
bool writeLongGop(const std::string& path) {
  if (fs::exists(path)) return true;
  FixtureVideoSpec spec;
  spec.codec = FixtureCodec::kH264Mp4;
  spec.width = 640;
  spec.height = 480;
  spec.frameCount = 60 * 30;
  spec.keyframeInterval = 180;
  std::string error;
  return writeFixtureVideo(
      path, spec,
      [](int frame, uint8_t* rgb, int stride) {
        const int x0 = 40 + (frame * 3) % 540, y0 = 200 + (frame / 7) % 80;
        for (int y = 0; y < 480; ++y)
          for (int x = 0; x < 640; ++x) {
            uint8_t* p = rgb + y * stride + 3 * x;
            const bool animal = x >= x0 && x < x0 + 40 && y >= y0 && y < y0 + 24;
            p[0] = p[1] = p[2] = animal ? 230 : static_cast<uint8_t>(90 + (x + y) % 23);
          }
      },
      &error);
}

// A copy of from with 60 bytes changed at random (seed) after its first tenth.
bool writeDamaged(const std::string& from, const std::string& to, unsigned seed) {
  if (fs::exists(to)) return true;
  std::ifstream in(from, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 1000) return false;
  std::mt19937 random(seed);
  std::uniform_int_distribution<size_t> where(bytes.size() / 10, bytes.size() - 1);
  for (int k = 0; k < 60; ++k) bytes[where(random)] ^= static_cast<char>(1 + random() % 255);
  std::ofstream out(to, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The video of the benchmark's argument: 0 the shared fixture, 1 to 3 the
// damaged copies.
std::string videoOf(int index) {
  if (index == 0) return kSharedDamaged;
  const std::string clean = (fs::path(VERDAXEL_BENCH_VIDEOS) / "long-gop-h264.mp4").string();
  const std::string damaged =
      (fs::path(VERDAXEL_BENCH_VIDEOS) / ("long-gop-h264-damaged-" + std::to_string(index) + ".mp4"))
          .string();
  fs::create_directories(VERDAXEL_BENCH_VIDEOS);
  if (!writeLongGop(clean) || !writeDamaged(clean, damaged, static_cast<unsigned>(index))) return {};
  return damaged;
}

void BM_DamagedVsFfmpeg(benchmark::State& state) {
  const std::string path = videoOf(static_cast<int>(state.range(0)));
  if (path.empty() || !fs::exists(path)) {
    state.SkipWithError("no such video");
    return;
  }
  state.SetLabel(fs::path(path).filename().string());
  const std::string command = "ffmpeg -v error -i '" + path + "' -f null - 2>/dev/null";
  constexpr double kNone = std::numeric_limits<double>::infinity();
  double ffmpegWall = kNone, ffmpegCpu = kNone, scoreWall = kNone, scoreCpu = kNone;
  ScoreOptions options;
  options.backgroundAt = 0.0;
  for (auto _ : state) {
    const double childStart = cpuSeconds(RUSAGE_CHILDREN);
    const Clock::time_point decodeStart = Clock::now();
    // A damaged file may make ffmpeg exit non-zero after decoding what it
    // can: its status says nothing here.
    const int ffmpegStatus = std::system(command.c_str());
    benchmark::DoNotOptimize(ffmpegStatus);
    ffmpegWall = std::min(ffmpegWall, secondsSince(decodeStart));
    ffmpegCpu = std::min(ffmpegCpu, cpuSeconds(RUSAGE_CHILDREN) - childStart);
    const double selfStart = cpuSeconds(RUSAGE_SELF);
    const Clock::time_point scoreStart = Clock::now();
    const VideoResult result = scoreVideo(path, options);
    const double wall = secondsSince(scoreStart);
    scoreCpu = std::min(scoreCpu, cpuSeconds(RUSAGE_SELF) - selfStart);
    scoreWall = std::min(scoreWall, wall);
    state.SetIterationTime(wall);
    state.counters["scored_s"] = result.scores.elapsed;
  }
  state.counters["score_s"] = scoreWall;
  state.counters["ffmpeg_s"] = ffmpegWall;
  state.counters["ratio"] = scoreWall / ffmpegWall;
  state.counters["cpu_ratio"] = scoreCpu / ffmpegCpu;
}
BENCHMARK(BM_DamagedVsFfmpeg)
    ->DenseRange(0, 3)
    ->ArgName("video")
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  prepareVideoThread();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  releaseVideoThread();
  return 0;
}
