// The version the scorer reports: the project's number, the commit of the
// checkout it was built from (brought up to date at every build), and
// --version's line.
#include "cli/version.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string firstLineOf(const std::string& command) {
  std::string line;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return line;
  char buffer[256];
  if (std::fgets(buffer, sizeof buffer, pipe) != nullptr) line = buffer;
  pclose(pipe);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

}  // namespace

TEST(ScorerVersionTest, NumberIsTheProjectsAndTextNamesTheCommit) {
  EXPECT_STREQ(versionNumber(), VERDAXEL_VERSION);
  const std::string commit = versionCommit();
  if (commit.empty()) {
    EXPECT_EQ(versionText(), VERDAXEL_VERSION);
  } else {
    EXPECT_EQ(versionText(), std::string(VERDAXEL_VERSION) + " (commit " + commit + ")");
  }
}

// A commit made after the configure step shows in the next build.
TEST(ScorerVersionTest, CommitIsTheCheckoutsHead) {
  const std::string source = VERDAXEL_SOURCE_DIR;
  const std::string head = firstLineOf("git -c safe.directory='" + source + "' -C '" + source +
                                       "' rev-parse --short=12 HEAD");
  if (head.empty()) GTEST_SKIP() << "not built from a git checkout, or git missing";
  EXPECT_EQ(std::string(versionCommit()).substr(0, 12), head);
}

TEST(ScorerVersionTest, VersionOptionPrintsOneLine) {
  const std::string command = std::string("'") + VERDAXEL_SCORER_BINARY + "' --version";
  EXPECT_EQ(firstLineOf(command), "verdaxel-score " + versionText());
  FILE* pipe = popen((command + " | wc -l").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  int lines = 0;
  EXPECT_EQ(std::fscanf(pipe, "%d", &lines), 1);
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(lines, 1);
}
