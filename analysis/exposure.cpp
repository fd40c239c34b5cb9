/*
 * Measures how much brighter or darker a frame is than the background. It takes the median ratio
 * of their levels over a sampled grid of countable pixels, which ExposureGain tallies in a
 * histogram. exposedLevels then turns that gain into a 256-entry lookup table.
 */
#include "analysis/exposure.h"

#include <algorithm>
#include <cmath>

double ExposureGain::gain() const {
  if (count_ < kLeastPixels) return 1;
  // This is the lower median's rank: 300 pixels give 150, and 301 give 151, the exact middle.
  const int32_t half = (count_ + 1) / 2;
  int32_t seen = 0;
  for (int bin = 0; bin < kBins; ++bin) {
    seen += histogram_[static_cast<size_t>(bin)];
    // Bin 512 reads as a gain of 1.0, and bin 563 as about 1.1.
    if (seen >= half) return static_cast<double>(bin) / kBinsPerUnit;
  }
  return static_cast<double>(kBins - 1) / kBinsPerUnit;
}

int32_t exposureSampleStep(int64_t pixels) {
  if (pixels <= 65536) return 1;
  // A 1920x1080 frame has 2,073,600 pixels, a ratio of about 31.6 and a step of 5, so it samples
  // 384 by 216 pixels.
  return static_cast<int32_t>(std::sqrt(static_cast<double>(pixels) / 65536));
}

bool exposedLevels(double gain, uint8_t levels[256]) {
  bool moved = false;
  for (int b = 0; b < 256; ++b) {
    // With a gain of 1.1, level 200 becomes 220, while 240 would become 264 and is held at 255.
    const long level = std::clamp(std::lround(b * gain), 0L, 255L);
    levels[b] = static_cast<uint8_t>(level);
    moved = moved || level != b;
  }
  return moved;
}

double pictureGain(const uint8_t* gray, const uint8_t* background, const uint8_t* countable,
                   int32_t width, int32_t height) {
  ExposureGain gain;
  const int32_t step = exposureSampleStep(int64_t{width} * height);
  for (int32_t y = step / 2; y < height; y += step) {
    const int64_t row = int64_t{y} * width;
    for (int32_t x = step / 2; x < width; x += step) {
      const int64_t i = row + x;
      if (countable == nullptr || countable[i] != 0) gain.add(gray[i], background[i]);
    }
  }
  return gain.gain();
}
