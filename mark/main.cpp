// verdaxel-mark: marks the maze of each video by eye, in a window of its
// own, and saves it into a settings file that verdaxel-score reads.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/version.h"
#include "mark/mark_window.h"
#include "mark/session.h"

namespace {

// The settings file used when --settings is not given; a relative name, so it is looked for in the
// working folder.
constexpr const char* kDefaultSettings = "maze-settings.csv";

// Writes the help text to out, with kDefaultSettings filling its one %s.
void printUsage(std::FILE* out) {
  std::fprintf(out,
               "Usage: verdaxel-mark [VIDEO...] [--settings FILE.csv]\n"
               "Mark the maze of elevated plus maze videos by eye, for verdaxel-score.\n"
               "\n"
               "Each video's background (the median of its frames) is shown with a plus over\n"
               "it: the settings file's when its row gives x0, y0, r and angle, else the one\n"
               "the maze finder found (or its unsure guess), else one at the picture's centre.\n"
               "Closed arms are drawn orange, open arms blue, the centre square yellow; the\n"
               "small squares are the handles.\n"
               "\n"
               "Options:\n"
               "  --settings FILE  the settings file to save into (default %s in the\n"
               "                   working folder); without VIDEOs, its rows' videos are\n"
               "                   marked\n"
               "  -h, --help       print this help and exit\n"
               "  --version        print the version and exit\n"
               "\n"
               "Mouse and keys:\n"
               "  drag the centre square           move the plus\n"
               "  drag a closed arm's tip (orange) turn the plus and set the arm length\n"
               "  drag an arm's edge (white)       set R, the arms' half-width\n"
               "  arrow keys                       move the centre 1 pixel\n"
               "  , and . (or Shift+Left/Right)    turn 0.1 degree anticlockwise/clockwise\n"
               "  [ and ]                          R one pixel less/more\n"
               "  s                                swap which pair of arms is closed\n"
               "  Enter                            keep the plus as it is (mark the video)\n"
               "  + and - (or the mouse wheel)     zoom\n"
               "  PageDown, PageUp                 next, previous video\n"
               "  Ctrl+S                           save\n"
               "  the Same for the rest button     give this plus to every later video\n"
               "\n"
               "Save writes, for each video marked (edited, kept or given by Same for the\n"
               "rest), the columns file, x0, y0, r, angle, arm_length and maze_picture into\n"
               "the settings file, keeping its other rows and columns, and the picture the\n"
               "plus was marked on as FILE-marked/VIDEO.png beside it. Then\n"
               "  verdaxel-score --auto --settings FILE.csv\n"
               "scores each video with its maze placed as marked.\n"
               "\n"
               "Exit status: 0, 1 when the last save failed or there is no display, 2 for bad\n"
               "options or a settings file that is not a CSV table.\n",
               kDefaultSettings);
}

}  // namespace

// Parses the arguments, reads the settings file, builds the session and hands it to the window,
// whose result becomes the exit status. Bad options, a settings file that cannot be read as rows,
// and no videos give 2; no display gives 1.
int main(int argc, char** argv) {
  std::string settingsPath = kDefaultSettings;
  std::vector<std::string> videos;
  bool optionsEnded = false;
  // Arguments are taken in order, so the first -h or --version ends the run before any later bad
  // option is seen, and options may come after videos.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A video path is anything not starting with '-', an empty argument, a lone "-", or any
    // argument after "--".
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      videos.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      printUsage(stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("verdaxel-mark %s\n", versionText().c_str());
      return 0;
    } else if (arg == "--settings" || arg.rfind("--settings=", 0) == 0) {
      if (arg == "--settings") {
        if (i + 1 >= argc) {
          std::fprintf(stderr, "verdaxel-mark: --settings needs a file\n");
          return 2;
        }
        // The next argument is taken as the file even when it starts with '-', so "--settings
        // --help" names a file called --help.
        settingsPath = argv[++i];
      } else {
        settingsPath = arg.substr(std::strlen("--settings="));
      }
      // Catches "--settings=" and an empty following argument alike.
      if (settingsPath.empty()) {
        std::fprintf(stderr, "verdaxel-mark: --settings needs a file\n");
        return 2;
      }
    } else {
      std::fprintf(stderr, "verdaxel-mark: unknown option '%s' (--help lists them)\n", arg.c_str());
      return 2;
    }
  }
  std::vector<SettingsRow> rows;
  std::string error;
  // Only a failure reported by readRowsLeniently stops the run here, with status 2 and its
  // message.
  if (!readRowsLeniently(settingsPath, &rows, &error)) {
    std::fprintf(stderr, "verdaxel-mark: %s; give another --settings file\n", error.c_str());
    return 2;
  }
  // The session's videos come from markVideos, given both the named videos and the settings rows.
  MarkSession session(markVideos(videos, rows));
  // Reported here with status 2; runMarkWindow would return 0 for an empty session without opening
  // anything.
  if (session.size() == 0) {
    std::fprintf(stderr,
                 "verdaxel-mark: no videos: name them, or give a settings file with rows "
                 "(--help says more)\n");
    return 2;
  }
  // Only DISPLAY is looked at, and only after the settings were read, so a bad settings file still
  // gives 2 when there is no display.
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    std::fprintf(stderr, "verdaxel-mark: no display to open the window on (DISPLAY is not set)\n");
    return 1;
  }
  return runMarkWindow(&session, settingsPath);
}
