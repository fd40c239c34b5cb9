// The console table, keeping each benchmark's fastest repetition (run with
// --benchmark_repetitions=N) for the ratios a bench prints after it.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class FastestReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const double t = run.GetAdjustedRealTime();
      keep(&byArgs_[run.run_name.args][run.run_name.function_name], t);
      keep(&byLabel_[run.run_name.function_name][run.report_label], t);
    }
  }

 protected:
  // Fastest time by the benchmark's arguments ("640/480"), then its function.
  std::map<std::string, std::map<std::string, double>> byArgs_;
  // Fastest time by the function, then the label a run set for itself.
  std::map<std::string, std::map<std::string, double>> byLabel_;

 private:
  static void keep(double* fastest, double t) { *fastest = *fastest == 0 ? t : std::min(*fastest, t); }
};

// main() of a bench that prints its ratios with reporter.
inline int runBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter* reporter) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks(reporter);
  benchmark::Shutdown();
  return 0;
}
