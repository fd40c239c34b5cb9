#include "cli/resume.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "cli/bins.h"
#include "cli/report.h"
#include "cli/score_video.h"
#include "cli/settings_file.h"
#include "cli/version.h"
#include "cli/video_settings.h"

namespace {

const char* const kStampsHeader = "file,size,modified\n";

// The records of the CSV file at path; none when it is not there. False,
// with *error set, when it is there but cannot be read as CSV.
bool readRecords(const std::string& path, std::vector<CsvRecord>* records, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return true;
  std::ostringstream text;
  text << in.rdbuf();
  return parseCsv(text.str(), records, error);
}

bool blank(const CsvRecord& record) {
  return record.cells.size() == 1 && record.cells[0].empty();
}

// The summary's columns: the results' (file to status, report.h), the
// settings', the values used, then the version of the program that wrote
// the row.
size_t statusColumn() { return summaryResultColumns() - 1; }

const std::string& status(const std::vector<std::string>& row) { return row[statusColumn()]; }

// The column of a summary column's name.
size_t columnNamed(const char* name) {
  const std::vector<std::string> header = summaryHeader();
  return static_cast<size_t>(std::find(header.begin(), header.end(), name) - header.begin());
}

size_t plotColumn() {
  static const size_t column = columnNamed("plot");
  return column;
}

// The summary line of the cells, as csvSummaryLine writes it.
std::string summaryLine(const std::vector<std::string>& cells) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += ',';
    line += csvField(cells[i]);
  }
  return line + "\n";
}

// The first setting whose cell in row is not what task is scored with, as
// "NAME VALUE, was EARLIER"; empty when they agree.
std::string settingDifference(const VideoTask& task, const std::vector<std::string>& row) {
  const std::vector<VideoSetting>& settings = videoSettings();
  const std::vector<std::string> values = settingValues(settledOptions(task.scoring));
  for (size_t k = 0; k < settings.size(); ++k) {
    if (settings[k].role == SettingRole::kLabel) continue;
    // The row holds the boundary that was found, and the values given.
    if (settings[k].role == SettingRole::kBoundary && task.scoring.searchesMaze() &&
        !settings[k].givenIn(task.scoring)) {
      continue;
    }
    // And the maze moved with the camera; the maze as marked is compared below.
    if (settings[k].mazeValue != 0 && task.scoring.followsCamera()) continue;
    const std::string& earlier = row[statusColumn() + 1 + k];
    if (earlier != values[k]) return std::string(settings[k].name) + " " + values[k] + ", was " + earlier;
  }
  if (task.scoring.followsCamera()) {
    static const size_t markedColumn = columnNamed("maze_marked");
    const std::string marked = mazeValuesText(task.scoring.settings);
    if (markedColumn < row.size() && row[markedColumn] != marked) {
      return "maze_marked " + marked + ", was " + row[markedColumn];
    }
  }
  // Which of the maze's values were given, of which the cells do not tell.
  static const size_t givenColumn = columnNamed("maze_given");
  const std::string given = mazeGivenText(task.scoring);
  if (givenColumn < row.size() && row[givenColumn] != given) {
    return "maze_given " + given + ", was " + row[givenColumn];
  }
  return std::string();
}

// The row with the labels (the group) that task gives now.
std::vector<std::string> relabelled(std::vector<std::string> row, const VideoTask& task) {
  const std::vector<VideoSetting>& settings = videoSettings();
  const std::vector<std::string> values = settingValues(settledOptions(task.scoring));
  for (size_t k = 0; k < settings.size(); ++k) {
    if (settings[k].role == SettingRole::kLabel) row[statusColumn() + 1 + k] = values[k];
  }
  return row;
}

// What became of the row's video.
const std::string& outcome(const std::vector<std::string>& row) {
  static const size_t column = columnNamed("outcome");
  return row[column];
}

// Whether the row's video was scored (it then has its trace and plot).
bool scored(const std::vector<std::string>& row) {
  return scoredOutcome(outcomeNamed(outcome(row)));
}

}  // namespace

std::string videoStampsPath(const std::string& csvPath) { return csvPath + ".videos"; }

std::string videoStamp(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::string();
  std::tm utc{};
  gmtime_r(&st.st_mtim.tv_sec, &utc);
  char time[64];
  std::strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%S", &utc);
  char stamp[128];
  std::snprintf(stamp, sizeof stamp, "%lld,%s.%09ldZ", static_cast<long long>(st.st_size), time,
                static_cast<long>(st.st_mtim.tv_nsec));
  return stamp;
}

std::string videoStampsCsv(const std::vector<std::string>& paths,
                           const std::vector<std::string>& stamps) {
  std::string text = kStampsHeader;
  for (size_t i = 0; i < paths.size() && i < stamps.size(); ++i) {
    text += csvField(paths[i]) + "," + (stamps[i].empty() ? std::string(",") : stamps[i]) + "\n";
  }
  return text;
}

std::vector<std::optional<EarlierRow>> earlierRows(const Options& options,
                                                   const std::vector<VideoTask>& tasks,
                                                   const std::vector<VideoOutputs>& outputs,
                                                   const std::vector<JournalRow>& journal,
                                                   std::vector<std::string>* messages) {
  std::vector<std::optional<EarlierRow>> kept(tasks.size());
  const std::string& csv = options.csvPath;
  std::vector<CsvRecord> records;
  std::string error;
  if (!readRecords(csv, &records, &error)) {
    messages->push_back(csv + ": not read as CSV (" + error + "); none of its rows is kept");
    records.clear();
  }
  // The earlier rows and stamps of each path, in their order.
  std::map<std::string, std::deque<std::vector<std::string>>> rows;
  size_t unread = 0;
  const std::vector<std::string> header = summaryHeader();
  for (const CsvRecord& record : records) {
    if (blank(record) || record.cells == header) continue;
    if (record.cells.size() != header.size()) {
      ++unread;
      continue;
    }
    rows[record.cells[0]].push_back(record.cells);
  }
  const std::string stampsFile = videoStampsPath(csv);
  std::vector<CsvRecord> stampRecords;
  std::map<std::string, std::deque<std::string>> stamps;
  if (readRecords(stampsFile, &stampRecords, &error)) {
    for (const CsvRecord& record : stampRecords) {
      if (record.cells.size() != 3 || record.row == 1) continue;
      const std::string& size = record.cells[1];
      stamps[record.cells[0]].push_back(size.empty() ? std::string() : size + "," + record.cells[2]);
    }
  }
  // The earlier bins of each path's rows, in the same order: a run of bins
  // rows (from bin 0) for each scored row cut into bins, none missing.
  std::map<std::string, std::deque<std::optional<std::string>>> bins;
  if (!options.binsCsvPath.empty()) {
    std::map<std::string, std::deque<std::string>> runs;
    std::vector<CsvRecord> binRecords;
    if (!readRecords(options.binsCsvPath, &binRecords, &error)) {
      messages->push_back(options.binsCsvPath + ": not read as CSV (" + error +
                          "); none of its bins is kept");
      binRecords.clear();
    }
    const std::vector<std::string> binsNames = binsHeader();
    for (const CsvRecord& record : binRecords) {
      if (blank(record) || record.cells == binsNames || record.cells.size() != binsNames.size()) {
        continue;
      }
      std::deque<std::string>& ofPath = runs[record.cells[0]];
      if (record.cells[1] == "0" || ofPath.empty()) ofPath.emplace_back();
      ofPath.back() += summaryLine(record.cells);
    }
    const size_t binsCell = statusColumn() + 1 + static_cast<size_t>(findSetting("bins"));
    for (auto& [path, ofPath] : rows) {
      std::deque<std::string>& left = runs[path];
      for (const std::vector<std::string>& row : ofPath) {
        const bool cut = scored(row) && row[binsCell] != "none";
        if (cut && left.empty()) {
          bins[path].push_back(std::nullopt);
        } else {
          bins[path].push_back(cut ? left.front() : std::string());
          if (cut) left.pop_front();
        }
      }
    }
  }
  // The journal's rows, with their stamps and bins, in place of the CSV's.
  std::set<std::string> journalled;
  for (const JournalRow& row : journal) {
    std::vector<CsvRecord> parsed;
    if (!parseCsv(row.line, &parsed, &error) || parsed.size() != 1 ||
        parsed[0].cells.size() != header.size()) {
      ++unread;
      continue;
    }
    std::vector<std::string>& cells = parsed[0].cells;
    const std::string path = cells[0];
    if (journalled.insert(path).second) {
      rows[path].clear();
      stamps[path].clear();
      bins[path].clear();
    }
    rows[path].push_back(std::move(cells));
    stamps[path].push_back(row.stamp);
    bins[path].push_back(row.bins);
  }
  if (unread > 0) {
    messages->push_back(csv + ": rows not read, not summary rows of this program: " +
                        std::to_string(unread));
  }

  for (size_t i = 0; i < tasks.size(); ++i) {
    const VideoTask& task = tasks[i];
    auto row = rows.find(task.path);
    if (row == rows.end() || row->second.empty()) continue;  // a new video
    const std::vector<std::string> cells = std::move(row->second.front());
    row->second.pop_front();
    std::optional<std::string> binLines = std::string();
    auto earlierBins = bins.find(task.path);
    if (earlierBins != bins.end() && !earlierBins->second.empty()) {
      binLines = earlierBins->second.front();
      earlierBins->second.pop_front();
    }
    std::optional<std::string> stamp;
    auto earlier = stamps.find(task.path);
    if (earlier != stamps.end() && !earlier->second.empty()) {
      stamp = earlier->second.front();
      earlier->second.pop_front();
    }
    std::string reason = settingDifference(task, cells);
    if (!reason.empty()) {
      reason = "its settings differ from its row in " + csv + " (" + reason + ")";
    } else if (cells.back() != versionText()) {
      reason = "its row in " + csv + " was written by version " + cells.back();
    } else if (outcomeMayPass(outcome(cells))) {
      reason = "it could not be opened then (" + status(cells) + ")";
    } else if (!stamp) {
      reason = "no size and time of it in " + stampsFile;
    } else if (*stamp != videoStamp(task.path)) {
      reason = "the video has changed since (its size or modification time)";
    } else if (scored(cells) && !outputs[i].trace.empty() &&
               !std::filesystem::exists(outputs[i].trace)) {
      reason = "its trace " + outputs[i].trace + " is missing";
    } else if (scored(cells) && !outputs[i].plot.empty() &&
               !std::filesystem::exists(outputs[i].plot)) {
      reason = "its plot " + outputs[i].plot + " is missing";
    } else if (const std::string& plot = cells[plotColumn()];
               (scored(cells) || !plot.empty()) && plot != outputs[i].plot) {
      const std::string drawn = outputs[i].plot.empty() ? "none" : outputs[i].plot;
      reason = "its plot was " + (plot.empty() ? std::string("none") : plot) + ", this run's is " +
               drawn;
    } else if (!binLines) {
      reason = "its bins are missing from " + options.binsCsvPath;
    }
    if (reason.empty()) {
      kept[i] = EarlierRow{summaryLine(relabelled(cells, task)),
                           outcomeNamed(outcome(cells)) == Outcome::kOk, *binLines};
    } else {
      messages->push_back(task.path + ": scored again: " + reason);
    }
  }
  size_t left = 0;
  for (const auto& entry : rows) left += entry.second.size();
  if (left > 0) {
    messages->push_back(csv + ": rows of videos not in this run, left out: " + std::to_string(left));
  }
  return kept;
}
