/*
 * Parses the scorer's command line into Options and prints its --help. parseOptions first chooses
 * the defaults, either a plain ScoreOptions for --desktop or scorerDefaults. It then walks argv:
 * each option is looked up among the video settings' options before kSpecs and takes its value
 * inline or from the next argument. takeValue stores it, holding back setting options marked last
 * until every other argument is in. Checks between options and the reading of settings files come
 * next. videoTasks later interleaves command-line videos with settings-file rows. The help text is
 * built from the same setting tables, so the defaults it prints are computed from scorerDefaults.
 */
#include "cli/options.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <utility>

#include "cli/video_settings.h"

namespace {

// -j must lie in 1..kMaxJobs and a --shard count in 1..kMaxShards; parseWhole enforces both.
constexpr int kMaxJobs = 1024;
constexpr long kMaxShards = 1000000;

ParseResult usageError(const std::string& message) {
  return {ParseOutcome::kError, message};
}

// The options besides the settings (video_settings.h, which gives theirs).
enum class Kind { kFlag, kWhole, kText };

struct OptionSpec {
  const char* name;
  Kind kind;
};

// kText options take a path that may not be empty, the one kWhole option (-j) takes a number, and
// kFlag options take no value. findOption searches the settings first, so a setting's option would
// win over an entry here with the same name.
const OptionSpec kSpecs[] = {
    {"--settings", Kind::kText}, {"--csv", Kind::kText},  {"--no-header", Kind::kFlag},
    {"--trace", Kind::kText},    {"--json", Kind::kFlag}, {"--plot", Kind::kText},
    {"-j", Kind::kWhole},        {"-q", Kind::kFlag},     {"--shard", Kind::kText},
    {"--auto", Kind::kFlag},     {"--resume", Kind::kFlag},   {"--desktop", Kind::kFlag},
    {"--bins-csv", Kind::kText}, {"--report", Kind::kText},
};

// The scorer's defaults where they are not the desktop program's: each
// setting with the value it takes unless it is given. Everything the
// video can tell is measured from it: the background is the median of its
// frames, the maze is found, the animal's side and thresholds are
// measured, and nothing is blanked.
const std::pair<const char*, const char*> kMeasuringDefaults[] = {
    {"background_at", "median"},       {"auto_maze", "yes"},    {"exclude", "none"},
    {"pixel_threshold", "auto"},       {"animal", "auto"},
    {"pixel_count_threshold", "auto"},
};

// An option found by name: a setting's or one of kSpecs.
struct Found {
  // spec is set for one of kSpecs, setting and settingOption for a setting's option. When neither
  // is set the option is unknown.
  const OptionSpec* spec = nullptr;
  int setting = -1;
  const SettingOption* settingOption = nullptr;
  // A setting's option is a flag when it carries a fixed flag value. parseOptions rejects unknown
  // options before calling this, so settingOption is never null here when spec is.
  bool flag() const {
    return spec != nullptr ? spec->kind == Kind::kFlag : !settingOption->flag.empty();
  }
};

Found findOption(const std::string& name) {
  // A linear search over every option of every setting, then over kSpecs. The first setting option
  // with the name is returned.
  Found found;
  const std::vector<VideoSetting>& settings = videoSettings();
  for (size_t i = 0; i < settings.size(); ++i) {
    for (const SettingOption& option : settings[i].options) {
      if (name == option.name) {
        found.setting = static_cast<int>(i);
        found.settingOption = &option;
        return found;
      }
    }
  }
  for (const OptionSpec& spec : kSpecs) {
    if (name == spec.name) found.spec = &spec;
  }
  return found;
}

// What the parse has seen besides the values it stored.
struct Seen {
  // Settings' options applied after the others, with their values.
  std::vector<std::pair<Found, std::string>> last;
  // Noted only, so that --auto together with --desktop can be refused after the loop.
  bool autoAll = false;   // --auto
  bool desktop = false;   // --desktop
};

ParseResult applySettingOption(const Found& found, const std::string& text, Options* options) {
  const VideoSetting& setting = videoSettings()[static_cast<size_t>(found.setting)];
  const SettingOption& option = *found.settingOption;
  std::string problem;
  // A flag option parses its fixed flag text in place of the (empty) value. A parse problem is
  // reported under the option's name.
  if (!setting.parse(option.flag.empty() ? text : option.flag, &options->scoring, &problem)) {
    return usageError(option.name + ": " + problem);
  }
  // A file named is there before any video is scored, as in a settings file.
  std::error_code ec;
  // The error_code overload keeps file system errors from throwing, and an unreadable path counts
  // as missing. An empty value skips the check.
  if (setting.path && !text.empty() && !std::filesystem::is_regular_file(text, ec)) {
    return usageError(option.name + ": no such file " + inQuotes(text));
  }
  return {};
}

// Whether the command line asks for the desktop program's defaults.
bool asksForDesktop(int argc, const char* const* argv) {
  // Runs before any option is parsed, so the defaults are in place before any setting is stored
  // over them. It stops at "--", because everything after is a video.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") return false;
    if (arg == "--desktop") return true;
  }
  return false;
}

// Checks the value of one option and stores it.
ParseResult takeValue(const Found& found, const std::string& text, Options* options,
                      Seen* seen) {
  if (found.settingOption != nullptr) {
    // Deferred with its text, to be applied in the order given once every other argument has been
    // taken.
    if (found.settingOption->last) {
      seen->last.emplace_back(found, text);
      return {};
    }
    return applySettingOption(found, text, options);
  }
  const std::string name = found.spec->name;
  // Example: "--csv=" gives "--csv: the path is empty". Only kSpecs options are checked here;
  // settings' values go to their own parsers.
  if (found.spec->kind == Kind::kText && text.empty()) {
    return usageError(name + ": the path is empty");
  }
  if (name == "-j") {
    long jobs = 0;
    // Example: "-j0" or "-j2000" is out of 1..1024 and gives a usage error.
    if (!parseWhole(text, 1, kMaxJobs, &jobs)) return usageError(name + ": " + wholeProblem(1, kMaxJobs, text));
    options->jobs = static_cast<int>(jobs);
  } else if (name == "--settings") {
    SettingsFile file;
    file.path = text;
    // The number of command-line videos seen before this --settings, so that videoTasks can place
    // its rows among them. Example: "a.mp4 --settings s.csv b.mp4" gives position 1.
    file.position = options->videos.size();
    options->settingsFiles.push_back(std::move(file));
  } else if (name == "--csv") {
    options->csvPath = text;
  } else if (name == "--no-header") {
    options->csvHeader = false;
  } else if (name == "--resume") {
    options->resume = true;
  } else if (name == "--bins-csv") {
    options->binsCsvPath = text;
  } else if (name == "--trace") {
    options->traceDir = text;
  } else if (name == "--json") {
    options->json = true;
  } else if (name == "--plot") {
    options->plotDir = text;
  } else if (name == "--report") {
    options->reportDir = text;
  } else if (name == "-q") {
    options->quiet = true;
  } else if (name == "--auto") {
    // --auto asks for the scorer's defaults, which are already set, so it is only recorded for the
    // check against --desktop.
    seen->autoAll = true;
  } else if (name == "--desktop") {
    seen->desktop = true;
  } else if (name == "--shard") {
    const size_t slash = text.find('/');
    long index = 0;
    long count = 0;
    // The count is parsed first because the index's bound depends on it. When the count fails, the
    // short-circuit means count - 1 is never used as a bound. Example: "2/5" gives index 2 of 5,
    // while "3/3" fails because the index must be at most 2.
    if (slash == std::string::npos || !parseWhole(text.substr(slash + 1), 1, kMaxShards, &count) ||
        !parseWhole(text.substr(0, slash), 0, count - 1, &index)) {
      return usageError(name + ": expected I/N, shard I (from 0) of N, got " + inQuotes(text));
    }
    options->shardIndex = static_cast<int>(index);
    options->shardCount = static_cast<int>(count);
  }
  return {};
}

}  // namespace

std::vector<VideoTask> videoTasks(const Options& options) {
  std::vector<VideoTask> tasks;
  size_t next = 0;  // the next command-line video
  // Adds the command-line videos not yet added, up to end, and never past the last video.
  auto commandLineUpTo = [&](size_t end) {
    for (; next < end && next < options.videos.size(); ++next) {
      tasks.push_back({options.videos[next], options.scoring});
    }
  };
  // Example: videos a and b, and one settings file at position 1 with rows r1 and r2, give tasks
  // a, r1, r2, b. Each row's settings are laid over the command line's.
  for (const SettingsFile& file : options.settingsFiles) {
    commandLineUpTo(file.position);
    for (const SettingsRow& row : file.rows) {
      tasks.push_back({row.video, rowOptions(options.scoring, row)});
    }
  }
  commandLineUpTo(options.videos.size());
  return tasks;
}

ScoreOptions scorerDefaults() {
  ScoreOptions options;
  // Each measuring default is parsed by its setting's own parser onto a plain ScoreOptions. A
  // problem from one of these fixed values is not reported.
  for (const auto& [name, value] : kMeasuringDefaults) {
    std::string problem;
    videoSettings()[static_cast<size_t>(findSetting(name))].parse(value, &options, &problem);
  }
  return options;
}

ParseResult parseOptions(int argc, const char* const* argv, Options* options) {
  bool optionsEnded = false;
  Seen seen;
  // Every setting given is stored over the defaults, wherever it stands.
  options->scoring = asksForDesktop(argc, argv) ? ScoreOptions() : scorerDefaults();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An argument that does not start with '-', an empty one, "-" alone and any argument after
    // "--" is a video.
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      options->videos.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Help and version return at once, so arguments after them are never checked. Errors in
    // arguments before them are reported first.
    if (arg == "-h" || arg == "--help") return {ParseOutcome::kHelp, std::string()};
    if (arg == "--version") return {ParseOutcome::kVersion, std::string()};

    // Split "--opt=VALUE" and "-jN".
    std::string name = arg;
    std::string value;
    bool inlineValue = false;
    const size_t equals = arg.find('=');
    // Only long options split at '='. Example: "--csv=out.csv" gives "--csv" and "out.csv", and
    // "-j8" gives "-j" and "8". "-q=1" is not split and is an unknown option.
    if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
      inlineValue = true;
    } else if (arg.size() > 2 && arg.compare(0, 2, "-j") == 0) {
      name = "-j";
      value = arg.substr(2);
      inlineValue = true;
    }
    const Found found = findOption(name);
    if (found.spec == nullptr && found.settingOption == nullptr) {
      return usageError("unknown option " + inQuotes(arg));
    }
    // A flag refuses an inline value, as in "--json=yes". Any other option takes the next argument
    // even when it starts with '-', so "--csv -" writes to standard output.
    if (found.flag()) {
      if (inlineValue) return usageError(name + " takes no value");
    } else if (!inlineValue) {
      if (i + 1 >= argc) return usageError(name + " needs a value");
      value = argv[++i];
    }
    const ParseResult taken = takeValue(found, value, options, &seen);
    if (taken.outcome != ParseOutcome::kRun) return taken;
  }
  // Applied after the loop, over every other setting given anywhere on the line. The first problem
  // ends the parse.
  for (const auto& [found, value] : seen.last) {
    const ParseResult taken = applySettingOption(found, value, options);
    if (taken.outcome != ParseOutcome::kRun) return taken;
  }
  if (seen.autoAll && seen.desktop) {
    return usageError(
        "--desktop takes the desktop program's defaults and --auto measures them; give one");
  }
  // These checks come after every option is taken, so they hold whatever order the options were
  // given in.
  if (options->json && options->csvPath == "-") {
    return usageError("--json and --csv - would both write to standard output");
  }
  if (options->resume && (options->csvPath.empty() || options->csvPath == "-")) {
    return usageError("--resume continues the CSV file of --csv FILE; give one");
  }
  // --bins and --bins-csv must be given together: each one without the other is refused.
  if (!options->binsCsvPath.empty() && !options->scoring.binSeconds) {
    return usageError("--bins-csv writes the bins of --bins SECONDS; give it");
  }
  if (options->scoring.binSeconds && options->binsCsvPath.empty()) {
    return usageError("--bins cuts the run into bins for --bins-csv FILE; give it");
  }
  if (options->binsCsvPath == "-") {
    return usageError("--bins-csv writes a file; give its path");
  }
  if (options->resume && options->json) {
    return usageError("--resume writes only the CSV; leave out --json");
  }
  if (!options->reportDir.empty() && options->shardCount > 0) {
    return usageError(
        "--report with --shard would write one shard's page; join the shards' CSVs and give "
        "the joined CSV to verdaxel-report");
  }
  if (!options->reportDir.empty() && options->plotDir.empty()) {
    // Example: "--report out" without --plot puts plots in "out/plots".
    options->plotDir = (std::filesystem::path(options->reportDir) / "plots").string();
  }
  // Settings files are read only after every other check passes. Their rows count as videos with
  // the command line's, and no video at all is an error.
  size_t videos = options->videos.size();
  for (SettingsFile& file : options->settingsFiles) {
    std::string error;
    if (!readSettingsFile(&file, &error)) return usageError(error);
    videos += file.rows.size();
  }
  if (videos == 0) return usageError("no video given");
  return {};
}

namespace {

// Where --help's descriptions start, and the width of its lines.
constexpr size_t kHelpIndent = 26;
constexpr size_t kHelpWidth = 79;

// The usage and description of an option as --help lists them: the
// description's lines under each other from kHelpIndent, the first beside
// the usage when it fits.
std::string helpEntry(const std::string& usage, const std::string& description) {
  std::string entry = "  " + usage;
  // The usage takes the first line when it leaves at least one space before column 26. Otherwise
  // the description starts on the next line. Example: "  -j N" is 6 characters and gets 20 spaces.
  if (entry.size() + 1 > kHelpIndent) {
    entry += "\n";
    entry.append(kHelpIndent, ' ');
  } else {
    entry.append(kHelpIndent - entry.size(), ' ');
  }
  for (char c : description) {
    entry += c;
    // Each line after a '\n' in the description starts at the same indent.
    if (c == '\n') entry.append(kHelpIndent, ' ');
  }
  return entry + "\n";
}

// text's words in lines of at most kHelpWidth - kHelpIndent characters, '\n'
// between them; a '\n' in text ends a line too.
std::string wrapped(const std::string& text) {
  // 53 characters per line.
  const size_t width = kHelpWidth - kHelpIndent;
  std::string out;
  size_t lineStart = 0;
  for (size_t begin = 0; begin <= text.size();) {
    size_t end = text.find_first_of(" \n", begin);
    if (end == std::string::npos) end = text.size();
    const size_t length = end - begin;
    // Before each word after the first on a line, a newline is added when the line, a space and
    // the word would pass the width, otherwise a space. Example: a 50-character line and a 4-word
    // word give 55 > 53, so a newline. A word longer than the width stays whole on its own line.
    if (out.size() > lineStart) out += out.size() - lineStart + 1 + length > width ? '\n' : ' ';
    if (out.size() > 0 && out.back() == '\n') lineStart = out.size();
    out.append(text, begin, length);
    // A '\n' in the text forces a break, and the next word starts a fresh line.
    if (end < text.size() && text[end] == '\n') {
      out += '\n';
      lineStart = out.size();
    }
    begin = end + 1;
  }
  return out;
}

// The default of a setting's option in words, from the scorer's defaults.
std::string defaultInWords(const VideoSetting& setting, const SettingOption& option) {
  const ScoreOptions defaults = scorerDefaults();
  // Boundary settings read "found" when the defaults search for the maze, since no value is given
  // for them.
  if (setting.role == SettingRole::kBoundary && defaults.searchesMaze()) return "found";
  const std::string value = setting.format(defaults);
  // A flag option shows flagOn when the default equals its flag value, flagOff otherwise.
  // noneMeans explains a value of "none" or an empty one.
  if (!option.flag.empty()) return value == option.flag ? option.flagOn : option.flagOff;
  if (value == "none" && !option.noneMeans.empty()) return value + ": " + option.noneMeans;
  if (value.empty() && !option.noneMeans.empty()) return option.noneMeans;
  return value;
}

// The settings' options with their defaults; options one after another
// with the same description share a line.
std::string settingsHelp() {
  std::string out;
  std::string usage;
  std::string defaults;
  const std::string* description = nullptr;
  // Writes the group collected so far as one entry. It does nothing before the first option.
  auto flush = [&] {
    if (description != nullptr) out += helpEntry(usage, wrapped(*description + " [" + defaults + "]"));
  };
  for (const VideoSetting& setting : videoSettings()) {
    for (const SettingOption& option : setting.options) {
      const std::string value = defaultInWords(setting, option);
      // Consecutive options with the same help text are joined: usages "A, B" with defaults "x,
      // y".
      if (description != nullptr && *description == option.help) {
        usage += ", " + option.usage;
        defaults += ", " + value;
        continue;
      }
      flush();
      usage = option.usage;
      defaults = value;
      description = &option.help;
    }
  }
  flush();
  return out;
}

// The settings a settings file's columns may name, with hints at their values.
std::string settingsFileColumns() {
  std::string list;
  const std::vector<VideoSetting>& settings = videoSettings();
  for (size_t i = 0; i < settings.size(); ++i) {
    if (i > 0) list += ", ";
    list += settings[i].name;
    if (settings[i].fileValues != nullptr) list += std::string(" (") + settings[i].fileValues + ")";
  }
  return list;
}

// The settings whose desktop default differs from the scorer's, as
// "name value" each.
std::string desktopDefaults() {
  const ScoreOptions desktop;
  const ScoreOptions scorer = scorerDefaults();
  std::string list;
  for (const VideoSetting& setting : videoSettings()) {
    const std::string value = setting.format(desktop);
    // A setting whose desktop and scorer defaults format alike is left out, so the list names only
    // the differences.
    if (value == setting.format(scorer)) continue;
    list += (list.empty() ? "" : ", ") + std::string(setting.name) + " " + value;
  }
  return list;
}

}  // namespace

void printUsage(std::FILE* out) {
  // The order is: settings, --desktop, --auto, the settings file, the outputs, then the exit
  // statuses from exitStatusDocs.
  std::fputs(
      "usage: verdaxel-score [OPTIONS] [--settings FILE.csv] VIDEO...\n"
      "\n"
      "Scores each video as the desktop program's Record button does after opening\n"
      "the file, and prints a table of the results (or CSV / JSON). Whatever is not\n"
      "given is measured from the video: the background, the maze, the animal.\n"
      "\n"
      "maze and analysis (each value given wins for itself alone):\n",
      out);
  std::fputs(settingsHelp().c_str(), out);
  std::fputs(helpEntry("--desktop",
                       wrapped("the desktop program's defaults instead, to reproduce its "
                               "window: " + desktopDefaults() +
                               "; a setting given still wins [off]"))
                 .c_str(),
             out);
  std::fputs(helpEntry("--auto", wrapped("the defaults above, kept for scripts that name them; "
                                         "not with --desktop"))
                 .c_str(),
             out);
  const std::string settingsFile = helpEntry(
      "--settings FILE.csv",
      wrapped("a CSV table with a row per video: a 'file' column and any of " +
              settingsFileColumns() +
              ". Empty cells and missing columns take the "
              "command line's values; relative video paths are "
              "taken from the CSV file's folder. A 'file' cell may "
              "also be a glob (day1/*.mp4) or a folder, giving its "
              "values to every video it matches; the most specific "
              "row wins, cell by cell. May be repeated "
              "and mixed with videos on the command line."));
  std::fputs(("\nsettings per video:\n" + settingsFile).c_str(), out);
  std::fputs(
      "\n"
      "output:\n"
      "  --csv FILE              summary as CSV, a row per video, with the settings it\n"
      "                          was scored with after the status; '-': stdout [none]\n"
      "  --no-header             leave out the CSV header row [header written]\n"
      "  --resume                keep the rows of the --csv FILE there is whose video\n"
      "                          (path, size, modification time) and settings are\n"
      "                          unchanged, score the other videos; the sizes and\n"
      "                          times are in FILE.videos, written beside every CSV\n"
      "                          file [every video scored]\n"
      "  --bins-csv FILE         the bins of --bins as CSV: a row per video per bin,\n"
      "                          its entries, times and distance [none]\n"
      "  --trace DIR             a CSV per video with a row per recording step [none]\n"
      "  --json                  summary as JSON on stdout instead of the table [off]\n"
      "  --plot DIR              a PNG per video: regions, track, heat map, times;\n"
      "                          for a video not scored, its picture and why [none]\n"
      "  --report DIR            DIR/index.html: a page of every video (with --resume,\n"
      "                          every row of the CSV), its flags and plot, and the\n"
      "                          groups compared; plots go to DIR/plots without --plot\n"
      "                          [none]\n"
      "  -j N                    videos scored at once [number of cores]\n"
      "  -q                      no progress display [shown when stderr is a terminal]\n"
      "  --shard I/N             score only shard I (from 0) of N: the videos sorted by\n"
      "                          path, cut into N runs of nearly equal length; the N\n"
      "                          shards together are every video once [all videos]\n"
      "  -h, --help              this text\n"
      "  --version               the version, and the commit it was built from\n"
      "\n"
      "A video whose frames end more than 1 s before its stated length is scored up\n"
      "to its last frame and reported as 'truncated: frames end at T s of L s'.\n"
      "\n"
      "exit status:\n",
      out);
  // The statuses come from the same table the help's list is built from, each code list beside its
  // meaning.
  for (const ExitStatusDoc& status : exitStatusDocs()) {
    std::fputs(helpEntry(status.codesText(), wrapped(status.meaning)).c_str(), out);
  }
}

std::string ExitStatusDoc::codesText() const {
  std::string text;
  // Codes in table order, joined with ", ".
  for (const int code : codes) text += (text.empty() ? "" : ", ") + std::to_string(code);
  return text;
}

const std::vector<ExitStatusDoc>& exitStatusDocs() {
  // Built once, on the first call. The stopped codes are kExitStopped plus each signal's number,
  // the status the Interruption's watcher quits with on a second signal.
  static const std::vector<ExitStatusDoc> statuses = {
      {{kExitScored}, "every video scored whole"},
      {{kExitSomeFailed},
       "a video could not be scored, or was truncated or short or scored without a background, "
       "or an output could not be written; the other videos are still scored and reported"},
      {{kExitUsage}, "a usage error or a settings file that cannot be used: nothing is scored"},
      {{kExitStopped + SIGINT, kExitStopped + SIGTERM},
       "stopped by SIGINT (Ctrl-C) or SIGTERM: the videos finished are written, and --resume "
       "goes on from there; a second signal quits at once"},
  };
  return statuses;
}
