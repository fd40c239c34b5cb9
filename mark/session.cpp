/*
 * Builds the list of videos a marking run works through and keeps each video's plus as it changes.
 * Settings rows are read leniently and matched to the named videos, and markOptions turns each
 * video's settings into the options it is read with. The caller then passes each read result to
 * loaded, edits through setGeometry, keep and sameForRest, and saves through save, which hands
 * markedVideos to saveMarks. Every edit that marks a video raises the unsaved flag, and only a
 * successful save clears it.
 */
#include "mark/session.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "cli/options.h"
#include "cli/safe_file.h"
#include "cli/settings_file.h"
#include "cli/video_settings.h"

namespace fs = std::filesystem;

namespace {

// Lower-cases the text and strips spaces and tabs from both ends, so " File " matches "file". Text
// made only of blanks comes back empty.
std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

ScoreOptions markOptions(const ScoreOptions& scoring) {
  ScoreOptions options = scoring;
  options.autoMaze = true;
  // The maze is marked in the video's own pixels, as a maze given is
  // scored in them (a row that asks for square ones keeps them), and on
  // this video's own background, not moved from one marked before.
  if (!options.squarePixels) options.squarePixels = false;
  options.mazePicture.clear();
  options.keepFrame = true;
  // Reading stops once the maze is placed, so no steps are kept and no time bins are made.
  options.mazeOnly = true;
  options.keepSteps = false;
  options.binSeconds.reset();
  return options;
}

bool readRowsLeniently(const std::string& path, std::vector<SettingsRow>* rows,
                       std::string* error) {
  rows->clear();
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  // A missing file gives no rows and no error. So does one whose status cannot be read, because
  // the error code leaves the status as not existing.
  if (!fs::exists(status)) return true;
  if (fs::is_directory(status)) {
    *error = path + ": a folder, not a settings file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream read;
  read << in.rdbuf();
  if (!in.is_open() || in.bad()) {
    *error = path + ": could not be read";
    return false;
  }
  const std::string text = read.str();
  // A file holding only whitespace counts as empty, like a missing one.
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return true;
  std::vector<CsvRecord> records;
  std::string csvError;
  if (text.find('\0') != std::string::npos || !parseCsv(text, &records, &csvError)) {
    *error = path + ": not a CSV table" + (csvError.empty() ? "" : ": " + csvError);
    return false;
  }
  auto blank = [](const CsvRecord& r) {
    for (const std::string& c : r.cells) {
      if (!lowered(c).empty()) return false;
    }
    return true;
  };
  size_t at = 0;
  while (at < records.size() && blank(records[at])) ++at;
  // A table made only of blank records has no header, and it gives no rows rather than an error.
  if (at == records.size()) return true;
  const std::vector<std::string>& header = records[at++].cells;
  int fileColumn = -1;
  std::vector<int> settingOf(header.size(), -1);
  for (size_t c = 0; c < header.size(); ++c) {
    const std::string name = lowered(header[c]);
    // Only the first "file" column names the video, and later ones are ignored. Every other named
    // column is looked up as a setting; a negative result makes the cells below skip that column.
    if (name == "file" && fileColumn < 0) fileColumn = static_cast<int>(c);
    if (!name.empty() && name != "file") settingOf[c] = findSetting(name);
  }
  if (fileColumn < 0) {
    *error = path + ": no 'file' column in its header row";
    return false;
  }
  const fs::path folder = fs::path(path).parent_path();
  for (; at < records.size(); ++at) {
    const CsvRecord& record = records[at];
    const size_t fc = static_cast<size_t>(fileColumn);
    // A row is skipped when it is blank, is too short to reach the file column, or has an empty
    // file cell.
    if (blank(record) || fc >= record.cells.size() || record.cells[fc].empty()) continue;
    SettingsRow row;
    row.row = record.row;
    const fs::path video(record.cells[fc]);
    row.video =
        video.is_relative() && !folder.empty() ? (folder / video).string() : record.cells[fc];
    // Each cell is parsed into a scratch options object only to test it. A cell the setting's
    // parser refuses is dropped, and the row is still kept.
    ScoreOptions checked;
    for (size_t c = 0; c < header.size() && c < record.cells.size(); ++c) {
      if (settingOf[c] < 0 || record.cells[c].empty()) continue;
      std::string problem;
      if (videoSettings()[static_cast<size_t>(settingOf[c])].parse(record.cells[c], &checked,
                                                                   &problem)) {
        row.values.emplace_back(settingOf[c], record.cells[c]);
      }
    }
    rows->push_back(std::move(row));
  }
  return true;
}

std::vector<MarkVideo> markVideos(const std::vector<std::string>& named,
                                  const std::vector<SettingsRow>& rows) {
  std::vector<MarkVideo> videos;
  auto add = [&](const std::string& path, const SettingsRow* row) {
    MarkVideo v;
    v.path = path;
    // Videos without a row are read with the scorer's defaults, and markOptions is applied in both
    // cases.
    const ScoreOptions defaults = scorerDefaults();
    v.options = markOptions(row != nullptr ? rowOptions(defaults, *row) : defaults);
    v.rowGave = (v.options.mazeGiven & kMazePlaced) == kMazePlaced;
    videos.push_back(std::move(v));
  };
  if (named.empty()) {
    // Rows are taken in file order, so two rows naming the same file give two videos.
    for (const SettingsRow& row : rows) add(row.video, &row);
    return videos;
  }
  for (const std::string& path : named) {
    FileSet same;
    same.add(path);
    const SettingsRow* found = nullptr;
    for (const SettingsRow& row : rows) {
      // The first row that FileSet counts as the same file as the named path gives the settings.
      // Any later matches are not used here.
      if (same.contains(row.video)) {
        found = &row;
        break;
      }
    }
    add(path, found);
  }
  return videos;
}

void MarkSession::loaded(size_t i, VideoResult result) {
  MarkVideo& v = videos_.at(i);
  v.loaded = true;
  v.picture = {result.width, result.height};
  // The frame needs three bytes per pixel: a 640 x 480 picture needs 921600 bytes. Negative sizes
  // count as zero.
  const size_t needed = static_cast<size_t>(std::max(0, result.width)) *
                        static_cast<size_t>(std::max(0, result.height)) * 3;
  if (needed == 0 || result.frame.size() < needed) {
    v.error = result.error.empty() ? std::string("no picture could be read") : result.error;
    v.rgb.clear();
    // A failed read takes back any mark that sameForRest gave, so Save does not write this video.
    v.marked = false;
    return;
  }
  v.error.clear();
  v.rgb = std::move(result.frame);
  if (v.marked) {
    // A plus given before the picture was known is settled to the picture's size only now.
    v.geometry = settled(v.geometry, v.picture);
    return;  // given by "Same for the rest" before it was read
  }
  const StartingPlus plus = startingPlus(result, v.rowGave);
  v.geometry = plus.geometry;
  v.source = plus.source;
}

void MarkSession::setGeometry(size_t i, const MarkGeometry& g) {
  MarkVideo& v = videos_.at(i);
  // Every edit is settled to the video's picture before it is stored.
  v.geometry = settled(g, v.picture);
  v.marked = true;
  unsaved_ = true;
}

void MarkSession::keep(size_t i) {
  videos_.at(i).marked = true;
  unsaved_ = true;
}

size_t MarkSession::sameForRest(size_t i) {
  const MarkVideo& from = videos_.at(i);
  size_t given = 0;
  // Only the videos after i are changed; earlier ones keep their plus.
  for (size_t k = i + 1; k < videos_.size(); ++k) {
    MarkVideo& v = videos_[k];
    // Videos already read without a picture are skipped and not counted. Videos not yet read take
    // the plus unsettled, and loaded settles it later.
    if (v.loaded && v.rgb.empty()) continue;  // could not be read
    v.geometry = v.loaded ? settled(from.geometry, v.picture) : from.geometry;
    v.source = "the same as " + fs::path(from.path).filename().string();
    v.marked = true;
    ++given;
  }
  // Nothing is flagged unsaved when i is the last video or every later video failed.
  if (given > 0) unsaved_ = true;
  return given;
}

std::vector<MarkedVideo> MarkSession::markedVideos() const {
  std::vector<MarkedVideo> marked;
  for (const MarkVideo& v : videos_) {
    // An unread video marked by sameForRest is still included, with an empty rgb. saveMarks then
    // writes no picture for it and leaves its maze_picture cell as it was.
    if (!v.marked || (v.loaded && v.rgb.empty())) continue;
    MarkedVideo m;
    m.video = v.path;
    m.geometry = v.geometry;
    // The pixels are copied, so the session keeps its own picture after the list is handed on.
    m.rgb = v.rgb;
    m.width = v.picture.width;
    m.height = v.picture.height;
    marked.push_back(std::move(m));
  }
  return marked;
}

bool MarkSession::save(const std::string& settingsPath, std::string* error) {
  if (!saveMarks(settingsPath, markedVideos(), error)) return false;
  // The flag stays raised when saving fails, so the window still counts the marks as unsaved.
  unsaved_ = false;
  return true;
}
