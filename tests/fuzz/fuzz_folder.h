#pragma once
// A folder of the fuzzing process's own for the text targets' files, in
// memory where there is a tmpfs, removed when the process ends.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz_folder {

inline std::filesystem::path& path() {
  static std::filesystem::path folder;
  return folder;
}

inline void remove() {
  std::error_code ec;
  if (!path().empty()) std::filesystem::remove_all(path(), ec);
}

// Makes the folder; for LLVMFuzzerInitialize.
inline void make() {
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string name = std::string(base) + "/verdaxel-fuzz-XXXXXX";
  if (mkdtemp(name.data()) == nullptr) {
    std::perror("cannot make the fuzzing folder");
    std::abort();
  }
  path() = name;
  std::atexit(remove);
}

}  // namespace fuzz_folder
