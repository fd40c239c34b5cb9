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
#include "tools/lab_median.h"
#include "tools/lab_scene.h"

namespace {

// A lab scene's sampled frames and their medians, painted once per size.
const LabMedian& sceneMedian(int width, int height) {
  static std::map<std::pair<int, int>, std::unique_ptr<LabMedian>> made;
  std::unique_ptr<LabMedian>& m = made[{width, height}];
  if (m) return *m;
  const double r = height / 480.0 * 22;
  LabScene scene = placedLabScene(7, width, height, 30, width / 2.0, height / 2.0, r, 9 * r);
  m = std::make_unique<LabMedian>(labMedian(scene, LabScenePainter(scene)));
  return *m;
}

void BM_Median(benchmark::State& state) {
  const LabMedian& m = sceneMedian(int(state.range(0)), int(state.range(1)));
  std::vector<uint8_t> out(m.gray.size());
  for (auto _ : state) {
    m.grayFrames.median(out.data());
    benchmark::ClobberMemory();
  }
}

void BM_FindMaze(benchmark::State& state) {
  const LabMedian& m = sceneMedian(int(state.range(0)), int(state.range(1)));
  bool found = true;
  for (auto _ : state) {
    const MazeFit fit =
        findMazeInMedian(m.gray.data(), m.warmth.data(), m.lastFrame.data(), m.width, m.height);
    found = found && fit.found;
    benchmark::DoNotOptimize(fit.x0);
  }
  if (!found) state.SkipWithError("the scene's maze was not found");
}

// The median of the scene as a camera knocked 12 px aside and turned 1
// degree shows it, aligned to the scene's own.
void BM_AlignCamera(benchmark::State& state) {
  const LabMedian& m = sceneMedian(int(state.range(0)), int(state.range(1)));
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
