// The reference's tables are the ones the program's own tables make: a
// column, flag, option or exit status added, renamed or described anew is
// in the reference too.
#include "cli/column_docs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "cli/bins.h"
#include "cli/report.h"

TEST(ColumnDocsTest, TheReferenceHoldsTheTablesTheProgramMakes) {
  std::ifstream in(std::string(VERDAXEL_SOURCE_DIR) + "/docs/reference.md", std::ios::binary);
  ASSERT_TRUE(in);
  std::ostringstream text;
  text << in.rdbuf();
  // Every table is there, once.
  for (const std::string& name : docTableNames()) {
    const std::string begin = "<!-- " + name + " -->\n";
    EXPECT_NE(text.str().find(begin), std::string::npos) << name;
    EXPECT_EQ(text.str().find(begin), text.str().rfind(begin)) << name;
  }
  std::string made, error;
  ASSERT_TRUE(withColumnTables(text.str(), &made, &error)) << error;
  EXPECT_EQ(text.str(), made) << "run build/tools/verdaxel-doc-tables docs/reference.md";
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
  EXPECT_FALSE(withColumnTables("<!-- exit statuses -->\nno end\n", &out, &error));
  EXPECT_NE(error.find("without a line '<!-- end of exit statuses -->'"), std::string::npos)
      << error;
  EXPECT_EQ(markdownRow("x", "s", "a | b\nc"), "| `x` | s | a \\| b c |\n");
}
