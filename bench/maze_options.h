#pragma once
// The scorer's maze options as the benchmarks time them: each by itself and
// all three together, beside a run with the defaults.
#include "analysis/settings.h"

struct BenchMazeOption {
  const char* name;
  void (*apply)(AnalysisSettings*);
};

inline void benchTurn(AnalysisSettings* s) { s->angle = 30; }
inline void benchMask(AnalysisSettings* s) {
  s->mazeMask = true;
  s->armLength = 200;
}
inline void benchCentroid(AnalysisSettings* s) { s->decide = DecideRule::kCentroid; }
inline void benchAllThree(AnalysisSettings* s) {
  benchTurn(s);
  benchMask(s);
  benchCentroid(s);
}

inline constexpr BenchMazeOption kBenchMazeOptions[] = {
    {"angle-30", benchTurn},
    {"maze-mask", benchMask},
    {"decide-centroid", benchCentroid},
    {"all-three", benchAllThree},
};
