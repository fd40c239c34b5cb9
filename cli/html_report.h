#pragma once
// The batch report (--report DIR): one HTML page over a batch's summary
// rows, DIR/index.html, with a thumbnail of each video's plot in
// DIR/thumbs/. The page opens from the file system with nothing fetched:
// its style and script are inline. It holds a table of every video with
// every column of the summary, sortable and filterable, the checks each
// video raised (flags), and the groups of a `group` column compared on the
// main measures.
//
// It is made from the summary's cells, as the CSV holds them, so that rows
// kept by --resume and rows scored now are shown alike.
#include <optional>
#include <string>
#include <vector>

#include "cli/score_video.h"

// The summary's rows by column name.
class SummaryRows {
 public:
  SummaryRows(std::vector<std::string> header, std::vector<std::vector<std::string>> rows);

  const std::vector<std::string>& header() const { return header_; }
  size_t size() const { return rows_.size(); }
  const std::vector<std::string>& row(size_t i) const { return rows_[i]; }
  // The cell of row i in the column called name; empty where there is none.
  const std::string& cell(size_t i, const std::string& name) const;
  // The cell as a number; none when it is empty or not a number.
  std::optional<double> number(size_t i, const std::string& name) const;
  // Whether the summary has a column called name.
  bool has(const std::string& name) const;

 private:
  std::vector<std::string> header_;
  std::vector<std::vector<std::string>> rows_;
};

// What became of row i's video, as its outcome cell names it (a summary
// without the column: not scored).
Outcome rowOutcome(const SummaryRows& rows, size_t i);
// The outcome's name on the page and in its filter: "ok", "truncated", ...
const char* outcomeLabel(Outcome kind);

// The bounds the checks flag a video by.
struct ReportThresholds {
  double mazeConfidence = 0.7;     // a maze found with less is flagged
  double placedPercent = 80;       // fewer steps placing the animal
  double animalPixelsPerR2 = 0.4;  // fewer active pixels than this × R²
  double exposureRatio = 1.3;      // highest over lowest gain above this
  int armLeaps = 3;                // this many leaps or more
  double unreadSeconds = 1.0;      // record time not scored, seconds
  double cameraShift = 2;          // a marked maze followed a camera this many pixels
  double cameraTurn = 0.5;         // or this many degrees
};

// A check of a video, described once: the page's legend, its filter and
// the docs are made from these.
struct ReportFlag {
  const char* id;       // class and filter value on the page: "maze-unsure"
  const char* label;    // the flag as shown: "maze unsure"
  std::string meaning;  // what raised it, with its threshold
  const char* action;   // what to do about it
  bool (*raised)(const SummaryRows& rows, size_t row, const ReportThresholds& bounds);
};
const std::vector<ReportFlag>& reportFlags();

// The flags row raised, as indices into reportFlags().
std::vector<size_t> rowFlags(const SummaryRows& rows, size_t row,
                             const ReportThresholds& bounds = ReportThresholds());

// The flags as a Markdown table of flag, meaning and what to do, for the
// docs.
std::string reportFlagsMarkdown();

// The pictures of a row as the page links them, relative to the page and
// URL-encoded; empty: none.
struct ReportPicture {
  std::string plot;
  std::string thumb;
  int thumbWidth = 0;
  int thumbHeight = 0;
};

// The page. pictures has one entry per row (or none). version names the
// program that made it.
std::string reportHtml(const SummaryRows& rows, const std::vector<ReportPicture>& pictures,
                       const std::string& version);

// A path as a relative URL: each byte but letters, digits and "-._~/"
// percent-encoded.
std::string urlPath(const std::string& path);

// Text with &, <, >, " and ' written as HTML entities, for text and
// attribute values alike.
std::string htmlEscaped(const std::string& text);

// The report's page in dir, and the thumbnail in dir of the plot at plot.
std::string reportPagePath(const std::string& dir);
std::string reportThumbnailPath(const std::string& dir, const std::string& plot);

// Writes dir/index.html for rows, and a thumbnail of each plot the rows
// name that can be read into dir/thumbs/, where none as new as the plot is
// there (the batch writes them as it draws the plots); the folder is made
// where it is missing. The page appears whole or not at all. False, with *error set,
// when the page could not be written; a plot that cannot be read only
// goes without its thumbnail.
bool writeReport(const std::string& dir, const SummaryRows& rows, const std::string& version,
                 std::string* error);

// The summary's CSV text as rows (the header row first, as the summary
// writes it). False, with *error set, when it is not CSV.
bool summaryRowsFromCsv(const std::string& text, std::optional<SummaryRows>* rows,
                        std::string* error);
