#pragma once
// Saving marked mazes into a settings file (cli/settings_file.h): a row per
// video with its centre, R, angle and arm length and the picture it was
// marked on, merged into the file's other rows and columns.
#include <cstdint>
#include <string>
#include <vector>

#include "mark/geometry.h"

// One video whose maze was marked.
struct MarkedVideo {
  std::string video;  // its path, as named on the command line
  MarkGeometry geometry;
  // The picture it was marked on: top-down RGB, width x height; none: no
  // picture is saved and the maze_picture cell is left as it was.
  std::vector<uint8_t> rgb;
  int width = 0;
  int height = 0;
};

// The folder that holds the pictures of settingsPath: "FILE.csv" ->
// "FILE-marked".
std::string pictureFolder(const std::string& settingsPath);

// The file cell of a video in the settings file at settingsPath: its path
// relative to the file's folder when it lies inside that folder, else its
// absolute path.
std::string fileCell(const std::string& video, const std::string& settingsPath);

// The text of the settings file at settingsPath once marked holds the
// videos' values: existing is the file's text (empty when it does not
// exist). Every column and row of it is kept; the columns x0, y0, r,
// angle, arm_length and maze_picture are added where missing, a video's
// row is the one whose file cell resolves to the same file (every such
// row), and a row is added at the end for a video that has none. The
// maze_picture cell of a video with a picture names *pictures)[i], a path
// from the settings file's folder: the one its row named in the picture
// folder before, else one after the video's name that no other row names,
// a number added where two videos share a name; a video without a picture
// gets an empty name and its cell is left as it was. False with *error set
// when existing is not a CSV table with a file column.
bool mergedSettings(const std::string& existing, const std::string& settingsPath,
                    const std::vector<MarkedVideo>& marked, std::string* out,
                    std::vector<std::string>* pictures, std::string* error);

// Saves the marked videos into the settings file at settingsPath: each
// picture as a PNG file in pictureFolder(settingsPath) named after the
// video (a number added where two videos share a name), then the settings
// file through a temporary file. False with *error set when the existing
// file cannot be read or is not a CSV table (the file is then untouched),
// or a file could not be written.
bool saveMarks(const std::string& settingsPath, const std::vector<MarkedVideo>& marked,
               std::string* error);

