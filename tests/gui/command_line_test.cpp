// The desktop program's command line: what it reads, and what the real
// program prints and ends with before it would need a display.
#include "app/command_line.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/whole_file.h"

namespace {

using Action = CommandLine::Action;

struct ParseCase {
  std::vector<const char*> args;  // after the program's name
  Action action;
  std::string file;
  std::string message;
};

TEST(CommandLineTest, ReadsOneVideoOrHelpOrVersion) {
  const ParseCase cases[] = {
      {{}, Action::kRun, "", ""},
      {{"session.mp4"}, Action::kRun, "session.mp4", ""},
      {{"--", "-session.mp4"}, Action::kRun, "-session.mp4", ""},
      {{"-"}, Action::kRun, "-", ""},
      {{"--", "--"}, Action::kRun, "--", ""},
      {{"--help"}, Action::kHelp, "", ""},
      {{"-h"}, Action::kHelp, "", ""},
      {{"session.mp4", "--version"}, Action::kVersion, "", ""},
      {{"--help", "--no-such-option"}, Action::kHelp, "", ""},
      {{"--", "--help"}, Action::kRun, "--help", ""},
      {{"--no-such-option"}, Action::kError, "", "unknown option '--no-such-option'"},
      {{"-x", "session.mp4"}, Action::kError, "", "unknown option '-x'"},
      {{"--help=yes"}, Action::kError, "", "unknown option '--help=yes'"},
      {{""}, Action::kError, "", "the video's path is empty"},
      {{"a.mp4", "b.mp4"}, Action::kError, "", "one video at a time: 'a.mp4' and 'b.mp4' given"},
  };
  for (const ParseCase& c : cases) {
    std::vector<const char*> argv = {"verdaxel"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string shown;
    for (const char* arg : c.args) shown += std::string(" '") + arg + "'";
    SCOPED_TRACE("verdaxel" + shown);
    const CommandLine line = parseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.file, c.file);
    EXPECT_EQ(line.message, c.message);
  }
}

// The real program without a display: --help and --version print on
// standard output and end with 0, a command line it cannot take names the
// problem on standard error and ends with 2; none of them opens a window.
TEST(CommandLineTest, ProgramPrintsAndEndsWithoutADisplay) {
  struct Case {
    std::string args;
    int status;
    std::string out;  // standard output begins with it
    std::string err;  // standard error holds it
  };
  const Case cases[] = {
      {"--help", 0, "usage: verdaxel [FILE]\n", ""},
      {"-h", 0, "usage: verdaxel [FILE]\n", ""},
      {"--version", 0, std::string("verdaxel ") + VERDAXEL_VERSION, ""},
      {"--no-such-option", 2, "", "verdaxel: unknown option '--no-such-option'\n"},
      {"a.mp4 b.mp4", 2, "", "verdaxel: one video at a time"},
  };
  const std::string errors = std::string(VERDAXEL_BINARY_DIR) + "/command-line-test.err";
  for (const Case& c : cases) {
    SCOPED_TRACE("verdaxel " + c.args);
    const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY '") +
                                VERDAXEL_GUI_BINARY + "' " + c.args + " 2>'" + errors + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char chunk[256];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_EQ(out.substr(0, c.out.size()), c.out);
    if (c.out.empty()) {
      EXPECT_EQ(out, "");
    }
    const std::string err = readAll(errors);
    if (c.err.empty()) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_NE(err.find(c.err), std::string::npos) << err;
    }
  }
  std::remove(errors.c_str());
}

}  // namespace
