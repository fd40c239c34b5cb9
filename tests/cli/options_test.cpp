#include "cli/options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cli/score_video.h"
#include "cli/video_settings.h"

namespace {

struct Parsed {
  ParseResult result;
  Options options;
};

Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "verdaxel-score");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  Parsed p;
  p.result = parseOptions(static_cast<int>(argv.size()), argv.data(), &p.options);
  return p;
}

}  // namespace

// A bare call measures what it is not given; --auto is the same call.
TEST(ScorerOptionsTest, DefaultsMeasureWhatIsNotGiven) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"a.avi"}, std::vector<std::string>{"--auto", "a.avi"}}) {
    const Parsed p = parse(args);
    ASSERT_EQ(p.result.outcome, ParseOutcome::kRun) << p.result.message;
    const ScoreOptions& s = p.options.scoring;
    EXPECT_TRUE(s.medianBackground && !s.backgroundAt);
    EXPECT_TRUE(s.autoMaze && s.searchesMaze());
    EXPECT_EQ(s.mazeGiven, 0u);
    EXPECT_TRUE(s.autoPixelThreshold && s.autoPixelCountThreshold && s.autoAnimal);
    EXPECT_FALSE(s.settings.excludeBox);
    EXPECT_TRUE(s.hasBackground());
    const ScoreOptions settled = settledOptions(s);
    EXPECT_TRUE(settled.settings.mazeMask && *settled.squarePixels &&
                settled.settings.followExposure);
    EXPECT_EQ(settingValues(s), settingValues(scorerDefaults()));
  }
}

TEST(ScorerOptionsTest, DesktopGivesTheDesktopControls) {
  const Parsed p = parse({"a.avi", "--desktop"});
  ASSERT_EQ(p.result.outcome, ParseOutcome::kRun) << p.result.message;
  const ScoreOptions& s = p.options.scoring;
  const AnalysisSettings gui;
  const ExcludeBox guiBox;
  EXPECT_EQ(s.settings.boundaryX0, gui.boundaryX0);
  EXPECT_EQ(s.settings.boundaryY0, gui.boundaryY0);
  EXPECT_EQ(s.settings.boundaryR, gui.boundaryR);
  EXPECT_EQ(s.settings.pixelThreshold, gui.pixelThreshold);
  EXPECT_EQ(s.settings.pixelCountThreshold, gui.pixelCountThreshold);
  EXPECT_EQ(s.settings.ratioThreshold, gui.ratioThreshold);
  EXPECT_TRUE(s.settings.removeBackground);
  EXPECT_TRUE(s.settings.excludeBox);
  EXPECT_FALSE(s.settings.invertLevels);
  EXPECT_EQ(s.excludeBox.x0, guiBox.x0);
  EXPECT_EQ(s.excludeBox.y0, guiBox.y0);
  EXPECT_EQ(s.excludeBox.w, guiBox.w);
  EXPECT_EQ(s.excludeBox.h, guiBox.h);
  EXPECT_FALSE(s.backgroundAt.has_value());
  EXPECT_FALSE(s.medianBackground || s.autoMaze || s.measuresAnimal() || s.hasBackground());
  // The values --help names for --desktop.
  const std::vector<std::string> values = settingValues(s);
  const struct {
    const char* setting;
    const char* value;
  } documented[] = {
      {"auto_maze", "no"},       {"exclude", "340,0,146,26"},
      {"pixel_threshold", "50"}, {"pixel_count_threshold", "1000"},
      {"background_at", "none"}, {"animal", "bright"},
  };
  for (const auto& d : documented) {
    const int i = findSetting(d.setting);
    ASSERT_GE(i, 0) << d.setting;
    EXPECT_EQ(values[static_cast<size_t>(i)], d.value) << d.setting;
  }
  EXPECT_EQ(s.start, 0);
  EXPECT_TRUE(p.options.csvPath.empty());
  EXPECT_TRUE(p.options.csvHeader);
  EXPECT_FALSE(p.options.json);
  EXPECT_EQ(p.options.jobs, 0);
  EXPECT_FALSE(p.options.quiet);
  EXPECT_EQ(p.options.shardCount, 0);
  EXPECT_EQ(p.options.videos, std::vector<std::string>{"a.avi"});
}

TEST(ScorerOptionsTest, GoodValuesAreStored) {
  const Parsed p = parse({"--x0", "700", "--y0=500", "--r", "40", "--exclude", "1,2,3,4",
                          "--no-exclude", "--pixel-threshold", "255", "--pixel-count-threshold",
                          "0", "--ratio-threshold", "100", "--background-at", "1.5",
                          "--no-remove-background", "--start", "2", "--animal", "dark", "--csv",
                          "-", "--no-header", "--trace", "t", "--plot", "p", "-j3", "-q",
                          "--shard", "2/5", "a.avi", "--", "-b.avi"});
  ASSERT_EQ(p.result.outcome, ParseOutcome::kRun) << p.result.message;
  const ScoreOptions& s = p.options.scoring;
  EXPECT_EQ(s.settings.boundaryX0, 700);
  EXPECT_EQ(s.settings.boundaryY0, 500);
  EXPECT_EQ(s.settings.boundaryR, 40);
  EXPECT_EQ(s.excludeBox.x0, 1);
  EXPECT_EQ(s.excludeBox.y0, 2);
  EXPECT_EQ(s.excludeBox.w, 3);
  EXPECT_EQ(s.excludeBox.h, 4);
  EXPECT_FALSE(s.settings.excludeBox);
  EXPECT_EQ(s.settings.pixelThreshold, 255);
  EXPECT_EQ(s.settings.pixelCountThreshold, 0);
  EXPECT_EQ(s.settings.ratioThreshold, 100);
  ASSERT_TRUE(s.backgroundAt.has_value());
  EXPECT_EQ(*s.backgroundAt, 1.5);
  EXPECT_FALSE(s.settings.removeBackground);
  EXPECT_EQ(s.start, 2);
  EXPECT_TRUE(s.settings.invertLevels);
  EXPECT_EQ(p.options.csvPath, "-");
  EXPECT_FALSE(p.options.csvHeader);
  EXPECT_EQ(p.options.traceDir, "t");
  EXPECT_EQ(p.options.plotDir, "p");
  EXPECT_EQ(p.options.jobs, 3);
  EXPECT_TRUE(p.options.quiet);
  EXPECT_EQ(p.options.shardIndex, 2);
  EXPECT_EQ(p.options.shardCount, 5);
  EXPECT_EQ(p.options.videos, (std::vector<std::string>{"a.avi", "-b.avi"}));
}

TEST(ScorerOptionsTest, BadValuesAreUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    const char* inMessage;  // a part of the message that names the problem
  };
  const Case cases[] = {
      {{"--x0", "-5", "a.avi"}, "--x0: negative"},
      {{"--x0", "12.5", "a.avi"}, "--x0: expected a whole number"},
      {{"--x0", "", "a.avi"}, "--x0"},
      {{"--x0", " 3", "a.avi"}, "--x0"},
      {{"--x0", "3x", "a.avi"}, "--x0"},
      {{"--y0", "1e3", "a.avi"}, "--y0"},
      {{"--r", "99999999999999999999", "a.avi"}, "--r"},
      {{"--pixel-threshold", "256", "a.avi"}, "from 0 to 255"},
      {{"--pixel-threshold", "abc", "a.avi"},
       "--pixel-threshold: expected a whole number from 0 to 255 or 'auto', got 'abc'"},
      {{"--ratio-threshold", "101", "a.avi"}, "from 0 to 100"},
      {{"--pixel-count-threshold", "-1", "a.avi"}, "negative"},
      {{"--exclude", "1,2,3", "a.avi"}, "four whole numbers"},
      {{"--exclude", "1,2,3,4,5", "a.avi"}, "four whole numbers"},
      {{"--exclude", "1,2,,4", "a.avi"}, "four whole numbers"},
      {{"--exclude", "1,2,3,-4", "a.avi"}, "four whole numbers"},
      {{"--background-at", "-1", "a.avi"}, "--background-at: expected seconds"},
      {{"--background-at", "nan", "a.avi"},
       "--background-at: expected seconds as a number of 0 or more (such as 1 or 2.5), 'median' "
       "or 'none', got 'nan'"},
      {{"--duration", "x", "a.avi"}, "or 'none', got 'x'"},
      {{"--maze-picture", "/nowhere/marked.png", "a.avi"},
       "--maze-picture: no such file '/nowhere/marked.png'"},
      {{"--start", "inf", "a.avi"}, "--start"},
      {{"--start", "1.2.3", "a.avi"}, "--start"},
      {{"--animal", "grey", "a.avi"}, "'bright', 'dark' or 'auto'"},
      {{"--angle", "-90", "a.avi"}, "--angle: expected degrees above -90 and up to 90"},
      {{"--angle", "90.5", "a.avi"}, "--angle: expected degrees"},
      {{"--angle", "--5", "a.avi"}, "--angle: expected degrees"},
      {{"--angle", "1e1", "a.avi"}, "--angle: expected degrees"},
      {{"--angle", "+", "a.avi"}, "--angle: expected degrees"},
      {{"--skew", "10.5", "a.avi"}, "--skew: expected degrees from -10 to 10"},
      {{"--skew", "-11", "a.avi"}, "--skew: expected degrees"},
      {{"--skew", "x", "a.avi"}, "--skew: expected degrees"},
      {{"--arm-length", "-3", "a.avi"}, "--arm-length: negative"},
      {{"--decide", "median", "a.avi"}, "'ratio' or 'centroid'"},
      {{"--maze-mask=yes", "a.avi"}, "takes no value"},
      {{"-j", "0", "a.avi"}, "-j"},
      {{"-jx", "a.avi"}, "-j"},
      {{"--csv", "", "a.avi"}, "--csv: the path is empty"},
      {{"--json", "--csv", "-", "a.avi"}, "standard output"},
      {{"--no-header=1", "a.avi"}, "takes no value"},
      {{"--bogus", "a.avi"}, "unknown option '--bogus'"},
      {{"-x", "a.avi"}, "unknown option '-x'"},
      {{"a.avi", "--x0"}, "--x0 needs a value"},
      {{"--x0", "5"}, "no video"},
      {{"--desktop", "--auto", "a.avi"}, "--desktop takes the desktop program's defaults"},
      {{"--settings", "", "a.avi"}, "--settings: the path is empty"},
      {{"--settings", "/nonexistent/s.csv", "a.avi"}, "/nonexistent/s.csv: no such settings file"},
      {{"--auto-maze=yes", "a.avi"}, "takes no value"},
      {{"--shard", "5/5", "a.avi"}, "--shard: expected I/N, shard I (from 0) of N, got '5/5'"},
      {{"--shard=0/0", "a.avi"}, "--shard: expected I/N"},
      {{"--shard", "1", "a.avi"}, "--shard: expected I/N"},
      {{"--shard", "-1/3", "a.avi"}, "--shard: expected I/N"},
      {{"--shard", "1/3/4", "a.avi"}, "--shard: expected I/N"},
      {{"--resume", "a.avi"}, "--resume continues the CSV file of --csv FILE; give one"},
      {{"--resume", "--csv", "-", "a.avi"}, "--resume continues the CSV file of --csv FILE"},
      {{"--report", "r", "--shard", "0/2", "a.avi"}, "--report with --shard would write one shard's page"},
      {{"--resume", "--csv", "o.csv", "--json", "a.avi"}, "--resume writes only the CSV; leave out --json"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    const Parsed p = parse(c.args);
    EXPECT_EQ(p.result.outcome, ParseOutcome::kError);
    EXPECT_NE(p.result.message.find(c.inMessage), std::string::npos) << p.result.message;
  }
}

TEST(ScorerOptionsTest, HelpAndVersionStopParsing) {
  EXPECT_EQ(parse({"--help"}).result.outcome, ParseOutcome::kHelp);
  EXPECT_EQ(parse({"a.avi", "-h", "--bogus"}).result.outcome, ParseOutcome::kHelp);
  EXPECT_EQ(parse({"--version"}).result.outcome, ParseOutcome::kVersion);
  EXPECT_EQ(parse({"a.avi", "--version", "--bogus"}).result.outcome, ParseOutcome::kVersion);
  EXPECT_EQ(parse({"--version=2"}).result.outcome, ParseOutcome::kError);
}

// Every setting's option that takes a value stores what it is given, as the
// setting writes it back; the flags store the value they stand for.
TEST(ScorerOptionsTest, SettingOptionsStoreTheirValues) {
  ScoreOptions given;
  given.settings.boundaryX0 = 700;
  given.settings.boundaryY0 = 12;
  given.settings.boundaryR = 40;
  given.settings.pixelThreshold = 7;
  given.settings.pixelCountThreshold = 12345;
  given.settings.ratioThreshold = 99;
  given.settings.invertLevels = true;
  given.excludeBox = ExcludeBox{1, 2, 3, 4};
  given.backgroundAt = 2.25;
  given.start = 0.5;
  given.settings.angle = -12.5;
  given.settings.skew = 3.25;
  given.settings.armLength = 150;
  given.mazeMask = false;
  given.settings.decide = DecideRule::kCentroid;
  const std::vector<std::string> values = settingValues(given);
  const std::vector<VideoSetting>& settings = videoSettings();
  for (size_t i = 0; i < settings.size(); ++i) {
    for (const SettingOption& option : settings[i].options) {
      SCOPED_TRACE(option.name);
      const std::string value = option.flag.empty() ? values[i] : option.flag;
      const Parsed p = option.flag.empty() ? parse({option.name, value, "a.avi"})
                                           : parse({option.name, "a.avi"});
      ASSERT_EQ(p.result.outcome, ParseOutcome::kRun) << p.result.message;
      EXPECT_EQ(settingValues(p.options.scoring)[i], value);
    }
  }
}

// --help names every setting's options and lists every setting among a
// settings file's columns.
TEST(ScorerOptionsTest, HelpNamesEverySetting) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  printUsage(file);
  std::rewind(file);
  std::string help;
  for (int c; (c = std::fgetc(file)) != EOF;) help += static_cast<char>(c);
  std::fclose(file);
  const size_t settingsFile = help.find("--settings FILE.csv ");
  ASSERT_NE(settingsFile, std::string::npos);
  for (const VideoSetting& setting : videoSettings()) {
    SCOPED_TRACE(setting.name);
    for (const SettingOption& option : setting.options) {
      EXPECT_NE(help.find(" " + option.usage), std::string::npos);
    }
    EXPECT_NE(help.find(std::string(" ") + setting.name, settingsFile), std::string::npos);
  }
  // Defaults are the scorer's; --desktop lists the desktop program's
  // where they differ.
  EXPECT_NE(help.find("quarter of the animal's typical active pixels [auto]"), std::string::npos)
      << help;
  EXPECT_NE(help.find("half-width of the arms, pixels [found]"), std::string::npos);
  const AnalysisSettings desktop;
  EXPECT_NE(help.find("pixel_count_threshold " + plainNumber(desktop.pixelCountThreshold)),
            std::string::npos);
  EXPECT_NE(help.find("auto_maze no"), std::string::npos);
  // Every line fits a terminal of 80 columns (and the man page made from it).
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

// Each value given wins for itself alone: the rest is still measured.
TEST(ScorerOptionsTest, GivenValuesWinForThemselves) {
  const Parsed own = parse({"--animal", "dark", "--background-at", "2", "--r", "18",
                            "--pixel-threshold", "30", "a.avi"});
  ASSERT_EQ(own.result.outcome, ParseOutcome::kRun) << own.result.message;
  const ScoreOptions& o = own.options.scoring;
  EXPECT_TRUE(o.settings.invertLevels && !o.autoAnimal);
  EXPECT_TRUE(!o.medianBackground && o.backgroundAt == 2.0);
  EXPECT_TRUE(!o.autoPixelThreshold && o.settings.pixelThreshold == 30);
  EXPECT_TRUE(o.autoPixelCountThreshold);
  // R given: the centre and the angle are still searched for, in square pixels.
  EXPECT_TRUE(o.searchesMaze());
  EXPECT_EQ(o.mazeGiven, unsigned{kMazeR});
  EXPECT_EQ(o.settings.boundaryR, 18);
  EXPECT_EQ(mazeGivenText(o), "r");
  EXPECT_TRUE(settledOptions(o).squarePixels.value());

  // The centre, R and the angle place the plus: nothing is searched, and
  // the frames keep the pixels the values count.
  const Parsed placed =
      parse({"--x0", "100", "--y0", "90", "--r", "20", "--angle", "0", "a.avi"});
  ASSERT_EQ(placed.result.outcome, ParseOutcome::kRun) << placed.result.message;
  const ScoreOptions& p = placed.options.scoring;
  EXPECT_TRUE(p.autoMaze && !p.searchesMaze());
  EXPECT_EQ(mazeGivenText(p), "x0 y0 r angle");
  EXPECT_FALSE(settledOptions(p).squarePixels.value());
  EXPECT_FALSE(settledOptions(p).settings.mazeMask);
  EXPECT_TRUE(p.measuresAnimal() && p.usesMedian());

  // --no-auto-maze: the values not given are the desktop program's.
  const Parsed fixedMaze = parse({"--no-auto-maze", "--x0", "100", "a.avi"});
  ASSERT_EQ(fixedMaze.result.outcome, ParseOutcome::kRun) << fixedMaze.result.message;
  EXPECT_FALSE(fixedMaze.options.scoring.searchesMaze());
  EXPECT_EQ(fixedMaze.options.scoring.settings.boundaryR, AnalysisSettings().boundaryR);
}

TEST(ScorerOptionsTest, ExposureFollowsAMedianBackground) {
  const Parsed all = parse({"a.avi"});
  const ScoreOptions& a = all.options.scoring;
  const Parsed own = parse({"--background-at", "2", "a.avi"});
  const ScoreOptions& o = own.options.scoring;
  // The exposure is followed against a median background, unless asked.
  EXPECT_FALSE(settledOptions(o).settings.followExposure);
  EXPECT_TRUE(settledOptions(a).settings.followExposure);
  const Parsed fixed = parse({"--auto", "--fixed-exposure", "a.avi"});
  ASSERT_EQ(fixed.result.outcome, ParseOutcome::kRun) << fixed.result.message;
  EXPECT_FALSE(settledOptions(fixed.options.scoring).settings.followExposure);
  const Parsed followed = parse({"--background-at", "2", "--follow-exposure", "a.avi"});
  ASSERT_EQ(followed.result.outcome, ParseOutcome::kRun) << followed.result.message;
  EXPECT_TRUE(settledOptions(followed.options.scoring).settings.followExposure);
}
