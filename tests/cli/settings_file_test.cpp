// Settings files: CSV reading, which value a video gets (row, command line,
// default), the place of the rows among the command line's videos, every
// kind of unusable file, and the settings repeated in the summary.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/options.h"
#include "cli/report.h"
#include "cli/settings_file.h"
#include "cli/video_settings.h"
#include "cli/version.h"
#include "tests/cli/scorer_fixtures.h"

namespace fs = std::filesystem;
using namespace scorer_fixtures;

namespace {

// Puts the program name in front as argv[0], so parseOptions sees the arguments as main would; the
// pointers in argv point into args, which lives until parseOptions has returned.
ParseResult parse(std::vector<std::string> args, Options* options) {
  args.insert(args.begin(), "verdaxel-score");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  return parseOptions(static_cast<int>(argv.size()), argv.data(), options);
}

// Passes itself to SceneVideoSuite and defines the static kFolder and writeVideos members that the
// suite template reaches by name; settings files and videos are written under the folder that
// path() resolves.
class ScorerSettingsTest : public SceneVideoSuite<ScorerSettingsTest> {
 public:
  static constexpr const char* kFolder = "settings";
  static bool writeVideos(std::string* error) {
    // The rows of s.csv and scoring.csv name files in day1, so the folder has to exist before
    // anything is written into it.
    fs::create_directories(dir_ / "day1");
    // Files that exist; only the scoring test needs them to be videos.
    for (const char* name : {"day1/a.avi", "day1/b.avi", "top.avi", "cmd1.avi", "cmd2.avi"}) {
      // One byte each: the tests that only read settings files check that the file exists, not
      // what it holds.
      writeAll(path(name), "x");
    }
    // The animal: empty maze to 1 s, centre, upper arm from 1.55 s, centre
    // from 2.05 s, right arm from 2.55 s.
    const MazeScene scene = smallScene();
    const double cx = scene.centerX;
    const double cy = scene.centerY;
    // The upper arm is at y 25, above the centre, and the right arm is at x 125; the first point,
    // with false, leaves the maze empty until 1.05 s.
    const std::vector<PathPoint> script = {{0.0, false, cx, cy, false},
                                           {1.05, true, cx, cy, false},
                                           {1.55, true, cx, 25, false},
                                           {2.05, true, cx, cy, false},
                                           {2.55, true, 125, cy, false}};
    // 60 frames at 20 per second make a 3 s video.
    return writeSceneVideo(path("day1/mouse.avi"), FixtureCodec::kFfv1Avi, scene, script, 20, 60,
                           false, error);
  }

 protected:
  // Most tests read settings files only; the one that scores asserts the video.
  void SetUp() override {}
};

}  // namespace

TEST(ScorerCsvTest, SplitsRecordsAsSpreadsheetsWriteThem) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::vector<std::string>> records;
    std::vector<int> rows;
  };
  // A record's row is its position among the records, blank ones included, so a quoted line break
  // does not start a new row: in the fourth case "next" is still row 2.
  const Case cases[] = {
      {"plain, last line without its end", "file,x0\na.avi,5", {{"file", "x0"}, {"a.avi", "5"}},
       {1, 2}},
      {"CRLF and a byte order mark", "\xEF\xBB\xBF" "file,x0\r\na.avi,5\r\n",
       {{"file", "x0"}, {"a.avi", "5"}}, {1, 2}},
      {"lone CR", "file\ra.avi\r", {{"file"}, {"a.avi"}}, {1, 2}},
      {"quoted commas, quotes and a line break", "\"a,b.avi\",\"say \"\"hi\"\"\",\"two\r\nlines\"\nnext",
       {{"a,b.avi", "say \"hi\"", "two\r\nlines"}, {"next"}}, {1, 2}},
      {"spaces around cells trimmed, inside quotes kept", " a.avi , \" b \" ,\t7\t",
       {{"a.avi", " b ", "7"}}, {1}},
      {"blank rows kept for numbering", "file\n\n,,\nb.avi\n", {{"file"}, {""}, {"", "", ""}, {"b.avi"}},
       {1, 2, 3, 4}},
      {"empty cells", ",,\"\"", {{"", "", ""}}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CsvRecord> records;
    std::string error;
    // The size is asserted before the loop so that indexing c.records and c.rows stays within
    // bounds.
    ASSERT_TRUE(parseCsv(c.text, &records, &error)) << error;
    ASSERT_EQ(records.size(), c.records.size());
    for (size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].cells, c.records[i]) << "record " << i;
      EXPECT_EQ(records[i].row, c.rows[i]) << "record " << i;
    }
  }
  std::vector<CsvRecord> records;
  std::string error;
  // The quote opens on row 2 and the text ends before it closes, so the error names the row where
  // the cell began.
  EXPECT_FALSE(parseCsv("file\na.avi,\"open\n", &records, &error));
  EXPECT_EQ(error, "row 2: a quoted cell is not closed");
  // The second call starts from an empty vector, so nothing left by the failed first call is
  // counted with its result.
  records.clear();
  EXPECT_FALSE(parseCsv("file,x0\n\"a.avi\"x,5\n", &records, &error));
  // Cells are numbered from 1: "a.avi" is the first cell of row 2, and the x after its closing
  // quote is what is refused.
  EXPECT_EQ(error, "row 2, cell 1: text after the closing quote");
}

TEST_F(ScorerSettingsTest, RowsOverTheCommandLineOverTheDefaults) {
  // The header's "File" still counts as the file column, so column names are matched without
  // regard to case; the exclude box is quoted because its four numbers are separated by commas.
  writeAll(path("day1/s.csv"),
           "File,x0,pixel_threshold,background_at,animal,exclude,remove_background\n"
           "a.avi,200,,none,dark,none,no\n"
           "b.avi\n"
           "../top.avi,,,,,\"1,2,3,4\",\n" +
               path("cmd1.avi") + ",,7,,,,\n");
  Options options;
  // cmd1.avi comes before --settings and cmd2.avi after it, which puts the four rows between them:
  // 1 + 4 + 1 = 6 tasks.
  const ParseResult parsed = parse({"--x0", "100", "--pixel-threshold", "30", "--background-at",
                                    "1.5", "--no-exclude", path("cmd1.avi"), "--settings",
                                    path("day1/s.csv"), path("cmd2.avi")},
                                   &options);
  ASSERT_EQ(parsed.outcome, ParseOutcome::kRun) << parsed.message;
  const std::vector<VideoTask> tasks = videoTasks(options);
  // cmd1.avi is counted twice, once from the command line and once from the last row; the same
  // video named twice gives two tasks.
  ASSERT_EQ(tasks.size(), 6u);
  // The rows stand where the file was named; relative paths are taken from
  // its folder, absolute ones as they are.
  EXPECT_EQ(tasks[0].path, path("cmd1.avi"));
  EXPECT_EQ(tasks[1].path, path("day1/a.avi"));
  EXPECT_EQ(tasks[2].path, path("day1/b.avi"));
  // The relative path is joined to the folder of the file without being normalised, so the ".."
  // stays in it.
  EXPECT_EQ(tasks[3].path, path("day1/../top.avi"));
  EXPECT_EQ(tasks[4].path, path("cmd1.avi"));
  EXPECT_EQ(tasks[5].path, path("cmd2.avi"));

  // A default-built AnalysisSettings supplies the values a video gets when neither a row nor the
  // command line sets them.
  const AnalysisSettings gui;
  // The command line's videos: its values, the defaults elsewhere.
  for (const size_t i : {0u, 5u}) {
    const ScoreOptions& o = tasks[i].scoring;
    EXPECT_EQ(o.settings.boundaryX0, 100);
    EXPECT_EQ(o.settings.boundaryY0, gui.boundaryY0);
    EXPECT_EQ(o.settings.pixelThreshold, 30);
    EXPECT_EQ(*o.backgroundAt, 1.5);
    EXPECT_FALSE(o.settings.excludeBox);
  }
  // The row's x0 of 200 beats the command line's 100; "none" for background_at empties the
  // optional; "dark" turns on invertLevels; "none" for exclude and "no" for remove_background turn
  // both off.
  const ScoreOptions& a = tasks[1].scoring;  // a row's values win
  EXPECT_EQ(a.settings.boundaryX0, 200);
  EXPECT_EQ(a.settings.boundaryY0, gui.boundaryY0);
  EXPECT_EQ(a.settings.pixelThreshold, 30);
  EXPECT_FALSE(a.backgroundAt.has_value());
  EXPECT_TRUE(a.settings.invertLevels);
  EXPECT_FALSE(a.settings.excludeBox);
  EXPECT_FALSE(a.settings.removeBackground);
  const ScoreOptions& b = tasks[2].scoring;  // a row of empty cells: the command line's
  // Comparing every setting at once shows that a row with only a file cell changes nothing.
  EXPECT_EQ(settingValues(b), settingValues(tasks[0].scoring));
  const ScoreOptions& top = tasks[3].scoring;  // a box turns the exclude box on
  EXPECT_TRUE(top.settings.excludeBox);
  // The box is read as X0,Y0,W,H, so in "1,2,3,4" the width is the third number, 3.
  EXPECT_EQ(top.excludeBox.w, 3);
  // The row's 7 applies only to its own task; the same video from the command line, tasks[0],
  // keeps 30.
  EXPECT_EQ(tasks[4].scoring.settings.pixelThreshold, 7);
}

// Globs and folders give a setup's values to every video they match, the
// most specific row winning cell by cell.
TEST_F(ScorerSettingsTest, GlobsAndFoldersGiveASetupItsValues) {
  // The space in "cage 3" checks that a folder name is not split at the space.
  fs::create_directories(dir_ / "setup/day2/cage 3");
  for (const char* name : {"setup/day2/m1.mp4", "setup/day2/m2.mp4", "setup/day2/notes.txt",
                           "setup/day2/cage 3/m3.avi", "setup/day2/m1.avi"}) {
    writeAll(path(name), "x");
  }
  // notes.txt is not a video, so neither the folder row nor the glob picks it up.
  writeAll(path("setup/s.csv"),
           "file,x0,y0,r,angle,pixel_threshold,start\n"
           "day2,300,200,30,5,,\n"         // the setup's maze, for every video in it
           "day2/*.mp4,,,,,40,\n"          // the MP4s' threshold
           "day2/m2.mp4,,,,,,2\n"          // one video's start; the rest from above
           "day2/cage 3,310,,,,,\n"        // a folder further down moves the maze
           "day2/m2.mp4,,,,,,3\n");        // a file named twice is scored twice
  Options options;
  const ParseResult parsed = parse({"--settings", path("setup/s.csv")}, &options);
  ASSERT_EQ(parsed.outcome, ParseOutcome::kRun) << parsed.message;
  const std::vector<VideoTask> tasks = videoTasks(options);
  struct Expected {
    const char* video;
    double x0, pixelThreshold, start;
  };
  // The folder row's matches come out sorted, so "cage 3/m3.avi" (c) comes before "m1.avi" (m); m3
  // takes 310 from the lower folder, while y0 200 and angle 5 come from the day2 row for all five.
  const AnalysisSettings gui;
  // In the order of the rows, a glob's or folder's matches sorted: the
  // folder's videos first, but not m2.mp4, which rows of its own name.
  const Expected expected[] = {
      {"setup/day2/cage 3/m3.avi", 310, gui.pixelThreshold, 0},
      {"setup/day2/m1.avi", 300, gui.pixelThreshold, 0},
      {"setup/day2/m1.mp4", 300, 40, 0},
      {"setup/day2/m2.mp4", 300, 40, 2},
      {"setup/day2/m2.mp4", 300, 40, 3},
  };
  ASSERT_EQ(tasks.size(), std::size(expected));
  for (size_t i = 0; i < tasks.size(); ++i) {
    const Expected& e = expected[i];
    SCOPED_TRACE(e.video);
    // Both sides are compared after lexically_normal, so the check does not depend on how the
    // joined path spells its separators or dot segments.
    EXPECT_EQ(fs::path(tasks[i].path).lexically_normal(), fs::path(path(e.video)));
    EXPECT_EQ(tasks[i].scoring.settings.boundaryX0, e.x0);
    EXPECT_EQ(tasks[i].scoring.settings.boundaryY0, 200);
    EXPECT_EQ(tasks[i].scoring.settings.angle, 5);
    EXPECT_EQ(tasks[i].scoring.settings.pixelThreshold, e.pixelThreshold);
    EXPECT_EQ(tasks[i].scoring.start, e.start);
  }

  struct Bad {
    const char* csv;
    const char* message;
  };
  // These are, in order: a glob that matches nothing, a glob in a subfolder that matches nothing,
  // two globs equally specific for m1.mp4 that give different x0 values, and a picture file that
  // does not exist.
  const Bad bad[] = {
      {"file\nday2/*.wmv\n", "row 2, column file: '" },
      {"file\nday2/cage 3/*.txt\n", "matches no file"},
      {"file,x0\nday2/m*.mp4,1\nday2/*1.mp4,2\n", "rows 2 and 3: both match"},
      {"file,maze_picture\nday2/m1.mp4,nowhere.png\n", "column maze_picture: no such file"},
  };
  // The empty folder is checked on its own because it has to be created first; a folder that holds
  // no video is an error, not a row that yields zero tasks.
  fs::create_directories(dir_ / "setup/empty");
  writeAll(path("setup/bad-folder.csv"), "file\nempty\n");
  Options folderless;
  const ParseResult none = parse({"--settings", path("setup/bad-folder.csv")}, &folderless);
  EXPECT_EQ(none.outcome, ParseOutcome::kError);
  EXPECT_NE(none.message.find("holds no video"), std::string::npos) << none.message;
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.csv);
    // Every case overwrites the same bad.csv and parses into fresh Options, so no case sees
    // another's result.
    writeAll(path("setup/bad.csv"), b.csv);
    Options o;
    const ParseResult result = parse({"--settings", path("setup/bad.csv")}, &o);
    EXPECT_EQ(result.outcome, ParseOutcome::kError);
    EXPECT_NE(result.message.find(b.message), std::string::npos) << result.message;
  }
}

// A row's maze values win for that row alone; the rest of its maze is
// still found, unless the row places the plus or turns the search off.
TEST_F(ScorerSettingsTest, BoundaryCellsWinForTheirRow) {
  // With --r 18 on the command line: row 1 sets nothing, row 2 gives x0 y0 r, row 3 adds the angle
  // and so places the whole plus, rows 4 and 5 turn the search off.
  writeAll(path("auto.csv"),
           "file,x0,y0,r,angle,auto_maze\n"
           "day1/a.avi,,,,,\n"
           "day1/a.avi,300,200,20,,\n"
           "day1/a.avi,300,200,20,15,\n"
           "day1/a.avi,,,,,no\n"
           "day1/a.avi,300,,,,no\n");
  Options options;
  const ParseResult parsed = parse({"--r", "18", "--settings", path("auto.csv")}, &options);
  ASSERT_EQ(parsed.outcome, ParseOutcome::kRun) << parsed.message;
  const std::vector<VideoTask> tasks = videoTasks(options);
  ASSERT_EQ(tasks.size(), 5u);
  EXPECT_TRUE(tasks[0].scoring.searchesMaze());
  // mazeGivenText names the maze values that were given; here only r, taken from the command line.
  EXPECT_EQ(mazeGivenText(tasks[0].scoring), "r");  // the command line's
  EXPECT_TRUE(tasks[1].scoring.searchesMaze());
  EXPECT_EQ(mazeGivenText(tasks[1].scoring), "x0 y0 r");
  EXPECT_EQ(tasks[1].scoring.settings.boundaryR, 20);
  EXPECT_FALSE(tasks[2].scoring.searchesMaze());
  EXPECT_EQ(tasks[2].scoring.settings.angle, 15);
  EXPECT_FALSE(tasks[3].scoring.searchesMaze());
  // With the search off and no r in the row, the command line's 18 is used.
  EXPECT_EQ(tasks[3].scoring.settings.boundaryR, 18);
  EXPECT_FALSE(tasks[4].scoring.searchesMaze());
  // Even with the search off, the y0 the row leaves empty is the default, not a value that was
  // found.
  EXPECT_EQ(tasks[4].scoring.settings.boundaryY0, AnalysisSettings().boundaryY0);
}

TEST_F(ScorerSettingsTest, UnusableFilesNameFileRowAndColumn) {
  fs::create_directories(dir_ / "empty");
  struct Case {
    const char* name;
    std::string text;  // written to bad.csv
    std::string message;
  };
  const std::string file = path("bad.csv");
  // Each expected message is a piece of the whole, which starts with the file's path followed by
  // ", row" or ": row"; in the blank-rows case the header is row 3, so the value -3 is reported on
  // row 4.
  const Case cases[] = {
      {"a missing video", "file,x0\nday1/a.avi,5\nday1/nope.avi,5\n",
       ", row 3, column file: no such file '" + path("day1/nope.avi") + "'"},
      {"a folder without videos", "file\nempty\n",
       ", row 2, column file: the folder '" + path("empty") + "' holds no video"},
      {"an empty file cell", "file,x0\n,5\n", ", row 2, column file: empty; every row names a video"},
      {"an unknown column", "file,x0,speed\n",
       ", row 1, column 'speed': unknown column; the columns are file, x0, y0, r, auto_maze, "
       "exclude, pixel_threshold, pixel_count_threshold, ratio_threshold, background_at, "
       "remove_background, start, duration, bins, scale, arm_width_cm, animal"},
      {"semicolons", "file;x0\n", "(separated by commas, not semicolons)"},
      {"a column named twice", "file,x0,X0\n", ", row 1, column X0: named twice"},
      {"no file column", "x0,y0\n5,5\n", ": row 1: no 'file' column"},
      {"header only after blank rows: the row is counted", "\n\nfile,r\nday1/a.avi,-3\n",
       ", row 4, column r: negative numbers are not allowed; expected a whole number from 0 to "
       "16384, got '-3'"},
      {"a fraction", "file,x0\nday1/a.avi,12.5\n",
       ", row 2, column x0: expected a whole number from 0 to 16384, got '12.5'"},
      {"a threshold out of range", "file,pixel_threshold\nday1/a.avi,256\n",
       ", row 2, column pixel_threshold: expected a whole number from 0 to 255 or 'auto', got '256'"},
      {"a box of three", "file,exclude\nday1/a.avi,\"1,2,3\"\n",
       ", row 2, column exclude: expected four whole numbers X0,Y0,W,H"},
      {"seconds", "file,background_at\nday1/a.avi,soon\n",
       ", row 2, column background_at: expected seconds as a number of 0 or more"},
      {"negative start", "file,start\nday1/a.avi,-1\n", ", row 2, column start: expected seconds"},
      {"animal", "file,animal\nday1/a.avi,grey\n",
       ", row 2, column animal: expected 'bright', 'dark' or 'auto', got 'grey'"},
      {"flag", "file,auto_maze\nday1/a.avi,maybe\n",
       ", row 2, column auto_maze: expected 'yes' or 'no', got 'maybe'"},
      {"too many cells", "file,x0\nday1/a.avi,5,6\n", ": row 2: 3 cells, but the header names 2 columns"},
      {"a value under a nameless column", "file,,x0\nday1/a.avi,9,5\n",
       ", row 2, column number 2: a value under a column without a name"},
      {"an open quote", "file\n\"day1/a.avi\n", ": row 2: a quoted cell is not closed"},
      {"empty", "", ": empty; expected a header row naming the columns"},
      {"blank", "\n \n", ": empty; expected a header row naming the columns"},
      {"UTF-16", std::string("\xFF\xFE" "f\0i\0l\0e\0", 10), ": is UTF-16 text; save it as CSV in UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeAll(file, c.text);
    Options options;
    // cmd1.avi is also given, so the error comes from the settings file and not from having no
    // video.
    const ParseResult parsed = parse({"--settings", file, path("cmd1.avi")}, &options);
    EXPECT_EQ(parsed.outcome, ParseOutcome::kError);
    // rfind(file, 0) == 0 is the starts-with test: the message opens with the file's path.
    EXPECT_EQ(parsed.message.rfind(file, 0), 0u) << parsed.message;  // starts with the file
    EXPECT_NE(parsed.message.find(c.message), std::string::npos) << parsed.message;
  }
  Options options;
  ParseResult parsed = parse({"--settings", path("missing.csv")}, &options);
  EXPECT_EQ(parsed.message, path("missing.csv") + ": no such settings file");
  options = Options();
  parsed = parse({"--settings", path("day1")}, &options);
  EXPECT_EQ(parsed.message, path("day1") + ": is a folder, not a settings file");
  // A device that states no size and never ends is read up to the limit.
  options = Options();
  // /dev/zero reports no size, so only a read limit stops it, and the file is refused once that
  // limit is reached.
  parsed = parse({"--settings", "/dev/zero"}, &options);
  EXPECT_EQ(parsed.message, "/dev/zero: too large for a settings file");
  // Tolerated: trailing empty cells, blank rows, a nameless empty column.
  writeAll(file, "file,x0,\r\nday1/a.avi,5,,,\r\n\r\n,,\r\n");
  options = Options();
  parsed = parse({"--settings", file}, &options);
  ASSERT_EQ(parsed.outcome, ParseOutcome::kRun) << parsed.message;
  EXPECT_EQ(videoTasks(options).size(), 1u);
  // A file without rows and no other video: nothing to score.
  writeAll(file, "file,x0\n");
  options = Options();
  // A header with no rows and no video on the command line fails with this message alone, with no
  // file path in front.
  EXPECT_EQ(parse({"--settings", file}, &options).message, "no video given");
}

TEST_F(ScorerSettingsTest, SummaryRowsCarryTheirOwnSettings) {
  ASSERT_TRUE(ready_);
  // The relative "mouse.avi" is taken from day1, the folder of the file, and the same video is
  // scored three times with different settings.
  writeAll(path("day1/scoring.csv"),
           "file,start,pixel_count_threshold,exclude\n"
           "mouse.avi,,,\n"
           "mouse.avi,2.0,,none\n"
           "mouse.avi,,5000,\n");
  Options options;
  const ParseResult parsed = parse({"--settings", path("day1/scoring.csv"), "-q"}, &options);
  ASSERT_EQ(parsed.outcome, ParseOutcome::kRun) << parsed.message;
  // Set after parsing, so the empty cells take these fixture values rather than the program's
  // defaults.
  options.scoring = smallOptions();  // the command line's values for the empty cells
  options.csvPath = path("summary.csv");
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  EXPECT_EQ(runBatch(options, out, err), kExitScored);
  std::fclose(out);
  std::fclose(err);
  const std::vector<std::string> lines = linesOf(readAll(options.csvPath));
  ASSERT_EQ(lines.size(), 4u);
  // csvHeaderLine() ends in one more character than linesOf leaves on a line, so that character is
  // cut off before comparing.
  EXPECT_EQ(lines[0], csvHeaderLine().substr(0, csvHeaderLine().size() - 1));
  const std::string video = path("day1/mouse.avi");
  const std::string version = "," + csvField(versionText());
  // The values used, with the share of steps that placed the animal.
  auto used = [](const char* placed) { return std::string("bright,50,100,,,") + placed + ",0,,,1:1,none,,default,,,,,,"; };
  // Whole run: the upper arm, then the right arm. From 2.0 s: the centre,
  // then the right arm. With 5000 pixels needed, no decision at all.
  EXPECT_EQ(lines[1], video + ",1,1,0.5,3.0,3.0,16.7,50.0,2.0,0.5,2.6,0.5,1,0.0,0,0.0,0,0.5,1,1,1.0,115.0,,38.3,,0.0,35.0,,0.0,,0.0,,45.0,,35.0,,ok,ok,"
                              "80,60,12,no,\"0,0,0,0\",50,100,60,0.5,yes,0,none,none,none,none,bright,0,0,0,no,no,ratio,no,,," + used("66.7") + version);
  // exclude "none" appears as none where the first row shows the default box "0,0,0,0", and the
  // start of 2 appears after "yes".
  EXPECT_EQ(lines[2], video + ",0,1,0.5,1.0,1.0,50.0,100.0,0.5,0.0,0.6,0.0,0,0.0,0,0.0,0,0.5,1,0,0.0,45.0,,45.0,,0.0,0.0,,0.0,,0.0,,45.0,,0.0,,ok,ok,"
                              "80,60,12,no,none,50,100,60,0.5,yes,2,none,none,none,none,bright,0,0,0,no,no,ratio,no,,," + used("100.0") + version);
  // With 5000 pixels required, no step places the animal, so the share is 0.0, and the row spells
  // out its used values itself instead of calling used().
  EXPECT_EQ(lines[3], video + ",0,0,0.0,3.0,3.0,0.0,,3.0,0.0,,0.0,0,0.0,0,0.0,0,0.0,0,0,3.0,0.0,,0.0,,0.0,0.0,,0.0,,0.0,,0.0,,0.0,,ok,ok,"
                              "80,60,12,no,\"0,0,0,0\",50,5000,60,0.5,yes,0,none,none,none,none,bright,0,0,0,no,no,ratio,no,,,bright,50,5000,,,0.0,0,,,1:1,none,,default,,,,,," + version);
}

TEST_F(ScorerSettingsTest, OutputOverTheSettingsFileIsRefused) {
  const std::string settings = "file\nday1/a.avi\n";
  writeAll(path("keep.csv"), settings);
  Options options;
  // Parsing accepts a --csv that names the settings file; runBatch is where it is refused.
  ASSERT_EQ(parse({"--settings", path("keep.csv"), "--csv", path("keep.csv")}, &options).outcome,
            ParseOutcome::kRun);
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  EXPECT_EQ(runBatch(options, out, err), kExitUsage);
  // The error stream's position is at the end after writing, so it is rewound before its first
  // line is read back.
  std::rewind(err);
  char message[256] = {};
  EXPECT_NE(std::fgets(message, sizeof message, err), nullptr);
  EXPECT_NE(std::string(message).find("it is a settings file"), std::string::npos) << message;
  std::fclose(out);
  std::fclose(err);
  // The refusal comes before any output is written: the settings file is unchanged, byte for byte.
  EXPECT_EQ(readAll(path("keep.csv")), settings);
}
