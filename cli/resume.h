#pragma once
// --resume: the rows of an earlier run's summary CSV that still hold. A row
// holds for a video of this run when it names the same path, was scored with
// the same settings (as the CSV writes them; with auto_maze, x0, y0 and r are
// the ones found and are not compared), the video has the size and
// modification time it had then, its trace and plot, when asked for, are
// there, and it was not a failure to open the video that may have passed
// (a failure whose kind may pass, failure.h). The sizes and times are kept beside the CSV, in
// FILE.videos: a CSV with the columns file, size and modified, a row per summary row.
#include <optional>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/journal.h"
#include "cli/options.h"

// The file beside the CSV at csvPath that holds its videos' sizes and times.
std::string videoStampsPath(const std::string& csvPath);

// The size and modification time of the file at path as FILE.videos writes
// them ("1234,2026-12-12T15:04:05.123456789Z"); empty when it cannot be read.
std::string videoStamp(const std::string& path);

// FILE.videos's text for the videos at paths with their stamps.
std::string videoStampsCsv(const std::vector<std::string>& paths,
                           const std::vector<std::string>& stamps);

// A row of the earlier run kept for a video.
struct EarlierRow {
  std::string line;    // the summary line, '\n' included
  bool whole = false;  // its status is "ok"
  std::string bins;    // its lines of the bins CSV (--bins-csv), if any
};

// For each task, the earlier row that holds for it, or nothing: the video is
// scored. Rows that do not hold for a video whose path they name are
// reported in *messages, with the reason.
// The rows of journal (a run that was stopped without writing the CSV)
// are newer than the CSV's: a video's rows there replace its rows in the
// CSV.
std::vector<std::optional<EarlierRow>> earlierRows(const Options& options,
                                                   const std::vector<VideoTask>& tasks,
                                                   const std::vector<VideoOutputs>& outputs,
                                                   const std::vector<JournalRow>& journal,
                                                   std::vector<std::string>* messages);
