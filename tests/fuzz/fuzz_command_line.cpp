// libFuzzer target: arbitrary bytes as verdaxel-score's command line, the
// arguments split at NUL bytes, parsed as the program parses them, then the
// batch's videos listed and their output files named. Arguments are names in
// a folder of the target's own (none holds a '/'), which has videos (a.avi,
// b.avi) and a settings file naming them (s.csv), so --settings is read too.
// A command line that is refused must say why.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/options.h"
#include "tests/fuzz/fuzz_folder.h"

namespace fs = std::filesystem;

namespace {

// Arguments beyond this many are not parsed: the parser treats each alike.
constexpr size_t kMaxArguments = 64;

void fail(const char* what) {
  std::fprintf(stderr, "fuzz_command_line: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_folder::make();
  const fs::path folder = fuzz_folder::path();
  std::ofstream(folder / "a.avi") << "";
  std::ofstream(folder / "b.avi") << "";
  std::ofstream(folder / "s.csv") << "file,x0,exclude,background_at\na.avi,100,none,1\nb.avi,,\"1,2,3,4\",\n";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments{"verdaxel-score"};
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\0') {
      arguments.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  arguments.push_back(current);
  if (arguments.size() > kMaxArguments) return 0;
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) {
    if (argument.find('/') != std::string::npos) return 0;  // stays in the folder
    argv.push_back(argument.c_str());
  }
  // The settings file's names are the folder's; the fuzzing process keeps
  // its own working folder between inputs.
  const fs::path before = fs::current_path();
  fs::current_path(fuzz_folder::path());
  Options options;
  const ParseResult parsed = parseOptions(static_cast<int>(argv.size()), argv.data(), &options);
  if (parsed.outcome == ParseOutcome::kError && parsed.message.empty()) fail("refused without a reason");
  if (parsed.outcome == ParseOutcome::kRun) {
    const std::vector<VideoTask> tasks = videoTasks(options);
    size_t rows = 0;
    for (const SettingsFile& file : options.settingsFiles) rows += file.rows.size();
    if (tasks.size() != options.videos.size() + rows) fail("videos lost or added");
    if (planOutputs(options, tasks).size() != tasks.size()) fail("outputs not named for every video");
  }
  fs::current_path(before);
  return 0;
}
