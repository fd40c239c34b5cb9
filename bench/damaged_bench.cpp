// The headless scorer on damaged videos against ffmpeg decoding them, in the
// same run. Each iteration decodes the file with `ffmpeg -v error -i FILE -f
// null -` and scores it (background at 0 s, the desktop program's other
// defaults); "cpu_ratio" is the quickest scoring run's processor time over
// the quickest ffmpeg run's, "ratio" the same for wall time. Videos: the
// shared fixture damaged-h264-444-long-gop.mp4 (a real recording, H.264
// High 4:4:4 with a keyframe every 6.5 s, damaged by a byte-level fuzzer),
// when it is there, and damaged copies of a 60 s 640x480 H.264 video with
// a keyframe every 6 s, 60 bytes changed at random after its first tenth
// (seeds 1 to 3), written at the first run into the build folder.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_session.h"
#include "cli/score_video.h"
#include "tools/fixture_video.h"
#include "video/video_thread.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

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
    // A damaged file may make ffmpeg exit non-zero after decoding what it can.
    (void)std::system(command.c_str());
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
