// The desktop program's record loop against plain decoding. The program's
// own window is built and shown (run it on a display, e.g. under
// scripts/with-xvfb); each iteration decodes the video with
// `ffmpeg -v error -i FILE -t 360 -f null -`, then opens the video in the
// window, saves the background at 1 s, goes back to the start and presses
// Record through its callback; the run steps, scores and draws until the
// record time limit of 360 s. Both are timed in the same iteration. Counters:
// "ratio", record time / ffmpeg time; "best_ratio", that of the quickest runs
// (less disturbed by other work on the machine); the processor times of both.
// The video: a 370 s session of the maze scene, 640x480 at 30 fps, H.264 with
// x264's preset "fast" (B-frames), written at the first run into the build
// folder.
#include <benchmark/benchmark.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Value_Output.H>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "analysis/frame_tracker.h"
#include "app/application.h"
#include "app/main_ui.h"
#include "bench/bench_session.h"
#include "playback/callbacks.h"
#include "playback/playback_state.h"
#include "video/video_thread.h"
#include "view/globals.h"

namespace fs = std::filesystem;

namespace {

constexpr double kVideoSeconds = 370.0;
constexpr int kFramesPerSecond = 30;
// The span a run records (3,600 steps of 0.1 s) and ffmpeg decodes.
constexpr const char* kRecordedSeconds = "360";

std::string videoPath() {
  return (fs::path(VERDAXEL_BENCH_VIDEOS) / "session-h264-bframes.mp4").string();
}

// Moves to a time as the Video Time valuator does.
void goTo(double seconds) {
  g_ui->videoTime->value(seconds);
  onVideoTime(g_ui->videoTime, nullptr);
}

void BM_RecordVsFfmpeg(benchmark::State& state) {
  const std::string path = videoPath();
  state.SetLabel(fs::path(path).filename().string());
  if (!writeSession(path, FixtureCodec::kH264FastMp4, kFramesPerSecond, kVideoSeconds)) {
    state.SkipWithError("cannot write the video");
    return;
  }
  double ffmpegTotal = 0;
  double recordTotal = 0;
  double ffmpegBest = 1e300;  // the quickest runs, less disturbed by other work
  double recordBest = 1e300;
  double ffmpegCpu = 0;
  double recordCpu = 0;
  int run = 0;
  for (auto _ : state) {
    double ffmpegCpuNow = 0;
    const double ffmpegSeconds =
        ffmpegDecodeSeconds(path, std::string("-t ") + kRecordedSeconds, &ffmpegCpuNow);
    if (ffmpegSeconds < 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }

    // The user's way: open, move to the empty maze, save it, back to the start.
    g_playback->openFile(path.c_str());
    if (g_tracker->mediaDet == nullptr) {
      state.SkipWithError("the window cannot open the video");
      return;
    }
    goTo(1.0);
    g_ui->saveBackgroundButton->do_callback();
    goTo(0.0);
    Fl::flush();

    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    const auto recordStart = std::chrono::steady_clock::now();
    g_ui->recordButton->value(1);
    g_ui->recordButton->do_callback();
    const double recordSeconds = secondsSince(recordStart);
    const double recordCpuNow = cpuSeconds(RUSAGE_SELF) - cpuBefore;
    const std::string recorded = g_ui->recordTimeOut->value();
    if (recorded != kRecordedSeconds + std::string(".0")) {
      state.SkipWithError(("the run ended at " + recorded + " s").c_str());
      return;
    }
    state.SetIterationTime(recordSeconds);
    std::fprintf(stderr, "run %d: record %.2f s (cpu %.2f s), ffmpeg %.2f s (cpu %.2f s)\n",
                 ++run, recordSeconds, recordCpuNow,
                 ffmpegSeconds, ffmpegCpuNow);
    ffmpegTotal += ffmpegSeconds;
    recordTotal += recordSeconds;
    ffmpegBest = std::min(ffmpegBest, ffmpegSeconds);
    recordBest = std::min(recordBest, recordSeconds);
    ffmpegCpu += ffmpegCpuNow;
    recordCpu += recordCpuNow;
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["ffmpeg_s"] = ffmpegTotal / runs;
  state.counters["ratio"] = recordTotal / ffmpegTotal;
  state.counters["best_ratio"] = recordBest / ffmpegBest;
  state.counters["record_cpu_s"] = recordCpu / runs;
  state.counters["ffmpeg_cpu_s"] = ffmpegCpu / runs;
}
BENCHMARK(BM_RecordVsFfmpeg)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "record_window_bench needs a display: scripts/with-xvfb %s\n", argv[0]);
    return 1;
  }
  // The program's start-up, up to the shown main window.
  prepareVideoThread();
  createApplicationObjects();
  Fl::visual(FL_RGB);
  g_ui->window->show();
  for (int i = 0; i < 200 && !g_ui->window->visible(); ++i) Fl::wait(0.01);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_ui->window->hide();
  Fl::check();
  releaseVideoThread();
  return 0;
}
