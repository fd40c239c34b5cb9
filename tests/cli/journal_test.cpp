// The batch's journal as a crash leaves it: every whole record is read,
// a record cut short or garbled ends it, and a file that is no journal is
// refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/journal.h"
#include "tests/cli/scorer_fixtures.h"

namespace fs = std::filesystem;
using namespace scorer_fixtures;

namespace {

const JournalRow kFirst{"/v/a.avi,3,1,ok\n", "1234,2026-12-16T10:00:00.000000001Z",
                        "/v/a.avi,0,0.0,60.0,2\n/v/a.avi,1,60.0,120.0,1\n"};
// A name with a comma and a line break, quoted as the CSV writes it; no
// stamp, no bins.
const JournalRow kSecond{"\"/v/b,\n.avi\",0,0,ok\n", "", ""};

std::string twoRowJournal() {
  return journalHeader() + journalRunRecord(41) + journalRowRecord(kFirst) + journalRunRecord(42) +
         journalRowRecord(kSecond);
}

}  // namespace

TEST(JournalTest, EveryWholeRecordIsReadUpToWhereAWriteWasCut) {
  const std::string text = twoRowJournal();
  const size_t firstEnds = journalHeader().size() + journalRunRecord(41).size() +
                           journalRowRecord(kFirst).size();
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const JournalContents contents = parseJournal(text.substr(0, cut));
    EXPECT_TRUE(contents.known);
    const size_t rows = cut == text.size() ? 2 : cut >= firstEnds ? 1 : 0;
    ASSERT_EQ(contents.rows.size(), rows);
    if (rows > 0) {
      EXPECT_EQ(contents.rows[0].line, kFirst.line);
      EXPECT_EQ(contents.rows[0].stamp, kFirst.stamp);
      EXPECT_EQ(contents.rows[0].bins, kFirst.bins);
    }
    if (rows > 1) {
      EXPECT_EQ(contents.rows[1].line, kSecond.line);
      EXPECT_EQ(contents.rows[1].stamp, kSecond.stamp);
      EXPECT_EQ(contents.rows[1].bins, kSecond.bins);
    }
    EXPECT_LE(contents.wholeLength, cut);
    // What is read again from the whole records is what was read.
    EXPECT_EQ(parseJournal(text.substr(0, contents.wholeLength)).rows.size(), rows);
  }
  EXPECT_EQ(parseJournal(text).runs, (std::vector<long>{41, 42}));
}

// A journal an earlier version left, whose rows carry no bins, is read.
TEST(JournalTest, AJournalOfRowsWithoutBinsIsRead) {
  const std::string line = "/v/a.avi,3,1,ok\n";
  // "row STAMP-BYTES LINE-BYTES CHECKSUM": the FNV-1a of the line alone.
  uint64_t hash = 14695981039346656037ull;
  for (const char byte : line) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 1099511628211ull;
  }
  char sum[17];
  std::snprintf(sum, sizeof sum, "%016llx", static_cast<unsigned long long>(hash));
  const JournalContents contents = parseJournal("verdaxel-score journal 1\nrun 7\nrow 0 " +
                                                std::to_string(line.size()) + " " + sum + "\n" + line);
  ASSERT_TRUE(contents.known);
  ASSERT_EQ(contents.rows.size(), 1u);
  EXPECT_EQ(contents.rows[0].line, line);
  EXPECT_TRUE(contents.rows[0].bins.empty());
}

TEST(JournalTest, AGarbledRecordEndsTheJournalAndAForeignFileIsNoJournal) {
  std::string text = twoRowJournal();
  const size_t second = text.rfind(kSecond.line);
  text[second + 2] = 'X';  // within the second row's line
  EXPECT_EQ(parseJournal(text).rows.size(), 1u);
  EXPECT_EQ(parseJournal(journalHeader() + "row 99999999999999999999 1 0\n").rows.size(), 0u);
  EXPECT_EQ(parseJournal(journalHeader() + "row 5 1000 0\nshort").rows.size(), 0u);
  EXPECT_FALSE(parseJournal("file,size,modified\n").known);
  EXPECT_TRUE(parseJournal("").known);
}

TEST(JournalTest, ASecondJournalOfTheSameCsvIsRefusedUntilTheFirstIsClosed) {
  const fs::path dir = suiteFolder("journal");
  const std::string csv = (dir / "out.csv").string();
  std::string error, note;
  {
    BatchJournal first;
    ASSERT_TRUE(first.open(csv, &error, &note)) << error;
    ASSERT_TRUE(first.begin(false, &error)) << error;
    ASSERT_TRUE(first.add(kFirst, &error)) << error;
    BatchJournal second;
    EXPECT_FALSE(second.open(csv, &error, &note));
    EXPECT_EQ(error, csv + " is being written by another run (process " +
                         std::to_string(getpid()) + "): let it finish, or give another --csv");
  }
  // Closed without being removed, as by a run that died: the next one gets
  // its rows, and keeps them after its own begin.
  BatchJournal next;
  ASSERT_TRUE(next.open(csv, &error, &note)) << error;
  ASSERT_EQ(next.left().rows.size(), 1u);
  ASSERT_TRUE(next.begin(true, &error)) << error;
  ASSERT_TRUE(next.add(kSecond, &error)) << error;
  EXPECT_EQ(parseJournal(readAll(journalPath(csv))).rows.size(), 2u);
  next.remove();
  EXPECT_FALSE(fs::exists(journalPath(csv)));

  writeAll(journalPath(csv), "not a journal\n");
  BatchJournal foreign;
  EXPECT_FALSE(foreign.open(csv, &error, &note));
  EXPECT_EQ(error, journalPath(csv) + " is not a journal of this program: move it away to write " + csv);
  EXPECT_EQ(readAll(journalPath(csv)), "not a journal\n");
  fs::remove_all(dir);
}
