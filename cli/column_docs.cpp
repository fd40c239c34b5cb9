#include "cli/column_docs.h"

#include "cli/bins.h"
#include "cli/html_report.h"
#include "cli/report.h"

namespace {

struct ColumnTable {
  const char* name;
  std::string (*markdown)();
};

const ColumnTable kTables[] = {
    {"summary columns", summaryColumnsMarkdown},
    {"bins columns", binsColumnsMarkdown},
    {"report flags", reportFlagsMarkdown},
};

}  // namespace

bool withColumnTables(const std::string& text, std::string* out, std::string* error) {
  std::string result = text;
  for (const ColumnTable& table : kTables) {
    const std::string begin = "<!-- " + std::string(table.name) + " -->\n";
    const std::string end = "<!-- end of " + std::string(table.name) + " -->\n";
    const size_t from = result.find(begin);
    const size_t to = from == std::string::npos ? from : result.find(end, from);
    if (to == std::string::npos) {
      *error = "no lines '" + begin.substr(0, begin.size() - 1) + "' and '" +
               end.substr(0, end.size() - 1) + "' around the table";
      return false;
    }
    result.replace(from + begin.size(), to - from - begin.size(), table.markdown());
  }
  *out = std::move(result);
  return true;
}
