#include "app/command_line.h"

namespace {

CommandLine commandLineError(const std::string& message) {
  CommandLine line;
  line.action = CommandLine::Action::kError;
  line.message = message;
  return line;
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  bool optionsEnded = false;
  bool fileGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && (arg == "-h" || arg == "--help")) {
      return CommandLine{CommandLine::Action::kHelp, "", ""};
    }
    if (!optionsEnded && arg == "--version") {
      return CommandLine{CommandLine::Action::kVersion, "", ""};
    }
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      return commandLineError("unknown option '" + arg + "'");
    }
    if (arg.empty()) return commandLineError("the video's path is empty");
    if (fileGiven) {
      return commandLineError("one video at a time: '" + line.file + "' and '" + arg + "' given");
    }
    line.file = arg;
    fileGiven = true;
  }
  return line;
}

void printCommandLineHelp(std::FILE* out) {
  std::fputs(
      "usage: verdaxel [FILE]\n"
      "\n"
      "Opens the window in which a top-down video of an elevated plus maze test is\n"
      "played and scored. FILE, when given, is opened at start as the Open File\n"
      "button opens a video; without it the window opens empty.\n"
      "\n"
      "  -h, --help              this text\n"
      "  --version               the version, and the commit it was built from\n"
      "  --                      what follows is FILE, even when it starts with '-'\n"
      "\n"
      "Exit status: 0 when the window was closed (or after --help or --version),\n"
      "2 usage error (no window opened).\n"
      "\n"
      "verdaxel-score(1) scores videos without a window, verdaxel-mark(1) marks\n"
      "their mazes by eye.\n",
      out);
}
