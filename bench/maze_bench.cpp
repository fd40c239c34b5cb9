// The maze finder on a lab scene's median background, beside the median
// itself (the per-pixel median of the frames the scorer samples, the step
// the search follows), measured in the same run, at 640 x 480 and at
// 1920 x 1080; and the alignment of a median to the picture a maze was
// marked on, the step a marked maze takes instead of the search. After the usual table it prints
// each size's search time and its multiple of the median's, from the fastest repetition of each
// (run with --benchmark_repetitions=N); the search's goal is under a second at 1920 x 1080 on one
// core.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "analysis/camera_move.h"
#include "analysis/maze/find.h"
#include "analysis/scene_model.h"
#include "bench/fastest_reporter.h"
#include "tools/lab_scene.h"

namespace {

// A lab scene's sampled frames and their medians, painted once per size.
struct SceneMedian {
  int width = 0, height = 0;
  std::unique_ptr<FrameSamples> samples, warmth;
  std::vector<uint8_t> gray, warm, lastFrame;
};

const SceneMedian& sceneMedian(int width, int height) {
  static std::map<std::pair<int, int>, SceneMedian> made;
  SceneMedian& m = made[{width, height}];
  if (m.width != 0) return m;
  const double r = height / 480.0 * 22;
  LabScene scene = placedLabScene(7, width, height, 30, width / 2.0, height / 2.0, r, 9 * r);
  const LabScenePainter painter(scene);
  m.width = width;
  m.height = height;
  m.samples = std::make_unique<FrameSamples>(width, height, kMedianFrames);
  m.warmth = std::make_unique<FrameSamples>(width, height, kMedianFrames, SampleLevels::kWarmth);
  m.lastFrame.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  for (const double t : sampleTimes(0, scene.seconds, kMedianFrames)) {
    painter.paintFrame(static_cast<int>(t * scene.fps), m.lastFrame.data(), 3 * width);
    m.samples->add(m.lastFrame.data());
    m.warmth->add(m.lastFrame.data());
  }
  m.gray.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  m.warm.resize(m.gray.size());
  m.samples->median(m.gray.data());
  m.warmth->median(m.warm.data());
  return m;
}

void BM_Median(benchmark::State& state) {
  const SceneMedian& m = sceneMedian(int(state.range(0)), int(state.range(1)));
  std::vector<uint8_t> out(m.gray.size());
  for (auto _ : state) {
    m.samples->median(out.data());
    benchmark::ClobberMemory();
  }
}

void BM_FindMaze(benchmark::State& state) {
  const SceneMedian& m = sceneMedian(int(state.range(0)), int(state.range(1)));
  bool found = true;
  for (auto _ : state) {
    const MazeFit fit =
        findMazeInMedian(m.gray.data(), m.warm.data(), m.lastFrame.data(), m.width, m.height);
    found = found && fit.found;
    benchmark::DoNotOptimize(fit.x0);
  }
  if (!found) state.SkipWithError("the scene's maze was not found");
}

// The median of the scene as a camera knocked 12 px aside and turned 1
// degree shows it, aligned to the scene's own.
void BM_AlignCamera(benchmark::State& state) {
  const SceneMedian& m = sceneMedian(int(state.range(0)), int(state.range(1)));
  std::vector<uint8_t> rgb(m.gray.size() * 3), moved(m.gray.size());
  for (size_t i = 0; i < m.gray.size(); ++i)
    rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = m.gray[i];
  moveLikeACamera(rgb.data(), 3 * m.width, m.width, m.height, -9.6, 7.2, 1);
  for (size_t i = 0; i < moved.size(); ++i) moved[i] = rgb[3 * i];
  bool aligned = true;
  for (auto _ : state) {
    const CameraMove move = alignCamera(m.gray.data(), moved.data(), m.width, m.height);
    aligned = aligned && move.aligned;
    benchmark::DoNotOptimize(move.dx);
  }
  if (!aligned) state.SkipWithError("the moved median was not aligned");
}

BENCHMARK(BM_Median)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlignCamera)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindMaze)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

// The console table, then the search against the median per size.
class RatioReporter : public FastestReporter {
 public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [size, times] : byArgs_) {
      const auto search = times.find("BM_FindMaze");
      const auto median = times.find("BM_Median");
      if (search == times.end() || median == times.end() || median->second <= 0) continue;
      std::printf("maze search %s: %.0f ms, median %.0f ms, ratio %.2fx the median\n",
                  size.c_str(), search->second, median->second, search->second / median->second);
      const auto align = times.find("BM_AlignCamera");
      if (align != times.end()) {
        std::printf("camera alignment %s: %.0f ms, ratio %.2fx the median\n", size.c_str(),
                    align->second, align->second / median->second);
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  return runBenchmarks(argc, argv, &reporter);
}
