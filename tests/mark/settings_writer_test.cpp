// Saving marks into a settings file: a new file, an existing one whose
// other columns and rows are kept, rows matched by the file they name, a
// file that is not a CSV table left untouched, cells escaped as CSV, the
// pictures' names and files, and what "Same for the rest" marks.
#include "cli/report.h"
#include "mark/settings_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/settings_file.h"
#include "mark/session.h"
#include "tools/whole_file.h"

namespace fs = std::filesystem;

namespace {

// The cells of text's records, for comparing tables.
std::vector<std::vector<std::string>> table(const std::string& text) {
  std::vector<CsvRecord> records;
  std::string error;
  EXPECT_TRUE(parseCsv(text, &records, &error)) << error << "\n" << text;
  std::vector<std::vector<std::string>> cells;
  for (const CsvRecord& r : records) cells.push_back(r.cells);
  return cells;
}

MarkedVideo marked(const std::string& video, MarkGeometry g, int side = 0) {
  MarkedVideo m;
  m.video = video;
  m.geometry = g;
  if (side > 0) {
    m.width = side;
    m.height = side / 2;
    m.rgb.assign(static_cast<size_t>(m.width * m.height * 3), 90);
  }
  return m;
}

class MarkSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("verdaxel-mark-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "day1");
    for (const char* name : {"day1/a.avi", "day1/b.avi", "top.avi"}) writeAll(dir_ / name, "x");
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

TEST_F(MarkSettingsTest, ANewFileHoldsTheMarkedVideosAndTheirPictures) {
  const std::string settings = path("set.csv");
  std::string error;
  ASSERT_TRUE(saveMarks(settings,
                        {marked(path("day1/a.avi"), {331, 228, 30, 17.5, 190}, 64),
                         marked(path("top.avi"), {12.4, 7.6, 3, -0.125, 0}, 32)},
                        &error))
      << error;
  EXPECT_EQ(table(readAll(settings)),
            (std::vector<std::vector<std::string>>{
                {"file", "x0", "y0", "r", "angle", "arm_length", "maze_picture"},
                {"day1/a.avi", "331", "228", "30", "17.5", "190", "set-marked/a.png"},
                {"top.avi", "12", "8", "3", "-0.13", "0", "set-marked/top.png"}}));
  // The pictures are PNG files of the marked picture's size.
  const std::string png = readAll(dir_ / "set-marked/a.png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(static_cast<unsigned char>(png[19]), 64);  // IHDR width, big-endian
  EXPECT_EQ(static_cast<unsigned char>(png[23]), 32);  // height
  EXPECT_TRUE(fs::exists(dir_ / "set-marked/top.png"));

  // What marking reads back of it: the plus placed, as the scorer takes it.
  std::vector<SettingsRow> rows;
  ASSERT_TRUE(readRowsLeniently(settings, &rows, &error)) << error;
  const std::vector<MarkVideo> videos = markVideos({}, rows);
  ASSERT_EQ(videos.size(), 2u);
  EXPECT_TRUE(videos[0].rowGave);
  EXPECT_EQ(videos[0].options.settings.boundaryX0, 331);
  EXPECT_EQ(videos[0].options.settings.angle, 17.5);
  EXPECT_EQ(videos[0].options.settings.armLength, 190);
  EXPECT_FALSE(videos[0].options.searchesMaze());
}

TEST_F(MarkSettingsTest, AnExistingFileKeepsItsColumnsAndRows) {
  const std::string settings = path("set.csv");
  writeAll(settings,
           "File,background_at,x0,group\r\n"
           "day1/a.avi,2.5,100,controls\r\n"
           "\r\n"
           "./day1/../top.avi,,,treated\r\n"
           "day1/b.avi,1,,\r\n");
  std::string error;
  ASSERT_TRUE(saveMarks(settings,
                        {marked(path("top.avi"), {331, 228, 30, 17.5, 190}),
                         marked(path("day1/new.avi"), {40, 50, 6, 90, 0})},
                        &error))
      << error;
  EXPECT_EQ(table(readAll(settings)),
            (std::vector<std::vector<std::string>>{
                {"File", "background_at", "x0", "group", "y0", "r", "angle", "arm_length",
                 "maze_picture"},
                {"day1/a.avi", "2.5", "100", "controls", "", "", "", "", ""},
                {"./day1/../top.avi", "", "331", "treated", "228", "30", "17.5", "190", ""},
                {"day1/b.avi", "1", "", "", "", "", "", "", ""},
                {"day1/new.avi", "", "40", "", "50", "6", "90", "0", ""}}));
}

TEST_F(MarkSettingsTest, AFileThatIsNotACsvTableIsLeftUntouched) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"a quote left open", "file,x0\n\"day1/a.avi,3\n"},
      {"text after a closing quote", "file,x0\n\"day1/a.avi\"x,3\n"},
      {"no file column", "video,x0\nday1/a.avi,3\n"},
      {"NUL bytes", std::string("file,x0\nday1/a.avi,3\0\n", 21)},
  };
  for (const auto& c : cases) {
    const std::string settings = path("bad.csv");
    const std::string& text = c.text;
    writeAll(settings, text);
    std::string error;
    EXPECT_FALSE(saveMarks(settings, {marked(path("day1/a.avi"), {10, 10, 5, 0, 0}, 16)}, &error))
        << c.what;
    EXPECT_NE(error.find("bad.csv"), std::string::npos) << error;
    EXPECT_NE(error.find("left as it was"), std::string::npos) << error;
    EXPECT_EQ(readAll(settings), text) << c.what;
    EXPECT_FALSE(fs::exists(dir_ / "bad-marked")) << c.what;
    std::vector<SettingsRow> rows;
    EXPECT_FALSE(readRowsLeniently(settings, &rows, &error)) << c.what;
  }
}

TEST_F(MarkSettingsTest, CellsAreEscapedAsCsv) {
  const struct {
    std::string text, written;
  } cases[] = {
      {"plain.avi", "plain.avi"},
      {"day 2, cage 3/m.avi", "\"day 2, cage 3/m.avi\""},
      {"the \"good\" one.avi", "\"the \"\"good\"\" one.avi\""},
      {"two\nlines", "\"two\nlines\""},
      {" padded ", "\" padded \""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(csvField(c.text), c.written) << c.text;

  // A video whose folder and name hold commas and quotes, round the file.
  const std::string folder = "day 2, \"cage\" 3";
  writeAll(dir_ / folder / "m,1.avi", "x");
  const std::string settings = path("set.csv");
  std::string error;
  ASSERT_TRUE(saveMarks(settings, {marked(path(folder + "/m,1.avi"), {5, 6, 2, 0, 0}, 8)}, &error))
      << error;
  const auto cells = table(readAll(settings));
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[1][0], folder + "/m,1.avi");
  EXPECT_EQ(cells[1][6], "set-marked/m,1.png");
  EXPECT_TRUE(fs::exists(dir_ / "set-marked/m,1.png"));
  // Saved again: the same row, not a second one.
  ASSERT_TRUE(saveMarks(settings, {marked(path(folder + "/m,1.avi"), {7, 6, 2, 0, 0}, 8)}, &error))
      << error;
  const auto again = table(readAll(settings));
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[1][1], "7");
}

TEST_F(MarkSettingsTest, FileCellsAndPictureNames) {
  const std::string settings = path("day1/set.csv");
  EXPECT_EQ(fileCell(path("day1/a.avi"), settings), "a.avi");
  EXPECT_EQ(fileCell(path("top.avi"), settings), fs::absolute(path("top.avi")).string());
  // A settings file named without a folder lies in the working folder.
  EXPECT_EQ(fileCell("day1/a.avi", "set.csv"), "day1/a.avi");
  EXPECT_EQ(fileCell(fs::absolute("x/../b.avi").string(), "set.csv"), "b.avi");
  EXPECT_EQ(fileCell("b.avi", "day1/set.csv"), fs::absolute("b.avi").string());
  EXPECT_EQ(pictureFolder(settings), path("day1/set-marked"));
  EXPECT_EQ(pictureFolder(path("list.txt")), path("list.txt-marked"));

  // Two videos of one name, and a row whose picture was named before.
  writeAll(dir_ / "day2/a.avi", "x");
  writeAll(settings,
           "file,maze_picture\n"
           "b.avi,set-marked/b-old.png\n"
           "other.avi,set-marked/a.png\n");
  std::vector<MarkedVideo> videos = {marked(path("day1/a.avi"), {1, 1, 1, 0, 0}, 4),
                                     marked(path("day2/a.avi"), {1, 1, 1, 0, 0}, 4),
                                     marked(path("day1/b.avi"), {1, 1, 1, 0, 0}, 4)};
  std::string out;
  std::vector<std::string> pictures;
  std::string error;
  ASSERT_TRUE(mergedSettings(readAll(settings), settings, videos, &out, &pictures, &error))
      << error;
  EXPECT_EQ(pictures, (std::vector<std::string>{"set-marked/a-2.png", "set-marked/a-3.png",
                                                "set-marked/b-old.png"}));
  const auto cells = table(out);
  ASSERT_EQ(cells.size(), 5u);
  EXPECT_EQ(cells[2],
            (std::vector<std::string>{"other.avi", "set-marked/a.png", "", "", "", "", ""}));
  EXPECT_EQ(cells[3][0], "a.avi");
  EXPECT_EQ(cells[4][0], fs::absolute(path("day2/a.avi")).string());
}

TEST_F(MarkSettingsTest, VideosTakeTheRowThatNamesTheSameFile) {
  const std::string settings = path("set.csv");
  // A column the scorer may not know, a cell it would not take, a blank row.
  writeAll(settings,
           "file,x0,y0,r,angle,maze_picture,background_at\n"
           "day1/a.avi,331,228,30,17.5,set-marked/a.png,2\n"
           "\n"
           "top.avi,40,,,,,soon\n");
  std::vector<SettingsRow> rows;
  std::string error;
  ASSERT_TRUE(readRowsLeniently(settings, &rows, &error)) << error;
  ASSERT_EQ(rows.size(), 2u);
  const std::vector<MarkVideo> videos =
      markVideos({path("day1/../day1/a.avi"), path("top.avi"), path("day1/b.avi")}, rows);
  ASSERT_EQ(videos.size(), 3u);
  EXPECT_TRUE(videos[0].rowGave);
  EXPECT_EQ(videos[0].options.settings.boundaryX0, 331);
  EXPECT_EQ(videos[0].options.backgroundAt, 2.0);
  EXPECT_FALSE(videos[1].rowGave);  // only x0: the rest is searched for
  EXPECT_EQ(videos[1].options.settings.boundaryX0, 40);
  EXPECT_TRUE(videos[1].options.searchesMaze());
  EXPECT_FALSE(videos[2].rowGave);
  for (const MarkVideo& v : videos) {
    EXPECT_TRUE(v.options.mazeOnly && v.options.keepFrame && v.options.autoMaze) << v.path;
  }
  // No file at all: no rows, and no error.
  EXPECT_TRUE(readRowsLeniently(path("none.csv"), &rows, &error));
  EXPECT_TRUE(rows.empty());
}

TEST(MarkSessionTest, SameForTheRestMarksTheLaterVideosOnly) {
  std::vector<MarkVideo> videos(4);
  for (size_t i = 0; i < videos.size(); ++i) videos[i].path = "v" + std::to_string(i) + ".avi";
  MarkSession session(std::move(videos));
  VideoResult picture;
  picture.width = 100;
  picture.height = 80;
  picture.frame.assign(100 * 80 * 3, 7);
  VideoResult unreadable;
  unreadable.error = "could not open the file";
  session.loaded(0, picture);
  session.loaded(1, picture);
  session.loaded(2, unreadable);
  // Video 3 is not read yet.
  EXPECT_FALSE(session.unsaved());
  session.setGeometry(1, {40, 30, 5, 12, 0});
  EXPECT_EQ(session.sameForRest(1), 1u);  // not the unreadable one
  EXPECT_TRUE(session.video(3).marked);
  EXPECT_FALSE(session.video(0).marked);
  EXPECT_EQ(session.video(2).error, "could not open the file");
  // Read afterwards: it keeps the plus it was given.
  VideoResult later = picture;
  later.maze.found = true;
  later.scoredWith.settings.boundaryX0 = 70;
  session.loaded(3, later);
  EXPECT_EQ(session.video(3).geometry, (MarkGeometry{40, 30, 5, 12, 0}));
  EXPECT_EQ(session.video(3).source, "the same as v1.avi");
  const std::vector<MarkedVideo> saved = session.markedVideos();
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].video, "v1.avi");
  EXPECT_EQ(saved[1].video, "v3.avi");
  EXPECT_EQ(saved[1].rgb.size(), 100u * 80 * 3);
}

}  // namespace
