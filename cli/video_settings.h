#pragma once
// The settings a video is scored with, each described once in one table:
// its name (a settings file's column, the summary's CSV column and JSON
// key), its command-line options and their help, and how a value of it is
// read from text, written back as text and written as JSON. The command
// line, settings files, the summaries and --help all go by the table, in
// its order. A default ScoreOptions holds the desktop program's control
// defaults (AnalysisSettings{}); the scorer's own start from it
// (scorerDefaults, options.h), and --help shows those.

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/score_video.h"

// What a setting is to the others.
enum class SettingRole {
  kPlain,
  kBoundary,       // x0, y0 or r: replaced by what auto_maze finds
  kFindsBoundary,  // auto_maze
  // A label of the video, such as its group, that does not change how it
  // is scored: --resume keeps a row whose label alone differs and gives
  // it the new label.
  kLabel,
};

// A command-line option of a setting.
struct SettingOption {
  std::string name;   // "--x0"
  std::string flag;   // a flag: the setting's value it stands for; empty: takes a value
  std::string usage;  // the option as --help shows it: "--x0 N"
  std::string help;   // what it does, lines apart by '\n'; --help adds the default
  // A flag's default in --help: words for "the default is the flag's value"
  // and for "it is not".
  std::string flagOn;
  std::string flagOff;
  // An option that takes a value: what "none" as the default means, in --help.
  std::string noneMeans;
  // Applied after the other options, wherever it stands on the command line.
  bool last = false;
};

struct VideoSetting {
  const char* name = "";
  SettingRole role = SettingRole::kPlain;
  // One of the maze's values (kBoundary): its bit of ScoreOptions::mazeGiven.
  unsigned mazeValue = 0;
  // Whether options hold this maze value given by hand.
  bool givenIn(const ScoreOptions& o) const { return (o.mazeGiven & mazeValue) != 0; }
  // One of the maze's values: its name in the summary table's heading ("X0").
  const char* tableHeading = "";
  // A file's path: a settings file's relative one is taken from its folder.
  bool path = false;
  // --help's hint at its values in a settings file, such as "yes/no"; null: none.
  const char* fileValues = nullptr;
  std::vector<SettingOption> options;
  // Checks text as a value of the setting and stores it in *options. False,
  // with *problem saying what is wrong (without naming the setting), when
  // it is not one; *options is then unchanged.
  std::function<bool(const std::string& text, ScoreOptions* options, std::string* problem)>
      parse;
  // The value in options as text that parse reads back.
  std::function<std::string(const ScoreOptions& options)> format;
  // The value in options as JSON.
  std::function<nlohmann::ordered_json(const ScoreOptions& options)> json;
};

// Every setting, in the summary's column order.
//
// To add a setting: give its field a default in AnalysisSettings (or
// ScoreOptions), add one row to the table in video_settings.cpp, made by
// the maker of its kind of value (wholeSetting, yesNoSetting, ...) with its
// options, and use the field in the analysis. A new kind of value, such as
// a number or "auto", is a new maker: a parse, format and json function
// over the field.
const std::vector<VideoSetting>& videoSettings();

// The index of the setting called name; -1 for none.
int findSetting(const std::string& name);

// Every setting of options as text that the table's parse reads back, in
// the table's order: the settings cells of a summary row.
std::vector<std::string> settingValues(const ScoreOptions& options);

// The names of the maze's values given by hand in options, space apart;
// "none" for none.
std::string mazeGivenText(const ScoreOptions& options);

// The maze's values of settings, in the table's order (x0 y0 r angle skew
// arm_length), space apart.
std::string mazeValuesText(const AnalysisSettings& settings);

// Value checks shared with the other options.
// A whole number from min to max in decimal digits only: no sign, space,
// fraction or exponent.
bool parseWhole(const std::string& text, long min, long max, long* out);
// What is wrong with text as a whole number from min to max, or the
// alternative (such as "'auto'") where one is taken.
std::string wholeProblem(long min, long max, const std::string& text,
                         const std::string& alternative = std::string());
// text in single quotes, for messages.
std::string inQuotes(const std::string& text);
// A number in decimals, without an exponent (as the settings read it), as
// short as it can be written and read back as the same number.
std::string plainNumber(double value);
// The number plainNumber writes, as JSON: a whole one as an integer.
nlohmann::ordered_json plainNumberJson(double value);
