// verdaxel: the desktop window; its command line is read before any window
// or display is needed.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/application.h"
#include "app/command_line.h"
#include "cli/version.h"

int main(int argc, char** argv) {
  const CommandLine line = parseCommandLine(argc, argv);
  switch (line.action) {
    case CommandLine::Action::kHelp:
      printCommandLineHelp(stdout);
      return 0;
    case CommandLine::Action::kVersion:
      std::printf("verdaxel %s\n", versionText().c_str());
      return 0;
    case CommandLine::Action::kError:
      std::fprintf(stderr, "verdaxel: %s\n(verdaxel --help lists the options)\n",
                   line.message.c_str());
      return kCommandLineUsageExit;
    case CommandLine::Action::kRun:
      break;
  }
  // Open File hands over a whole path: so does the command line, from the
  // folder the program was started in.
  std::string file = line.file;
  if (!file.empty()) {
    std::error_code error;
    const std::filesystem::path whole = std::filesystem::absolute(file, error);
    if (!error) file = whole.string();
  }
  return runApplication(file);
}
