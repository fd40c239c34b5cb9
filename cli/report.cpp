#include "cli/report.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "analysis/number_text.h"
#include "analysis/regions.h"
#include "cli/version.h"
#include "cli/video_settings.h"

using nlohmann::ordered_json;

namespace {

// Seconds and percents are reported to a tenth.
ordered_json tenths(double value) { return std::strtod(fixedText(value, 1).c_str(), nullptr); }

// 100 * part / whole to a tenth; null when whole is 0.
ordered_json percent(double part, double whole) {
  return whole > 0 ? tenths(100.0 * part / whole) : ordered_json(nullptr);
}

// "found", "marked", "marked and followed", "given" or "default": where
// the maze a video was scored with came from.
std::string mazeFromText(const VideoResult& r) {
  const ScoreOptions& o = r.scoredWith;
  if (o.searchesMaze()) return r.mazeFound ? "found" : "";
  if (o.followsCamera()) return "marked and followed";
  if ((o.mazeGiven & kMazePlaced) == kMazePlaced) return "marked";
  return o.mazeGiven != 0 ? "given" : "default";
}

// A value of the camera's move, rounded to 1 / scale: given where the fit
// converged (a move past the limits too), null elsewhere.
ordered_json cameraValue(const VideoResult& r, double value, double scale) {
  if (!r.scoredWith.followsCamera() || !r.camera.fitted) return ordered_json(nullptr);
  const double rounded = std::round(value * scale) / scale;
  return ordered_json(rounded == 0 ? 0.0 : rounded);
}

// A column of the results.
struct ResultColumn {
  const char* name;     // in the CSV header and as JSON key
  const char* heading;  // in the readable table
  const char* unit;     // of its values, for the README's table; "" for none
  const char* meaning;  // for the README's table
  // The value of a scored video; null for none. Null for a video that
  // failed, unless whenFailed.
  ordered_json (*value)(const VideoResult& result);
  bool whenFailed = false;  // given for a video that failed too
  int decimals = 1;         // a fraction is written to this many decimals
  bool inTable = true;      // shown in the readable table too
};

// A region's time and entries (REGION_UPPER ... REGION_CENTER).
template <int kRegion>
ordered_json regionTime(const VideoResult& r) {
  return tenths(r.scores.regionTime[kRegion]);
}
template <int kRegion>
ordered_json regionEntries(const VideoResult& r) {
  return ordered_json(r.scores.regionEntries[kRegion]);
}

// A length of pixels in cm, where the picture's scale is known; else null.
ordered_json inCm(const VideoResult& r, double pixels) {
  const std::optional<double> scale = r.pixelsPerCm();
  return scale ? tenths(pixels / *scale) : ordered_json(nullptr);
}
// The distance travelled over the time scored; 0 for no time.
double meanSpeed(const VideoResult& r) {
  return r.scores.totalTime > 0 ? r.track.distance / r.scores.totalTime : 0;
}
template <int kRegion>
ordered_json regionDistancePx(const VideoResult& r) {
  return tenths(r.track.regionDistance[kRegion]);
}
template <int kRegion>
ordered_json regionDistanceCm(const VideoResult& r) {
  return inCm(r, r.track.regionDistance[kRegion]);
}

const ResultColumn kResultColumns[] = {
    {"file", "File", "",
     "the video's path as given (a settings file's relative path joined to its folder)",
     [](const VideoResult& r) { return ordered_json(r.file); }, true},
    {"closed_entries", "Closed entries", "count", "entries into a closed arm",
     [](const VideoResult& r) { return ordered_json(r.scores.closedEntries); }},
    {"open_entries", "Open entries", "count", "entries into an open arm",
     [](const VideoResult& r) { return ordered_json(r.scores.openEntries); }},
    {"open_arm_time", "Open arm (s)", "s",
     "time in the open arms, counted where a step's ratio passes the ratio threshold, as the "
     "desktop program counts it",
     [](const VideoResult& r) { return tenths(r.scores.openArmTime); }},
    {"total_time", "Total (s)", "s", "time scored: the steps whose frame was read and analysed",
     [](const VideoResult& r) { return tenths(r.scores.totalTime); }},
    {"record_time", "Record (s)", "s",
     "record time: the steps begun, the desktop program's \"Record Time\"; above total_time by "
     "the steps whose frame could not be read",
     [](const VideoResult& r) { return tenths(r.scores.elapsed); }},
    {"open_time_percent", "Open time %", "%", "100 × open_arm_time / total_time; empty for no time",
     [](const VideoResult& r) { return percent(r.scores.openArmTime, r.scores.totalTime); }},
    {"open_entries_percent", "Open entries %", "%",
     "100 × open_entries / (open + closed entries); empty for no entries",
     [](const VideoResult& r) {
       const RunScores& s = r.scores;
       return percent(s.openEntries, s.openEntries + s.closedEntries);
     }},
    {"center_time", "Centre (s)", "s",
     "time in the centre, the time before the first placing included",
     [](const VideoResult& r) { return tenths(r.scores.centerTime); }},
    {"closed_arm_time", "Closed arm (s)", "s", "time in the closed arms",
     [](const VideoResult& r) { return tenths(r.scores.closedArmTime); }},
    {"first_open_entry_latency", "First open (s)", "s",
     "record time of the first open-arm entry; empty for none",
     [](const VideoResult& r) {
       const double t = r.scores.firstOpenEntryTime;
       return t >= 0 ? tenths(t) : ordered_json(nullptr);
     }},
    // Each region's time and entries; the times add up to total_time, the
    // centre's holding undecided_time.
    {"upper_time", "Upper (s)", "s", "time in the upper closed arm", regionTime<REGION_UPPER>,
     false, 1, false},
    {"upper_entries", "Upper entries", "count", "entries into the upper closed arm",
     regionEntries<REGION_UPPER>, false, 1, false},
    {"lower_time", "Lower (s)", "s", "time in the lower closed arm", regionTime<REGION_LOWER>,
     false, 1, false},
    {"lower_entries", "Lower entries", "count", "entries into the lower closed arm",
     regionEntries<REGION_LOWER>, false, 1, false},
    {"left_time", "Left (s)", "s",
     "time in the left open arm, by the region the animal was placed in", regionTime<REGION_LEFT>,
     false, 1, false},
    {"left_entries", "Left entries", "count", "entries into the left open arm",
     regionEntries<REGION_LEFT>, false, 1, false},
    {"right_time", "Right (s)", "s",
     "time in the right open arm, by the region the animal was placed in", regionTime<REGION_RIGHT>,
     false, 1, false},
    {"right_entries", "Right entries", "count", "entries into the right open arm",
     regionEntries<REGION_RIGHT>, false, 1, false},
    {"center_entries", "Centre entries", "count", "moves from an arm into the centre",
     regionEntries<REGION_CENTER>, false, 1, false},
    {"undecided_time", "Undecided (s)", "s",
     "the steps before the first that placed the animal (part of center_time)",
     [](const VideoResult& r) { return tenths(r.scores.undecidedTime); }, false, 1, false},
    // The animal's track (track.h): in pixels, and in cm where the scale is
    // known; each region's distance by where its moves end.
    {"distance_px", "Distance (px)", "px",
     "distance travelled by the centroid of the animal's pixels on the maze, jitter under a "
     "quarter of R left out",
     [](const VideoResult& r) { return tenths(r.track.distance); }},
    {"distance_cm", "Distance (cm)", "cm",
     "distance_px at the scale of --scale or --arm-width-cm; empty without one",
     [](const VideoResult& r) { return inCm(r, r.track.distance); }, false, 1, false},
    {"mean_speed_px_s", "Speed (px/s)", "px/s", "distance_px / total_time",
     [](const VideoResult& r) { return tenths(meanSpeed(r)); }, false, 1, false},
    {"mean_speed_cm_s", "Speed (cm/s)", "cm/s", "distance_cm / total_time; empty without a scale",
     [](const VideoResult& r) { return inCm(r, meanSpeed(r)); }, false, 1, false},
    {"immobile_time", "Immobile (s)", "s",
     "time in still stretches of 2 s or more (under 0.8 R/s over half a second)",
     [](const VideoResult& r) { return tenths(r.track.immobileTime); }, false, 1, false},
    {"upper_distance_px", "", "px", "distance of the moves that end in the upper arm",
     regionDistancePx<REGION_UPPER>, false, 1, false},
    {"upper_distance_cm", "", "cm", "the same in cm; empty without a scale",
     regionDistanceCm<REGION_UPPER>, false, 1, false},
    {"lower_distance_px", "", "px", "distance of the moves that end in the lower arm",
     regionDistancePx<REGION_LOWER>, false, 1, false},
    {"lower_distance_cm", "", "cm", "the same in cm; empty without a scale",
     regionDistanceCm<REGION_LOWER>, false, 1, false},
    {"left_distance_px", "", "px", "distance of the moves that end in the left arm",
     regionDistancePx<REGION_LEFT>, false, 1, false},
    {"left_distance_cm", "", "cm", "the same in cm; empty without a scale",
     regionDistanceCm<REGION_LEFT>, false, 1, false},
    {"right_distance_px", "", "px", "distance of the moves that end in the right arm",
     regionDistancePx<REGION_RIGHT>, false, 1, false},
    {"right_distance_cm", "", "cm", "the same in cm; empty without a scale",
     regionDistanceCm<REGION_RIGHT>, false, 1, false},
    {"center_distance_px", "", "px", "distance of the moves that end in the centre",
     regionDistancePx<REGION_CENTER>, false, 1, false},
    {"center_distance_cm", "", "cm", "the same in cm; empty without a scale",
     regionDistanceCm<REGION_CENTER>, false, 1, false},
    {"outcome", "", "",
     "what became of the video, a word for code to read: ok, truncated, short, no background, "
     "or the kind of failure (the reference lists them); the status says it in words",
     [](const VideoResult& r) { return ordered_json(r.outcomeName()); }, true, 1, false},
    {"status", "Status", "",
     "ok, truncated: …, short: …, no background: …, or why the video was not scored",
     [](const VideoResult& r) { return ordered_json(r.status()); }, true},
};

constexpr size_t kResultCount = sizeof kResultColumns / sizeof kResultColumns[0];

// After the settings: the values the run used where a setting may leave
// them to be measured from the video ("auto"), and the animal's typical
// active pixels when it was measured. Null for a video that failed.
const ResultColumn kUsedColumns[] = {
    {"animal_used", "Animal", "",
     "bright or dark: the animal's side as used (measured with --animal auto)",
     [](const VideoResult& r) {
       return ordered_json(r.scoredWith.settings.invertLevels ? "dark" : "bright");
     }},
    {"pixel_threshold_used", "Pixel threshold", "level 0–255",
     "the pixel threshold used (measured with auto)",
     [](const VideoResult& r) { return plainNumberJson(r.scoredWith.settings.pixelThreshold); }},
    {"pixel_count_threshold_used", "Pixel count threshold", "px",
     "the pixel count threshold used (measured with auto)",
     [](const VideoResult& r) {
       return plainNumberJson(r.scoredWith.settings.pixelCountThreshold);
     }},
    {"animal_pixels", "Animal pixels", "px", "the animal's typical active pixels, where measured",
     [](const VideoResult& r) {
       return r.animal.found ? ordered_json(r.animal.animalPixels) : ordered_json(nullptr);
     }},
    {"rest_mended", "Rest mended", "px",
     "pixels of the median background mended where the animal rested; empty without a median",
     [](const VideoResult& r) {
       return r.restMended >= 0 ? ordered_json(r.restMended) : ordered_json(nullptr);
     }},
    {"placed_percent", "Placed %", "%",
     "100 × the analysed steps that placed the animal in a region / the analysed steps; empty "
     "for none",
     [](const VideoResult& r) { return percent(r.placedSteps, r.analysedSteps); }},
    {"arm_leaps", "Arm leaps", "count",
     "steps that placed the animal in an arm right after a step that placed it in another, past "
     "the centre: a leap no animal makes in 0.1 s",
     [](const VideoResult& r) { return ordered_json(r.armLeaps); }},
    {"exposure_low", "Exposure low", "gain",
     "the lowest gain of a frame against the background where the run follows the exposure; "
     "empty otherwise",
     [](const VideoResult& r) {
       return r.exposureHigh > 0 ? ordered_json(std::round(100 * r.exposureLow) / 100)
                                 : ordered_json(nullptr);
     },
     false, 2},
    {"exposure_high", "Exposure high", "gain", "the highest such gain; empty otherwise",
     [](const VideoResult& r) {
       return r.exposureHigh > 0 ? ordered_json(std::round(100 * r.exposureHigh) / 100)
                                 : ordered_json(nullptr);
     },
     false, 2},
    {"pixel_aspect", "Pixel aspect", "", "the pixel aspect the file states, W:H",
     [](const VideoResult& r) {
       return ordered_json(std::to_string(r.pixelAspectNum) + ":" +
                           std::to_string(r.pixelAspectDen));
     }},
    // The maze's values given by hand, which won over the finder's.
    {"maze_given", "Maze given", "",
     "the maze's values given by hand, which won over the finder's: none, or names such as x0 y0 r",
     [](const VideoResult& r) { return ordered_json(mazeGivenText(r.scoredWith)); }, true},
    // How sure the maze finder was of the maze it read, to hundredths:
    // given for a video refused as unsure too, null where it read none.
    {"maze_confidence", "Maze confidence", "0–1",
     "how sure the maze finder was, for a maze refused as unsure too; empty where it read none",
     [](const VideoResult& r) {
       return r.maze.plusRead ? ordered_json(std::round(100 * r.maze.confidence) / 100)
                              : ordered_json(nullptr);
     },
     true, 2},
    // Where the maze came from, and how a camera that moved since it was
    // marked moved it.
    {"maze_from", "Maze from", "",
     "found (by the maze finder), marked (x0, y0, r and angle given), marked and followed (and "
     "moved with the camera, --maze-picture), given (some of them given) or default",
     [](const VideoResult& r) { return ordered_json(mazeFromText(r)); }, false, 1, false},
    {"maze_marked", "Maze marked", "",
     "with --maze-picture: the maze as marked, before it moved with the camera: x0 y0 r angle "
     "skew arm_length; empty otherwise",
     [](const VideoResult& r) {
       return r.scoredWith.followsCamera() ? ordered_json(mazeValuesText(r.marked))
                                           : ordered_json(nullptr);
     },
     true, 1, false},
    {"camera_dx", "Camera dx", "px",
     "with --maze-picture: how far the picture's centre moved across since the maze was marked; "
     "empty otherwise",
     [](const VideoResult& r) { return cameraValue(r, r.camera.dx, 10); }, true, 1, false},
    {"camera_dy", "Camera dy", "px", "and down",
     [](const VideoResult& r) { return cameraValue(r, r.camera.dy, 10); }, true, 1, false},
    {"camera_turn", "Camera turn", "°", "and how far the picture turned, clockwise",
     [](const VideoResult& r) { return cameraValue(r, r.camera.turn, 100); }, true, 2, false},
    {"camera_scale", "Camera scale", "", "and how much it grew",
     [](const VideoResult& r) { return cameraValue(r, r.camera.scale, 1000); }, true, 3, false},
    // The plot file drawn of the video (--plot), for a video that failed
    // once its picture was read too; null where none was drawn.
    {"plot", "Plot", "", "the plot file drawn of the video (--plot); empty for none",
     [](const VideoResult& r) {
       return r.plot.empty() ? ordered_json(nullptr) : ordered_json(r.plot);
     },
     true},
};

// The used values of a video, in column order.
std::vector<ordered_json> usedValues(const VideoResult& result) {
  std::vector<ordered_json> values;
  for (const ResultColumn& column : kUsedColumns) {
    values.push_back(result.ok() || column.whenFailed ? column.value(result) : nullptr);
  }
  return values;
}

// The results of a video as typed values, in column order.
std::vector<ordered_json> resultValues(const VideoResult& result) {
  std::vector<ordered_json> values;
  for (size_t i = 0; i < kResultCount; ++i) {
    const ResultColumn& column = kResultColumns[i];
    values.push_back(result.ok() || column.whenFailed ? column.value(result) : nullptr);
  }
  return values;
}

// A result as the CSV and the table write it.
std::string resultText(const ordered_json& value, int decimals = 1) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_float()) return fixedText(value.get<double>(), decimals);
  if (value.is_number()) return value.dump();
  return std::string();
}

// Whether the setting's value is left out of a video's summary: the
// boundary of a video whose maze was to be found but was not.
bool unknown(const VideoSetting& setting, const VideoResult& result) {
  return setting.role == SettingRole::kBoundary && result.scoredWith.searchesMaze() &&
         !result.mazeFound && !setting.givenIn(result.scoredWith);
}

// A JSON value on one line, with a space after each ',' and ':'.
std::string jsonText(const ordered_json& value) {
  std::string out;
  if (value.is_object()) {
    for (const auto& [key, item] : value.items()) {
      out += (out.empty() ? "{" : ", ") + jsonString(key) + ": " + jsonText(item);
    }
    return out.empty() ? "{}" : out + "}";
  }
  if (value.is_array()) {
    for (const ordered_json& item : value) out += (out.empty() ? "[" : ", ") + jsonText(item);
    return out.empty() ? "[]" : out + "]";
  }
  return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// The command line's settings at the head of the JSON summary, in the form
// they were first written in: the exclude box always as its four numbers,
// with "exclude_box" saying whether it is blanked, and the setting that
// finds the boundary last.
ordered_json commandLineSettings(const ScoreOptions& options) {
  ordered_json out = ordered_json::object();
  const VideoSetting* findsBoundary = nullptr;
  for (const VideoSetting& setting : videoSettings()) {
    if (setting.role == SettingRole::kFindsBoundary) {
      findsBoundary = &setting;
    } else if (std::string(setting.name) == "exclude") {
      ScoreOptions blanked = options;
      blanked.settings.excludeBox = true;
      out[setting.name] = setting.json(blanked);
      out["exclude_box"] = options.settings.excludeBox;
    } else {
      out[setting.name] = setting.json(options);
    }
  }
  if (findsBoundary != nullptr) out[findsBoundary->name] = findsBoundary->json(options);
  return out;
}

// What the maze finder's confidence rests on, for a maze it read (found or
// refused as unsure): each piece of evidence, the rule each stage decided by.
ordered_json mazeEvidenceJson(const MazeFit& fit) {
  const MazeEvidence& e = fit.evidence;
  auto hundredths = [](double v) { return std::round(100 * v) / 100; };
  ordered_json out = ordered_json::object();
  out["confidence"] = hundredths(fit.confidence);
  out["weakest"] = fit.weakest == MazeDoubt::kNone ? std::string("nothing") : doubtText(e, fit.weakest);
  out["edge_coverage"] = hundredths(e.coverage);
  out["shortest_arm_half_widths"] = hundredths(e.shortestArm);
  out["runner_up_ratio"] = e.runnerUp > 0 ? ordered_json(hundredths(e.runnerUp)) : ordered_json(nullptr);
  out["band_ratio"] = hundredths(e.bandRatio);
  out["closed_by"] = pairRuleName(fit.closedBy);
  out["floor_by"] = floorRuleName(fit.floorBy);
  out["chosen_by"] = choiceRuleName(fit.chosenBy);
  out["plane"] = planeName(fit.plane);
  return out;
}

// A video's results and the settings it was scored with.
ordered_json videoJson(const VideoResult& result) {
  ordered_json out = ordered_json::object();
  const std::vector<ordered_json> results = resultValues(result);
  for (size_t i = 0; i < kResultCount; ++i) out[kResultColumns[i].name] = results[i];
  for (const VideoSetting& setting : videoSettings()) {
    out[setting.name] = unknown(setting, result) ? ordered_json(nullptr)
                                                 : setting.json(result.scoredWith);
  }
  const std::vector<ordered_json> used = usedValues(result);
  for (size_t i = 0; i < used.size(); ++i) out[kUsedColumns[i].name] = used[i];
  if (result.mazeFound) out["closed_arms_by"] = pairRuleName(result.maze.closedBy);
  if (result.maze.plusRead) out["maze_evidence"] = mazeEvidenceJson(result.maze);
  return out;
}

}  // namespace

size_t summaryResultColumns() { return kResultCount; }

std::string markdownRow(const std::string& name, const std::string& unit,
                        const std::string& meaning) {
  std::string row = "| `" + name + "` | " + unit + " | ";
  for (const char c : meaning) {
    if (c == '|') row += '\\';
    row += c == '\n' ? ' ' : c;
  }
  return row + " |\n";
}

std::string summaryColumnsMarkdown() {
  std::string out = "| column | unit | meaning |\n|---|---|---|\n";
  for (const ResultColumn& column : kResultColumns) {
    out += markdownRow(column.name, column.unit, column.meaning);
  }
  // The settings, as the video was scored with them: what each option sets,
  // the values a settings file's cell takes in the unit's place.
  for (const VideoSetting& setting : videoSettings()) {
    std::string meaning = "the setting scored with:";
    for (const SettingOption& option : setting.options) {
      meaning += (&option == &setting.options.front() ? " `" : "; `") + option.name + "` " +
                 option.help;
    }
    out += markdownRow(setting.name, setting.fileValues != nullptr ? setting.fileValues : "",
                       meaning);
  }
  for (const ResultColumn& column : kUsedColumns) {
    out += markdownRow(column.name, column.unit, column.meaning);
  }
  return out + markdownRow("version", "", "the version of verdaxel-score that scored the row");
}

std::vector<std::string> summaryHeader() {
  std::vector<std::string> names;
  for (const ResultColumn& column : kResultColumns) names.push_back(column.name);
  for (const VideoSetting& setting : videoSettings()) names.push_back(setting.name);
  for (const ResultColumn& column : kUsedColumns) names.push_back(column.name);
  names.push_back("version");
  return names;
}

std::vector<std::string> summaryCells(const VideoResult& result) {
  std::vector<std::string> cells;
  for (const ordered_json& value : resultValues(result)) cells.push_back(resultText(value));
  for (const VideoSetting& setting : videoSettings()) {
    cells.push_back(unknown(setting, result) ? std::string() : setting.format(result.scoredWith));
  }
  const std::vector<ordered_json> used = usedValues(result);
  for (size_t i = 0; i < used.size(); ++i)
    cells.push_back(resultText(used[i], kUsedColumns[i].decimals));
  cells.push_back(versionText());
  return cells;
}

std::string csvField(const std::string& text) {
  // Space at either end is quoted too: a settings file's reader trims it
  // from a cell that is not, and the summary is read back as one.
  const auto space = [](char c) { return c == ' ' || c == '\t'; };
  if (text.find_first_of(",\"\r\n") == std::string::npos &&
      (text.empty() || (!space(text.front()) && !space(text.back())))) {
    return text;
  }
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string csvHeaderLine() {
  std::string line;
  for (const std::string& name : summaryHeader()) {
    if (!line.empty()) line += ',';
    line += name;
  }
  return line + "\n";
}

std::string csvSummaryLine(const VideoResult& result) {
  const auto cells = summaryCells(result);
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += ',';
    line += csvField(cells[i]);
  }
  return line + "\n";
}

std::string jsonString(const std::string& text) {
  return ordered_json(text).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::string jsonSummary(const std::vector<VideoResult>& results, const ScoreOptions& options) {
  std::string out = "{\n  \"version\": " + jsonString(versionText()) + ",\n";
  out += "  \"settings\": " + jsonText(commandLineSettings(options)) + ",\n";
  out += "  \"videos\": [";
  for (size_t v = 0; v < results.size(); ++v) {
    out += v == 0 ? "\n    " : ",\n    ";
    out += jsonText(videoJson(results[v]));
  }
  out += results.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

std::string summaryTable(const std::vector<VideoResult>& results) {
  bool boundaryColumn = false;
  for (const VideoResult& r : results) boundaryColumn = boundaryColumn || r.scoredWith.autoMaze;
  // Columns shown: the results of the table, with the boundary before the
  // status.
  std::vector<size_t> shown;
  for (size_t i = 0; i < kResultCount; ++i) {
    if (kResultColumns[i].inTable) shown.push_back(i);
  }
  std::vector<std::string> heading;
  for (const size_t i : shown) heading.push_back(kResultColumns[i].heading);
  const size_t statusShown = shown.size() - 1;
  if (boundaryColumn) {
    std::string maze;
    for (const VideoSetting& setting : videoSettings()) {
      if (setting.role == SettingRole::kBoundary) {
        maze += (maze.empty() ? "Maze " : ",") + std::string(setting.tableHeading);
      }
    }
    heading.insert(heading.begin() + statusShown, maze);
  }
  const size_t statusAt = heading.size() - 1;
  std::vector<std::vector<std::string>> rows;
  rows.reserve(results.size() + 1);
  rows.push_back(heading);
  for (const VideoResult& r : results) {
    const auto cells = summaryCells(r);
    std::vector<std::string> row;
    for (const size_t i : shown) row.push_back(cells[i]);
    for (size_t i = 1; i < statusShown; ++i) {
      if (row[i].empty()) row[i] = "-";
    }
    if (boundaryColumn) {
      // The boundary settings' cells; "-" when the maze was not found.
      std::string boundary;
      const std::vector<VideoSetting>& settings = videoSettings();
      for (size_t k = 0; k < settings.size(); ++k) {
        if (settings[k].role != SettingRole::kBoundary) continue;
        if (unknown(settings[k], r)) boundary = "-";
        if (boundary != "-") boundary += (boundary.empty() ? "" : ",") + cells[kResultCount + k];
      }
      row.insert(row.begin() + statusShown, boundary);
    }
    rows.push_back(std::move(row));
  }
  std::vector<size_t> widths(heading.size(), 0);
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      const size_t pad = widths[i] - row[i].size();
      const bool text = i == 0 || i == statusAt;
      if (i > 0) line += "  ";
      // Text columns to the left, numbers to the right.
      if (!text) line.append(pad, ' ');
      line += row[i];
      if (text && i + 1 < row.size()) line.append(pad, ' ');
    }
    out += line + "\n";
  }
  return out;
}
