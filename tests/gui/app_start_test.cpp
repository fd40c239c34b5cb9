// The program as a user starts it: the fixed-size main window titled
// "Verdaxel" appears, with the video named on the command line open in it,
// and closing it ends the process with exit code 0. Runs the real binary on
// the test's display and talks to its window through xdotool.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "tests/gui/scripted_video.h"

namespace {

using Clock = std::chrono::steady_clock;
// Generous for a sanitizer build on a busy machine; the test never waits longer.
constexpr std::chrono::seconds kTimeout{30};

std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return out;
  char chunk[256];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  pclose(pipe);
  return out;
}

// The started program with its standard output on a pipe. A program still
// running when the test ends is killed.
class Program {
 public:
  // Runs args[0] with args, in workingFolder unless that is empty.
  explicit Program(const std::vector<std::string>& args, const std::string& workingFolder = "") {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      if (!workingFolder.empty() && chdir(workingFolder.c_str()) != 0) _exit(126);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    output_ = fds[0];
    fcntl(output_, F_SETFL, O_NONBLOCK);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) close(output_);
  }

  pid_t pid() const { return pid_; }
  bool started() const { return pid_ > 0; }

  // The wait status once the process has ended, or nothing while it runs.
  std::optional<int> status() {
    int status = 0;
    if (!status_ && pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    return status_;
  }

  std::optional<int> waitForExit(Clock::time_point deadline) {
    while (!status() && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return status_;
  }

  // What the program wrote to standard output so far.
  std::string output() {
    char chunk[256];
    ssize_t n;
    while ((n = read(output_, chunk, sizeof chunk)) > 0) written_.append(chunk, size_t(n));
    return written_;
  }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::optional<int> status_;
  std::string written_;
};

// The mapped X window of the program titled exactly title, or "".
std::string shownWindow(Program& program, const std::string& title) {
  const std::string id = commandOutput("xdotool search --all --onlyvisible --pid " +
                                       std::to_string(program.pid()) + " --name '^" + title + "$'");
  return id.substr(0, id.find('\n'));
}

// Waits until the window titled title is shown (or hidden, with shown false).
std::string waitForWindow(Program& program, const std::string& title,
                          Clock::time_point deadline, bool shown = true) {
  while (Clock::now() < deadline && !program.status()) {
    std::string id = shownWindow(program, title);
    if (id.empty() != shown) return id;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return shown ? "" : "still shown";
}

// What the program showed of itself, for a failure's message.
std::string stateOf(Program& program) {
  const std::optional<int> status = program.status();
  return (status ? "ended with wait status " + std::to_string(*status) : std::string("running")) +
         ", its output '" + program.output() + "'";
}

// The program's main window, or "" with the reason said.
std::string mainWindow(Program& program, Clock::time_point deadline) {
  const std::string window = waitForWindow(program, "Verdaxel", deadline);
  if (window.empty()) ADD_FAILURE() << "no window titled \"Verdaxel\" appeared: " << stateOf(program);
  return window;
}

void pressEscape(const std::string& window) {
  commandOutput("xdotool key --window " + window + " Escape");
}

void expectExitCodeZero(Program& program, Clock::time_point deadline) {
  const std::optional<int> status = program.waitForExit(deadline);
  ASSERT_TRUE(status.has_value()) << "still running " << kTimeout.count() << " s after start";
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << ": "
                                  << stateOf(program);
  EXPECT_EQ(WEXITSTATUS(*status), 0) << stateOf(program);
}

// Escape on the main window until the program ends (a window just mapped
// may not take the first key yet on a busy machine: pressed again each
// second), then its exit code is 0.
void closeWithEscape(Program& program, const std::string& window, Clock::time_point deadline) {
  while (!program.status() && Clock::now() < deadline) {
    pressEscape(window);
    program.waitForExit(std::min(deadline, Clock::now() + std::chrono::seconds(1)));
  }
  expectExitCodeZero(program, deadline);
}

bool canDriveWindows() {
  return std::getenv("DISPLAY") != nullptr &&
         std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

TEST(AppStartTest, ShowsTheMainWindowAndExitsWithZeroWhenClosed) {
  if (!canDriveWindows()) GTEST_SKIP() << "needs a display and xdotool";

  const Clock::time_point deadline = Clock::now() + kTimeout;
  Program program({VERDAXEL_GUI_BINARY});
  ASSERT_TRUE(program.started());

  const std::string window = mainWindow(program, deadline);
  ASSERT_FALSE(window.empty());
  EXPECT_NE(commandOutput("xdotool getwindowgeometry " + window).find("Geometry: 1038x542"),
            std::string::npos);
  // Only the main window: the information window stays hidden at start.
  const std::string shown = commandOutput("xdotool search --all --onlyvisible --pid " +
                                          std::to_string(program.pid()) + " --name .");
  EXPECT_EQ(shown, window + "\n");

  // Escape reaches the window's default callback, which hides it; with no
  // window left the event loop returns and the program ends.
  closeWithEscape(program, window, deadline);
  // No file was opened: opening one reports failures on standard output.
  EXPECT_EQ(program.output(), "");
}

// While the information window is shown the main window cannot be closed:
// the toolkit hands every key to the modal window, so Escape pressed on the
// main window hides the information window at most. Once that is hidden, the
// main window closes as usual.
TEST(AppStartTest, MainWindowStaysOpenWhileTheInformationWindowIsShown) {
  if (!canDriveWindows()) GTEST_SKIP() << "needs a display and xdotool";

  const Clock::time_point deadline = Clock::now() + kTimeout;
  Program program({VERDAXEL_GUI_BINARY});
  ASSERT_TRUE(program.started());
  const std::string window = mainWindow(program, deadline);
  ASSERT_FALSE(window.empty());

  // "Information". A window just mapped may not take the first click yet
  // (a busy machine): clicked again each second until its window shows.
  std::string info;
  while (info.empty() && Clock::now() < deadline && !program.status()) {
    commandOutput("xdotool mousemove --window " + window + " 797 23 click 1");
    info = waitForWindow(program, "Verdaxel Information",
                         std::min(deadline, Clock::now() + std::chrono::seconds(1)));
  }
  ASSERT_FALSE(info.empty()) << "the Information button showed no window";

  pressEscape(window);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(program.status().has_value());
  EXPECT_EQ(shownWindow(program, "Verdaxel"), window);

  if (!shownWindow(program, "Verdaxel Information").empty()) pressEscape(info);
  EXPECT_EQ(waitForWindow(program, "Verdaxel Information", deadline, false), "");
  EXPECT_EQ(shownWindow(program, "Verdaxel"), window);

  closeWithEscape(program, window, deadline);
}

bool canTakeScreenshots() {
  return canDriveWindows() && std::system("command -v xwd >/dev/null 2>&1") == 0 &&
         std::system("command -v convert >/dev/null 2>&1") == 0;
}

// The window's pixels in crop ("WxH+X+Y" from its top left corner) as raw
// RGB bytes, or "" when the window cannot be read.
std::string windowPixels(const std::string& window, const std::string& crop) {
  return commandOutput("xwd -silent -id " + window + " | convert xwd:- -crop " + crop +
                       " +repage rgb:-");
}

void saveScreenshot(const std::string& window, const std::string& png) {
  commandOutput("xwd -silent -id " + window + " | convert xwd:- '" + png + "'");
}

// The File Name box and the video view, as the main window lays them out.
const char kFileNameBox[] = "575x24+75+496";
const char kVideoView[] = "640x480+10+10";

// Polls crop of the window until it differs from before, or the deadline.
std::string waitForChange(Program& program, const std::string& window, const std::string& crop,
                          const std::string& before, Clock::time_point deadline) {
  std::string now;
  while (Clock::now() < deadline && !program.status()) {
    now = windowPixels(window, crop);
    if (!now.empty() && now != before) return now;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return now;
}

// A video named on the command line is opened as Open File opens one: its
// first frame in the video view and its name in the File Name box, with
// nothing reported. The name is relative to the folder the program starts
// in, holds a space and begins with '-', so that it is given after "--".
TEST(AppStartTest, OpensTheVideoNamedOnItsCommandLine) {
  if (!canTakeScreenshots()) GTEST_SKIP() << "needs a display, xdotool, xwd and ImageMagick";
  const std::string folder = scripted::videoDir() + "/command line";
  mkdir(folder.c_str(), 0755);
  const std::string name = "-first session.mp4";
  ASSERT_EQ(std::rename(scripted::writeVideo("command-line", {scripted::upper(0)}, 20, 10,
                                             MazeScene{}, FixtureCodec::kH264Mp4)
                            .c_str(),
                        (folder + "/" + name).c_str()),
            0);
  const std::string shots = std::string(VERDAXEL_BINARY_DIR) + "/gui-screenshots";
  mkdir(shots.c_str(), 0755);

  // The window without a video, to tell the opened one from.
  std::string emptyName, emptyView;
  {
    const Clock::time_point deadline = Clock::now() + kTimeout;
    Program program({VERDAXEL_GUI_BINARY}, folder);
    const std::string window = mainWindow(program, deadline);
    ASSERT_FALSE(window.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // drawn once
    emptyName = windowPixels(window, kFileNameBox);
    emptyView = windowPixels(window, kVideoView);
    ASSERT_FALSE(emptyName.empty()) << "xwd cannot read the window";
    closeWithEscape(program, window, deadline);
  }

  const Clock::time_point deadline = Clock::now() + kTimeout;
  Program program({VERDAXEL_GUI_BINARY, "--", name}, folder);
  const std::string window = mainWindow(program, deadline);
  ASSERT_FALSE(window.empty());
  const std::string shownName = waitForChange(program, window, kFileNameBox, emptyName, deadline);
  const std::string shownView = waitForChange(program, window, kVideoView, emptyView, deadline);
  saveScreenshot(window, shots + "/command-line-video.png");
  EXPECT_NE(shownName, emptyName) << "no name in the File Name box";
  EXPECT_NE(shownView, emptyView) << "no frame in the video view";
  closeWithEscape(program, window, deadline);
  EXPECT_EQ(program.output(), "") << "the video failed to open";
}

// A video that cannot be opened is reported as Open File reports it (its
// failing code on standard output), and the window stays open to choose
// another.
TEST(AppStartTest, ReportsAVideoOnItsCommandLineThatCannotBeOpened) {
  if (!canDriveWindows()) GTEST_SKIP() << "needs a display and xdotool";
  const Clock::time_point deadline = Clock::now() + kTimeout;
  Program program({VERDAXEL_GUI_BINARY, "no-such-video.mp4"}, scripted::videoDir());
  const std::string window = mainWindow(program, deadline);
  ASSERT_FALSE(window.empty());
  while (program.output().empty() && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(program.output(), "") << stateOf(program);
  EXPECT_FALSE(program.status().has_value()) << stateOf(program);
  EXPECT_EQ(shownWindow(program, "Verdaxel"), window);
  closeWithEscape(program, window, deadline);
}

}  // namespace
