// verdaxel-report: the batch report of a summary CSV that verdaxel-score
// wrote, such as the CSV joined from a cluster's shards:
//   verdaxel-report RESULTS.csv DIR
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "cli/html_report.h"
#include "cli/options.h"
#include "cli/version.h"

namespace {

const char kUsage[] =
    "usage: verdaxel-report RESULTS.csv DIR\n"
    "Writes DIR/index.html, the batch report of RESULTS.csv (verdaxel-score --csv,\n"
    "or shards' CSVs joined), with a thumbnail of each plot the CSV names in\n"
    "DIR/thumbs/: what verdaxel-score --report DIR writes for the batch it scores.\n"
    "Exit status: 0 written, 1 not written, 2 usage error.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return kExitScored;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("verdaxel-report %s\n", versionText().c_str());
    return kExitScored;
  }
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  // The first argument is the summary CSV and the second is the folder the report is written into.
  const std::string csv = argv[1];
  const std::string dir = argv[2];
  // The file is opened in binary mode, so its bytes, line endings included, reach the CSV parser
  // unchanged.
  std::ifstream in(csv, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "verdaxel-report: cannot read %s\n", csv.c_str());
    return kExitSomeFailed;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::optional<SummaryRows> rows;
  std::string error;
  if (!summaryRowsFromCsv(text.str(), &rows, &error)) {
    std::fprintf(stderr, "verdaxel-report: %s: not a summary CSV: %s\n", csv.c_str(),
                 error.c_str());
    return kExitSomeFailed;
  }
  // A CSV that parses but lacks these columns was not written by verdaxel-score, so no report is
  // attempted.
  if (!rows->has("file") || !rows->has("status")) {
    std::fprintf(stderr,
                 "verdaxel-report: %s: not a summary CSV of verdaxel-score: no file and status "
                 "columns\n",
                 csv.c_str());
    return kExitSomeFailed;
  }
  // Videos are told apart by their outcome, which earlier summaries lack.
  if (!rows->has("outcome")) {
    std::fprintf(stderr,
                 "verdaxel-report: %s: no outcome column: written by an earlier "
                 "verdaxel-score; score the videos again with this one\n",
                 csv.c_str());
    return kExitSomeFailed;
  }
  // The version is passed on so the report names the program that built it.
  if (!writeReport(dir, *rows, versionText(), &error)) {
    std::fprintf(stderr, "verdaxel-report: %s\n", error.c_str());
    return kExitSomeFailed;
  }
  // The count goes to stderr, so stdout carries only the --help and --version text.
  std::fprintf(stderr, "verdaxel-report: %zu videos: %s\n", rows->size(),
               reportPagePath(dir).c_str());
  return kExitScored;
}
