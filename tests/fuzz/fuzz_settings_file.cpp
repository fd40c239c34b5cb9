// libFuzzer target: arbitrary bytes as the text of a settings file, checked
// as --settings checks a file's text, for a file in a folder that holds the
// videos its rows may name (a.avi, b.avi, "day 1/c.avi"; empty files: the
// reader only checks that they are there). A file that is read must give
// every row's settings in the form they are read back; a file that is
// refused must say why.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/settings_file.h"
#include "cli/video_settings.h"
#include "tests/fuzz/fuzz_folder.h"

namespace fs = std::filesystem;

namespace {

// The settings, written as text and read back, are the same settings.
void checkRoundTrip(const ScoreOptions& options) {
  const std::vector<VideoSetting>& settings = videoSettings();
  const std::vector<std::string> values = settingValues(options);
  ScoreOptions again;
  for (size_t k = 0; k < settings.size(); ++k) {
    std::string problem;
    if (!settings[k].parse(values[k], &again, &problem)) {
      std::fprintf(stderr, "setting %s: '%s' is not read back: %s\n", settings[k].name,
                   values[k].c_str(), problem.c_str());
      std::abort();
    }
  }
  if (settingValues(again) != values) {
    std::fprintf(stderr, "settings read back differ\n");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_folder::make();
  const fs::path folder = fuzz_folder::path();
  fs::create_directories(folder / "day 1");
  for (const char* video : {"a.avi", "b.avi", "day 1/c.avi"}) {
    std::FILE* file = std::fopen((folder / video).c_str(), "wb");
    if (file != nullptr) std::fclose(file);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SettingsFile file;
  file.path = (fuzz_folder::path() / "settings.csv").string();
  std::string error;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!readSettingsText(text, &file, &error)) {
    if (error.empty()) {
      std::fprintf(stderr, "a settings file was refused without a reason\n");
      std::abort();
    }
    return 0;
  }
  for (const SettingsRow& row : file.rows) checkRoundTrip(rowOptions(ScoreOptions(), row));
  return 0;
}
