/*
 * Regenerates the documentation's tables inside a text from the program's own tables. kTables
 * pairs each marker name with a function that renders that table as Markdown, and withColumnTables
 * swaps whatever lies between a pair of marker lines for a fresh rendering. docTableNames lists
 * the same names, in the same order.
 */
#include "cli/column_docs.h"

#include <cstdio>
#include <cstdlib>

#include "cli/bins.h"
#include "cli/html_report.h"
#include "cli/options.h"
#include "cli/report.h"
#include "cli/score_video.h"

namespace {

// name is both the text of the marker lines and the name docTableNames lists; markdown renders the
// table's present content.
struct ColumnTable {
  const char* name;
  std::string (*markdown)();
};

// verdaxel-score --help, as a block of text.
std::string scorerOptionsMarkdown() {
  char* text = nullptr;
  size_t size = 0;
  // open_memstream collects printUsage's output in a buffer it allocates; text and size hold the
  // result only after fclose, and the buffer is then released with free. When the stream cannot be
  // made, the table is empty.
  std::FILE* stream = open_memstream(&text, &size);
  if (stream == nullptr) return std::string();
  printUsage(stream);
  std::fclose(stream);
  std::string help(text, size);
  std::free(text);
  // Fenced as text so that Markdown keeps the help's spacing and line breaks.
  return "```text\n" + help + "```\n";
}

std::string exitStatusesMarkdown() {
  std::string out = "| exit status | meaning |\n|---|---|\n";
  for (const ExitStatusDoc& status : exitStatusDocs()) {
    // codesText puts one status, or several sharing one meaning, into the first cell.
    out += "| " + status.codesText() + " | " + status.meaning + " |\n";
  }
  return out;
}

// The outcome column's words, and the kind the batch report sorts each into.
std::string outcomesMarkdown() {
  std::string out = "| outcome | in the report | meaning |\n|---|---|---|\n";
  for (const ScoredOutcome& o : scoredOutcomes()) {
    out += markdownRow(o.name, outcomeLabel(o.outcome), o.meaning);
  }
  for (const FailureKind& kind : failureKinds()) {
    // A failure kind is named like the outcome column's word, so outcomeNamed maps it to the
    // report's kind for the middle cell.
    out += markdownRow(kind.name, outcomeLabel(outcomeNamed(kind.name)), kind.meaning);
  }
  return out;
}

// Tables are replaced in this order; each name must match its marker lines exactly.
const ColumnTable kTables[] = {
    {"summary columns", summaryColumnsMarkdown}, {"bins columns", binsColumnsMarkdown},
    {"report flags", reportFlagsMarkdown},       {"scorer options", scorerOptionsMarkdown},
    {"exit statuses", exitStatusesMarkdown},     {"outcomes", outcomesMarkdown},
};

}  // namespace

std::vector<std::string> docTableNames() {
  std::vector<std::string> names;
  for (const ColumnTable& table : kTables) names.push_back(table.name);
  return names;
}

bool withColumnTables(const std::string& text, std::string* out, std::string* error) {
  std::string result = text;
  bool any = false;
  for (const ColumnTable& table : kTables) {
    const std::string begin = "<!-- " + std::string(table.name) + " -->\n";
    const std::string end = "<!-- end of " + std::string(table.name) + " -->\n";
    // Only the first pair of markers with this name is replaced; a table whose markers are absent
    // is skipped.
    const size_t from = result.find(begin);
    if (from == std::string::npos) continue;
    // The end marker is looked for only after the start marker, so an end line above it does not
    // count.
    const size_t to = result.find(end, from);
    if (to == std::string::npos) {
      *error = "a line '" + begin.substr(0, begin.size() - 1) + "' without a line '" +
               end.substr(0, end.size() - 1) + "' after it";
      return false;
    }
    // Only the lines between the markers are replaced and the markers stay, so running this again
    // on its own result gives the same text.
    result.replace(from + begin.size(), to - from - begin.size(), table.markdown());
    any = true;
  }
  // On any error *out is left untouched, whether no marker was found or a start line had no end
  // line.
  if (!any) {
    *error = "no table's lines, such as '<!-- summary columns -->' and '<!-- end of summary "
             "columns -->'";
    return false;
  }
  *out = std::move(result);
  return true;
}
