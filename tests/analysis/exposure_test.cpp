// A frame's gain against the background, and the background's levels at
// that gain.
#include "analysis/exposure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// A floor of levels 40 to 200 with noise, scaled by gain, a twentieth of it
// covered by an animal of level animalLevel; the background is the floor.
struct Pictures {
  std::vector<uint8_t> frame, background;
};
Pictures scaledFloor(int width, int height, double gain, int animalLevel) {
  Pictures p;
  std::mt19937 random(3);
  std::normal_distribution<double> noise(0, 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int floor = 40 + (160 * x) / width;
      p.background.push_back(static_cast<uint8_t>(floor));
      double level = floor * gain + noise(random);
      if (20 * y < height) level = animalLevel;
      p.frame.push_back(static_cast<uint8_t>(std::clamp(std::lround(level), 0L, 255L)));
    }
  }
  return p;
}

TEST(ExposureTest, GainIsTheMedianRatioWhateverTheAnimal) {
  for (const double gain : {0.8, 0.93, 1.0, 1.07, 1.25}) {
    for (const int animal : {0, 255}) {
      SCOPED_TRACE(testing::Message() << gain << " animal " << animal);
      const Pictures p = scaledFloor(320, 240, gain, animal);
      EXPECT_NEAR(pictureGain(p.frame.data(), p.background.data(), nullptr, 320, 240), gain,
                  0.003);
    }
  }
}

TEST(ExposureTest, OnlyCountablePixelsWithLightEnoughBackgroundsCount) {
  Pictures p = scaledFloor(200, 100, 1.2, 0);
  // Left half countable: the animal's rows there too.
  std::vector<uint8_t> countable(p.frame.size(), 0);
  for (size_t i = 0; i < countable.size(); ++i) countable[i] = i % 200 < 100 ? 1 : 0;
  // The right half at twice the level: counted, it would pull the median up.
  for (size_t i = 0; i < p.frame.size(); ++i) {
    if (i % 200 >= 100) p.frame[i] = static_cast<uint8_t>(std::min(255, 2 * p.background[i]));
  }
  EXPECT_NEAR(pictureGain(p.frame.data(), p.background.data(), countable.data(), 200, 100), 1.2,
              0.01);
  // A background too dark everywhere, or too few pixels, leaves the gain 1.
  const std::vector<uint8_t> dark(p.frame.size(), ExposureGain::kLeastLevel - 1);
  EXPECT_EQ(pictureGain(p.frame.data(), dark.data(), nullptr, 200, 100), 1.0);
  EXPECT_EQ(pictureGain(p.frame.data(), p.background.data(), nullptr, 10, 10), 1.0);
}

TEST(ExposureTest, ExposedLevelsScaleAndHoldToAByte) {
  uint8_t levels[256];
  EXPECT_FALSE(exposedLevels(1.0, levels));
  EXPECT_FALSE(exposedLevels(1.0019, levels));  // half a level at 255 not reached
  for (int b = 0; b < 256; ++b) ASSERT_EQ(levels[b], b);
  EXPECT_TRUE(exposedLevels(1.1, levels));
  EXPECT_EQ(levels[0], 0);
  EXPECT_EQ(levels[200], 220);
  EXPECT_EQ(levels[250], 255);
  EXPECT_TRUE(exposedLevels(0.5, levels));
  EXPECT_EQ(levels[255], 128);
  EXPECT_EQ(levels[3], 2);
}

TEST(ExposureTest, SampleStepKeepsAboutSixtyFiveThousandPixels) {
  EXPECT_EQ(exposureSampleStep(0), 1);
  EXPECT_EQ(exposureSampleStep(320 * 240), 1);
  EXPECT_EQ(exposureSampleStep(640 * 480), 2);
  EXPECT_EQ(exposureSampleStep(1920 * 1080), 5);
}

}  // namespace
