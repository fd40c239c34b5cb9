// Pictures as PNG files: written in colour and read back as gray levels,
// files that are no picture refused, and thumbnails that fit their box.
#include "cli/plot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/cli/scorer_fixtures.h"

using PlotTest = scorer_fixtures::ScorerOutputTest;

namespace {

// A picture of width x height whose pixel (x, y) is the gray level
// 10 x + 40 y, but for its first three pixels: pure red, green and blue.
std::vector<uint8_t> testPicture(int width, int height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 3;
      rgb[at] = rgb[at + 1] = rgb[at + 2] = static_cast<uint8_t>(10 * x + 40 * y);
    }
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < 3; ++k) rgb[static_cast<size_t>(3 * c + k)] = c == k ? 255 : 0;
  }
  return rgb;
}

}  // namespace

TEST_F(PlotTest, PicturesAreReadBackInGrayLevelsTopRowFirst) {
  const int width = 5, height = 3;
  std::string error;
  ASSERT_TRUE(writePicture(path("p.png"), testPicture(width, height).data(), width, height, &error))
      << error;
  int w = 0, h = 0;
  std::vector<uint8_t> gray;
  ASSERT_TRUE(readGrayPicture(path("p.png"), &w, &h, &gray, &error)) << error;
  ASSERT_EQ(w, width);
  ASSERT_EQ(h, height);
  // Red, green and blue as their BT.601 luma, then the gray levels as they are.
  EXPECT_EQ(gray[0], 76);
  EXPECT_EQ(gray[1], 150);
  EXPECT_EQ(gray[2], 29);
  for (int y = 0; y < height; ++y)
    for (int x = y == 0 ? 3 : 0; x < width; ++x)
      EXPECT_EQ(gray[static_cast<size_t>(y * width + x)], 10 * x + 40 * y) << x << ", " << y;

  EXPECT_FALSE(writePicture(path("empty.png"), gray.data(), 0, 3, &error));
  releasePlotCaches();
}

TEST_F(PlotTest, WhatIsNoPictureIsRefusedWithoutNamingTheFile) {
  writeAll(path("notes.png"), "not a picture\n");
  writeAll(path("short.png"), std::string("\x89PNG\r\n\x1a\n", 8));
  const struct {
    const char* file;
    const char* error;
  } cases[] = {
      {"missing.png", "no such picture"},
      {"notes.png", "not a PNG picture"},
      {"short.png", "not a PNG picture"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    int w = -1, h = -1;
    std::vector<uint8_t> gray;
    std::string error;
    EXPECT_FALSE(readGrayPicture(path(c.file), &w, &h, &gray, &error));
    EXPECT_EQ(error, c.error);
  }
}

// A thumbnail fits its box in both sides, keeps the picture's shape and is
// never larger than the picture.
TEST_F(PlotTest, ThumbnailsFitTheirBoxAndAreNeverEnlarged) {
  const struct {
    int width, height;  // the picture
    int boxWidth, boxHeight;
    int thumbWidth, thumbHeight;
  } cases[] = {
      {300, 168, kThumbnailWidth, kThumbnailHeight, 150, 84},  // halved
      {600, 100, kThumbnailWidth, kThumbnailHeight, 150, 25},  // wide: the width fits
      {100, 400, kThumbnailWidth, kThumbnailHeight, 21, 84},   // tall: the height fits
      {100, 50, kThumbnailWidth, kThumbnailHeight, 100, 50},   // small: kept
      {1000, 2, kThumbnailWidth, kThumbnailHeight, 150, 1},    // a line: one pixel high
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    std::string error;
    const std::vector<uint8_t> rgb(static_cast<size_t>(c.width) * c.height * 3, 128);
    ASSERT_TRUE(writePicture(path("big.png"), rgb.data(), c.width, c.height, &error)) << error;
    int tw = 0, th = 0;
    ASSERT_TRUE(writeThumbnail(path("big.png"), path("thumb.png"), c.boxWidth, c.boxHeight, &tw,
                               &th, &error))
        << error;
    EXPECT_EQ(tw, c.thumbWidth);
    EXPECT_EQ(th, c.thumbHeight);
    int w = 0, h = 0;
    std::vector<uint8_t> gray;
    ASSERT_TRUE(readGrayPicture(path("thumb.png"), &w, &h, &gray, &error)) << error;
    EXPECT_EQ(w, tw);
    EXPECT_EQ(h, th);
  }
  int tw = 0, th = 0;
  std::string error;
  EXPECT_FALSE(writeThumbnail(path("missing.png"), path("t.png"), 150, 84, &tw, &th, &error));
  releasePlotCaches();
}
