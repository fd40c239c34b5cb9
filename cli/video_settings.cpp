#include "cli/video_settings.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "analysis/frame_tracker.h"
#include "analysis/number_text.h"

using nlohmann::ordered_json;

namespace {

// Latest stream time accepted for start and background_at, seconds.
constexpr double kMaxSeconds = 1e7;

// A number of seconds: digits with an optional decimal point, nothing else.
bool parseSeconds(const std::string& text, double* out) {
  if (text.empty() || text.size() > 32 || text == ".") return false;
  bool point = false;
  for (char c : text) {
    if (c == '.') {
      if (point) return false;
      point = true;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  errno = 0;
  const double value = std::strtod(text.c_str(), nullptr);
  if (errno != 0 || value > kMaxSeconds) return false;
  *out = value;
  return true;
}

// Seconds as parseSeconds reads them; false with *problem when text is
// none, naming the alternatives a setting also takes (" or 'none'").
bool readSecondsOr(const std::string& text, double* out, std::string* problem,
                   const std::string& alternatives) {
  if (parseSeconds(text, out)) return true;
  *problem = "expected seconds as a number of 0 or more (such as 1 or 2.5)" + alternatives +
             ", got " + inQuotes(text);
  return false;
}
bool readSeconds(const std::string& text, double* out, std::string* problem) {
  return readSecondsOr(text, out, problem, std::string());
}

// The exclude box as four whole numbers "X0,Y0,W,H".
bool parseBox(const std::string& text, ExcludeBox* box) {
  double values[4];
  size_t begin = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t comma = text.find(',', begin);
    const bool last = i == 3;
    if (last != (comma == std::string::npos)) return false;
    const std::string part = text.substr(begin, last ? std::string::npos : comma - begin);
    long value = 0;
    if (!parseWhole(part, 0, kMaxFrameSide, &value)) return false;
    values[i] = static_cast<double>(value);
    begin = comma + 1;
  }
  *box = ExcludeBox{values[0], values[1], values[2], values[3]};
  return true;
}

bool parseYesNo(const std::string& text, bool* out) {
  if (text == "yes" || text == "true" || text == "1") {
    *out = true;
  } else if (text == "no" || text == "false" || text == "0") {
    *out = false;
  } else {
    return false;
  }
  return true;
}

// Degrees: a decimal number with an optional sign.
bool readDegrees(const std::string& text, double* out) {
  const size_t digits = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (!parseSeconds(text.substr(digits), out)) return false;
  if (text[0] == '-') *out = -*out;
  return true;
}

// The maze's angle in degrees, above -90 and up to 90.
bool readAngle(const std::string& text, double* out, std::string* problem) {
  double value = 0;
  if (readDegrees(text, &value) && -90 < value && value <= 90) {
    *out = value;
    return true;
  }
  *problem = "expected degrees above -90 and up to 90 (such as 30 or -12.5), got " +
             inQuotes(text);
  return false;
}

// How far the arms meet off square, degrees from -10 to 10.
bool readSkew(const std::string& text, double* out, std::string* problem) {
  double value = 0;
  if (readDegrees(text, &value) && -10 <= value && value <= 10) {
    *out = value;
    return true;
  }
  *problem = "expected degrees from -10 to 10 (such as 2.5 or -3), got " + inQuotes(text);
  return false;
}

// A setting without its functions yet; fileValues as in VideoSetting.
VideoSetting named(const char* name, const char* fileValues = nullptr) {
  VideoSetting s;
  s.name = name;
  s.fileValues = fileValues;
  return s;
}

// The makers of the table's rows, one per kind of value. Each takes the
// setting's field as a function from ScoreOptions to a reference to it, for
// reading and for storing: [](auto& o) -> auto& { return o.field; }.

// A number that read takes from text: bool read(text, double* value,
// std::string* problem).
template <typename Read, typename Field>
VideoSetting numberSetting(const char* name, Read read, Field field) {
  VideoSetting s = named(name);
  s.parse = [=](const std::string& text, ScoreOptions* o, std::string* problem) {
    double value = 0;
    if (!read(text, &value, problem)) return false;
    field(*o) = value;
    return true;
  };
  s.format = [=](const ScoreOptions& o) { return plainNumber(field(o)); };
  s.json = [=](const ScoreOptions& o) { return plainNumberJson(field(o)); };
  return s;
}

// A whole number from min to max.
template <typename Field>
VideoSetting wholeSetting(const char* name, long min, long max, Field field) {
  auto read = [=](const std::string& text, double* value, std::string* problem) {
    long whole = 0;
    if (!parseWhole(text, min, max, &whole)) {
      *problem = wholeProblem(min, max, text);
      return false;
    }
    *value = static_cast<double>(whole);
    return true;
  };
  return numberSetting(name, read, field);
}

// Seconds of stream time, 0 or more.
template <typename Field>
VideoSetting secondsSetting(const char* name, Field field) {
  return numberSetting(name, readSeconds, field);
}

// yes or no (also true/false, 1/0).
template <typename Field>
VideoSetting yesNoSetting(const char* name, Field field) {
  VideoSetting s = named(name, "yes/no");
  s.parse = [=](const std::string& text, ScoreOptions* o, std::string* problem) {
    bool value = false;
    if (!parseYesNo(text, &value)) {
      *problem = "expected 'yes' or 'no', got " + inQuotes(text);
      return false;
    }
    field(*o) = value;
    return true;
  };
  s.format = [=](const ScoreOptions& o) { return std::string(field(o) ? "yes" : "no"); };
  s.json = [=](const ScoreOptions& o) { return ordered_json(field(o)); };
  return s;
}

// One of two words, for a flag that is false with the first, true with the second.
template <typename Field>
VideoSetting twoWordSetting(const char* name, const char* no, const char* yes, Field field) {
  VideoSetting s = named(name);
  s.parse = [=](const std::string& text, ScoreOptions* o, std::string* problem) {
    if (text != no && text != yes) {
      *problem = "expected " + inQuotes(no) + " or " + inQuotes(yes) + ", got " + inQuotes(text);
      return false;
    }
    field(*o) = text == yes;
    return true;
  };
  s.format = [=](const ScoreOptions& o) { return std::string(field(o) ? yes : no); };
  s.json = [=](const ScoreOptions& o) { return ordered_json(field(o) ? yes : no); };
  return s;
}

// Seconds of stream time, or none; the field is a std::optional<double>.
template <typename Field>
VideoSetting secondsOrNoneSetting(const char* name, Field field,
                                  const std::string& alternatives = " or 'none'") {
  VideoSetting s = named(name, "seconds or none");
  s.parse = [=](const std::string& text, ScoreOptions* o, std::string* problem) {
    double value = 0;
    if (text == "none") {
      field(*o).reset();
    } else if (readSecondsOr(text, &value, problem, alternatives)) {
      field(*o) = value;
    } else {
      return false;
    }
    return true;
  };
  s.format = [=](const ScoreOptions& o) {
    return field(o) ? plainNumber(*field(o)) : std::string("none");
  };
  s.json = [=](const ScoreOptions& o) {
    return field(o) ? plainNumberJson(*field(o)) : ordered_json(nullptr);
  };
  return s;
}

// A whole number from min to max, or "auto": measured from the video, which
// sets the flag autoField.
template <typename Field, typename AutoField>
VideoSetting wholeOrAutoSetting(const char* name, long min, long max, Field field,
                                AutoField autoField) {
  VideoSetting s = wholeSetting(name, min, max, field);
  const auto parseWholeValue = s.parse;
  const auto formatWhole = s.format;
  const auto jsonWhole = s.json;
  s.fileValues = "a number or auto";
  s.parse = [=](const std::string& text, ScoreOptions* o, std::string* problem) {
    if (text == "auto") {
      autoField(*o) = true;
      return true;
    }
    if (!parseWholeValue(text, o, problem)) {
      *problem = wholeProblem(min, max, text, "'auto'");
      return false;
    }
    autoField(*o) = false;
    return true;
  };
  s.format = [=](const ScoreOptions& o) {
    return autoField(o) ? std::string("auto") : formatWhole(o);
  };
  s.json = [=](const ScoreOptions& o) { return autoField(o) ? ordered_json("auto") : jsonWhole(o); };
  return s;
}

// The background: a stream time whose frame is saved, "median" for the
// median of frames over the run, or none.
VideoSetting backgroundSetting(const char* name) {
  VideoSetting s = secondsOrNoneSetting(
      name, [](auto& o) -> auto& { return o.backgroundAt; }, ", 'median' or 'none'");
  const auto parseSecondsOrNone = s.parse;
  const auto formatSecondsOrNone = s.format;
  const auto jsonSecondsOrNone = s.json;
  s.fileValues = "seconds, median or none";
  s.parse = [=](const std::string& text, ScoreOptions* o, std::string* problem) {
    if (text == "median") {
      o->medianBackground = true;
      o->backgroundAt.reset();
      return true;
    }
    if (!parseSecondsOrNone(text, o, problem)) return false;
    o->medianBackground = false;
    return true;
  };
  s.format = [=](const ScoreOptions& o) {
    return o.medianBackground ? std::string("median") : formatSecondsOrNone(o);
  };
  s.json = [=](const ScoreOptions& o) {
    return o.medianBackground ? ordered_json("median") : jsonSecondsOrNone(o);
  };
  return s;
}

// A number above 0 (digits and a point), or none; the field is a
// std::optional<double>.
template <typename Field>
VideoSetting positiveOrNoneSetting(const char* name, Field field) {
  VideoSetting s = secondsOrNoneSetting(name, field);
  s.fileValues = "a number above 0 or none";
  const auto parseSecondsOrNone = s.parse;
  s.parse = [=](const std::string& text, ScoreOptions* o, std::string* problem) {
    ScoreOptions parsed = *o;
    if (!parseSecondsOrNone(text, &parsed, problem)) return false;
    if (field(parsed) && !(*field(parsed) > 0)) {
      *problem = "expected a number above 0 or 'none', got " + inQuotes(text);
      return false;
    }
    *o = parsed;
    return true;
  };
  return s;
}

// The span to score: seconds above 0, or none (up to 360 s).
VideoSetting durationSetting(const char* name) {
  VideoSetting s = positiveOrNoneSetting(name, [](auto& o) -> auto& { return o.duration; });
  s.fileValues = "seconds or none";
  return s;
}

// The bins' length: seconds of at least a step, or none.
VideoSetting binsSetting(const char* name) {
  VideoSetting s = positiveOrNoneSetting(name, [](auto& o) -> auto& { return o.binSeconds; });
  s.fileValues = "seconds or none";
  const auto parsePositive = s.parse;
  s.parse = [=](const std::string& text, ScoreOptions* o, std::string* problem) {
    ScoreOptions parsed = *o;
    if (!parsePositive(text, &parsed, problem)) return false;
    if (parsed.binSeconds && *parsed.binSeconds < kPlaybackStep - 1e-9) {
      *problem = "expected seconds of at least one step (0.1) or 'none', got " + inQuotes(text);
      return false;
    }
    *o = parsed;
    return true;
  };
  return s;
}

// yes, no or auto; auto (the field left empty) lets the scorer decide.
template <typename Field>
VideoSetting yesNoAutoSetting(const char* name, Field field) {
  VideoSetting s = named(name, "yes/no/auto");
  s.parse = [=](const std::string& text, ScoreOptions* o, std::string* problem) {
    bool value = false;
    if (text == "auto") {
      field(*o).reset();
    } else if (parseYesNo(text, &value)) {
      field(*o) = value;
    } else {
      *problem = "expected 'yes', 'no' or 'auto', got " + inQuotes(text);
      return false;
    }
    return true;
  };
  s.format = [=](const ScoreOptions& o) {
    return std::string(!field(o) ? "auto" : *field(o) ? "yes" : "no");
  };
  s.json = [=](const ScoreOptions& o) {
    return field(o) ? ordered_json(*field(o)) : ordered_json("auto");
  };
  return s;
}

// The animal: bright, dark (levels inverted), or auto (measured).
VideoSetting animalSetting(const char* name) {
  VideoSetting s = named(name);
  s.parse = [](const std::string& text, ScoreOptions* o, std::string* problem) {
    if (text != "bright" && text != "dark" && text != "auto") {
      *problem = "expected 'bright', 'dark' or 'auto', got " + inQuotes(text);
      return false;
    }
    o->autoAnimal = text == "auto";
    if (!o->autoAnimal) o->settings.invertLevels = text == "dark";
    return true;
  };
  s.format = [](const ScoreOptions& o) {
    return std::string(o.autoAnimal ? "auto" : o.settings.invertLevels ? "dark" : "bright");
  };
  s.json = [format = s.format](const ScoreOptions& o) { return ordered_json(format(o)); };
  return s;
}

// How a frame's region is decided: ratio or centroid.
VideoSetting decideSetting(const char* name) {
  VideoSetting s = named(name);
  s.parse = [](const std::string& text, ScoreOptions* o, std::string* problem) {
    if (text != "ratio" && text != "centroid") {
      *problem = "expected 'ratio' or 'centroid', got " + inQuotes(text);
      return false;
    }
    o->settings.decide = text == "ratio" ? DecideRule::kRatio : DecideRule::kCentroid;
    return true;
  };
  s.format = [](const ScoreOptions& o) {
    return std::string(o.settings.decide == DecideRule::kRatio ? "ratio" : "centroid");
  };
  s.json = [s](const ScoreOptions& o) { return ordered_json(s.format(o)); };
  return s;
}

// The exclude box: four whole numbers X0,Y0,W,H that also turn it on, or
// none, which turns it off and keeps the box.
VideoSetting excludeBoxSetting(const char* name) {
  VideoSetting s = named(name, "X0,Y0,W,H or none");
  s.parse = [](const std::string& text, ScoreOptions* o, std::string* problem) {
    if (text == "none") {
      o->settings.excludeBox = false;
    } else if (parseBox(text, &o->excludeBox)) {
      o->settings.excludeBox = true;
    } else {
      *problem = "expected four whole numbers X0,Y0,W,H from 0 to " +
                 std::to_string(kMaxFrameSide) + " (such as 340,0,146,26) or 'none', got " +
                 inQuotes(text);
      return false;
    }
    return true;
  };
  s.format = [](const ScoreOptions& o) {
    const ExcludeBox& b = o.excludeBox;
    if (!o.settings.excludeBox) return std::string("none");
    return plainNumber(b.x0) + "," + plainNumber(b.y0) + "," + plainNumber(b.w) + "," +
           plainNumber(b.h);
  };
  s.json = [](const ScoreOptions& o) {
    const ExcludeBox& b = o.excludeBox;
    if (!o.settings.excludeBox) return ordered_json(nullptr);
    return ordered_json::array({plainNumberJson(b.x0), plainNumberJson(b.y0),
                                plainNumberJson(b.w), plainNumberJson(b.h)});
  };
  return s;
}

// Free text on one line, such as a group's name: up to kMaxLabel bytes, no
// line breaks or other control characters.
constexpr size_t kMaxLabel = 200;

template <typename Field>
VideoSetting labelSetting(const char* name, Field field) {
  VideoSetting s = named(name, "any text");
  s.parse = [=](const std::string& text, ScoreOptions* o, std::string* problem) {
    const bool control = std::any_of(text.begin(), text.end(), [](char c) {
      return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
    if (control || text.size() > kMaxLabel) {
      *problem = "expected text on one line of up to " + std::to_string(kMaxLabel) +
                 " bytes, got " + inQuotes(text.substr(0, 40) + (text.size() > 40 ? "…" : ""));
      return false;
    }
    field(*o) = text;
    return true;
  };
  s.format = [=](const ScoreOptions& o) { return field(o); };
  s.json = [=](const ScoreOptions& o) { return ordered_json(field(o)); };
  return s;
}

// A file's path, or none for empty text.
template <typename Field>
VideoSetting pathSetting(const char* name, Field field) {
  VideoSetting s = named(name, "a path");
  s.path = true;
  s.parse = [=](const std::string& text, ScoreOptions* o, std::string* problem) {
    const bool control = std::any_of(text.begin(), text.end(), [](char c) {
      return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
    if (control || text.size() > 4096) {
      *problem = "expected a path on one line, got " +
                 inQuotes(text.substr(0, 40) + (text.size() > 40 ? "…" : ""));
      return false;
    }
    field(*o) = text;
    return true;
  };
  s.format = [=](const ScoreOptions& o) { return field(o); };
  s.json = [=](const ScoreOptions& o) {
    return field(o).empty() ? ordered_json(nullptr) : ordered_json(field(o));
  };
  return s;
}

// An option that takes a value; usage names it first ("--x0 N").
SettingOption valueOption(const std::string& usage, const std::string& help,
                          const std::string& noneMeans = std::string()) {
  SettingOption o;
  o.name = usage.substr(0, usage.find(' '));
  o.usage = usage;
  o.help = help;
  o.noneMeans = noneMeans;
  return o;
}

// A flag that stands for value; on and off say the default in words.
SettingOption flagOption(const std::string& name, const std::string& value,
                         const std::string& help, const std::string& on,
                         const std::string& off) {
  SettingOption o;
  o.name = name;
  o.flag = value;
  o.usage = name;
  o.help = help;
  o.flagOn = on;
  o.flagOff = off;
  return o;
}

SettingOption appliedLast(SettingOption o) {
  o.last = true;
  return o;
}

VideoSetting row(VideoSetting setting, std::vector<SettingOption> options,
                 SettingRole role = SettingRole::kPlain) {
  setting.options = std::move(options);
  setting.role = role;
  return setting;
}

// A row of one of the maze's values: a value read also marks it given by
// hand (value, a bit of ScoreOptions::mazeGiven), so that it wins over
// what the maze finder finds; the summary table heads it tableHeading.
VideoSetting mazeRow(VideoSetting setting, std::vector<SettingOption> options, unsigned value,
                     const char* tableHeading) {
  const auto parse = setting.parse;
  setting.parse = [=](const std::string& text, ScoreOptions* o, std::string* problem) {
    if (!parse(text, o, problem)) return false;
    o->mazeGiven |= value;
    return true;
  };
  setting.mazeValue = value;
  setting.tableHeading = tableHeading;
  return row(std::move(setting), std::move(options), SettingRole::kBoundary);
}

// The table, in the summary's column order. A row: the setting made by the
// maker of its kind of value, with its name and field; its command-line
// options; its role. To add a setting, add its row here (see
// video_settings.h); the command line, settings files, summaries and --help
// take it from here.
std::vector<VideoSetting> makeTable() {
  return {
      mazeRow(wholeSetting("x0", 0, kMaxFrameSide,
                       [](auto& o) -> auto& { return o.settings.boundaryX0; }),
          {valueOption("--x0 N", "maze centre, pixels; up to the frame size")},
          kMazeX0, "X0"),
      mazeRow(wholeSetting("y0", 0, kMaxFrameSide,
                       [](auto& o) -> auto& { return o.settings.boundaryY0; }),
          {valueOption("--y0 N", "maze centre, pixels; up to the frame size")},
          kMazeY0, "Y0"),
      mazeRow(wholeSetting("r", 0, kMaxFrameSide,
                       [](auto& o) -> auto& { return o.settings.boundaryR; }),
          {valueOption("--r N", "half-width of the arms, pixels")}, kMazeR, "R"),
      row(yesNoSetting("auto_maze", [](auto& o) -> auto& { return o.autoMaze; }),
          {flagOption("--auto-maze", "yes",
                      "find the maze's values not given (X0, Y0, R, the\n"
                      "angle, the skew, the arm length) in the background\n"
                      "(or the first frame); with X0, Y0, R and the angle\n"
                      "given nothing is searched; a video without a plus\n"
                      "maze in it fails with 'no maze found: REASON'",
                      "on", "off"),
           flagOption("--no-auto-maze", "no",
                      "the maze's values not given are the desktop\n"
                      "program's, not found",
                      "on", "off")},
          SettingRole::kFindsBoundary),
      row(excludeBoxSetting("exclude"),
          {valueOption("--exclude X0,Y0,W,H", "the exclude box"),
           appliedLast(flagOption("--no-exclude", "none", "do not blank the exclude box",
                                  "it is not blanked", "it is blanked"))}),
      row(wholeOrAutoSetting("pixel_threshold", 0, 255,
                             [](auto& o) -> auto& { return o.settings.pixelThreshold; },
                             [](auto& o) -> auto& { return o.autoPixelThreshold; }),
          {valueOption("--pixel-threshold N|auto",
                       "level above which a pixel is active, 0-255; auto:\n"
                       "0.4 of the animal's contrast to the background, at\n"
                       "least 5 noise sigmas")}),
      row(wholeOrAutoSetting("pixel_count_threshold", 0, kMaxFramePixels,
                             [](auto& o) -> auto& { return o.settings.pixelCountThreshold; },
                             [](auto& o) -> auto& { return o.autoPixelCountThreshold; }),
          {valueOption("--pixel-count-threshold N|auto",
                       "active pixels needed for a decision; auto: a\n"
                       "quarter of the animal's typical active pixels")}),
      row(wholeSetting("ratio_threshold", 0, 100,
                       [](auto& o) -> auto& { return o.settings.ratioThreshold; }),
          {valueOption("--ratio-threshold N", "percent a region must exceed, 0-100")}),
      row(backgroundSetting("background_at"),
          {valueOption("--background-at SECONDS|median",
                       "save the frame at that time as background before the\n"
                       "run; median: the per-pixel median of 31 frames\n"
                       "spread over the run (no empty-maze frame needed)",
                       "background all zero")}),
      row(yesNoSetting("remove_background",
                       [](auto& o) -> auto& { return o.settings.removeBackground; }),
          {flagOption("--no-remove-background", "no", "do not subtract the background",
                      "not subtracted", "subtracted")}),
      row(secondsSetting("start", [](auto& o) -> auto& { return o.start; }),
          {valueOption("--start SECONDS", "position when the run starts")}),
      row(durationSetting("duration"),
          {valueOption("--duration SECONDS",
                       "the span scored from --start; a video that ends\n"
                       "before it is scored to its end, its status says so",
                       "360 s at most")}),
      row(binsSetting("bins"),
          {valueOption("--bins SECONDS",
                       "cut the run into bins of this much record time for\n"
                       "--bins-csv; each step counts in the bin its end\n"
                       "falls in, the last bin ends with the run",
                       "no bins")}),
      row(positiveOrNoneSetting("scale", [](auto& o) -> auto& { return o.scale; }),
          {valueOption("--scale PX_PER_CM", "the picture's pixels per cm, for lengths in cm",
                       "from --arm-width-cm")}),
      row(positiveOrNoneSetting("arm_width_cm", [](auto& o) -> auto& { return o.armWidthCm; }),
          {valueOption("--arm-width-cm W",
                       "the arm floor's width in cm (5 for a mouse maze, 10\n"
                       "for a rat's): the scale is 2R / W",
                       "lengths in pixels only")}),
      row(animalSetting("animal"),
          {valueOption("--animal bright|dark|auto",
                       "dark: gray levels inverted before background\n"
                       "removal, for a dark animal on a light maze; auto:\n"
                       "the side the moving pixels take against the\n"
                       "background")}),
      mazeRow(numberSetting("angle", readAngle, [](auto& o) -> auto& { return o.settings.angle; }),
          {valueOption("--angle DEG",
                       "the closed arms' axis from the picture's vertical,\n"
                       "clockwise, degrees (-90 < DEG <= 90); the regions\n"
                       "turn about X0, Y0")},
          kMazeAngle, "angle"),
      mazeRow(numberSetting("skew", readSkew, [](auto& o) -> auto& { return o.settings.skew; }),
          {valueOption("--skew DEG",
                       "the open arms' axis turned this much further than\n"
                       "square to the closed arms', clockwise, degrees\n"
                       "(-10 to 10): a camera not quite above the maze, or\n"
                       "pixels that are not square")},
          kMazeSkew, "skew"),
      mazeRow(wholeSetting("arm_length", 0, kMaxFrameSide,
                       [](auto& o) -> auto& { return o.settings.armLength; }),
          {valueOption("--arm-length N",
                       "pixels from the centre along each arm that are on\n"
                       "the maze (for --maze-mask); 0: to the frame's edges")},
          kMazeArmLength, "L"),
      row(yesNoAutoSetting("maze_mask", [](auto& o) -> auto& { return o.mazeMask; }),
          {flagOption("--maze-mask", "yes",
                      "only pixels on the maze's plus shape (within the arm\n"
                      "length) can be active",
                      "on", "on when the maze is searched"),
           flagOption("--no-maze-mask", "no", "every pixel can be active, even when the maze\nis searched",
                      "off", "on when the maze is searched")}),
      row(yesNoAutoSetting("square_pixels", [](auto& o) -> auto& { return o.squarePixels; }),
          {flagOption("--square-pixels", "yes",
                      "frames of non-square pixels (the pixel aspect the\n"
                      "file states) stretched to square ones first, so\n"
                      "that the maze keeps its shape; X0, Y0, R and the\n"
                      "arm length then count square pixels",
                      "on", "on when the maze is searched"),
           flagOption("--stored-pixels", "no",
                      "analyse the frames' own pixels, even when the\nmaze is searched",
                      "off", "on when the maze is searched")}),
      row(decideSetting("decide"),
          {valueOption("--decide ratio|centroid",
                       "ratio: the desktop program's rule; centroid: the\n"
                       "region holding the centroid of the active pixels\n"
                       "in the regions (a centroid off the maze keeps the\n"
                       "region)")}),
      row(yesNoAutoSetting("follow_exposure",
                           [](auto& o) -> auto& { return o.followExposure; }),
          {flagOption("--follow-exposure", "yes",
                      "compare each frame with the background scaled by\n"
                      "the frame's gain against it on the maze: a camera\n"
                      "that sets its own exposure brightens or darkens\n"
                      "whole frames",
                      "on", "on with a median background"),
           flagOption("--fixed-exposure", "no",
                      "compare each frame with the background as it is,\n"
                      "even against a median background",
                      "off", "on with a median background")}),
      row(labelSetting("group", [](auto& o) -> auto& { return o.group; }),
          {valueOption("--group NAME",
                       "the video's group (such as treatment, sex or day),\n"
                       "which --report compares; changing it alone does\n"
                       "not score a video again under --resume",
                       "no group")},
          SettingRole::kLabel),
      row(pathSetting("maze_picture", [](auto& o) -> auto& { return o.mazePicture; }),
          {valueOption("--maze-picture PNG",
                       "the picture of the camera's view the maze was\n"
                       "marked on (verdaxel-mark saves it): the video's\n"
                       "background is aligned to it and the marked maze\n"
                       "moves with a camera that moved; needs x0, y0, r\n"
                       "and angle given",
                       "the maze stays where it is given")}),
  };
}

}  // namespace

const std::vector<VideoSetting>& videoSettings() {
  static const std::vector<VideoSetting> table = makeTable();
  return table;
}

int findSetting(const std::string& name) {
  const std::vector<VideoSetting>& table = videoSettings();
  for (size_t i = 0; i < table.size(); ++i) {
    if (name == table[i].name) return static_cast<int>(i);
  }
  return -1;
}

std::vector<std::string> settingValues(const ScoreOptions& options) {
  std::vector<std::string> values;
  for (const VideoSetting& s : videoSettings()) values.push_back(s.format(options));
  return values;
}

std::string mazeGivenText(const ScoreOptions& options) {
  std::string names;
  for (const VideoSetting& s : videoSettings()) {
    if (s.givenIn(options)) names += (names.empty() ? "" : " ") + std::string(s.name);
  }
  return names.empty() ? "none" : names;
}

std::string mazeValuesText(const AnalysisSettings& settings) {
  ScoreOptions options;
  options.settings = settings;
  const std::vector<std::string> values = settingValues(options);
  std::string text;
  for (size_t k = 0; k < videoSettings().size(); ++k) {
    if (videoSettings()[k].mazeValue == 0) continue;
    text += (text.empty() ? "" : " ") + values[k];
  }
  return text;
}

bool parseWhole(const std::string& text, long min, long max, long* out) {
  if (text.empty() || text.size() > 12) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (value < min || value > max) return false;
  *out = value;
  return true;
}

std::string inQuotes(const std::string& text) { return "'" + text + "'"; }

std::string wholeProblem(long min, long max, const std::string& text,
                         const std::string& alternative) {
  const char* what = !text.empty() && text[0] == '-' ? "negative numbers are not allowed; " : "";
  return std::string(what) + "expected a whole number from " + std::to_string(min) + " to " +
         std::to_string(max) + (alternative.empty() ? "" : " or " + alternative) + ", got " +
         inQuotes(text);
}

std::string plainNumber(double value) {
  if (value == 0) value = 0;  // -0, as rounding a small negative value gives, is written 0
  std::string text;
  for (int decimals = 0; decimals <= 32; ++decimals) {
    text = fixedText(value, decimals);
    if (std::strtod(text.c_str(), nullptr) == value) break;
  }
  return text;
}

ordered_json plainNumberJson(double value) {
  const double written = std::strtod(plainNumber(value).c_str(), nullptr);
  if (std::isfinite(written) && std::fabs(written) < 1e15 && std::trunc(written) == written) {
    return static_cast<int64_t>(written);
  }
  return written;
}
