#pragma once
// Command-line options of verdaxel-score. Every scoring option starts at the
// scorer's default (scorerDefaults), which measures from the video whatever
// is not given; --desktop starts them at the desktop program's control
// defaults instead, so that a call scores what the desktop program scores
// after opening the file and pressing Record at position 0.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/score_video.h"
#include "cli/settings_file.h"

// The scorer's defaults: the desktop program's, but with the background
// the median of the video's frames, the maze found, the animal's side and
// thresholds measured and no exclude box.
ScoreOptions scorerDefaults();

struct Options {
  // How each video named on the command line is scored, and the values a
  // settings file's empty cells take: boundary (or --auto-maze),
  // thresholds, exclude box, background, start position and animal kind.
  ScoreOptions scoring = scorerDefaults();
  // --settings FILE, each read when the options are parsed: videos with
  // settings of their own.
  std::vector<SettingsFile> settingsFiles;
  // --csv FILE: the summary as CSV; empty: none; "-": standard output.
  std::string csvPath;
  // --no-header clears it: the CSV starts with its header row.
  bool csvHeader = true;
  // --resume: keep the rows of the --csv file that still hold (resume.h) and
  // score the other videos.
  bool resume = false;
  // --bins-csv FILE: each video's time bins (--bins) as CSV; empty: none.
  std::string binsCsvPath;
  // --trace DIR: a CSV per video with a row per recording step; empty: none.
  std::string traceDir;
  // --json: the summary as JSON on standard output instead of the table.
  bool json = false;
  // --plot DIR: a PNG picture per video; empty: none.
  std::string plotDir;
  // --report DIR: the batch report, DIR/index.html (html_report.h); empty:
  // none. Without --plot the plots go to DIR/plots.
  std::string reportDir;
  // -j N: videos scored at once; 0: one per processor core.
  int jobs = 0;
  // -q: no progress display (it shows only when standard error is a terminal).
  bool quiet = false;
  // --shard I/N: score only shard I (0-based) of N of the videos sorted by
  // path; shardCount 0: every video, in the order given.
  int shardIndex = 0;
  int shardCount = 0;
  // The videos named on the command line, in the order given.
  std::vector<std::string> videos;
};

// One video of a batch and how it is scored.
struct VideoTask {
  std::string path;
  ScoreOptions scoring;
};

// The videos of the batch in the order named: the command line's with its
// settings, each settings file's rows at the place the file was named.
std::vector<VideoTask> videoTasks(const Options& options);

enum class ParseOutcome {
  kRun,    // options complete: score the videos
  kHelp,   // --help: print the usage and stop
  kVersion,  // --version: print the version and stop
  kError,  // usage error: message says what is wrong; exit status 2
};

struct ParseResult {
  ParseOutcome outcome = ParseOutcome::kRun;
  std::string message;  // for kError: what is wrong, naming the option
};

// Reads argv[1] .. argv[argc - 1] into *options, then reads the settings
// files named. Options and videos may come in any order; "--" ends the
// options. Both "--opt VALUE" and "--opt=VALUE" forms are accepted, and
// "-jN" for -j. A settings file that cannot be used is a usage error too.
ParseResult parseOptions(int argc, const char* const* argv, Options* options);

// Writes the usage text, every option with its default, to out.
void printUsage(std::FILE* out);

// Exit statuses of verdaxel-score.
constexpr int kExitScored = 0;      // every video scored
constexpr int kExitSomeFailed = 1;  // a video could not be scored or an output not written
constexpr int kExitUsage = 2;       // bad options: nothing scored
constexpr int kExitStopped = 128;   // plus the signal's number: stopped by SIGINT (130) or SIGTERM (143)

// The exit statuses as --help and the reference describe them.
struct ExitStatusDoc {
  std::vector<int> codes;  // one, or those that tell the same (130 and 143)
  const char* meaning;     // what it tells, one sentence
  std::string codesText() const;  // "0", "130, 143"
};
const std::vector<ExitStatusDoc>& exitStatusDocs();
