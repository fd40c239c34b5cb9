/*
 * Turns one scored video's time bins into CSV rows, one row per bin, and gives the bins CSV's
 * header and its Markdown column table. Each TimeBin carries the run's running totals at the bin's
 * end, so binsCsvLines walks the bins in order and subtracts the totals of the bin before to get
 * what happened inside each one. The table kBinColumns drives the header, the Markdown table and
 * every row's cells alike, so a column added there appears in all three in the same place.
 */
#include "cli/bins.h"

#include <iterator>
#include <optional>

#include "analysis/number_text.h"
#include "cli/report.h"

namespace {

// A bin's own numbers: the run's at its end less those at the end of the
// bin before.
struct BinValues {
  // Built afresh for each bin inside binsCsvLines; before refers to that function's running
  // totals, so it must be read before those totals move on to the next bin.
  const VideoResult& video;
  const TimeBin& bin;
  const RunScores& before;
  double distanceBefore;
  size_t index;
  // The distance inside this bin: cumulative 120.0 px at its end less 80.0 px at the previous
  // bin's end gives 40.0 px.
  double distance() const { return bin.distance - distanceBefore; }
};

// A negative zero from a subtraction compares equal to 0, so it is replaced by a plain 0.0 before
// formatting to one decimal.
std::string tenths(double value) { return fixedText(value == 0 ? 0.0 : value, 1); }

std::string whole(int value) { return std::to_string(value); }

// One column of the bins CSV: its header name, the unit and meaning shown in the Markdown table,
// and the function that makes its cell from one bin's values.
struct BinColumn {
  const char* name;
  const char* unit;     // for the README's table; "" for none
  const char* meaning;  // for the README's table
  std::string (*cell)(const BinValues& v);
};

// The order here is the CSV's column order: binsHeader, binsColumnsMarkdown and binsCsvLines all
// walk this array from first to last.
const BinColumn kBinColumns[] = {
    {"file", "", "the video, as in the summary",
     [](const BinValues& v) { return csvField(v.video.file); }},
    {"bin", "count", "the bin's number, from 0",
     [](const BinValues& v) { return std::to_string(v.index); }},
    // Record time from the start of the run, seconds.
    {"bin_start", "s", "record time the bin starts at, from the run's start",
     [](const BinValues& v) { return tenths(v.bin.start); }},
    {"bin_end", "s", "record time it ends at: the next bin's start, the run's end for the last",
     [](const BinValues& v) { return tenths(v.bin.end); }},
    {"closed_entries", "count", "entries into a closed arm in the bin",
     [](const BinValues& v) { return whole(v.bin.scores.closedEntries - v.before.closedEntries); }},
    {"open_entries", "count", "entries into an open arm in the bin",
     [](const BinValues& v) { return whole(v.bin.scores.openEntries - v.before.openEntries); }},
    {"open_arm_time", "s", "time in the open arms in the bin",
     [](const BinValues& v) { return tenths(v.bin.scores.openArmTime - v.before.openArmTime); }},
    {"closed_arm_time", "s", "time in the closed arms in the bin",
     [](const BinValues& v) {
       // Like every count and time column here, a difference of two running totals: 45.0 s at this
       // bin's end less 30.0 s at the last one's gives 15.0.
       return tenths(v.bin.scores.closedArmTime - v.before.closedArmTime);
     }},
    {"center_time", "s", "time in the centre in the bin",
     [](const BinValues& v) { return tenths(v.bin.scores.centerTime - v.before.centerTime); }},
    {"total_time", "s", "time scored in the bin",
     [](const BinValues& v) { return tenths(v.bin.scores.totalTime - v.before.totalTime); }},
    {"distance_px", "px", "distance travelled in the bin",
     [](const BinValues& v) { return tenths(v.distance()); }},
    {"distance_cm", "cm", "the same in cm; empty without a scale",
     [](const BinValues& v) {
       // With no scale the cell stays empty rather than holding a guessed conversion; with 8 px
       // per cm, 40.0 px becomes 5.0.
       const std::optional<double> scale = v.video.pixelsPerCm();
       return scale ? tenths(v.distance() / *scale) : std::string();
     }},
};

}  // namespace

// The names in kBinColumns order, matching the cells of every row.
std::vector<std::string> binsHeader() {
  std::vector<std::string> names;
  for (const BinColumn& column : kBinColumns) names.push_back(column.name);
  return names;
}

std::string binsHeaderLine() {
  std::string line;
  // The first name goes in without a comma in front, each later one after a comma.
  for (const std::string& name : binsHeader()) line += (line.empty() ? "" : ",") + name;
  return line + "\n";
}

std::string binsColumnsMarkdown() {
  std::string out = "| column | unit | meaning |\n|---|---|---|\n";
  for (const BinColumn& column : kBinColumns) {
    // markdownRow makes one row of the column, unit and meaning table from the three texts.
    out += markdownRow(column.name, column.unit, column.meaning);
  }
  return out;
}

// Rows come out in bin order, and each bin's numbers are its own, so the counts of all of a
// video's rows add up to its summary: running open-entry totals 2, 5, 5 give cells 2, 3, 0.
std::string binsCsvLines(const VideoResult& result) {
  std::string out;
  // A video that was not scored adds no rows, so the bins CSV holds only scored videos.
  if (!result.ok()) return out;
  // The first bin is measured against a default RunScores and zero distance.
  RunScores before;
  double distanceBefore = 0;
  for (size_t i = 0; i < result.bins.size(); ++i) {
    const TimeBin& bin = result.bins[i];
    const BinValues values{result, bin, before, distanceBefore, i};
    // std::size gives the number of columns; a comma goes before every cell but the first.
    for (size_t c = 0; c < std::size(kBinColumns); ++c) {
      if (c > 0) out += ',';
      out += kBinColumns[c].cell(values);
    }
    out += '\n';
    // The totals roll forward only after the row is written: values holds a reference to before,
    // so moving them sooner would make every difference zero.
    before = bin.scores;
    distanceBefore = bin.distance;
  }
  return out;
}
