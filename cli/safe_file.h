#pragma once
// Output files that appear whole or not at all: written under a temporary
// name in the same folder and renamed over the final name when complete.
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

// "WHAT PATH: the system's reason" for the call that just failed (errno);
// for a file whose folder is missing, that the folder is missing.
std::string systemError(const std::string& what, const std::string& path);

class SafeFile {
 public:
  SafeFile() = default;
  SafeFile(const SafeFile&) = delete;
  SafeFile& operator=(const SafeFile&) = delete;
  // Removes the temporary file when commit was not reached.
  ~SafeFile();

  // Creates the temporary file for path. False, with error set, on failure.
  // Errors name path, the file the user asked for, not the temporary one.
  bool open(const std::string& path);
  // Appends text; a failure is remembered and reported by commit.
  void write(const std::string& text) { write(text.data(), text.size()); }
  void write(const char* data, size_t size);
  // Pushes what was written so far to the temporary file.
  void flush();
  // Syncs the temporary file to the disk, closes it and renames it to the
  // final name, so that after a power cut the file is the new one whole or
  // the old one. False, with error set and the temporary file removed, when
  // anything failed.
  bool commit();

  const std::string& error() const { return error_; }
  const std::string& tempPath() const { return tempPath_; }
  std::FILE* stream() { return file_; }

 private:
  void discard();

  std::string path_;
  std::string tempPath_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  std::string error_;
};

// A temporary name in the folder of path for a file that will be renamed to
// path: the name with a leading dot, the process id and a counter.
std::string temporaryPathFor(const std::string& path);

// Removes the temporary files that the processes of pids, which are known
// to have ended, left for the files at paths (named by temporaryPathFor).
// Returns how many were removed.
size_t removeTemporaryFilesOf(const std::vector<std::string>& paths, const std::vector<long>& pids);

// Renames a finished temporary file to path, and syncs the folder so that
// the new name is on the disk. False, with *error set and the temporary file
// removed, on failure.
bool replaceWith(const std::string& tempPath, const std::string& path, std::string* error);

// Removes the temporary file of every SafeFile not committed yet and ends
// the program with status at once. A SafeFile opened meanwhile waits for
// the end, so that none is left behind.
[[noreturn]] void quitRemovingTemporaryFiles(int status);

// Files known by their resolved absolute path and, for files that exist,
// by device and inode, so that links and other spellings of a path match.
class FileSet {
 public:
  void add(const std::string& path);
  // Whether path names a file added before.
  bool contains(const std::string& path) const;

 private:
  std::set<std::string> paths_;
  std::set<std::pair<unsigned long long, unsigned long long>> ids_;
};
