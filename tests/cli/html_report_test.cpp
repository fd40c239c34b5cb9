// The batch report's page: the checks each row raises, text from users
// escaped, the groups compared (or why not), and the page with its
// thumbnails written into its folder.
#include "cli/html_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/plot.h"
#include "cli/report.h"
#include "tests/cli/scorer_fixtures.h"

namespace fs = std::filesystem;
using namespace scorer_fixtures;

namespace {

// A scored row with typical values, then the cells given over them.
std::vector<std::string> rowOf(const std::vector<std::string>& header,
                               const std::map<std::string, std::string>& cells) {
  // The defaults describe a row that raises no flag. Header columns not listed here, such as the
  // camera ones or plot, come out as empty cells, because operator[] inserts an empty string.
  std::map<std::string, std::string> values = {
      {"file", "v.avi"},
      {"outcome", "ok"},
      {"status", "ok"},
      {"closed_entries", "4"},
      {"open_entries", "2"},
      {"open_arm_time", "30.0"},
      {"total_time", "300.0"},
      {"record_time", "300.0"},
      {"open_time_percent", "10.0"},
      {"open_entries_percent", "33.3"},
      {"distance_px", "900.0"},
      {"immobile_time", "20.0"},
      {"r", "20"},
      {"animal_pixels", "400"},
      {"placed_percent", "97.0"},
      {"arm_leaps", "0"},
      {"exposure_low", "0.98"},
      {"exposure_high", "1.03"},
      {"maze_given", "none"},
      {"maze_confidence", "0.95"},
      {"group", ""},
  };
  // The given cells replace defaults or add columns, but only names in header reach the row, in
  // the header's order.
  for (const auto& [name, text] : cells) values[name] = text;
  std::vector<std::string> row;
  for (const std::string& name : header) row.push_back(values[name]);
  return row;
}

// Maps the flag indices rowFlags gives for row i to their ids, keeping rowFlags' order.
std::vector<std::string> flagIds(const SummaryRows& rows, size_t i) {
  std::vector<std::string> ids;
  for (const size_t f : rowFlags(rows, i)) ids.push_back(reportFlags()[f].id);
  return ids;
}

size_t countOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  // Searching again from at + 1 counts overlapping matches as well.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(HtmlReportTest, EachCheckIsRaisedByWhatItDescribes) {
  const std::vector<std::string> header = summaryHeader();
  struct Case {
    const char* name;
    std::map<std::string, std::string> cells;
    std::vector<std::string> flags;
  };
  // Each case overrides a few cells of the typical row and lists the flag ids expected, in order.
  // A camera shift of (-9.6, 7.2), i.e. 12 px, or a turn of -1.50 raises camera-moved, while (1.2,
  // -0.5) with a turn of 0.10 does not. Three arm leaps flag and two pass, and 1.5 s between
  // record and total time counts as unread.
  const Case cases[] = {
      {"typical: clean", {}, {}},
      {"not opened",
       {{"outcome", "no file"}, {"status", "file not found"}, {"maze_confidence", ""}},
       {"not-scored"}},
      {"maze refused",
       {{"outcome", "no maze"},
        {"status", "no maze found: unsure: ..."},
        {"maze_confidence", "0.40"}},
       {"refused"}},
      {"tracking refused",
       {{"outcome", "tracking unsure"}, {"status", "tracking unsure: only 3 of 90 steps ..."}},
       {"refused"}},
      {"maze found, barely", {{"maze_confidence", "0.55"}}, {"maze-unsure"}},
      {"maze given by hand, none found",
       {{"maze_given", "x0 y0 r angle"}, {"maze_confidence", ""}},
       {"maze-given"}},
      {"camera followed",
       {{"maze_given", "x0 y0 r angle"},
        {"camera_dx", "-9.6"},
        {"camera_dy", "7.2"},
        {"camera_turn", "0.00"}},
       {"maze-given", "camera-moved"}},
      {"camera followed, turned",
       {{"maze_given", "x0 y0 r angle"},
        {"camera_dx", "0.4"},
        {"camera_dy", "0.0"},
        {"camera_turn", "-1.50"}},
       {"maze-given", "camera-moved"}},
      {"camera as when marked",
       {{"maze_given", "x0 y0 r angle"},
        {"camera_dx", "1.2"},
        {"camera_dy", "-0.5"},
        {"camera_turn", "0.10"}},
       {"maze-given"}},
      {"animal lost for a third", {{"placed_percent", "66.7"}}, {"few-placed"}},
      {"animal tiny against R²", {{"animal_pixels", "150"}}, {"small-animal"}},
      {"exposure swings", {{"exposure_low", "0.71"}, {"exposure_high", "1.22"}}, {"exposure"}},
      {"exposure not followed", {{"exposure_low", ""}, {"exposure_high", ""}}, {}},
      {"arm leaps", {{"arm_leaps", "3"}}, {"arm-leaps"}},
      {"two leaps pass", {{"arm_leaps", "2"}}, {}},
      {"frames unread", {{"record_time", "300.0"}, {"total_time", "298.5"}}, {"unread"}},
      {"truncated",
       {{"outcome", "truncated"}, {"status", "truncated: frames end at 111.2 s of 370.0 s"}},
       {"truncated"}},
      {"short",
       {{"outcome", "short"}, {"status", "short: the video ends after 200.0 s of the 300 s asked"}},
       {"truncated"}},
      {"no background",
       {{"outcome", "no background"}, {"status", "no background: every pixel ..."}},
       {"no-background"}},
      {"several at once",
       {{"placed_percent", "50.0"}, {"arm_leaps", "7"}},
       {"few-placed", "arm-leaps"}},
  };
  std::vector<std::vector<std::string>> rows;
  for (const Case& c : cases) rows.push_back(rowOf(header, c.cells));
  // SummaryRows pairs the header with the rows, so that checks look cells up by column name.
  const SummaryRows summary(header, rows);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(flagIds(summary, i), cases[i].flags);
  }
  // The page marks each row with its flags, the clean ones as clean, and
  // its legend describes every flag.
  const std::string page = reportHtml(summary, {}, "test");
  EXPECT_EQ(countOf(page, "<tr data-kind="), std::size(cases));
  // Three cases expect no flag: the typical row, the row without exposure values and the row with
  // two leaps.
  EXPECT_EQ(countOf(page, "<span class=\"flag clean\">clean</span></td>"), 3u);
  // A row's flags share one attribute, separated by spaces, in the order rowFlags gives them.
  EXPECT_NE(page.find("data-flags=\"few-placed arm-leaps\""), std::string::npos);
  for (const ReportFlag& flag : reportFlags()) {
    EXPECT_NE(page.find(htmlEscaped(flag.meaning)), std::string::npos) << flag.id;
  }
  // The markdown table gives the placed-percent threshold: rows at 66.7 and 50.0 are flagged,
  // while the default 97.0 is not.
  EXPECT_NE(reportFlagsMarkdown().find("| animal often lost | fewer than 80 % "),
            std::string::npos);
}

TEST(HtmlReportTest, TextFromUsersIsEscaped) {
  const std::vector<std::string> header = summaryHeader();
  // A file name carrying markup and all five characters that HTML escapes.
  const std::string name = "<img src=x onerror=alert(1)>\"&'.avi";
  const SummaryRows rows(header, {rowOf(header, {{"file", name}, {"group", "<b>a</b>"}}),
                                  rowOf(header, {{"group", "</script><script>alert(2)"},
                                                 {"version", "</script><script>alert(3)"}})});
  // The first row's plot path goes through urlPath, which percent-encodes '<', '>', the space and
  // the quote; the second row has an empty picture.
  const std::vector<ReportPicture> pictures = {{urlPath("plots/<x> \"y\".png"), "", 0, 0}, {}};
  const std::string page = reportHtml(rows, pictures, "v<1>");
  EXPECT_EQ(page.find("<img src=x"), std::string::npos);
  EXPECT_EQ(page.find("<b>a</b>"), std::string::npos);
  EXPECT_EQ(page.find("</script><script>alert"), std::string::npos);
  // The apostrophe becomes &#39;, so all five characters are escaped in the page's text.
  EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt;&quot;&amp;&#39;.avi"), std::string::npos);
  EXPECT_NE(page.find("data-plot=\"plots/%3Cx%3E%20%22y%22.png\""), std::string::npos);
  EXPECT_NE(page.find("v&lt;1&gt;"), std::string::npos);
  // The page's own markup is whole: its data and its script, at its end;
  // the data's text is there, its '<' escaped.
  EXPECT_EQ(countOf(page, "</script>"), 2u);
  EXPECT_NE(page.find("\\u003c/script>\\u003cscript>alert(3)"), std::string::npos);
  // Space, '#' and '%' are percent-encoded, while the folder separator is kept.
  EXPECT_EQ(urlPath("a b/c#d%.png"), "a%20b/c%23d%25.png");
}

TEST(HtmlReportTest, GroupsAreComparedOrTheSectionSaysWhyNot) {
  const std::vector<std::string> header = summaryHeader();
  // Builds a row with a group and an open-time percent; its outcome and status are ok unless
  // given.
  auto row = [&](const char* group, const char* open, const char* outcome = "ok",
                 const char* status = "ok") {
    return rowOf(
        header,
        {{"group", group}, {"open_time_percent", open}, {"outcome", outcome}, {"status", status}});
  };
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> says;
  };
  // Group a's values 0, 10, 20 and 40 give a median of 15. Type 7 quartiles interpolate at (n -
  // 1)·p, i.e. 0.75 and 2.25, giving 0 + 0.75·10 = 7.5 and 20 + 0.25·20 = 25. Group b's failed row
  // has no number, so b has n = 1.
  const Case cases[] = {
      {"two groups, medians and quartiles",
       {row("a", "0.0"), row("a", "10.0"), row("a", "20.0"), row("a", "40.0"), row("b", "50.0"),
        row("b", "", "no file", "file not found")},
       {"<th>a</th><th>b</th>", "<td>15 <span class=\"iqr\">[7.5–25]</span></td>", "n = 4", "n = 1",
        "R's type 7", "No statistical test"}},
      {"empty group cells",
       {row("a", "10.0"), row("", "20.0"), row("b", "30.0")},
       {"1 scored video has no group; shown as (no group).", "<th>(no group)</th>"}},
      {"a single group",
       {row("a", "10.0"), row("a", "20.0")},
       {"Only one group, a: nothing to compare it with."}},
      {"no group given", {row("", "10.0")}, {"No video has a group."}},
      {"every video failed",
       {row("a", "", "no file", "file not found"), row("b", "", "not a video", "not a video")},
       {"No video was scored: there are no numbers to compare.",
        "No video of this batch was scored"}},
      {"no video", {}, {"The batch holds no video."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string page = reportHtml(SummaryRows(header, c.rows), {}, "test");
    for (const std::string& text : c.says) EXPECT_NE(page.find(text), std::string::npos) << text;
    // Whatever the case, the page is written through to its closing tag.
    EXPECT_NE(page.find("</html>"), std::string::npos);
  }
  // A summary without a group column (another program's CSV, cut down).
  const std::string page =
      reportHtml(SummaryRows({"file", "status"}, {{"v.avi", "ok"}}), {}, "test");
  EXPECT_NE(page.find("This summary has no group column."), std::string::npos);
}

TEST(HtmlReportTest, ThePageAndThumbnailsAreWrittenIntoTheFolder) {
  const fs::path dir = suiteFolder("html-report");
  const std::vector<std::string> header = summaryHeader();
  // A plot: any PNG will do.
  const fs::path plot = dir / "plots" / "a video.png";
  fs::create_directories(plot.parent_path());
  ScoreOptions options = smallOptions();
  VideoResult result;
  result.file = "a video.avi";
  result.scoredWith = options;
  result.width = 160;
  result.height = 120;
  // A uniform grey frame, 160 by 120 pixels at three bytes a pixel, is enough for writePlot to
  // draw a PNG.
  result.frame.assign(160 * 120 * 3, 90);
  std::string error;
  ASSERT_TRUE(writePlot(plot.string(), result, &error)) << error;
  releasePlotCaches();  // as a batch does once its plots are drawn
  writeAll((dir / "plots" / "broken.png").string(), "not a picture");
  // Three rows: a readable plot, a path with no file behind it and a file that is not a picture.
  // Only the first is expected to get a thumbnail.
  const SummaryRows rows(header, {rowOf(header, {{"plot", plot.string()}}),
                                  rowOf(header, {{"plot", (dir / "missing.png").string()}}),
                                  rowOf(header, {{"plot", (dir / "plots/broken.png").string()}})});
  // The page sits two folders below the test folder, so its links to the plots must climb with
  // ../../.
  const fs::path report = dir / "report" / "deeper";
  ASSERT_TRUE(writeReport(report.string(), rows, "test", &error)) << error;
  const std::string page = readAll((report / "index.html").string());
  // Links relative to the page; a thumbnail only of the plot that reads.
  EXPECT_NE(page.find("data-plot=\"../../plots/a%20video.png\""), std::string::npos) << page;
  EXPECT_NE(page.find("data-src=\"thumbs/a%20video.png\" width=\""), std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(report / "thumbs" / "a video.png"));
  EXPECT_FALSE(fs::exists(report / "thumbs" / "broken.png"));
  EXPECT_EQ(countOf(page, "<img class=\"thumb\""), 1u);
  // Written again: the thumbnail is kept, as new as its plot.
  const auto made = fs::last_write_time(report / "thumbs" / "a video.png");
  ASSERT_TRUE(writeReport(report.string(), rows, "test", &error)) << error;
  EXPECT_EQ(fs::last_write_time(report / "thumbs" / "a video.png"), made);
  EXPECT_EQ(readAll((report / "index.html").string()), page);
  // A folder that cannot be made: false, and the reason.
  writeAll((dir / "file").string(), "");
  EXPECT_FALSE(writeReport((dir / "file" / "report").string(), rows, "test", &error));
  EXPECT_NE(error.find("cannot make the report's folder"), std::string::npos) << error;
  fs::remove_all(dir);
}

TEST(HtmlReportTest, SummaryCsvIsReadBack) {
  std::optional<SummaryRows> rows;
  std::string error;
  // A quoted field holds a comma, and the blank line between rows is skipped, so two rows are
  // read.
  ASSERT_TRUE(
      summaryRowsFromCsv("file,status,group\n\"a,b.avi\",ok,x\n\nc.avi,ok,\n", &rows, &error));
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ(rows->cell(0, "file"), "a,b.avi");
  EXPECT_EQ(rows->cell(1, "group"), "");
  // An unknown column reads as an empty cell rather than as an error.
  EXPECT_EQ(rows->cell(1, "no such column"), "");
  // number gives nothing for a cell that is not numeric.
  EXPECT_FALSE(rows->number(0, "status").has_value());
  // An unclosed quote is refused, and so is an empty text, which has no header.
  EXPECT_FALSE(summaryRowsFromCsv("file\n\"open", &rows, &error));
  EXPECT_FALSE(summaryRowsFromCsv("", &rows, &error));
}
