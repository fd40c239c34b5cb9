// The settings' table: every value written as text reads back as itself,
// numbers written in plain decimals, whole numbers read from digits alone.
#include "cli/video_settings.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

TEST(ScorerCsvTest, SettingsWriteBackAsTheyAreRead) {
  ScoreOptions o;
  o.settings.boundaryX0 = 700;
  o.settings.pixelCountThreshold = 12345;
  o.settings.removeBackground = false;
  o.settings.invertLevels = true;
  o.excludeBox = ExcludeBox{1, 2, 3, 4};
  o.backgroundAt = 2.25;
  o.start = 0.5;
  o.autoMaze = true;
  const auto values = settingValues(o);
  auto value = [](const std::vector<std::string>& all, const char* name) {
    return all[static_cast<size_t>(findSetting(name))];
  };
  EXPECT_EQ(value(values, "x0"), "700");
  EXPECT_EQ(value(values, "exclude"), "1,2,3,4");
  EXPECT_EQ(value(values, "background_at"), "2.25");
  ScoreOptions back;
  back.settings.excludeBox = false;
  const std::vector<VideoSetting>& settings = videoSettings();
  ASSERT_EQ(values.size(), settings.size());
  for (size_t i = 0; i < settings.size(); ++i) {
    std::string problem;
    ASSERT_TRUE(settings[i].parse(values[i], &back, &problem))
        << settings[i].name << ": " << problem;
  }
  EXPECT_EQ(settingValues(back), values);
  o.settings.excludeBox = false;
  o.backgroundAt.reset();
  EXPECT_EQ(value(settingValues(o), "exclude"), "none");
  EXPECT_EQ(value(settingValues(o), "background_at"), "none");
  // Seconds are written in decimals, every digit kept (a fuzzer found a
  // tiny time written with an exponent that no setting reads).
  const VideoSetting& start = settings[static_cast<size_t>(findSetting("start"))];
  for (const char* seconds : {"0.00001339235716", "12345.678901234", "0.1", "0"}) {
    std::string problem;
    ASSERT_TRUE(start.parse(seconds, &o, &problem)) << problem;
    EXPECT_EQ(value(settingValues(o), "start"), seconds);
  }
  // A found angle that rounds to 0 from below is written 0, not "-0".
  o.settings.angle = -0.0;
  EXPECT_EQ(value(settingValues(o), "angle"), "0");
}

TEST(VideoSettingsTest, PlainNumbersReadBackAsTheSameNumber) {
  const struct {
    double value;
    const char* text;  // null: any text that reads back
  } cases[] = {
      {0, "0"},           {-0.0, "0"},          {2.25, "2.25"},
      {-12.5, "-12.5"},   {1e-5, "0.00001"},    {1e20, "100000000000000000000"},
      {1.0 / 3, nullptr}, {0.1 + 0.2, nullptr}, {123456.789, "123456.789"},
  };
  for (const auto& c : cases) {
    const std::string text = plainNumber(c.value);
    SCOPED_TRACE(text);
    if (c.text != nullptr) {
      EXPECT_EQ(text, c.text);
    }
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), c.value);
  }
}

TEST(VideoSettingsTest, WholeNumbersAreDigitsAloneWithinTheirRange) {
  const struct {
    const char* text;
    long min, max;
    bool read;
    long value;
  } cases[] = {
      {"0", 0, 10, true, 0},
      {"10", 0, 10, true, 10},
      {"007", 0, 10, true, 7},
      {"5", 5, 5, true, 5},
      {"11", 0, 10, false, 0},
      {"4", 5, 10, false, 0},
      {"-1", -5, 10, false, 0},
      {"+1", 0, 10, false, 0},
      {" 1", 0, 10, false, 0},
      {"1 ", 0, 10, false, 0},
      {"1.0", 0, 10, false, 0},
      {"1e1", 0, 100, false, 0},
      {"", 0, 10, false, 0},
      {"0x1", 0, 10, false, 0},
      {"99999999999999999999999", 0, LONG_MAX, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    long out = -99;
    EXPECT_EQ(parseWhole(c.text, c.min, c.max, &out), c.read);
    if (c.read) {
      EXPECT_EQ(out, c.value);
    }
  }
}
