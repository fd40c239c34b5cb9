// The median background and the animal measured against it, on scenes drawn
// here: a textured maze floor under uneven light with sensor noise, and an
// animal that is in every frame.
#include "analysis/scene_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;
constexpr int64_t kPixels = int64_t{kWidth} * kHeight;

// The empty scene's gray level at (x, y): a floor lit more on the left,
// with a grain, and darker walls along two rows.
int sceneLevel(int x, int y) {
  int level = 150 + (kWidth - x) / 4 + ((x * 7 + y * 13) % 11);
  if (y == 40 || y == 80) level = 60;
  return level;
}

struct Animal {
  double x, y;      // centre
  double radius;    // pixels
  int level;        // gray level of its body
  int halo = 0;     // levels added in a ring just outside it (a codec's ringing)
};

// One frame: the scene, the animal (a disc with a soft edge, and its halo)
// and noise, every level before the noise scaled by the camera's exposure.
std::vector<uint8_t> drawFrame(const Animal& animal, double noise, std::mt19937* random,
                               double exposure = 1) {
  std::vector<uint8_t> rgb(static_cast<size_t>(kPixels) * 3);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      double level = sceneLevel(x, y);
      const double distance = std::hypot(x - animal.x, y - animal.y);
      if (animal.radius > 0) {
        const double cover = std::clamp(animal.radius + 0.5 - distance, 0.0, 1.0);
        level += cover * (animal.level - level);
        if (distance > animal.radius + 1 && distance <= animal.radius + 4) level += animal.halo;
      }
      level *= exposure;
      // Three uniforms: close to a normal spread of sigma noise.
      level += noise * (unit(*random) + unit(*random) + unit(*random));
      const auto value = static_cast<uint8_t>(std::clamp(std::lround(level), 0L, 255L));
      const size_t i = static_cast<size_t>(y * kWidth + x) * 3;
      rgb[i] = rgb[i + 1] = rgb[i + 2] = value;
    }
  }
  return rgb;
}

// A scene of kMedianFrames frames with the animal always present: it rests
// at (30, 60) for the first third, then walks to the right and back. The
// camera's exposure swings by up to swing from frame to frame.
// With restFrames, it rests for that many frames instead.
FrameSamples walkingAnimal(int level, double noise, int halo = 0, double swing = 0,
                           int restFrames = kMedianFrames / 3) {
  FrameSamples samples(kWidth, kHeight, kMedianFrames);
  std::mt19937 random(7);
  for (int f = 0; f < kMedianFrames; ++f) {
    Animal animal{30, 60, 7, level, halo};
    if (f >= restFrames) {
      const double t = (f - restFrames) / static_cast<double>(kMedianFrames);
      animal.x = 30 + 110 * std::sin(3.14159 * 1.5 * t);
      animal.y = 60 + 30 * std::sin(6.0 * t);
    }
    const double exposure = 1 + swing * std::sin(0.7 * f);
    EXPECT_TRUE(samples.add(drawFrame(animal, noise, &random, exposure).data()));
  }
  return samples;
}

TEST(SceneModelTest, SampleTimesSpreadEvenlyOverTheSpan) {
  EXPECT_EQ(sampleTimes(0, 10, 5), (std::vector<double>{1, 3, 5, 7, 9}));
  EXPECT_EQ(sampleTimes(2, 3, 1), (std::vector<double>{2.5}));
  EXPECT_TRUE(sampleTimes(5, 5, 3).empty());
  EXPECT_TRUE(sampleTimes(0, 10, 0).empty());
}

TEST(SceneModelTest, MedianFramesFitTheMemoryAllowed) {
  struct Case {
    int64_t width, height;
    int planes;
    int frames;
  };
  const Case cases[] = {
      {640, 480, 2, kMedianFrames},     // 19 MB
      {3840, 2160, 2, kMedianFrames},   // 4K, gray and warmth: 514 MB
      {8192, 4096, 1, kMedianFrames},   // 1 GiB / 32 Mi: 32 fit
      {8192, 8192, 1, 16},              // 64 Mi levels a frame
      {8192, 4096, 2, 16},
      {8192, 8192, 2, 0},               // 8 fit: fewer than kLeastMedianFrames
      {16384, 4096, 2, 0},
      {1, 1, 1, kMedianFrames},
      {0, 480, 1, kMedianFrames},       // nothing to keep
  };
  for (const Case& c : cases) {
    EXPECT_EQ(medianFrameCount(c.width * c.height, c.planes), c.frames)
        << c.width << "x" << c.height << ", " << c.planes << " planes";
    const int frames = medianFrameCount(c.width * c.height, c.planes);
    if (frames > 0 && c.width > 0) {
      EXPECT_GE(frames, kLeastMedianFrames);
      EXPECT_LE(c.width * c.height * c.planes * frames, kSampleBytes);
    }
  }
}

TEST(SceneModelTest, GrayLevelsTruncateTheMean) {
  const uint8_t rgb[] = {10, 20, 31, 255, 255, 255, 0, 0, 2};
  uint8_t gray[3] = {};
  grayLevels(rgb, 3, gray);
  EXPECT_EQ(gray[0], 20);
  EXPECT_EQ(gray[1], 255);
  EXPECT_EQ(gray[2], 0);
}

TEST(SceneModelTest, WarmthLevelsAreHalfTheRedOverTheBlue) {
  // red, green, blue -> (255 + red - blue) / 2, truncated
  const uint8_t rgb[] = {255, 0, 0, 0, 255, 255, 100, 7, 100, 31, 200, 0};
  uint8_t warmth[4] = {};
  warmthLevels(rgb, 4, warmth);
  EXPECT_EQ(warmth[0], 255);
  EXPECT_EQ(warmth[1], 0);
  EXPECT_EQ(warmth[2], 127);
  EXPECT_EQ(warmth[3], 143);
  FrameSamples samples(2, 2, 1, SampleLevels::kWarmth);
  ASSERT_TRUE(samples.add(rgb));
  EXPECT_EQ(std::vector<uint8_t>(samples.plane(0), samples.plane(0) + 4),
            std::vector<uint8_t>(warmth, warmth + 4));
}

TEST(SceneModelTest, MedianTakesTheMiddleLevelAndTheLowerOfTwo) {
  struct Case {
    std::vector<uint8_t> levels;
    uint8_t median;
  };
  const Case cases[] = {{{9}, 9}, {{5, 1, 3}, 3}, {{4, 8}, 4}, {{200, 0, 0, 7, 255}, 7}};
  for (const Case& c : cases) {
    FrameSamples samples(1, 1, static_cast<int>(c.levels.size()));
    for (uint8_t level : c.levels) {
      const uint8_t rgb[3] = {level, level, level};
      ASSERT_TRUE(samples.add(rgb));
    }
    uint8_t out = 0;
    samples.median(&out);
    EXPECT_EQ(out, c.median);
  }
  FrameSamples full(1, 1, 1);
  const uint8_t rgb[3] = {1, 1, 1};
  EXPECT_TRUE(full.add(rgb));
  EXPECT_FALSE(full.add(rgb));
}

TEST(SceneModelTest, AnAnimalNeverAbsentVanishesFromTheMedian) {
  const FrameSamples samples = walkingAnimal(20, 2.0);
  std::vector<uint8_t> background(kPixels);
  samples.median(background.data());
  int worst = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      worst = std::max(worst, std::abs(background[static_cast<size_t>(y * kWidth + x)] -
                                       sceneLevel(x, y)));
    }
  }
  // Noise alone; the animal's level (20) is far from every floor level.
  EXPECT_LE(worst, 5);
}

TEST(SceneModelTest, AnimalMeasuredAgainstTheMedian) {
  struct Case {
    int level;
    bool dark;
  };
  for (const Case& c : {Case{20, true}, Case{250, false}}) {
    SCOPED_TRACE(c.level);
    const FrameSamples samples = walkingAnimal(c.level, 2.0);
    std::vector<uint8_t> background(kPixels);
    samples.median(background.data());
    const AnimalEstimate animal = estimateAnimal(samples, background.data(), nullptr);
    ASSERT_TRUE(animal.found) << animal.reason;
    EXPECT_EQ(animal.dark, c.dark);
    EXPECT_TRUE(animal.darkMeasured);
    EXPECT_GT(animal.pixelThreshold, 5 * animal.noise);
    EXPECT_LT(animal.pixelThreshold, animal.contrast);
    // A disc of radius 7: about 154 pixels, its soft rim counted or not.
    EXPECT_NEAR(animal.animalPixels, 154, 30);
    EXPECT_NEAR(animal.pixelCountThreshold, 154 * kAnimalShare, 10);
    EXPECT_LT(animal.noisePixels * 2, animal.pixelCountThreshold);
  }
}

// A lossy codec rings about a dark animal: a bright halo, which the lowest
// threshold counts as noise of the other side as large as the animal. The
// measured threshold rises until the noise asks for at most half the body,
// which it keeps; a halo as strong as the body leaves no threshold that
// tells them apart.
TEST(SceneModelTest, ThresholdRisesAboveTheCodecsRinging) {
  // Body 70 to 100 levels below the floor: contrast about 90, lowest threshold 36.
  const FrameSamples ringing = walkingAnimal(100, 2.0, 50);
  std::vector<uint8_t> background(kPixels);
  ringing.median(background.data());
  const AnimalEstimate animal = estimateAnimal(ringing, background.data(), nullptr);
  ASSERT_TRUE(animal.found) << animal.reason;
  EXPECT_TRUE(animal.dark);
  EXPECT_GE(animal.pixelThreshold, 45);  // into the halo's levels
  EXPECT_LT(animal.pixelThreshold, 70);  // below the body's
  EXPECT_NEAR(animal.animalPixels, 154, 30);
  EXPECT_LE(animal.pixelCountThreshold, animal.animalPixels * kMostNeededShare);
  EXPECT_GT(animal.pixelCountThreshold, 2 * animal.noisePixels);

  // Body 10 to 60 levels below the floor, its halo 50 above: the side is
  // given, as the halo's mass would take the animal for a bright one.
  AnimalHints dark;
  dark.dark = true;
  const FrameSamples drowned = walkingAnimal(140, 2.0, 50);
  std::vector<uint8_t> drownedBackground(kPixels);
  drowned.median(drownedBackground.data());
  const AnimalEstimate none = estimateAnimal(drowned, drownedBackground.data(), nullptr, dark);
  EXPECT_FALSE(none.found) << "threshold " << none.pixelThreshold;
  EXPECT_NE(none.reason.find("does not stand out of the noise"), std::string::npos) << none.reason;

  // A threshold the user gives is kept, however noisy.
  AnimalHints given;
  given.pixelThreshold = 40;
  const AnimalEstimate kept = estimateAnimal(ringing, background.data(), nullptr, given);
  ASSERT_TRUE(kept.found) << kept.reason;
  EXPECT_EQ(kept.pixelThreshold, 40);
}

// Grain in a dim picture: no animal, but in each frame 40 pixels far
// brighter than the scene, strewn over the whole picture. At the threshold
// they ask for they are all that is active, and scoring would count them.
// An animal's pixels gather about its body.
TEST(SceneModelTest, ScatteredPixelsAreNoAnimal) {
  FrameSamples speckled(kWidth, kHeight, kMedianFrames);
  std::mt19937 random(11);
  for (int f = 0; f < kMedianFrames; ++f) {
    std::vector<uint8_t> rgb = drawFrame(Animal{0, 0, 0, 0}, 1.0, &random);
    for (int k = 0; k < 40; ++k) {
      const size_t i = static_cast<size_t>(random() % static_cast<uint32_t>(kPixels)) * 3;
      rgb[i] = rgb[i + 1] = rgb[i + 2] = 255;
    }
    ASSERT_TRUE(speckled.add(rgb.data()));
  }
  std::vector<uint8_t> background(kPixels);
  speckled.median(background.data());
  AnimalHints hints;
  hints.reach = 16;  // arms 16 px wide
  const AnimalEstimate grain = estimateAnimal(speckled, background.data(), nullptr, hints);
  EXPECT_FALSE(grain.found);
  EXPECT_NE(grain.reason.find("do not gather as one animal"), std::string::npos) << grain.reason;
  EXPECT_NE(grain.reason.find("the noise hides it"), std::string::npos) << grain.reason;
  hints.reach = 0;  // not checked: the grain passes for an animal
  EXPECT_TRUE(estimateAnimal(speckled, background.data(), nullptr, hints).found);

  // The walking animal, 14 px across, gathers within the same reach.
  const FrameSamples walking = walkingAnimal(20, 2.0);
  std::vector<uint8_t> walkingBackground(kPixels);
  walking.median(walkingBackground.data());
  hints.reach = 16;
  const AnimalEstimate animal = estimateAnimal(walking, walkingBackground.data(), nullptr, hints);
  EXPECT_TRUE(animal.found) << animal.reason;
}

TEST(SceneModelTest, OnlyCountablePixelsAreMeasured) {
  const FrameSamples samples = walkingAnimal(20, 2.0);
  std::vector<uint8_t> background(kPixels);
  samples.median(background.data());
  // Only the left half counts: the animal is seen there in the first third
  // (resting) and in part of its walk.
  std::vector<uint8_t> countable(kPixels, 0);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth / 2; ++x) countable[static_cast<size_t>(y * kWidth + x)] = 1;
  }
  const AnimalEstimate left = estimateAnimal(samples, background.data(), countable.data());
  ASSERT_TRUE(left.found) << left.reason;
  EXPECT_TRUE(left.dark);
  std::vector<uint8_t> nowhere(kPixels, 0);
  EXPECT_FALSE(estimateAnimal(samples, background.data(), nowhere.data()).found);
}

TEST(SceneModelTest, GivenValuesAreKept) {
  const FrameSamples samples = walkingAnimal(20, 2.0);
  std::vector<uint8_t> background(kPixels);
  samples.median(background.data());
  AnimalHints hints;
  hints.dark = true;
  hints.pixelThreshold = 30;
  const AnimalEstimate animal = estimateAnimal(samples, background.data(), nullptr, hints);
  ASSERT_TRUE(animal.found);
  EXPECT_TRUE(animal.dark);
  EXPECT_FALSE(animal.darkMeasured);
  EXPECT_EQ(animal.pixelThreshold, 30);
}

// Frames taken at other exposures than the median's differ from it all
// over the floor; followed, the exposure leaves the animal as a fixed
// exposure shows it.
TEST(SceneModelTest, AnimalMeasuredAtTheFramesExposures) {
  for (const int level : {20, 250}) {
    SCOPED_TRACE(level);
    const FrameSamples fixed = walkingAnimal(level, 2.0);
    std::vector<uint8_t> background(kPixels);
    fixed.median(background.data());
    const AnimalEstimate want = estimateAnimal(fixed, background.data(), nullptr);
    ASSERT_TRUE(want.found) << want.reason;

    FrameSamples swinging = walkingAnimal(level, 2.0, 0, 0.15);
    std::vector<uint8_t> median(kPixels);
    swinging.median(median.data());
    const AnimalEstimate unfollowed = estimateAnimal(swinging, median.data(), nullptr);
    EXPECT_TRUE(!unfollowed.found || unfollowed.noise > 3 * want.noise) << unfollowed.noise;
    swinging.followExposure(median.data(), nullptr);
    // The median is the floor at the median exposure.
    std::vector<double> exposures;
    for (int f = 0; f < kMedianFrames; ++f) exposures.push_back(1 + 0.15 * std::sin(0.7 * f));
    std::nth_element(exposures.begin(), exposures.begin() + kMedianFrames / 2, exposures.end());
    const double middle = exposures[kMedianFrames / 2];
    for (int f : {0, 3, 20}) {
      EXPECT_NEAR(swinging.gain(f), (1 + 0.15 * std::sin(0.7 * f)) / middle, 0.015) << f;
    }
    const AnimalEstimate followed = estimateAnimal(swinging, median.data(), nullptr);
    ASSERT_TRUE(followed.found) << followed.reason;
    EXPECT_EQ(followed.dark, want.dark);
    EXPECT_NEAR(followed.noise, want.noise, 1.5);
    // Brighter frames clip the light animal at 255: its contrast shrinks.
    EXPECT_NEAR(followed.pixelThreshold, want.pixelThreshold, 0.2 * want.pixelThreshold);
    EXPECT_NEAR(followed.animalPixels, want.animalPixels, 0.15 * want.animalPixels);
  }
}

// A measured threshold that leaves fewer pixels than a body covers has
// found a tail or a shadow, not the animal; a threshold given is the user's.
TEST(SceneModelTest, TooFewPixelsForABodyAreNoAnimal) {
  const FrameSamples samples = walkingAnimal(20, 2.0);
  std::vector<uint8_t> background(kPixels);
  samples.median(background.data());
  AnimalHints hints;
  hints.leastPixels = 100;  // the disc covers about 154
  EXPECT_TRUE(estimateAnimal(samples, background.data(), nullptr, hints).found);
  hints.leastPixels = 250;
  const AnimalEstimate small = estimateAnimal(samples, background.data(), nullptr, hints);
  EXPECT_FALSE(small.found);
  EXPECT_NE(small.reason.find("less than a body covers"), std::string::npos) << small.reason;
  hints.pixelThreshold = 30;
  EXPECT_TRUE(estimateAnimal(samples, background.data(), nullptr, hints).found);
}

// An animal that rests in one place for over half the frames is in the
// median there; the floor it left then stands off as bright as the animal
// is dark, and brighter than the animal where it walks over the darker
// floor on the right, but always in the same place. The animal is told by
// the place it covers, and the background mended from the frames that show
// the floor. A rest of a third leaves nothing to mend.
TEST(SceneModelTest, AnAnimalRestingOverHalfTheFramesIsMendedOutOfTheMedian) {
  struct Case {
    int level;
    bool dark;
  };
  for (const Case& c : {Case{20, true}, Case{250, false}}) {
    SCOPED_TRACE(c.level);
    const FrameSamples samples = walkingAnimal(c.level, 2.0, 0, 0, 19);
    std::vector<uint8_t> background(kPixels);
    samples.median(background.data());
    EXPECT_GT(std::abs(background[60 * kWidth + 30] - sceneLevel(30, 60)), 60);
    const AnimalEstimate animal = estimateAnimal(samples, background.data(), nullptr);
    ASSERT_TRUE(animal.found) << animal.reason;
    EXPECT_EQ(animal.dark, c.dark);
    EXPECT_GT(animal.dark ? animal.darkMass : animal.brightMass,
              2 * (animal.dark ? animal.brightMass : animal.darkMass));

    const int64_t mended =
        mendRestingAnimal(samples, background.data(), nullptr, animal.dark, animal.movingLevel,
                          animal.pixelThreshold, kAnimalShare * animal.animalPixels);
    EXPECT_NEAR(static_cast<double>(mended), 154, 30);
    int worst = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        worst = std::max(worst, std::abs(background[static_cast<size_t>(y * kWidth + x)] -
                                         sceneLevel(x, y)));
      }
    }
    EXPECT_LE(worst, 60);  // the soft rim under the threshold is left as the median held it
    AnimalHints hints;
    hints.dark = animal.dark;
    const AnimalEstimate again = estimateAnimal(samples, background.data(), nullptr, hints);
    ASSERT_TRUE(again.found) << again.reason;
    EXPECT_NEAR(again.animalPixels, 154, 30);
  }
  const FrameSamples third = walkingAnimal(20, 2.0);
  std::vector<uint8_t> background(kPixels);
  third.median(background.data());
  const std::vector<uint8_t> before = background;
  const AnimalEstimate animal = estimateAnimal(third, background.data(), nullptr);
  ASSERT_TRUE(animal.found);
  EXPECT_EQ(mendRestingAnimal(third, background.data(), nullptr, animal.dark, animal.movingLevel,
                              animal.pixelThreshold, kAnimalShare * animal.animalPixels),
            0);
  EXPECT_EQ(background, before);
}

TEST(SceneModelTest, AStillSceneHasNoAnimal) {
  FrameSamples samples(kWidth, kHeight, 9);
  std::mt19937 random(3);
  for (int f = 0; f < 9; ++f) samples.add(drawFrame(Animal{0, 0, 0, 0}, 1.0, &random).data());
  std::vector<uint8_t> background(kPixels);
  samples.median(background.data());
  const AnimalEstimate animal = estimateAnimal(samples, background.data(), nullptr);
  EXPECT_FALSE(animal.found);
  EXPECT_FALSE(animal.reason.empty());
}

}  // namespace
