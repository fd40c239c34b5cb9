/*
 * Tests of the summary writers: the CSV header and rows, CSV field quoting, the JSON document, the
 * aligned text table and the plot column. Each case builds a VideoResult by hand, either through
 * scored() or by marking it failed with fail(), and compares the writers' text with exact or
 * partial expectations. Every CSV row ends in the settings columns and the version, so
 * RowsAndDerivedColumns compares only the score part of each row and appends a shared tail of
 * defaults before comparing.
 */
#include "cli/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/version.h"

namespace {

// Builds a scored result for "v.avi" from the raw numbers; a firstOpen of -1 is what the cases use
// for "no open entry", which the writers print as an empty CSV cell or a JSON null.
VideoResult scored(int closed, int open, double openTime, double total, double center,
                   double closedTime, double firstOpen) {
  VideoResult r;
  r.file = "v.avi";
  r.scores.closedEntries = closed;
  r.scores.openEntries = open;
  r.scores.openArmTime = openTime;
  r.scores.totalTime = total;
  // The elapsed time equals the total, so record_time repeats total_time in every row built here
  // (60.0,60.0).
  r.scores.elapsed = total;
  r.scores.centerTime = center;
  r.scores.closedArmTime = closedTime;
  r.scores.firstOpenEntryTime = firstOpen;
  return r;
}

}  // namespace

TEST(ScorerReportTest, HeaderNamesTheColumnsInOrder) {
  // The header is compared whole, so adding or moving a column also means changing every expected
  // row below and the JSON expectations.
  EXPECT_EQ(csvHeaderLine(),
            "file,closed_entries,open_entries,open_arm_time,total_time,record_time,"
            "open_time_percent,open_entries_percent,center_time,closed_arm_time,"
            "first_open_entry_latency,upper_time,upper_entries,lower_time,lower_entries,left_time,"
            "left_entries,right_time,right_entries,center_entries,undecided_time,distance_px,distance_cm,"
            "mean_speed_px_s,mean_speed_cm_s,immobile_time,upper_distance_px,upper_distance_cm,"
            "lower_distance_px,lower_distance_cm,left_distance_px,left_distance_cm,right_distance_px,"
            "right_distance_cm,center_distance_px,center_distance_cm,outcome,status,x0,y0,r,auto_maze,exclude,pixel_threshold,"
            "pixel_count_threshold,ratio_threshold,background_at,remove_background,start,"
            "duration,bins,scale,arm_width_cm,animal,angle,skew,arm_length,maze_mask,square_pixels,decide,follow_exposure,group,maze_picture,animal_used,"
            "pixel_threshold_used,pixel_count_threshold_used,animal_pixels,rest_mended,placed_percent,arm_leaps,"
            "exposure_low,exposure_high,pixel_aspect,"
            "maze_given,maze_confidence,maze_from,maze_marked,camera_dx,camera_dy,camera_turn,"
            "camera_scale,plot,version\n");
}

TEST(ScorerReportTest, RowsAndDerivedColumns) {
  // Derived columns are shares of the raw ones: open_time_percent is 12.3 / 60.0 = 20.5 and
  // open_entries_percent is 1 of 1 + 3 entries = 25.0.
  struct Case {
    const char* name;
    VideoResult result;
    const char* line;
    // Chooses which tail of "values used" columns is appended to this case's row.
    bool scored = true;  // the values used follow the settings
  };
  // A failed result leaves every number cell empty and repeats its reason as both outcome and
  // status.
  VideoResult failed;
  failed.file = "bad.avi";
  failed.fail({Failure::kNotVideo, "not a video"});
  // Times summed from 0.1 steps are a little off whole tenths; one decimal hides it.
  double sum = 0;
  // Three 0.1 steps make 0.30000000000000004 in double; the row must still read 0.3, and its
  // percents 100.0 because openTime equals total and both entries are open.
  for (int i = 0; i < 3; ++i) sum += 0.1;
  // Each region's time and entries, after the first open entry: upper,
  // lower, left, right, then the centre's entries and the undecided time.
  VideoResult regions = scored(3, 1, 12.3, 60.0, 20.0, 27.7, 4.5);
  // The arrays are in region-index order, but the CSV prints upper, lower, left, right: so 10.0,2
  // then 17.7,1 then 5.3,0 then 7.0,1, followed by the centre's 4 entries and 2.0 undecided. The
  // centre's time here is not printed in those columns; center_time comes from scores.centerTime.
  const double times[] = {10.0, 7.0, 17.7, 5.3, 20.0};  // by region index: upper, right, lower, left, centre
  const int entries[] = {2, 1, 1, 0, 4};
  for (int k = 0; k < 5; ++k) {
    regions.scores.regionTime[k] = times[k];
    regions.scores.regionEntries[k] = entries[k];
  }
  regions.scores.undecidedTime = 2.0;
  // A result whose frames end early: 111.24 is printed in the status rounded to 111.2, and the
  // stream length 370 as 370.0.
  VideoResult truncated = scored(3, 1, 12.3, 60.0, 20.0, 27.7, 4.5);
  truncated.framesEnd = 111.24;
  truncated.streamLength = 370;
  const Case cases[] = {
      {"typical", scored(3, 1, 12.3, 60.0, 20.0, 27.7, 4.5),
       "v.avi,3,1,12.3,60.0,60.0,20.5,25.0,20.0,27.7,4.5,0.0,0,0.0,0,0.0,0,0.0,0,0,0.0,0.0,,0.0,,0.0,0.0,,0.0,,0.0,,0.0,,0.0,,ok,ok\n"},
      {"every region's time and entries", regions,
       "v.avi,3,1,12.3,60.0,60.0,20.5,25.0,20.0,27.7,4.5,10.0,2,17.7,1,5.3,0,7.0,1,4,2.0,0.0,,0.0,,0.0,0.0,,0.0,,0.0,,0.0,,0.0,,ok,ok\n"},
      {"no entries and no time: derived columns empty", scored(0, 0, 0, 0, 0, 0, -1),
       "v.avi,0,0,0.0,0.0,0.0,,,0.0,0.0,,0.0,0,0.0,0,0.0,0,0.0,0,0,0.0,0.0,,0.0,,0.0,0.0,,0.0,,0.0,,0.0,,0.0,,ok,ok\n"},
      {"running sums print as tenths", scored(0, 2, sum, sum, 0, 0, 0.1),
       "v.avi,0,2,0.3,0.3,0.3,100.0,100.0,0.0,0.0,0.1,0.0,0,0.0,0,0.0,0,0.0,0,0,0.0,0.0,,0.0,,0.0,0.0,,0.0,,0.0,,0.0,,0.0,,ok,ok\n"},
      {"truncated video: numbers of its frames, where they end as status", truncated,
       "v.avi,3,1,12.3,60.0,60.0,20.5,25.0,20.0,27.7,4.5,0.0,0,0.0,0,0.0,0,0.0,0,0,0.0,0.0,,0.0,,0.0,0.0,,0.0,,0.0,,0.0,,0.0,,truncated,truncated: frames end at 111.2 s of 370.0 s\n"},
      {"failed video: numbers empty, reason as status", failed,
       "bad.avi,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,not a video,not a video\n", false},
  };
  // The settings of a default ScoreOptions (the desktop program's); the
  // values used, then the version, follow.
  const std::string defaults = ",321,241,36,no,\"340,0,146,26\",50,1000,60,none,yes,0,none,none,none,none,bright,"
                               "0,0,0,auto,auto,ratio,auto,";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string line = c.line;
    // A scored row has the picked animal, thresholds, arm leaps, pixel aspect and maze source
    // filled in; a failed one keeps only maze_given "none". The empty cell after it, before the
    // version, is plot.
    const std::string used = c.scored ? ",,bright,50,1000,,,,0,,,1:1,none,,default,,,,,,"
                                      : ",,,,,,,,,,,,none,,,,,,,,";
    // Replaces the expected line's final newline with the settings tail and the version, so each
    // case lists only its score columns.
    EXPECT_EQ(csvSummaryLine(c.result),
              line.replace(line.size() - 1, 1, defaults + used + "," + csvField(versionText()) + "\n"));
  }
}

TEST(ScorerReportTest, FieldsWithSeparatorsAreQuoted) {
  // A field is quoted when it holds a comma, a quote, a newline, or space at either end; inner
  // quotes are doubled, and space inside the name alone leaves it bare.
  EXPECT_EQ(csvField("plain.avi"), "plain.avi");
  EXPECT_EQ(csvField("a,b.avi"), "\"a,b.avi\"");
  EXPECT_EQ(csvField("say \"hi\".avi"), "\"say \"\"hi\"\".avi\"");
  EXPECT_EQ(csvField("two\nlines"), "\"two\nlines\"");
  // A settings file's reader trims unquoted space, and reads the summary too.
  EXPECT_EQ(csvField(" padded.avi "), "\" padded.avi \"");
  EXPECT_EQ(csvField("in side.avi"), "in side.avi");
}

TEST(ScorerReportTest, JsonHasNumbersNullsAndEscapedNames) {
  // With an open time of 0 and a total of 0.5, open_time_percent is 0.0 rather than null, and 0
  // open entries of 1 give open_entries_percent 0.0. The latency of -1 becomes null.
  VideoResult odd = scored(1, 0, 0, 0.5, 0.2, 0.3, -1);
  odd.file = "dir\\\"x\".avi";
  const std::string json = jsonSummary({odd}, ScoreOptions());
  // The name dir\"x".avi has its backslash and both quotes escaped in the JSON string.
  EXPECT_NE(json.find("\"file\": \"dir\\\\\\\"x\\\".avi\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"closed_entries\": 1,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"open_time_percent\": 0.0,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"open_entries_percent\": 0.0,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"first_open_entry_latency\": null,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"background_at\": null"), std::string::npos) << json;
  EXPECT_EQ(jsonString(std::string("a\x01z")), "\"a\\u0001z\"");
  // The version once, first, for the whole document.
  EXPECT_EQ(json.rfind("{\n  \"version\": " + jsonString(versionText()) + ",\n  \"settings\": ", 0), 0u)
      << json;
  // Each video carries the settings it was scored with after its status.
  EXPECT_NE(json.find("\"status\": \"ok\", \"x0\": 321, \"y0\": 241, \"r\": 36, "
                      "\"auto_maze\": false, \"exclude\": [340, 0, 146, 26], "
                      "\"pixel_threshold\": 50, \"pixel_count_threshold\": 1000, "
                      "\"ratio_threshold\": 60, \"background_at\": null, "
                      "\"remove_background\": true, \"start\": 0, \"duration\": null, \"bins\": null, \"scale\": null, "
                      "\"arm_width_cm\": null, \"animal\": \"bright\", "
                      "\"angle\": 0, \"skew\": 0, \"arm_length\": 0, \"maze_mask\": \"auto\", "
                      "\"square_pixels\": \"auto\", \"decide\": \"ratio\", \"follow_exposure\": \"auto\", "
                      "\"group\": \"\", \"maze_picture\": null, \"animal_used\": \"bright\", \"pixel_threshold_used\": 50, "
                      "\"pixel_count_threshold_used\": 1000, \"animal_pixels\": null, "
                      "\"rest_mended\": null, \"placed_percent\": null, \"arm_leaps\": 0, "
                      "\"exposure_low\": null, \"exposure_high\": null, \"pixel_aspect\": \"1:1\", \"maze_given\": \"none\", \"maze_confidence\": null, "
                      "\"maze_from\": \"default\", \"maze_marked\": null, \"camera_dx\": null, "
                      "\"camera_dy\": null, \"camera_turn\": null, \"camera_scale\": null, \"plot\": null}"),
            std::string::npos)
      << json;
}

// A file name that is not UTF-8 (a Latin-1 one, say) is still written, its
// stray bytes as U+FFFD, and the document stays JSON.
TEST(ScorerReportTest, JsonTakesFileNamesThatAreNotUtf8) {
  VideoResult latin1 = scored(1, 0, 0, 0.5, 0.2, 0.3, -1);
  // The lone 0xE9 bytes are not valid UTF-8; each must come out as EF BF BD, the UTF-8 form of
  // U+FFFD.
  latin1.file = "souris-\xe9t\xe9.avi";
  std::string json;
  ASSERT_NO_THROW(json = jsonSummary({latin1}, ScoreOptions()));
  EXPECT_NE(json.find("\"file\": \"souris-\xef\xbf\xbdt\xef\xbf\xbd.avi\""), std::string::npos)
      << json;
}

TEST(ScorerReportTest, TableAlignsColumnsAndMarksEmptyNumbers) {
  VideoResult failed;
  failed.file = "missing.avi";
  failed.fail({Failure::kNoFile, "file not found"});
  const std::string table = summaryTable({scored(3, 1, 12.3, 60.0, 20.0, 27.7, 4.5), failed});
  std::vector<std::string> lines;
  size_t begin = 0;
  // Splits on newlines; text after the last newline would be dropped, so the table must end each
  // of its lines, the header and one per result, with one.
  for (size_t end; (end = table.find('\n', begin)) != std::string::npos; begin = end + 1) {
    lines.push_back(table.substr(begin, end - begin));
  }
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].find("File"), 0u);
  // The status column starts at the same place on every line.
  const size_t status = lines[0].find("Status");
  EXPECT_EQ(lines[1].find("ok"), status);
  EXPECT_EQ(lines[2].find("file not found"), status);
  // The failed row's empty numbers are shown as a dash set apart by spaces.
  EXPECT_NE(lines[2].find(" - "), std::string::npos);
}

// The plot's path, for a video that failed once its picture was read too,
// quoted in the CSV where it needs to be.
TEST(ScorerReportTest, PlotIsNamedWhereOneWasDrawn) {
  VideoResult unfound;
  unfound.file = "v.avi";
  unfound.fail({Failure::kNoMaze, "no maze found: no arms"});
  // The path holds both quotes and a comma, so the CSV must quote it and double its quotes, while
  // the JSON escapes the quotes instead.
  unfound.plot = "plots/day \"1\", v.png";
  const std::vector<std::string> header = summaryHeader();
  const size_t column = static_cast<size_t>(
      std::find(header.begin(), header.end(), "plot") - header.begin());
  ASSERT_LT(column, header.size());
  // The plot column is the one just before version, so a column added between them breaks this.
  EXPECT_EQ(header[column + 1], "version");
  EXPECT_EQ(summaryCells(unfound).at(column), unfound.plot);
  EXPECT_NE(csvSummaryLine(unfound).find(",\"plots/day \"\"1\"\", v.png\","), std::string::npos)
      << csvSummaryLine(unfound);
  EXPECT_NE(jsonSummary({unfound}, ScoreOptions()).find("\"plot\": \"plots/day \\\"1\\\", v.png\"}"),
            std::string::npos);
}
