// The scorer on videos with a scripted animal: known entries and times, the
// batch's rows and exit status, threads, traces and plots.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/bins.h"
#include "cli/report.h"
#include "cli/score_video.h"
#include "cli/settings_file.h"
#include "cli/version.h"
#include "tests/cli/scorer_fixtures.h"

namespace fs = std::filesystem;
using namespace scorer_fixtures;

namespace {

// The animal's script, 20 frames a second for 4 s. Each place changes at a
// time midway between two recording steps, so a step's frame is the same
// whichever side of a whole tenth its running-sum position falls.
std::vector<PathPoint> scriptedPath(const MazeScene& s) {
  const double cx = s.centerX;
  const double cy = s.centerY;
  return {
      {0.0, false, cx, cy, false},       // empty maze: steps 0.1 .. 1.0
      {1.05, true, cx, cy, false},       // centre: 1.1 .. 1.5
      {1.55, true, cx, 25, false},       // upper (closed) arm: 1.6 .. 2.0
      {2.05, true, cx, cy, false},       // centre: 2.1 .. 2.5
      {2.55, true, 125, cy, false},      // right (open) arm: 2.6 .. 3.0
      {3.05, true, 35, cy, false},       // straight into the left (open) arm: 3.1 .. 3.5
      {3.55, true, cx, 95, false},       // lower (closed) arm: 3.6 .. end
  };
}

constexpr int kFps = 20;
constexpr int kFrames = 80;

bool writeScripted(const std::string& path, bool darkAnimal, std::string* error) {
  const MazeScene scene = smallScene();
  return writeSceneVideo(path, FixtureCodec::kFfv1Avi, scene, scriptedPath(scene), kFps, kFrames,
                         darkAnimal, error);
}

class ScorerScoringTest : public SceneVideoSuite<ScorerScoringTest> {
 public:
  static constexpr const char* kFolder = "scoring";
  static bool writeVideos(std::string* error) {
    std::ofstream(path("notes.txt")) << "not a video\n";
    return writeScripted(path("bright.avi"), false, error) &&
           writeScripted(path("dark.avi"), true, error);
  }

 protected:
  // Runs a batch with the small maze's settings; the summary goes to a CSV
  // file whose text is returned in *csv.
  static int runSmallBatch(Options options, const std::string& csvName, std::string* csv) {
    options.scoring = smallOptions();
    options.csvPath = path(csvName);
    options.quiet = true;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = runBatch(options, out, err);
    std::fclose(out);
    std::fclose(err);
    *csv = readAll(options.csvPath);
    return status;
  }
};

}  // namespace

TEST_F(ScorerScoringTest, ScriptedPathGivesKnownEntriesAndTimes) {
  const VideoResult r = scoreVideo(path("bright.avi"), smallOptions());
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.width, 160);
  EXPECT_EQ(r.height, 120);
  EXPECT_EQ(r.unreadSteps, 0);
  const RunScores& s = r.scores;
  const double recordTime = runRecordTime(0, r.streamLength);
  EXPECT_EQ(s.closedEntries, 2);  // upper, lower
  EXPECT_EQ(s.openEntries, 2);    // right, then straight into left
  EXPECT_NEAR(s.openArmTime, 1.0, 1e-9);
  EXPECT_NEAR(s.elapsed, recordTime, 1e-9);
  EXPECT_NEAR(s.totalTime, recordTime, 1e-9);
  // The empty maze decides nothing, so its steps stay in the centre the run starts in.
  EXPECT_NEAR(s.centerTime, 2.0, 1e-9);
  EXPECT_NEAR(s.closedArmTime, recordTime - 3.0, 1e-9);
  EXPECT_NEAR(s.firstOpenEntryTime, 2.6, 1e-9);
  // Every region's time and entries; the times add up to the total, the
  // empty maze's steps being the centre's undecided ones.
  const double times[kRegionCount] = {0.5, 0.5, recordTime - 3.5, 0.5, 2.0};  // upper, right, lower, left, centre
  const int entries[kRegionCount] = {1, 1, 1, 1, 1};
  double sum = 0;
  for (int k = 0; k < kRegionCount; ++k) {
    EXPECT_NEAR(s.regionTime[k], times[k], 1e-9) << k;
    EXPECT_EQ(s.regionEntries[k], entries[k]) << k;
    sum += s.regionTime[k];
  }
  EXPECT_NEAR(sum, s.totalTime, 1e-9);
  EXPECT_NEAR(s.undecidedTime, 1.0, 1e-9);
}

TEST_F(ScorerScoringTest, StartAndBackgroundOptionsChangeTheRun) {
  ScoreOptions late = smallOptions();
  late.start = 2.5;  // first scored frame at 2.6, in the right arm
  const VideoResult r = scoreVideo(path("bright.avi"), late);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.scores.closedEntries, 1);
  EXPECT_EQ(r.scores.openEntries, 2);
  EXPECT_NEAR(r.scores.openArmTime, 1.0, 1e-9);
  EXPECT_NEAR(r.scores.firstOpenEntryTime, 0.1, 1e-9);  // record time, not stream time
  EXPECT_NEAR(r.scores.elapsed, runRecordTime(2.5, r.streamLength), 1e-9);

  // Without a background the whole maze is above the pixel threshold: the
  // arms' pixels outnumber the animal's and no arm wins a decision.
  ScoreOptions noBackground = smallOptions();
  noBackground.backgroundAt.reset();
  const VideoResult n = scoreVideo(path("bright.avi"), noBackground);
  ASSERT_TRUE(n.ok()) << n.error;
  EXPECT_EQ(n.scores.closedEntries + n.scores.openEntries, 0);

  // Times at or past the end of the 4 s stream would score nothing, or save
  // the last frame as background: the video's error instead.
  ScoreOptions pastEnd = smallOptions();
  pastEnd.start = 4;
  EXPECT_EQ(scoreVideo(path("bright.avi"), pastEnd).error, "start past the end of the video");
  pastEnd = smallOptions();
  pastEnd.backgroundAt = 10;
  EXPECT_EQ(scoreVideo(path("bright.avi"), pastEnd).error,
            "background time past the end of the video");
}

// A run without a background, none saved or its removal turned off, is
// scored but never calls itself ok; one that is to measure the animal
// against the background it does not remove cannot.
TEST_F(ScorerScoringTest, WithoutABackgroundNoRunIsOk) {
  ScoreOptions none = smallOptions();
  none.backgroundAt.reset();
  ScoreOptions notRemoved = smallOptions();
  notRemoved.settings.removeBackground = false;
  for (const ScoreOptions& options : {none, notRemoved}) {
    const VideoResult r = scoreVideo(path("bright.avi"), options);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_FALSE(r.clean());
    EXPECT_EQ(r.status().rfind("no background: every pixel above the pixel threshold", 0), 0u)
        << r.status();
  }
  ScoreOptions measured = notRemoved;
  measured.autoPixelThreshold = true;
  EXPECT_EQ(scoreVideo(path("bright.avi"), measured).error.rfind("cannot measure the animal: ", 0),
            0u);
}

// --duration: the span scored from the start; a video that ends before it
// is scored to its end and says so.
TEST_F(ScorerScoringTest, DurationScoresTheSpanAskedAndSaysWhenTheVideoEndsBefore) {
  struct Case {
    double start;
    std::optional<double> duration;
    double elapsed;  // -1: to the video's end
    int closedEntries, openEntries;
    double openArmTime;
    const char* status;
  };
  const Case cases[] = {
      {0, std::nullopt, -1, 2, 2, 1.0, "ok"},
      {0, 2.0, 2.0, 1, 0, 0.0, "ok"},  // ends in the centre, before the right arm
      {1.0, 2.0, 2.0, 1, 1, 0.5, "ok"},  // 1.1 .. 3.0: centre, upper, centre, right
      {0, 10.0, -1, 2, 2, 1.0, "short: the video ends after 4.0 s of the 10.0 s asked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " + " + (c.duration ? std::to_string(*c.duration) : "none"));
    ScoreOptions options = smallOptions();
    options.start = c.start;
    options.duration = c.duration;
    const VideoResult r = scoreVideo(path("bright.avi"), options);
    ASSERT_TRUE(r.ok()) << r.error;
    const double elapsed = c.elapsed < 0 ? runRecordTime(c.start, r.streamLength) : c.elapsed;
    EXPECT_NEAR(r.scores.elapsed, elapsed, 1e-9);
    EXPECT_EQ(r.scores.closedEntries, c.closedEntries);
    EXPECT_EQ(r.scores.openEntries, c.openEntries);
    EXPECT_NEAR(r.scores.openArmTime, c.openArmTime, 1e-9);
    EXPECT_EQ(r.status(), c.status);
    EXPECT_EQ(r.clean(), std::string(c.status) == "ok");
  }
}

// The bins cover the run from its start without a gap, the last ending
// with it, and their numbers add up to the video's, whatever their length:
// a whole number of steps, a length between steps, longer than the run.
TEST_F(ScorerScoringTest, BinsAddUpToTheWholeRun) {
  for (const double seconds : {1.0, 0.7, 2.5, 0.1, 10.0}) {
    SCOPED_TRACE(seconds);
    ScoreOptions options = smallOptions();
    options.binSeconds = seconds;
    const VideoResult r = scoreVideo(path("bright.avi"), options);
    ASSERT_TRUE(r.clean()) << r.status();
    ASSERT_FALSE(r.bins.empty());
    EXPECT_EQ(r.bins.size(), static_cast<size_t>(std::ceil(r.scores.elapsed / seconds - 1e-6)));
    RunScores sum;
    double distance = 0, end = 0;
    RunScores before;
    double distanceBefore = 0;
    for (const TimeBin& bin : r.bins) {
      EXPECT_NEAR(bin.start, end, 1e-9);
      EXPECT_GT(bin.end, bin.start);
      end = bin.end;
      sum.closedEntries += bin.scores.closedEntries - before.closedEntries;
      sum.openEntries += bin.scores.openEntries - before.openEntries;
      sum.openArmTime += bin.scores.openArmTime - before.openArmTime;
      sum.closedArmTime += bin.scores.closedArmTime - before.closedArmTime;
      sum.centerTime += bin.scores.centerTime - before.centerTime;
      distance += bin.distance - distanceBefore;
      before = bin.scores;
      distanceBefore = bin.distance;
    }
    EXPECT_NEAR(end, r.scores.elapsed, 1e-6);
    EXPECT_EQ(sum.closedEntries, r.scores.closedEntries);
    EXPECT_EQ(sum.openEntries, r.scores.openEntries);
    EXPECT_NEAR(sum.openArmTime, r.scores.openArmTime, 1e-9);
    EXPECT_NEAR(sum.closedArmTime, r.scores.closedArmTime, 1e-9);
    EXPECT_NEAR(sum.centerTime, r.scores.centerTime, 1e-9);
    EXPECT_NEAR(distance, r.track.distance, 1e-9);
    EXPECT_GT(distance, 0);

    // The CSV: its header from the table, a row per bin, each of a cell per column.
    const std::string lines = binsCsvLines(r);
    EXPECT_EQ(static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n')), r.bins.size());
    const std::string header = binsHeaderLine();
    EXPECT_EQ(header.rfind("file,bin,bin_start,bin_end,closed_entries,open_entries,", 0), 0u);
    const std::string firstRow = lines.substr(0, lines.find('\n') + 1);
    EXPECT_EQ(std::count(firstRow.begin(), firstRow.end(), ','),
              std::count(header.begin(), header.end(), ','));
    EXPECT_EQ(firstRow.rfind(csvField(r.file) + ",0,0.0,", 0), 0u) << firstRow;
  }
  // A video not scored has no bins rows.
  ScoreOptions options = smallOptions();
  options.binSeconds = 1;
  EXPECT_TRUE(binsCsvLines(scoreVideo(path("missing.avi"), options)).empty());
}

TEST_F(ScorerScoringTest, DarkAnimalOnLightMazeScoresLikeTheBrightOne) {
  const VideoResult bright = scoreVideo(path("bright.avi"), smallOptions());
  ScoreOptions darkOptions = smallOptions();
  darkOptions.settings.invertLevels = true;
  const VideoResult dark = scoreVideo(path("dark.avi"), darkOptions);
  ASSERT_TRUE(bright.ok() && dark.ok()) << bright.error << dark.error;
  EXPECT_EQ(dark.scores.closedEntries, bright.scores.closedEntries);
  EXPECT_EQ(dark.scores.openEntries, bright.scores.openEntries);
  EXPECT_EQ(dark.scores.openArmTime, bright.scores.openArmTime);
  EXPECT_EQ(dark.scores.centerTime, bright.scores.centerTime);
  EXPECT_EQ(dark.scores.firstOpenEntryTime, bright.scores.firstOpenEntryTime);
  // Taken as bright, the dark animal is never active.
  const VideoResult asBright = scoreVideo(path("dark.avi"), smallOptions());
  ASSERT_TRUE(asBright.ok());
  EXPECT_EQ(asBright.scores.closedEntries + asBright.scores.openEntries, 0);
}

TEST_F(ScorerScoringTest, BadFilesGetStatusRowsWhileTheOthersAreScored) {
  Options options;
  options.videos = {path("bright.avi"), path("missing.avi"), path("notes.txt"), dir_.string(),
                    path("dark.avi")};
  std::string csv;
  EXPECT_EQ(runSmallBatch(options, "bad.csv", &csv), kExitSomeFailed);
  std::istringstream lines(csv);
  std::string header, row;
  std::getline(lines, header);
  EXPECT_EQ(header.rfind("file,closed_entries,", 0), 0u);
  std::vector<std::string> rows;
  while (std::getline(lines, row)) rows.push_back(row);
  ASSERT_EQ(rows.size(), 5u) << csv;
  // Every row ends in the settings it was scored with, the values used (none
  // for a video that failed) and the version.
  const std::string settings = ",80,60,12,no,\"0,0,0,0\",50,100,60,0.5,yes,0,none,none,none,none,bright,0,0,0,no,no,ratio,no,,,";
  const std::string version = "," + csvField(versionText());
  const std::string used = "bright,50,100,,,75.0,2,,,1:1,none,,default,,,,,,";
  EXPECT_EQ(rows[0].rfind(path("bright.avi") + ",2,2,1.0,", 0), 0u) << rows[0];
  EXPECT_NE(rows[0].find(",ok" + settings + used + version), std::string::npos) << rows[0];
  EXPECT_EQ(rows[1], path("missing.avi") + ",,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,no file,file not found" + settings + ",,,,,,,,,,none,,,,,,,," + version);
  EXPECT_EQ(rows[2], path("notes.txt") +
                         ",,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,not a video,not a video: Invalid data found when processing input" +
                         settings + ",,,,,,,,,,none,,,,,,,," + version);
  EXPECT_EQ(rows[3], dir_.string() + ",,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,no file,is a folder" + settings + ",,,,,,,,,,none,,,,,,,," + version);
  // Nothing seen: no step placed the animal.
  EXPECT_NE(rows[4].find(",ok" + settings + "bright,50,100,,,0.0,0,,,1:1,none,,default,,,,,," + version),
            std::string::npos)
      << rows[4];
}

// Why a video could not be scored, in words: the step that failed and
// FFmpeg's own message, or the program's own check.
TEST_F(ScorerScoringTest, FailuresSayWhy) {
  const std::string videos = std::string(VERDAXEL_TEST_VIDEOS) + "/";
  // AVI fields: a chunk's data begins 8 bytes after its tag.
  auto put32 = [](std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + static_cast<size_t>(i)) = static_cast<char>(v >> (8 * i));
  };
  auto dataOf = [](const std::string& b, const char* tag) { return b.find(tag) + 8; };
  std::string unknown = readAll(videos + "ffv1.avi");
  unknown.replace(dataOf(unknown, "strh") + 4, 4, "ZZZZ");   // the stream's handler
  unknown.replace(dataOf(unknown, "strf") + 16, 4, "ZZZZ");  // the frames' compression
  writeAll(path("unknown-codec.avi"), unknown);
  std::string huge = readAll(videos + "raw.avi");
  for (const size_t at : {dataOf(huge, "avih") + 32, dataOf(huge, "avih") + 36,
                          dataOf(huge, "strf") + 4, dataOf(huge, "strf") + 8}) {
    put32(huge, at, 70000);
  }
  writeAll(path("huge.avi"), huge);
  writeAll(path("header-only.wmv"), readAll(videos + "wmv2.wmv").substr(0, 300));
  writeAll(path("empty.avi"), "");

  struct Case {
    std::string file;
    std::string status;  // a trailing "*": any words after it, but some
  } const cases[] = {
      {path("notes.txt"), "not a video: Invalid data found when processing input"},
      {videos + "truncated.mp4",
       "incomplete file: its index (moov) is missing, as a recording or a copy cut short leaves it"},
      {path("empty.avi"), "not a video: the file is empty"},
      {path("header-only.wmv"), "not a video: *"},
      {path("unknown-codec.avi"), "not a video: no decoder for codec ZZZZ"},
      {path("huge.avi"), "unsupported frame size: frame 70000x70000 is larger than 16384 pixels a side"},
      {path("missing.avi"), "file not found"},
      {dir_.string(), "is a folder"},
  };
  for (const Case& c : cases) {
    const std::string status = scoreVideo(c.file, smallOptions()).status();
    if (c.status.back() == '*') {
      const std::string prefix = c.status.substr(0, c.status.size() - 1);
      EXPECT_EQ(status.rfind(prefix, 0), 0u) << c.file << ": " << status;
      EXPECT_GT(status.size(), prefix.size()) << c.file;
    } else {
      EXPECT_EQ(status, c.status) << c.file;
    }
  }
}

TEST_F(ScorerScoringTest, BoundaryOutsideTheFrameIsTheVideosError) {
  ScoreOptions o = smallOptions();
  o.settings.boundaryX0 = 161;  // one past the 160-pixel frame
  const VideoResult r = scoreVideo(path("bright.avi"), o);
  EXPECT_EQ(r.error, "boundary centre outside the 160x120 frame");
  o.settings.boundaryX0 = 160;  // up to the frame's size is allowed
  EXPECT_TRUE(scoreVideo(path("bright.avi"), o).ok());
}

TEST_F(ScorerScoringTest, TwoThreadsGiveTheSameRowsAsOne) {
  Options options;
  options.videos = {path("bright.avi"), path("dark.avi"), path("missing.avi"), path("bright.avi")};
  options.traceDir = path("traces-j1");
  std::string one, two;
  options.jobs = 1;
  EXPECT_EQ(runSmallBatch(options, "j1.csv", &one), kExitSomeFailed);
  options.jobs = 2;
  options.traceDir = path("traces-j2");
  EXPECT_EQ(runSmallBatch(options, "j2.csv", &two), kExitSomeFailed);
  EXPECT_EQ(countLines(one), 5u);
  EXPECT_EQ(one, two);
  for (const char* name : {"bright.csv", "dark.csv", "bright-2.csv"}) {
    EXPECT_EQ(readAll(path("traces-j1/") + name), readAll(path("traces-j2/") + name)) << name;
  }
}

TEST_F(ScorerScoringTest, TracesAndPlotsAreWritten) {
  Options options;
  options.videos = {path("bright.avi")};
  options.traceDir = path("traces");
  options.plotDir = path("plots");
  options.csvHeader = false;
  std::string csv;
  ASSERT_EQ(runSmallBatch(options, "one.csv", &csv), kExitScored);
  EXPECT_EQ(countLines(csv), 1u);  // --no-header: the row alone

  const std::string trace = readAll(path("traces/bright.csv"));
  const VideoResult r = scoreVideo(path("bright.avi"), smallOptions());
  const size_t steps = static_cast<size_t>(std::lround(r.scores.elapsed / kPlaybackStep));
  ASSERT_EQ(countLines(trace), steps + 1);
  std::istringstream rows(trace);
  std::string line;
  std::getline(rows, line);
  EXPECT_EQ(line.rfind("position,record_time,analysed,region,entered,ratio_upper,", 0), 0u);
  // The step that enters the upper arm: its region, the entry, full ratio,
  // the animal's pixels and centroid (mean pixel index), the running counts.
  for (int i = 0; i < 16; ++i) std::getline(rows, line);
  EXPECT_EQ(line.rfind("1.600,1.6,1,upper,1,100.00,0.00,0.00,0.00,0.00,", 0), 0u) << line;
  EXPECT_NE(line.find(",79.5,24.5,1,0,0.0,1.6,1.5,0.1"), std::string::npos) << line;

  const std::string png = readAll(path("plots/bright.png"));
  ASSERT_GT(png.size(), 1000u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // Nothing but the finished files is left in the output folders.
  EXPECT_EQ(std::distance(fs::directory_iterator(path("traces")), fs::directory_iterator()), 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(path("plots")), fs::directory_iterator()), 1);
}

// Videos of the same name in two folders get plots of their own, and each
// row names its video's plot; without --plot the cell is empty.
TEST_F(ScorerScoringTest, EachRowNamesItsPlot) {
  for (const char* folder : {"day1", "day2"}) {
    fs::create_directories(path(folder));
    fs::copy_file(path("bright.avi"), path(std::string(folder) + "/mouse.avi"),
                  fs::copy_options::overwrite_existing);
  }
  Options options;
  options.videos = {path("day1/mouse.avi"), path("day2/mouse.avi")};
  options.plotDir = path("named, \"plots\"");  // written into the CSV quoted
  std::string csv;
  ASSERT_EQ(runSmallBatch(options, "named.csv", &csv), kExitScored);
  const std::string plots[] = {options.plotDir + "/mouse.png", options.plotDir + "/mouse-2.png"};
  options.plotDir.clear();
  std::string unplotted;
  ASSERT_EQ(runSmallBatch(options, "unplotted.csv", &unplotted), kExitScored);
  const std::vector<std::string> header = summaryHeader();
  const size_t column = static_cast<size_t>(
      std::find(header.begin(), header.end(), "plot") - header.begin());
  ASSERT_LT(column, header.size());
  std::vector<CsvRecord> rows, unplottedRows;
  std::string error;
  ASSERT_TRUE(parseCsv(csv, &rows, &error)) << error;
  ASSERT_TRUE(parseCsv(unplotted, &unplottedRows, &error)) << error;
  ASSERT_EQ(rows.size(), 3u);
  ASSERT_EQ(unplottedRows.size(), 3u);
  for (size_t i = 0; i < 2; ++i) {
    ASSERT_EQ(rows[i + 1].cells.size(), header.size());
    EXPECT_EQ(rows[i + 1].cells[column], plots[i]);
    EXPECT_TRUE(fs::is_regular_file(plots[i])) << plots[i];
    EXPECT_EQ(unplottedRows[i + 1].cells.at(column), "");
  }
}

// The summary's outcome cell is what --resume and the report decide by: each
// name reads back as the kind it was written for.
TEST(ScorerOutcomeTest, NamesReadBackAsTheirKinds) {
  std::set<std::string> names;
  for (const FailureKind& kind : failureKinds()) {
    SCOPED_TRACE(kind.name);
    EXPECT_TRUE(names.insert(kind.name).second) << "two kinds share a name";
    VideoResult result;
    result.fail({kind.failure, "why"});
    EXPECT_EQ(result.outcomeName(), kind.name);
    EXPECT_EQ(outcomeNamed(kind.name), kind.refusal ? Outcome::kRefused : Outcome::kNotScored);
    EXPECT_EQ(outcomeMayPass(kind.name), kind.mayPass);
    EXPECT_EQ(result.status(), "why");
  }
  VideoResult scored;
  scored.framesEnd = 10;
  scored.streamLength = 60;
  EXPECT_EQ(scored.outcomeName(), "truncated");
  EXPECT_EQ(outcomeNamed("truncated"), Outcome::kTruncated);
  for (const char* other : {"", "OK", "no maze found: no arms", "?"}) {
    EXPECT_EQ(outcomeNamed(other), Outcome::kNotScored) << other;
    EXPECT_FALSE(outcomeMayPass(other)) << other;
  }
}
