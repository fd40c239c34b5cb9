/*
 * Reads and writes the batch journal. journalHeader, journalRunRecord and journalRowRecord make
 * its records as text, and parseJournal reads them back, stopping at the first record that is cut,
 * unknown or fails its checksum. BatchJournal::open creates and locks the file, retrying until the
 * locked file is the one still at the path, and keeps what earlier runs left. begin then cuts any
 * torn tail and adds this run's record, add appends finished rows under a mutex, and remove
 * unlinks the file. A run calls open, then begin, then add any number of times, and ends with
 * remove or the destructor.
 */
#include "cli/journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "cli/safe_file.h"

namespace {

// parseJournal compares the text with this byte for byte, newline included. Both versions' headers
// have the same length, so the records start at the same offset either way. begin writes the
// header only when it starts from an empty file.
const char kMagic[] = "verdaxel-score journal 2\n";
// The journal before rows carried their bins, still read.
const char kMagicWithoutBins[] = "verdaxel-score journal 1\n";

// FNV-1a, 64 bits, over the texts one after another: enough to tell a
// record cut or garbled by a crash.
uint64_t checksum(const std::string& a, const std::string& b, const std::string& c) {
  uint64_t hash = 14695981039346656037ull;
  // The three texts are hashed as one stream with nothing between them. The byte counts in the
  // record's header are what fix where stamp, line and bins split.
  for (const std::string* text : {&a, &b, &c}) {
    for (const char byte : *text) {
      hash ^= static_cast<unsigned char>(byte);
      hash *= 1099511628211ull;
    }
  }
  return hash;
}

// Always 16 lowercase hex digits, zero-padded: 255 becomes "00000000000000ff". parseJournal reads
// it back with base 16.
std::string hex(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, value);
  return text;
}

// Reads a whole number at text[*at] up to the character end; false when
// there is none.
template <typename T>
bool readNumber(const std::string& text, size_t* at, char end, T* value, int base = 10) {
  const char* first = text.data() + *at;
  const char* last = text.data() + text.size();
  // from_chars skips no spaces and fails on a value too large for T. stop == last means the text
  // ended before the terminator, which is a record cut short. Example: for "run 123\n" with *at =
  // 4, it reads 123 and moves *at past the '\n' to 8.
  const auto [stop, ec] = std::from_chars(first, last, *value, base);
  if (ec != std::errc() || stop == first || stop == last || *stop != end) return false;
  *at = static_cast<size_t>(stop - text.data()) + 1;
  return true;
}

bool startsAt(const std::string& text, size_t at, const char* word) {
  return text.compare(at, std::strlen(word), word) == 0;
}

bool readWhole(int fd, std::string* text) {
  text->clear();
  char buffer[1 << 16];
  for (off_t at = 0;;) {
    // pread reads from offset 0 without moving the file offset. append finds the end with lseek
    // each time anyway.
    const ssize_t got = pread(fd, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    text->append(buffer, static_cast<size_t>(got));
    at += got;
  }
}

}  // namespace

std::string journalHeader() { return kMagic; }

std::string journalRunRecord(long pid) { return "run " + std::to_string(pid) + "\n"; }

std::string journalRowRecord(const JournalRow& row) {
  // The texts follow the header in the order stamp, line, bins, which is not JournalRow's field
  // order. Example: a 5-byte stamp, a 20-byte line and no bins give "row 5 20 0 " plus 16 hex
  // digits and '\n', then 25 bytes.
  return "row " + std::to_string(row.stamp.size()) + " " + std::to_string(row.line.size()) + " " +
         std::to_string(row.bins.size()) + " " + hex(checksum(row.stamp, row.line, row.bins)) +
         "\n" + row.stamp + row.line + row.bins;
}

JournalContents parseJournal(const std::string& text) {
  JournalContents contents;
  if (text.empty()) return contents;
  const bool withBins = text.compare(0, std::strlen(kMagic), kMagic) == 0;
  // Empty text is a known, empty journal. Other text that matches neither header is known only
  // when it is a strict prefix of the current header. Example: "verdaxel-sc" gives known true and
  // wholeLength 0, and begin then rewrites the file from scratch.
  if (!withBins && text.compare(0, std::strlen(kMagicWithoutBins), kMagicWithoutBins) != 0) {
    // A run killed while writing the first line leaves a part of it.
    contents.known = text.size() < std::strlen(kMagic) &&
                     std::string(kMagic).compare(0, text.size(), text) == 0;
    return contents;
  }
  size_t at = std::strlen(kMagic);
  // wholeLength moves only after a whole record is read. Any break therefore leaves it at the end
  // of the last good record.
  contents.wholeLength = at;
  while (at < text.size()) {
    if (startsAt(text, at, "run ")) {
      size_t next = at + 4;
      long pid = 0;
      if (!readNumber(text, &next, '\n', &pid)) break;
      contents.runs.push_back(pid);
      at = next;
    } else if (startsAt(text, at, "row ")) {
      size_t next = at + 4;
      size_t stampBytes = 0, lineBytes = 0, binsBytes = 0;
      uint64_t sum = 0;
      // In a version 1 journal binsBytes stays 0, so the bins are empty and add nothing to the
      // checksum.
      if (!readNumber(text, &next, ' ', &stampBytes) || !readNumber(text, &next, ' ', &lineBytes) ||
          (withBins && !readNumber(text, &next, ' ', &binsBytes)) ||
          !readNumber(text, &next, '\n', &sum, 16)) {
        break;
      }
      // Each bound is checked against what remains, subtracting only after the previous check
      // passed, so a garbled length cannot overflow a sum. Example: with 10 bytes left, stampBytes
      // 4 and lineBytes 7, the check is 7 > 6, so the reading stops.
      if (stampBytes > text.size() - next || lineBytes > text.size() - next - stampBytes ||
          binsBytes > text.size() - next - stampBytes - lineBytes) {
        break;
      }
      // JournalRow's fields are line, stamp, bins, so the line is the slice after the stamp.
      JournalRow row{text.substr(next + stampBytes, lineBytes), text.substr(next, stampBytes),
                     text.substr(next + stampBytes + lineBytes, binsBytes)};
      if (checksum(row.stamp, row.line, row.bins) != sum) break;
      contents.rows.push_back(std::move(row));
      at = next + stampBytes + lineBytes + binsBytes;
    } else {
      break;
    }
    contents.wholeLength = at;
  }
  return contents;
}

// Example: "out.csv" gives "out.csv.journal".
std::string journalPath(const std::string& csvPath) { return csvPath + ".journal"; }

BatchJournal::~BatchJournal() {
  // Closing the descriptor also drops the flock.
  if (fd_ >= 0) close(fd_);
}

bool BatchJournal::open(const std::string& csvPath, std::string* error, std::string* note) {
  path_ = journalPath(csvPath);
  // The file locked must still be the one at the path: a run that ended
  // may remove it between the open and the lock.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (fd_ >= 0) close(fd_);
    // O_CREAT makes an empty journal the first time. parseJournal treats empty text as a known
    // journal with nothing left.
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      // Said of the CSV: its folder is what cannot be written.
      *error = systemError("cannot write", csvPath);
      return false;
    }
    // LOCK_NB makes a held lock fail at once instead of waiting for the other run to end.
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) {
        std::string text;
        long pid = 0;
        // flock is advisory, so the file can be read for the holder's process id while it is
        // locked. The id is the last run record's, and it is left out when there is none.
        if (readWhole(fd_, &text)) {
          const JournalContents held = parseJournal(text);
          if (!held.runs.empty()) pid = held.runs.back();
        }
        *error = csvPath + " is being written by another run" +
                 (pid > 0 ? " (process " + std::to_string(pid) + ")" : std::string()) +
                 ": let it finish, or give another --csv";
        close(fd_);
        fd_ = -1;
        return false;
      }
      *note = systemError("cannot lock", path_) +
              "; a second run on the same CSV would not be refused";
      break;
    }
    struct stat opened {}, named {};
    // If another run unlinked the journal between this open and the lock, the lock is on a file no
    // longer at the path. A differing inode or a failed stat tries again. After 100 attempts the
    // loop ends with the last file it opened.
    if (fstat(fd_, &opened) == 0 && ::stat(path_.c_str(), &named) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
      break;
    }
  }
  std::string text;
  if (!readWhole(fd_, &text)) {
    *error = systemError("cannot read the journal", path_);
    return false;
  }
  left_ = parseJournal(text);
  // A file that is not a journal is refused, so that begin never truncates it.
  if (!left_.known) {
    *error = path_ + " is not a journal of this program: move it away to write " + csvPath;
    close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

bool BatchJournal::begin(bool keep, std::string* error) {
  // What follows the last whole record was being written when a run
  // stopped: cut away, so that this run's records can be read after it.
  const size_t length = keep && left_.wholeLength > 0 ? left_.wholeLength : 0;
  if (ftruncate(fd_, static_cast<off_t>(length)) != 0) {
    *error = systemError("cannot write the journal", path_);
    return false;
  }
  std::string records = length == 0 ? journalHeader() : std::string();
  records += journalRunRecord(static_cast<long>(getpid()));
  return append(records, error);
}

bool BatchJournal::add(const JournalRow& row, std::string* error) {
  // Worker threads call add at once. The mutex keeps each lseek and pwrite pair together, so
  // records never interleave.
  std::lock_guard<std::mutex> lock(mutex_);
  return append(journalRowRecord(row), error);
}

bool BatchJournal::append(const std::string& record, std::string* error) {
  if (fd_ < 0) {
    *error = "the journal " + path_ + " is not open";
    return false;
  }
  const off_t end = lseek(fd_, 0, SEEK_END);
  size_t done = 0;
  // Short writes continue at end + done. A write of 0 bytes stops the loop and is reported as a
  // failure.
  while (end >= 0 && done < record.size()) {
    const ssize_t put = pwrite(fd_, record.data() + done, record.size() - done,
                               end + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<size_t>(put);
  }
  // fdatasync puts the record on disk before success is returned. A record only partly written is
  // read as a torn tail and cut by the next begin.
  if (end < 0 || done < record.size() || fdatasync(fd_) != 0) {
    *error = systemError("cannot write the journal", path_);
    return false;
  }
  return true;
}

void BatchJournal::remove() {
  if (fd_ < 0) return;
  // Unlinking before closing keeps the lock until the path is gone. A run that opened the old file
  // in between sees the inode change in open and tries again.
  unlink(path_.c_str());
  close(fd_);  // the lock goes with it
  fd_ = -1;
}
