// What the batch report costs, for 10 and for 1,000 videos, each with a
// plot of a 640 x 480 picture.
//  - BM_WriteReport: the page written (writeReport) with every thumbnail
//    made from its plot ("cold": a CSV of an earlier run, whose plots have
//    none yet) and with the thumbnails there ("warm": the batch wrote them
//    as it drew the plots), against BM_CopyPlots, the same plots copied
//    file by file: the reading and writing any pass over the plots costs.
//  - BM_OpenInChromium: the page opened by headless Chromium from the file
//    system, timed by the page itself from its start to its load event
//    (data-loaded-ms: the HTML parsed, the script run, the thumbnails in
//    view loaded), against the 10-video page; Chromium's own start is not in
//    it. Its counter first_paint_ms is when the page first showed, from
//    the last of the runs. Skipped without Chromium.
// After the usual table it prints the ratios, from the fastest repetition
// of each (run with --benchmark_repetitions=N).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/fastest_reporter.h"
#include "cli/html_report.h"
#include "cli/plot.h"
#include "cli/report.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFolder = fs::path(VERDAXEL_BENCH_VIDEOS) / "report";
constexpr int kMostVideos = 1000;

fs::path plotPath(int i) { return kFolder / "plots" / ("v" + std::to_string(i) + ".png"); }

// The plots, written at the first run: one drawn, copied for the others.
bool writePlots() {
  if (fs::exists(plotPath(kMostVideos - 1))) return true;
  fs::create_directories(kFolder / "plots");
  VideoResult result;
  result.file = "v.avi";
  result.width = 640;
  result.height = 480;
  result.frame.resize(640 * 480 * 3);
  for (size_t i = 0; i < result.frame.size(); ++i)
    result.frame[i] = static_cast<uint8_t>(i * 7 % 251);
  result.scoredWith.settings.boundaryX0 = 320;
  result.scoredWith.settings.boundaryY0 = 240;
  result.scoredWith.settings.boundaryR = 30;
  std::string error;
  if (!writePlot(plotPath(0).string(), result, &error)) {
    std::fprintf(stderr, "cannot write the plot: %s\n", error.c_str());
    return false;
  }
  for (int i = 1; i < kMostVideos; ++i) {
    fs::copy_file(plotPath(0), plotPath(i), fs::copy_options::overwrite_existing);
  }
  return true;
}

// n summary rows: numbers varied by a fixed sequence, three groups (one of
// them empty), one video in twenty not scored.
SummaryRows rows(int n) {
  const std::vector<std::string> header = summaryHeader();
  std::vector<std::vector<std::string>> cells;
  unsigned seed = 12345;
  auto next = [&](int range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<unsigned>(range));
  };
  for (int i = 0; i < n; ++i) {
    const bool failed = i % 20 == 7;
    std::vector<std::string> row;
    for (const std::string& name : header) {
      std::string cell;
      if (name == "file") {
        cell = "/data/epm/day" + std::to_string(i % 5) + "/mouse" + std::to_string(i) + ".mp4";
      } else if (name == "status") {
        cell = failed ? "no maze found: unsure: no walls tell the closed arms from the open ones"
                      : "ok";
      } else if (name == "group") {
        cell = i % 3 == 0 ? "control" : i % 3 == 1 ? "treated" : "";
      } else if (name == "plot") {
        cell = plotPath(i).string();
      } else if (name == "maze_given") {
        cell = "none";
      } else if (name == "version") {
        cell = "bench";
      } else if (!failed) {
        cell = std::to_string(next(300)) + "." + std::to_string(next(10));
      }
      row.push_back(cell);
    }
    cells.push_back(std::move(row));
  }
  return SummaryRows(header, std::move(cells));
}

fs::path reportFolder(int n) { return kFolder / ("report-" + std::to_string(n)); }

void BM_WriteReport(benchmark::State& state) {
  if (!writePlots()) {
    state.SkipWithError("no plots");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  const bool cold = state.range(1) == 1;
  const SummaryRows summary = rows(n);
  std::string error;
  if (!writeReport(reportFolder(n).string(), summary, "bench", &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      fs::remove_all(reportFolder(n) / "thumbs");
      state.ResumeTiming();
    }
    if (!writeReport(reportFolder(n).string(), summary, "bench", &error)) {
      state.SkipWithError(error.c_str());
    }
  }
  state.SetLabel(std::to_string(n) + (cold ? " cold" : " warm"));
}
BENCHMARK(BM_WriteReport)
    ->Args({10, 1})
    ->Args({kMostVideos, 1})
    ->Args({kMostVideos, 0})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

void BM_CopyPlots(benchmark::State& state) {
  if (!writePlots()) {
    state.SkipWithError("no plots");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  const fs::path copies = kFolder / "copies";
  fs::create_directories(copies);
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      fs::copy_file(plotPath(i), copies / plotPath(i).filename(),
                    fs::copy_options::overwrite_existing);
    }
  }
  state.SetLabel(std::to_string(n));
}
BENCHMARK(BM_CopyPlots)->Arg(10)->Arg(kMostVideos)->Iterations(2)->Unit(benchmark::kMillisecond);

// Chromium's DOM of the page, after its script ran; empty on failure.
std::string pageDom(const fs::path& page) {
  const fs::path dom = kFolder / "dom.html";
  const std::string command =
      "timeout 120 chromium --headless --no-sandbox --disable-gpu "
      "--no-first-run --disable-extensions --user-data-dir='" +
      (kFolder / "profile").string() + "' --dump-dom 'file://" + page.string() + "' > '" +
      dom.string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return std::string();
  std::ifstream in(dom);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The number in the attribute name of the DOM; -1 for none.
double attribute(const std::string& dom, const char* name) {
  const std::string key = std::string(name) + "=\"";
  const size_t at = dom.find(key);
  return at == std::string::npos ? -1 : std::atof(dom.c_str() + at + key.size());
}

void BM_OpenInChromium(benchmark::State& state) {
  if (std::system("command -v chromium >/dev/null 2>&1") != 0) {
    state.SkipWithError("no chromium");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  const fs::path page = reportFolder(n) / "index.html";
  std::string error;
  if (!writePlots() || !writeReport(reportFolder(n).string(), rows(n), "bench", &error)) {
    state.SkipWithError("no report");
    return;
  }
  for (auto _ : state) {
    const std::string dom = pageDom(page);
    const double ms = attribute(dom, "data-loaded-ms");
    if (ms < 0) {
      state.SkipWithError("chromium gave no load time");
      break;
    }
    state.SetIterationTime(ms / 1000);
    const double paint = attribute(dom, "data-paint-ms");
    if (paint >= 0) state.counters["first_paint_ms"] = paint;
  }
  state.counters["page_kb"] = static_cast<double>(fs::file_size(page)) / 1024;
  state.SetLabel(std::to_string(n));
}
BENCHMARK(BM_OpenInChromium)
    ->Arg(10)
    ->Arg(kMostVideos)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

class RatioReporter : public FastestReporter {
 public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    const std::string most = std::to_string(kMostVideos);
    auto ratio = [&](const char* what, const char* of, const char* against,
                     const std::string& ofLabel, const std::string& againstLabel) {
      const auto& a = byLabel_[of];
      const auto& b = byLabel_[against];
      if (!a.count(ofLabel) || !b.count(againstLabel) || b.at(againstLabel) <= 0) return;
      std::printf("%s: %.0f ms against %.0f ms, ratio %.2fx\n", what, a.at(ofLabel),
                  b.at(againstLabel), a.at(ofLabel) / b.at(againstLabel));
    };
    ratio("report of 1000 videos written, thumbnails made, against copying their plots",
          "BM_WriteReport", "BM_CopyPlots", most + " cold", most);
    ratio("report of 1000 videos written, thumbnails there, against copying their plots",
          "BM_WriteReport", "BM_CopyPlots", most + " warm", most);
    ratio("report of 1000 videos opened in Chromium, against one of 10", "BM_OpenInChromium",
          "BM_OpenInChromium", most, "10");
  }
};

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  return runBenchmarks(argc, argv, &reporter);
}
