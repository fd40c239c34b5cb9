/*
 * Writes marked videos into a settings table while keeping every row and column the table already
 * holds. saveMarks reads the file and mergedSettings parses it, finds or adds the six mark
 * columns, matches each video to every row naming the same file, chooses picture names and fills
 * the cells. Only after the merge succeeds are the PNG pictures written into the picture folder,
 * and the merged text is written last, through SafeFile. Matching rows and writing a new row's
 * file cell both treat relative paths as relative to the settings file's folder, as
 * readRowsLeniently does.
 */
#include "mark/settings_writer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <system_error>

#include "cli/plot.h"
#include "cli/report.h"
#include "cli/safe_file.h"
#include "cli/settings_file.h"
#include "cli/video_settings.h"

namespace fs = std::filesystem;

namespace {

// The columns a marked video fills, in the order a new file has them.
enum Column { kX0, kY0, kR, kAngle, kArmLength, kPicture, kColumnCount };
// Indexed by Column, so each name sits at the position of its enum value.
const char* const kColumnNames[kColumnCount] = {"x0",    "y0",         "r",
                                                "angle", "arm_length", "maze_picture"};

std::string lowered(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool blank(const CsvRecord& record) {
  return std::all_of(record.cells.begin(), record.cells.end(),
                     [](const std::string& c) { return trimmed(c).empty(); });
}

// The whole number a value is saved as.
std::string whole(double value) { return plainNumber(std::round(value)); }

std::string cellsLine(const std::vector<std::string>& cells) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += ',';
    line += csvField(cells[i]);
  }
  return line + "\n";
}

// The settings file's folder, for joining the paths in its cells.
fs::path folderOf(const std::string& settingsPath) { return fs::path(settingsPath).parent_path(); }

// A picture's name from the video's: its file name without the extension,
// with the characters that make trouble in a path or a shell left out.
std::string pictureStem(const std::string& video) {
  // For example, "clips/run 1.mp4" gives "run 1". Slashes and control characters become
  // underscores.
  std::string stem = fs::path(video).stem().string();
  for (char& c : stem) {
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
  }
  // An empty stem, ".", or "..", would not make a usable file name, so "video" is used instead.
  if (stem.empty() || stem == "." || stem == "..") stem = "video";
  return stem;
}

}  // namespace

std::string pictureFolder(const std::string& settingsPath) {
  fs::path path(settingsPath);
  // "data/s.csv" gives "data/s-marked", while "data/s.txt" keeps its extension and gives
  // "data/s.txt-marked".
  const std::string stem = path.extension() == ".csv" || path.extension() == ".CSV"
                               ? path.stem().string()
                               : path.filename().string();
  return (path.parent_path() / (stem + "-marked")).string();
}

std::string fileCell(const std::string& video, const std::string& settingsPath) {
  std::error_code ec;
  // If the video's absolute path cannot be formed, the path is returned as it was given.
  const fs::path absVideo = fs::absolute(video, ec).lexically_normal();
  if (ec) return video;
  const fs::path parent = folderOf(settingsPath);
  const fs::path folder =
      (parent.empty() ? fs::current_path(ec) : fs::absolute(parent, ec)).lexically_normal();
  if (ec) return absVideo.string();
  const fs::path relative = absVideo.lexically_relative(folder);
  // With settings "/d/s.csv", "/d/v/a.mp4" gives "v/a.mp4". But "/e/a.mp4" would give
  // "../e/a.mp4", which begins with "..", so the absolute path is used instead.
  if (relative.empty() || *relative.begin() == "..") return absVideo.string();
  return relative.string();
}

bool mergedSettings(const std::string& existing, const std::string& settingsPath,
                    const std::vector<MarkedVideo>& marked, std::string* out,
                    std::vector<std::string>* pictures, std::string* error) {
  auto fail = [&](const std::string& what) {
    *error = settingsPath + ": " + what + "; the file is left as it was";
    return false;
  };
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  size_t fileColumn = 0;
  // Empty or whitespace-only text starts a new table whose only column is file, at index 0.
  const bool blankText = existing.find_first_not_of(" \t\r\n") == std::string::npos;
  if (!blankText) {
    if (existing.find('\0') != std::string::npos) return fail("holds NUL bytes; not a CSV table");
    std::vector<CsvRecord> records;
    std::string csvError;
    if (!parseCsv(existing, &records, &csvError)) return fail("not a CSV table: " + csvError);
    size_t at = 0;
    while (at < records.size() && blank(records[at])) ++at;
    if (at == records.size()) return fail("no header row");
    // Blank records before the header are skipped. Blank rows after it are dropped from the output
    // as well.
    header = records[at++].cells;
    const auto file = std::find_if(header.begin(), header.end(), [](const std::string& c) {
      return lowered(trimmed(c)) == "file";
    });
    if (file == header.end()) return fail("no 'file' column in its header row");
    fileColumn = static_cast<size_t>(file - header.begin());
    for (; at < records.size(); ++at) {
      if (!blank(records[at])) rows.push_back(records[at].cells);
    }
  } else {
    header = {"file"};
  }

  size_t column[kColumnCount] = {};
  for (int c = 0; c < kColumnCount; ++c) {
    const auto found = std::find_if(header.begin(), header.end(), [&](const std::string& cell) {
      return lowered(trimmed(cell)) == kColumnNames[c];
    });
    // The index is taken before any push_back, so a missing column gets the index it is about to
    // be appended at.
    column[c] = static_cast<size_t>(found - header.begin());
    if (found == header.end()) header.push_back(kColumnNames[c]);
  }
  for (std::vector<std::string>& row : rows) {
    // Rows are padded to the widened header, so every column index below is in range. Rows longer
    // than the header stay as they are.
    if (row.size() < header.size()) row.resize(header.size());
  }

  // Each row's video, the way a settings file's reader joins it.
  const fs::path folder = folderOf(settingsPath);
  auto rowVideo = [&](const std::vector<std::string>& row) {
    const fs::path video(row[fileColumn]);
    return video.is_relative() && !folder.empty() ? (folder / video).string() : row[fileColumn];
  };
  std::vector<std::vector<size_t>> rowsOf(marked.size());
  std::vector<bool> rowMarked(rows.size(), false);
  for (size_t m = 0; m < marked.size(); ++m) {
    FileSet same;
    same.add(marked[m].video);
    for (size_t i = 0; i < rows.size(); ++i) {
      // Every row naming the same file belongs to the video, and all of them receive its values.
      // Rows with a blank file cell never match.
      if (!trimmed(rows[i][fileColumn]).empty() && same.contains(rowVideo(rows[i]))) {
        rowsOf[m].push_back(i);
        rowMarked[i] = true;
      }
    }
  }

  // The pictures' names: one a row named in the folder before, else a new
  // one no other row names.
  const std::string pictureDir = fs::path(pictureFolder(settingsPath)).filename().string();
  std::set<std::string> taken;
  for (size_t i = 0; i < rows.size(); ++i) {
    // Picture cells of rows not being marked are reserved, so those rows never share a picture
    // with a marked video.
    if (!rowMarked[i]) taken.insert(rows[i][column[kPicture]]);
  }
  pictures->assign(marked.size(), std::string());
  for (size_t m = 0; m < marked.size(); ++m) {
    // A video without pixels gets an empty name, and its picture cell is left unchanged below.
    if (marked[m].rgb.empty()) continue;
    for (const size_t i : rowsOf[m]) {
      const std::string& before = rows[i][column[kPicture]];
      const fs::path path(before);
      // An earlier name is reused only if it lies directly in the picture folder, ends in .png,
      // and is not already taken.
      if (path.parent_path() == pictureDir && path.extension() == ".png" &&
          taken.count(before) == 0) {
        (*pictures)[m] = before;
        break;
      }
    }
    if ((*pictures)[m].empty()) {
      const std::string stem = pictureStem(marked[m].video);
      std::string name = pictureDir + "/" + stem + ".png";
      // Two videos both named run.mp4 in different folders get "s-marked/run.png" and then
      // "s-marked/run-2.png".
      for (int n = 2; taken.count(name) > 0; ++n) {
        name = pictureDir + "/" + stem + "-" + std::to_string(n) + ".png";
      }
      (*pictures)[m] = name;
    }
    // The chosen name is reserved, so later videos in this save cannot pick it.
    taken.insert((*pictures)[m]);
  }

  for (size_t m = 0; m < marked.size(); ++m) {
    if (rowsOf[m].empty()) {
      rows.emplace_back(header.size());
      // A video with no row gets a new row at the end, padded to the header's width. Its file cell
      // is written so that rowVideo resolves it back to the same file.
      rows.back()[fileColumn] = fileCell(marked[m].video, settingsPath);
      rowsOf[m].push_back(rows.size() - 1);
    }
    const MarkGeometry& g = marked[m].geometry;
    for (const size_t i : rowsOf[m]) {
      std::vector<std::string>& row = rows[i];
      // Positions and lengths are rounded to the nearest whole number, for example 101.6 to 102,
      // before plainNumber formats them.
      row[column[kX0]] = whole(g.x0);
      row[column[kY0]] = whole(g.y0);
      row[column[kR]] = whole(g.r);
      // The angle keeps two decimals: 12.3456 becomes 1234.56, rounds to 1235 and is stored as
      // 12.35.
      row[column[kAngle]] = plainNumber(std::round(g.angle * 100) / 100);
      row[column[kArmLength]] = whole(g.armLength);
      if (!(*pictures)[m].empty()) row[column[kPicture]] = (*pictures)[m];
    }
  }

  std::string text = cellsLine(header);
  // Each cell is passed through csvField, and each line ends in "\n".
  for (const std::vector<std::string>& row : rows) text += cellsLine(row);
  *out = std::move(text);
  return true;
}

bool saveMarks(const std::string& settingsPath, const std::vector<MarkedVideo>& marked,
               std::string* error) {
  std::string existing;
  std::error_code ec;
  const fs::file_status status = fs::status(settingsPath, ec);
  if (fs::exists(status)) {
    if (fs::is_directory(status)) {
      *error = settingsPath + ": a folder, not a settings file";
      return false;
    }
    std::ifstream in(settingsPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in || in.bad()) {
      *error = settingsPath + ": could not be read; the file is left as it was";
      return false;
    }
    existing = text.str();
  }
  std::string merged;
  std::vector<std::string> pictures;
  // The merge runs before anything is written, so an unreadable or malformed table leaves both the
  // file and the picture folder untouched.
  if (!mergedSettings(existing, settingsPath, marked, &merged, &pictures, error)) return false;

  const fs::path folder = folderOf(settingsPath);
  bool madeFolder = false;
  for (size_t m = 0; m < marked.size(); ++m) {
    if (pictures[m].empty()) continue;
    if (!madeFolder) {
      const fs::path dir = pictureFolder(settingsPath);
      // The folder is made once, and only when at least one video has a picture to save.
      fs::create_directories(dir, ec);
      if (ec) {
        *error = dir.string() + ": the folder could not be made: " + ec.message();
        return false;
      }
      madeFolder = true;
    }
    const MarkedVideo& v = marked[m];
    const size_t needed =
        static_cast<size_t>(std::max(0, v.width)) * static_cast<size_t>(std::max(0, v.height)) * 3;
    // A picture failing its size check, or a failed write, returns at once. Pictures already
    // written stay on disk and the settings file is not changed.
    if (v.rgb.size() < needed || needed == 0) {
      *error = v.video + ": its picture is not " + std::to_string(v.width) + " x " +
               std::to_string(v.height) + " pixels";
      return false;
    }
    // Picture names are relative to the settings file's folder and begin with the picture folder's
    // name, so joining them gives a path inside pictureFolder.
    if (!writePicture((folder / pictures[m]).string(), v.rgb.data(), v.width, v.height, error)) {
      return false;
    }
  }
  SafeFile file;
  if (!file.open(settingsPath)) {
    *error = file.error();
    return false;
  }
  // The settings file is written only after every picture has been saved.
  file.write(merged);
  if (!file.commit()) {
    *error = file.error();
    return false;
  }
  return true;
}
