#pragma once
// A batch's journal: beside the summary CSV at PATH, PATH.journal gets each
// finished video's summary row and the video's size and time, appended and
// synced to the disk once the video's trace and plot are in place. It is the
// record of what is done while the CSV itself is only written at the end:
// a run stopped without warning (SIGKILL, a power cut, a crash) leaves it,
// and --resume takes its rows as the newest rows of the CSV. A run that
// writes the CSV and its stamps whole removes the journal.
//
// The journal is locked (flock) while a run has it open, so that a second
// run on the same CSV refuses at once; the kernel drops the lock of a run
// that died, so a dead run never blocks.
//
// The file: the line "verdaxel-score journal 2", then records:
//   "run PID\n"                                   a run took the journal
//   "row STAMP-BYTES LINE-BYTES BINS-BYTES CHECKSUM\n" STAMP LINE BINS
//                                                 a finished video
// (a journal of version 1, whose rows have no bins, is read too).
// A record cut short or not matching its checksum ends the journal: it can
// only be the last one, being written when the run stopped.
#include <mutex>
#include <string>
#include <vector>

// A finished video's summary line ('\n' included), its stamp (see
// videoStamp; empty when its size and time could not be read) and its
// lines of the bins CSV (bins.h; empty for none).
struct JournalRow {
  std::string line;
  std::string stamp;
  std::string bins;
};

// What a journal's text holds: its rows in the order written, the process
// ids of the runs that wrote it, and the length of its whole records.
struct JournalContents {
  std::vector<JournalRow> rows;
  std::vector<long> runs;
  size_t wholeLength = 0;
  bool known = true;  // false: the text is not a journal of this program
};
JournalContents parseJournal(const std::string& text);

// The records as the journal writes them.
std::string journalHeader();
std::string journalRunRecord(long pid);
std::string journalRowRecord(const JournalRow& row);

// The journal of the CSV at csvPath.
std::string journalPath(const std::string& csvPath);

class BatchJournal {
 public:
  BatchJournal() = default;
  BatchJournal(const BatchJournal&) = delete;
  BatchJournal& operator=(const BatchJournal&) = delete;
  // Closes the journal, which stays on disk unless removed.
  ~BatchJournal();

  // Opens and locks the journal of the CSV at csvPath and reads what an
  // earlier run left in it. False, with *error set, when another run holds
  // it or it cannot be made or read. When the file system cannot lock,
  // the journal is used unlocked and *note says so.
  bool open(const std::string& csvPath, std::string* error, std::string* note);

  // What the runs before left (rows and process ids), as read by open.
  const JournalContents& left() const { return left_; }

  // Starts this run's records, after the rows left when keep (a resumed
  // run), else on an empty journal. False, with *error set, on failure.
  bool begin(bool keep, std::string* error);

  // Appends a finished video's row and syncs it to the disk; thread-safe.
  // False, with *error set, on failure.
  bool add(const JournalRow& row, std::string* error);

  // Removes the journal, once the CSV holds its rows.
  void remove();

  const std::string& path() const { return path_; }

 private:
  bool append(const std::string& record, std::string* error);

  std::string path_;
  int fd_ = -1;
  JournalContents left_;
  std::mutex mutex_;
};
