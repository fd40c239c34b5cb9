#include "cli/settings_file.h"

#include <glob.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <system_error>

#include "cli/video_settings.h"

namespace fs = std::filesystem;

namespace {

// Settings files larger than this are refused unread: they are tables of a
// few thousand rows at most.
constexpr std::uintmax_t kMaxFileBytes = 16 * 1024 * 1024;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string trimmed(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool blankRecord(const CsvRecord& record) {
  for (const std::string& cell : record.cells) {
    if (!cell.empty()) return false;
  }
  return true;
}

// What a header cell names.
struct Column {
  std::string name;  // as written, for messages
  bool file = false;
  int setting = -1;  // index into videoSettings(); -1 with file false: a column without a name
};

std::string knownColumns() {
  std::string list = "file";
  for (const VideoSetting& setting : videoSettings()) list += std::string(", ") + setting.name;
  return list;
}

bool isGlob(const std::string& cell) { return cell.find_first_of("*?[") != std::string::npos; }

// text with glob(3)'s pattern characters taken literally.
std::string globEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// A folder row walks this many files and folders at most: a setup's
// folder, not a disk's.
constexpr size_t kMostFolderEntries = 20000;

// The file names that count as videos in a folder a row names.
constexpr const char* kVideoExtensions[] = {".avi", ".mp4",  ".m4v",  ".mov",  ".mkv", ".wmv",
                                            ".asf", ".mpg",  ".mpeg", ".webm", ".flv", ".ts",
                                            ".mts", ".m2ts", ".3gp",  ".ogv",  ".dv"};

bool isVideoName(const fs::path& name) {
  const std::string extension = lowered(name.extension().string());
  for (const char* known : kVideoExtensions) {
    if (extension == known) return true;
  }
  return false;
}

// How specific a row is, for a video that more rows match: a file named
// over a glob over a folder; a glob with more of its own letters over one
// with fewer; a folder deeper down over one above it.
std::pair<int, size_t> specificity(const SettingsRow& row) {
  switch (row.match) {
    case RowMatch::kFile:
      return {3, 0};
    case RowMatch::kGlob: {
      size_t letters = 0;
      for (char c : row.video) letters += c != '*' && c != '?' && c != '[' && c != ']';
      return {2, letters};
    }
    case RowMatch::kFolder: {
      const fs::path folder = fs::path(row.video).lexically_normal();
      return {1, static_cast<size_t>(std::distance(folder.begin(), folder.end()))};
    }
  }
  return {0, 0};
}

// The videos a glob or folder row matches, sorted; false with *error
// when it matches none.
bool matchedVideos(const SettingsRow& row, const std::string& path,
                   std::vector<std::string>* videos, std::string* error) {
  std::error_code ec;
  if (row.match == RowMatch::kGlob) {
    glob_t found{};
    const int status = ::glob(row.video.c_str(), 0, nullptr, &found);
    if (status == 0) {
      for (size_t i = 0; i < found.gl_pathc; ++i) {
        if (fs::is_regular_file(found.gl_pathv[i], ec)) videos->push_back(found.gl_pathv[i]);
      }
    }
    globfree(&found);
  } else {
    fs::recursive_directory_iterator entries(row.video, ec);
    size_t seen = 0;
    for (; !ec && entries != fs::recursive_directory_iterator(); entries.increment(ec)) {
      if (++seen > kMostFolderEntries) {
        *error = path + ", row " + std::to_string(row.row) + ", column file: the folder " +
                 inQuotes(row.video) + " holds more than " + std::to_string(kMostFolderEntries) +
                 " files and folders; name the folder of a setup's videos";
        return false;
      }
      if (entries->is_regular_file(ec) && isVideoName(entries->path().filename())) {
        videos->push_back(entries->path().string());
      }
    }
    std::sort(videos->begin(), videos->end());
  }
  if (!videos->empty()) return true;
  *error = path + ", row " + std::to_string(row.row) + ", column file: " +
           (row.match == RowMatch::kGlob ? inQuotes(row.video) + " matches no file"
                                         : "the folder " + inQuotes(row.video) + " holds no video");
  return false;
}

// The same video, however its paths are written.
std::string sameFileKey(const std::string& path) {
  std::error_code ec;
  const fs::path canonical = fs::weakly_canonical(path, ec);
  return ec ? fs::path(path).lexically_normal().string() : canonical.string();
}

// Turns the rows as written into a row per video: a row naming a file is
// that video's (a file named twice is scored twice, each with its row); a
// glob's or a folder's gives the videos it matches that no row names, in
// the order they sort, and every video it matches the values its own row
// leaves empty, the most specific row's winning.
bool resolveRows(const std::vector<SettingsRow>& written, SettingsFile* file, std::string* error) {
  struct Pattern {
    const SettingsRow* row;
    std::vector<std::string> videos;
    std::vector<std::string> keys;
  };
  std::vector<Pattern> patterns;
  std::set<std::string> named;
  for (const SettingsRow& row : written) {
    if (row.match == RowMatch::kFile) {
      named.insert(sameFileKey(row.video));
      continue;
    }
    Pattern pattern{&row, {}, {}};
    if (!matchedVideos(row, file->path, &pattern.videos, error)) return false;
    for (const std::string& video : pattern.videos) pattern.keys.push_back(sameFileKey(video));
    patterns.push_back(std::move(pattern));
  }
  // The values of the patterns matching a video under own, the less
  // specific first; two equally specific ones may not give one setting two
  // values.
  auto combined = [&](const std::string& key, SettingsRow own) -> std::optional<SettingsRow> {
    std::vector<const SettingsRow*> matching;
    for (const Pattern& p : patterns) {
      if (std::find(p.keys.begin(), p.keys.end(), key) != p.keys.end()) matching.push_back(p.row);
    }
    std::stable_sort(matching.begin(), matching.end(),
                     [](const SettingsRow* a, const SettingsRow* b) {
                       return specificity(*a) < specificity(*b);
                     });
    std::vector<std::pair<int, std::string>> values;
    for (size_t i = 0; i < matching.size(); ++i) {
      for (const auto& value : matching[i]->values) {
        for (size_t j = 0; j < i; ++j) {
          if (specificity(*matching[j]) != specificity(*matching[i])) continue;
          for (const auto& earlier : matching[j]->values) {
            if (earlier.first == value.first && earlier.second != value.second) {
              *error = file->path + ", rows " + std::to_string(matching[j]->row) + " and " +
                       std::to_string(matching[i]->row) + ": both match " + inQuotes(own.video) +
                       " alike and give " + videoSettings()[static_cast<size_t>(value.first)].name +
                       " two values; name the video in a row of its own";
              return std::nullopt;
            }
          }
        }
        values.push_back(value);
      }
    }
    values.insert(values.end(), own.values.begin(), own.values.end());
    own.values = std::move(values);
    return own;
  };

  std::set<std::string> given;  // videos of a pattern given a row already
  for (const SettingsRow& row : written) {
    if (row.match == RowMatch::kFile) {
      std::optional<SettingsRow> out = combined(sameFileKey(row.video), row);
      if (!out) return false;
      file->rows.push_back(std::move(*out));
      continue;
    }
    for (const Pattern& p : patterns) {
      if (p.row != &row) continue;
      for (size_t v = 0; v < p.videos.size(); ++v) {
        const std::string& key = p.keys[v];
        if (named.count(key) > 0 || !given.insert(key).second) continue;
        SettingsRow own;
        own.video = p.videos[v];
        own.row = row.row;
        std::optional<SettingsRow> out = combined(key, own);
        if (!out) return false;
        out->match = RowMatch::kFile;
        file->rows.push_back(std::move(*out));
      }
    }
  }
  return true;
}

}  // namespace

bool parseCsv(const std::string& text, std::vector<CsvRecord>* records, std::string* error) {
  const size_t n = text.size();
  size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  CsvRecord record;
  record.row = 1;
  while (true) {
    std::string cell;
    size_t j = i;
    while (j < n && isBlank(text[j])) ++j;
    if (j < n && text[j] == '"') {
      for (++j;; ++j) {
        if (j >= n) {
          *error = "row " + std::to_string(record.row) + ": a quoted cell is not closed";
          return false;
        }
        if (text[j] == '"') {
          if (j + 1 < n && text[j + 1] == '"') {
            cell += '"';
            ++j;
            continue;
          }
          ++j;
          break;
        }
        cell += text[j];
      }
      while (j < n && isBlank(text[j])) ++j;
      if (j < n && text[j] != ',' && text[j] != '\n' && text[j] != '\r') {
        *error = "row " + std::to_string(record.row) + ", cell " +
                 std::to_string(record.cells.size() + 1) + ": text after the closing quote";
        return false;
      }
    } else {
      j = i;
      while (j < n && text[j] != ',' && text[j] != '\n' && text[j] != '\r') ++j;
      cell = trimmed(text.substr(i, j - i));
    }
    record.cells.push_back(std::move(cell));
    if (j >= n) {
      records->push_back(std::move(record));
      return true;
    }
    if (text[j] == ',') {
      i = j + 1;
      continue;
    }
    // A line end: CRLF, LF or a lone CR.
    if (text[j] == '\r' && j + 1 < n && text[j + 1] == '\n') ++j;
    i = j + 1;
    const int next = record.row + 1;
    records->push_back(std::move(record));
    if (i >= n) return true;  // the last line's end, not an empty row after it
    record = CsvRecord();
    record.row = next;
  }
}

bool readSettingsFile(SettingsFile* file, std::string* error) {
  const std::string& path = file->path;
  auto fail = [&](const std::string& what) {
    *error = path + ": " + what;
    return false;
  };

  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) return fail("no such settings file");
  if (fs::is_directory(status)) return fail("is a folder, not a settings file");
  const std::uintmax_t size = fs::file_size(path, ec);
  if (!ec && size > kMaxFileBytes) return fail("too large for a settings file");
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return fail("cannot be read");
  // Read up to the limit: a pipe or a device states no size.
  std::string text;
  char chunk[65536];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    text.append(chunk, static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxFileBytes) return fail("too large for a settings file");
  }
  if (in.bad()) return fail("cannot be read");
  return readSettingsText(text, file, error);
}

bool readSettingsText(const std::string& text, SettingsFile* file, std::string* error) {
  const std::string& path = file->path;
  auto failAt = [&](int row, const std::string& column, const std::string& what) {
    *error = path + ", row " + std::to_string(row) + ", column " + column + ": " + what;
    return false;
  };
  auto fail = [&](const std::string& what) {
    *error = path + ": " + what;
    return false;
  };
  if (text.empty()) return fail("empty; expected a header row naming the columns");
  if (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0) {
    return fail("is UTF-16 text; save it as CSV in UTF-8");
  }
  if (text.find('\0') != std::string::npos) return fail("holds NUL bytes; not a CSV text file");

  std::vector<CsvRecord> records;
  std::string csvError;
  if (!parseCsv(text, &records, &csvError)) return fail(csvError);

  size_t at = 0;
  while (at < records.size() && blankRecord(records[at])) ++at;
  if (at == records.size()) return fail("empty; expected a header row naming the columns");
  const CsvRecord& header = records[at++];
  std::vector<Column> columns;
  bool haveFile = false;
  for (const std::string& cell : header.cells) {
    Column column;
    column.name = cell;
    const std::string name = lowered(trimmed(cell));
    if (name == "file") {
      column.file = true;
    } else if (!name.empty()) {
      column.setting = findSetting(name);
      if (column.setting < 0) {
        std::string hint = "unknown column; the columns are " + knownColumns();
        if (name.find(';') != std::string::npos) hint += " (separated by commas, not semicolons)";
        return failAt(header.row, inQuotes(cell), hint);
      }
    }
    for (const Column& earlier : columns) {
      if (!name.empty() && lowered(trimmed(earlier.name)) == name) {
        return failAt(header.row, cell, "named twice");
      }
    }
    haveFile = haveFile || column.file;
    columns.push_back(column);
  }
  if (!haveFile) {
    return fail("row " + std::to_string(header.row) +
                ": no 'file' column; the header names the video column 'file'");
  }

  std::error_code ec;
  const fs::path folder = fs::path(path).parent_path();
  std::vector<SettingsRow> written;  // the rows as written, before globs and folders are matched
  for (; at < records.size(); ++at) {
    const CsvRecord& record = records[at];
    if (blankRecord(record)) continue;
    for (size_t c = columns.size(); c < record.cells.size(); ++c) {
      if (!record.cells[c].empty()) {
        return fail("row " + std::to_string(record.row) + ": " +
                    std::to_string(record.cells.size()) + " cells, but the header names " +
                    std::to_string(columns.size()) + " columns");
      }
    }
    SettingsRow row;
    row.row = record.row;
    ScoreOptions checked;
    for (size_t c = 0; c < columns.size() && c < record.cells.size(); ++c) {
      const Column& column = columns[c];
      const std::string& cell = record.cells[c];
      if (column.file) {
        if (cell.empty()) return failAt(record.row, "file", "empty; every row names a video");
        const fs::path video(cell);
        const bool glob = isGlob(cell);
        // A glob's folder is taken as it is written: its own brackets and
        // stars are no pattern.
        row.video =
            video.is_relative() && !folder.empty()
                ? (glob ? globEscaped(folder.string()) + "/" + cell : (folder / video).string())
                : cell;
        if (glob) {
          row.match = RowMatch::kGlob;
        } else {
          const fs::file_status videoStatus = fs::status(row.video, ec);
          if (!fs::exists(videoStatus)) {
            return failAt(record.row, "file", "no such file " + inQuotes(row.video));
          }
          if (fs::is_directory(videoStatus)) row.match = RowMatch::kFolder;
        }
      } else if (!cell.empty()) {
        if (column.setting < 0) {
          return failAt(record.row, "number " + std::to_string(c + 1),
                        "a value under a column without a name");
        }
        const VideoSetting& setting = videoSettings()[static_cast<size_t>(column.setting)];
        std::string problem;
        if (!setting.parse(cell, &checked, &problem)) {
          return failAt(record.row, column.name, problem);
        }
        if (setting.path) {
          // A path, from the settings file's folder.
          const fs::path given(cell);
          const std::string joined =
              given.is_relative() && !folder.empty() ? (folder / given).string() : cell;
          if (!fs::is_regular_file(joined, ec)) {
            return failAt(record.row, column.name, "no such file " + inQuotes(joined));
          }
          row.values.emplace_back(column.setting, joined);
          continue;
        }
        row.values.emplace_back(column.setting, cell);
      }
    }
    if (row.video.empty()) return failAt(record.row, "file", "empty; every row names a video");
    written.push_back(std::move(row));
  }
  return resolveRows(written, file, error);
}

ScoreOptions rowOptions(const ScoreOptions& options, const SettingsRow& row) {
  ScoreOptions out = options;
  for (const auto& [index, text] : row.values) {
    std::string problem;
    // Checked when the file was read; a maze value read is given by hand.
    videoSettings()[static_cast<size_t>(index)].parse(text, &out, &problem);
  }
  return out;
}
