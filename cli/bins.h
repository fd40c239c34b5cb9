#pragma once
// The time bins of a batch as a long CSV, a row per video per bin (the
// tidy form R and pandas take): what each bin of record time held, its
// numbers adding up over the bins to the video's summary. The columns are
// one table in bins.cpp.
#include <string>
#include <vector>

#include "cli/score_video.h"

// The bins CSV's column names, in order.
std::vector<std::string> binsHeader();

// The header line, '\n' included.
std::string binsHeaderLine();

// The columns as a Markdown table of name, unit and meaning, for the README.
std::string binsColumnsMarkdown();

// The rows of a video's bins, each ending in '\n'; none for a video that
// was not scored or was scored without bins.
std::string binsCsvLines(const VideoResult& result);
