#pragma once
// The videos of one run of verdaxel-mark and their plus, free of any window:
// which videos a run marks and how each is read, what the reading gave, the
// edits, "Same for the rest", and what Save writes.
#include <string>
#include <vector>

#include "cli/score_video.h"
#include "cli/settings_file.h"
#include "mark/geometry.h"
#include "mark/settings_writer.h"

struct MarkVideo {
  std::string path;      // as named on the command line or by the settings file
  ScoreOptions options;  // how its background and the finder's answer are read
  bool rowGave = false;  // its settings row gives the centre, R and the angle
  // Once read (MarkSession::loaded):
  bool loaded = false;
  std::string error;         // why there is no picture; empty when there is one
  std::vector<uint8_t> rgb;  // top-down RGB, width x height
  PictureSize picture;
  std::string source;  // where the plus came from, as the window shows it
  MarkGeometry geometry;
  // Save writes it: the plus was edited, kept, or given by "Same for the rest".
  bool marked = false;
};

// The options a video is read with: the scorer's defaults with the maze
// found (as verdaxel-score --auto), the row's values over them, stopping
// once the maze is placed or searched for, with the picture kept.
ScoreOptions markOptions(const ScoreOptions& scoring);

// The rows of the settings file at path that can be used, leniently: a
// file that does not exist has none, and columns the scorer does not know
// (or cells it would not take) are passed over, since marking only reads
// the values it can. False with *error set when the file exists and cannot
// be read, or is not a CSV table with a file column.
bool readRowsLeniently(const std::string& path, std::vector<SettingsRow>* rows, std::string* error);

// The videos of a run: those named (each with the settings row that names
// the same file, if any), or every row's video when none is named.
std::vector<MarkVideo> markVideos(const std::vector<std::string>& named,
                                  const std::vector<SettingsRow>& rows);

class MarkSession {
 public:
  explicit MarkSession(std::vector<MarkVideo> videos) : videos_(std::move(videos)) {}

  size_t size() const { return videos_.size(); }
  const MarkVideo& video(size_t i) const { return videos_.at(i); }

  // The result of scoreVideo for video i: its picture and the plus to start
  // from (startingPlus), unless "Same for the rest" gave it one already.
  void loaded(size_t i, VideoResult result);
  // The plus of video i edited (settled to its picture); marks it.
  void setGeometry(size_t i, const MarkGeometry& g);
  // Video i's plus kept as it is; marks it.
  void keep(size_t i);
  // Video i's plus given to every video after it; returns how many.
  size_t sameForRest(size_t i);
  // Whether anything was marked since the last save.
  bool unsaved() const { return unsaved_; }
  // The marked videos with their pictures, for saveMarks; a video that
  // could not be read is left out.
  std::vector<MarkedVideo> markedVideos() const;
  // Saves the marked videos into settingsPath; see saveMarks.
  bool save(const std::string& settingsPath, std::string* error);

 private:
  std::vector<MarkVideo> videos_;
  bool unsaved_ = false;
};
