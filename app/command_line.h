#pragma once
// The desktop program's command line: a video to open at start, or --help
// or --version, which print and end before any window is made.
#include <cstdio>
#include <string>

// The exit status of a command line the program cannot take.
constexpr int kCommandLineUsageExit = 2;

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kError };
  Action action = Action::kRun;
  std::string file;     // kRun: the video to open, or empty for none
  std::string message;  // kError: what is wrong with the command line
};

// Reads argv[1] to argv[argc - 1]: -h or --help, --version, at most one
// FILE; "--" ends the options, so that a FILE may start with '-'.
CommandLine parseCommandLine(int argc, const char* const* argv);

// verdaxel --help's text.
void printCommandLineHelp(std::FILE* out);
