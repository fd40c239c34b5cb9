// Output files that appear whole or not at all: the old file kept until the
// new one is committed, a missing folder named, files known by any name, and
// the temporary files of ended runs told from everything else.
#include "cli/safe_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/scorer_fixtures.h"

namespace fs = std::filesystem;
using scorer_fixtures::ScorerOutputTest;
using scorer_fixtures::suiteFolder;

TEST_F(ScorerOutputTest, SafeFileAppearsOnlyWhenCommitted) {
  const std::string target = path("summary.csv");
  writeAll(target, "old");
  {
    SafeFile file;
    ASSERT_TRUE(file.open(target)) << file.error();
    file.write("new");
    file.flush();
    EXPECT_EQ(readAll(target), "old");  // the old file stays until the rename
    EXPECT_EQ(entries(), 2u);
  }
  // Abandoned: the temporary file is gone and the old file untouched.
  EXPECT_EQ(readAll(target), "old");
  EXPECT_EQ(entries(), 1u);

  SafeFile file;
  ASSERT_TRUE(file.open(target));
  file.write("new");
  ASSERT_TRUE(file.commit()) << file.error();
  EXPECT_EQ(readAll(target), "new");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(ScorerOutputTest, SafeFileInMissingFolderFails) {
  SafeFile file;
  EXPECT_FALSE(file.open(path("no/such/folder/x.csv")));
  // The message names the file asked for, not the temporary one, and what
  // is missing.
  EXPECT_EQ(file.error(), "cannot create " + path("no/such/folder/x.csv") +
                              ": there is no folder " + path("no/such/folder"));
  EXPECT_FALSE(file.commit());
}

TEST_F(ScorerOutputTest, FileSetKnowsFilesByAnyName) {
  writeAll(path("v.avi"), "video");
  fs::create_symlink(path("v.avi"), path("link.avi"));
  FileSet files;
  files.add(path("other.avi"));  // does not exist
  files.add(path("v.avi"));
  EXPECT_TRUE(files.contains(path("v.avi")));
  EXPECT_TRUE(files.contains(path("link.avi")));
  EXPECT_TRUE(files.contains((dir_ / "." / "v.avi").string()));
  EXPECT_TRUE(files.contains((dir_ / "sub" / ".." / "other.avi").string()));
  EXPECT_FALSE(files.contains(path("v.csv")));
}

TEST(SafeFileTest, TemporaryFilesOfEndedRunsAreRemovedAndNothingElse) {
  const fs::path dir = suiteFolder("temporary-files");
  const std::vector<std::string> names = {
      ".out.csv.100.0.tmp",    // the CSV's, of run 100: removed
      ".v1.csv.100.3.tmp",     // a trace's, of run 100: removed
      ".v1.csv.200.1.tmp",     // a run not known to have ended
      ".v2.csv.100.1.tmp",     // a file not of this run's outputs
      ".v1.csv.100.x.tmp",     // not a temporary name
      "v1.csv.100.0.tmp",      // not hidden
      ".v1.csv.100.0.tmp.bak"  // not a temporary name
  };
  for (const std::string& name : names) writeAll((dir / name).string(), "x");
  const std::vector<std::string> outputs = {(dir / "out.csv").string(), (dir / "v1.csv").string()};
  EXPECT_EQ(removeTemporaryFilesOf(outputs, {100, 300}), 2u);
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(fs::exists(dir / names[i]), i >= 2) << names[i];
  fs::remove_all(dir);
}
