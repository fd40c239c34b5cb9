// The README's tables of columns are the ones the columns' own tables make:
// a column added, renamed or described anew is in the README too.
#include "cli/column_docs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "cli/bins.h"
#include "cli/report.h"

TEST(ColumnDocsTest, TheReadmeHoldsTheTablesTheColumnsMake) {
  std::ifstream in(std::string(VERDAXEL_SOURCE_DIR) + "/README.md", std::ios::binary);
  ASSERT_TRUE(in);
  std::ostringstream text;
  text << in.rdbuf();
  std::string made, error;
  ASSERT_TRUE(withColumnTables(text.str(), &made, &error)) << error;
  EXPECT_EQ(text.str(), made) << "run build/tools/verdaxel-readme-columns README.md";
  // Every column is in its table, with a unit or meaning beside it.
  for (const std::string& name : summaryHeader()) {
    EXPECT_NE(summaryColumnsMarkdown().find("| `" + name + "` |"), std::string::npos) << name;
  }
  for (const std::string& name : binsHeader()) {
    EXPECT_NE(binsColumnsMarkdown().find("| `" + name + "` |"), std::string::npos) << name;
  }
}

TEST(ColumnDocsTest, ATextWithoutTheMarkersIsRefused) {
  std::string out, error;
  EXPECT_FALSE(withColumnTables("no tables here\n", &out, &error));
  EXPECT_NE(error.find("<!-- summary columns -->"), std::string::npos) << error;
  EXPECT_EQ(markdownRow("x", "s", "a | b\nc"), "| `x` | s | a \\| b c |\n");
}
