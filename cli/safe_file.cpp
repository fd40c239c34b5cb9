/*
 * Writes files so that a reader sees either the old file or the finished new one: SafeFile writes
 * to a temporary file beside the target, syncs it, renames it over the target and syncs the
 * folder. Each temporary is named ".NAME.PID.COUNTER.tmp" and is recorded in a mutex-guarded set
 * from creation until it is renamed or removed, so quitRemovingTemporaryFiles can unlink the ones
 * left. A SafeFile is used as open, then write and flush, then commit, or discard (its destructor
 * discards). removeTemporaryFilesOf deletes leftovers of ended processes by parsing that name
 * pattern. FileSet matches paths by resolved name or by device and inode.
 */
#include "cli/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Keeps temporary names distinct within one process; the pid in the name keeps them distinct
// across processes.
std::atomic<unsigned> g_tempCounter{0};

// The temporary files that exist, created and forgotten under the mutex.
struct TemporaryFiles {
  std::mutex mutex;
  std::set<std::string> paths;
};

TemporaryFiles& temporaryFiles() {
  // A function-local static is constructed on first use, so the set exists before any temporary is
  // created.
  static TemporaryFiles files;
  return files;
}

std::FILE* createTemporary(const std::string& path) {
  TemporaryFiles& files = temporaryFiles();
  std::lock_guard<std::mutex> lock(files.mutex);
  // The "x" flag makes fopen fail when the path already exists, so another file is never
  // truncated. The path is recorded under the same lock, so a quit that takes the lock sees every
  // file created so far.
  std::FILE* file = std::fopen(path.c_str(), "wbx");
  if (file != nullptr) files.paths.insert(path);
  return file;
}

void forgetTemporary(const std::string& path) {
  TemporaryFiles& files = temporaryFiles();
  std::lock_guard<std::mutex> lock(files.mutex);
  files.paths.erase(path);
}


// Syncs the folder holding path, so that a name just made in it is on the
// disk; a folder that cannot be synced is left as it is.
void syncFolderOf(const std::string& path) {
  const fs::path folder = fs::path(path).parent_path();
  // A path with no folder part lives in the current folder.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

std::string systemError(const std::string& what, const std::string& path) {
  // errno is read first, because the filesystem calls below may change it.
  const int code = errno;
  // "No such file or directory" for a file to be written: its folder is missing.
  if (code == ENOENT) {
    const fs::path folder = fs::path(path).parent_path();
    std::error_code ec;
    // For example, "cannot create out/a.csv" with no folder "out" reads "cannot create out/a.csv:
    // there is no folder out".
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
      return what + " " + path + ": there is no folder " + folder.string();
    }
  }
  return what + " " + path + ": " + std::strerror(code);
}

std::string temporaryPathFor(const std::string& path) {
  const fs::path target(path);
  // For example, "data/run.csv" in process 4242 with counter 0 gives "data/.run.csv.4242.0.tmp".
  const std::string name = "." + target.filename().string() + "." +
                           std::to_string(static_cast<long>(getpid())) + "." +
                           std::to_string(g_tempCounter.fetch_add(1)) + ".tmp";
  return (target.parent_path() / name).string();
}

bool replaceWith(const std::string& tempPath, const std::string& path, std::string* error) {
  // On POSIX, rename replaces an existing target in one step.
  const bool renamed = std::rename(tempPath.c_str(), path.c_str()) == 0;
  if (!renamed) {
    *error = systemError("cannot rename the finished file to", path);
    std::remove(tempPath.c_str());
  } else {
    syncFolderOf(path);
  }
  forgetTemporary(tempPath);
  return renamed;
}

size_t removeTemporaryFilesOf(const std::vector<std::string>& paths, const std::vector<long>& pids) {
  // With no ended process, no leftover can be matched.
  if (pids.empty()) return 0;
  const std::set<long> ended(pids.begin(), pids.end());
  // Grouping by folder lists each folder only once.
  std::map<fs::path, std::set<std::string>> names;  // by folder
  for (const std::string& path : paths) {
    const fs::path target(path);
    names[target.parent_path()].insert(target.filename().string());
  }
  size_t removed = 0;
  for (const auto& [folder, files] : names) {
    std::error_code ec;
    fs::directory_iterator entries(folder.empty() ? fs::path(".") : folder, ec);
    // increment(ec) stops the loop on an error instead of throwing.
    for (; !ec && entries != fs::directory_iterator(); entries.increment(ec)) {
      // ".NAME.PID.COUNTER.tmp"
      const std::string name = entries->path().filename().string();
      const std::string suffix = ".tmp";
      if (name.size() < 1 + suffix.size() || name[0] != '.' ||
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        continue;
      }
      // For ".run.csv.4242.0.tmp", rest is "run.csv.4242.0". Searching from the end gives counter
      // "0", pid "4242" and name "run.csv", so names that hold dots still parse.
      const std::string rest = name.substr(1, name.size() - 1 - suffix.size());
      const size_t counterDot = rest.rfind('.');
      if (counterDot == std::string::npos || counterDot == 0) continue;
      const size_t pidDot = rest.rfind('.', counterDot - 1);
      if (pidDot == std::string::npos) continue;
      const std::string pid = rest.substr(pidDot + 1, counterDot - pidDot - 1);
      const std::string counter = rest.substr(counterDot + 1);
      const auto digits = [](const std::string& text) {
        // At most 18 digits keeps std::stol within the range of long.
        return !text.empty() && text.size() < 19 &&
               text.find_first_not_of("0123456789") == std::string::npos;
      };
      if (!digits(pid) || !digits(counter)) continue;
      // A file is removed only when its pid is an ended process and its name is one of the given
      // targets.
      if (ended.count(std::stol(pid)) == 0 || files.count(rest.substr(0, pidDot)) == 0) continue;
      if (fs::remove(entries->path(), ec)) ++removed;
    }
  }
  return removed;
}

void quitRemovingTemporaryFiles(int status) {
  TemporaryFiles& files = temporaryFiles();
  // Other threads then block in createTemporary, so no temporary appears after the list is walked.
  // _exit skips destructors and atexit handlers.
  files.mutex.lock();  // kept until the end: no file is created any more
  for (const std::string& path : files.paths) unlink(path.c_str());
  _exit(status);
}

SafeFile::~SafeFile() { discard(); }

bool SafeFile::open(const std::string& path) {
  // Any earlier unfinished temporary of this object is removed first.
  discard();
  path_ = path;
  tempPath_ = temporaryPathFor(path);
  file_ = createTemporary(tempPath_);
  if (file_ == nullptr) {
    error_ = systemError("cannot create", path_);
    tempPath_.clear();  // not ours to remove
    return false;
  }
  failed_ = false;
  error_.clear();
  return true;
}

void SafeFile::write(const char* data, size_t size) {
  // After the first failure, later writes are skipped, so error_ keeps the first cause.
  if (file_ == nullptr || failed_) return;
  if (std::fwrite(data, 1, size, file_) != size) {
    failed_ = true;
    error_ = systemError("cannot write", path_);
  }
}

void SafeFile::flush() {
  if (file_ != nullptr && !failed_ && std::fflush(file_) != 0) {
    failed_ = true;
    error_ = systemError("cannot write", path_);
  }
}

bool SafeFile::commit() {
  if (file_ == nullptr) {
    if (error_.empty()) error_ = "no file is open";
    return false;
  }
  // fsync puts the data on disk before the rename makes it visible. Only the first failing step
  // sets error_.
  const bool flushed = std::fflush(file_) == 0 && fsync(fileno(file_)) == 0;
  if (!failed_ && !flushed) error_ = systemError("cannot write", path_);
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!failed_ && flushed && !closed) error_ = systemError("cannot close", path_);
  if (failed_ || !flushed || !closed) {
    discard();
    return false;
  }
  const bool renamed = replaceWith(tempPath_, path_, &error_);
  // replaceWith has already renamed or removed the temporary, so discard has nothing left to
  // delete.
  tempPath_.clear();
  return renamed;
}

void SafeFile::discard() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!tempPath_.empty()) {
    std::remove(tempPath_.c_str());
    forgetTemporary(tempPath_);
    tempPath_.clear();
  }
}

namespace {

std::string resolvedPath(const std::string& path) {
  std::error_code ec;
  // Symlinks and ".." are resolved where the path exists. Otherwise the absolute path is
  // normalised lexically, or the path is returned as given.
  const fs::path absolute = fs::absolute(path, ec);
  if (ec) return path;
  const fs::path resolved = fs::weakly_canonical(absolute, ec);
  return ec ? absolute.lexically_normal().string() : resolved.string();
}

bool fileId(const std::string& path, std::pair<unsigned long long, unsigned long long>* id) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  *id = {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
  return true;
}

}  // namespace

void FileSet::add(const std::string& path) {
  paths_.insert(resolvedPath(path));
  std::pair<unsigned long long, unsigned long long> id;
  // A file that does not exist yet is known by its path alone.
  if (fileId(path, &id)) ids_.insert(id);
}

bool FileSet::contains(const std::string& path) const {
  if (paths_.count(resolvedPath(path)) != 0) return true;
  std::pair<unsigned long long, unsigned long long> id;
  return fileId(path, &id) && ids_.count(id) != 0;
}
