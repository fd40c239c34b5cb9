#pragma once
// A camera that sets its own exposure (most webcams and camcorders do) makes
// whole frames brighter or darker than the background as the light or the
// picture changes. A shift of a tenth on a light floor moves every pixel of
// it by twenty levels, as much as a white mouse stands out from it: the
// whole maze would be active. Following the exposure, each frame is compared
// with the background scaled by the frame's gain against it: the median
// ratio of their levels over the pixels that count (the maze), where the
// animal's few pixels hardly move it.
#include <array>
#include <cstddef>
#include <cstdint>

// Gathers the ratios of a frame's levels to the background's at sampled
// pixels and gives their median.
class ExposureGain {
 public:
  // A pixel of the frame and of the background. Background levels below
  // kLeastLevel are passed over: in the dark the ratio is mostly noise.
  void add(uint8_t level, uint8_t background) {
    if (background < kLeastLevel) return;
    const int bin = (kBinsPerUnit * level + background / 2) / background;
    ++histogram_[static_cast<size_t>(bin < kBins ? bin : kBins - 1)];
    ++count_;
  }
  // The median ratio, in steps of 1 / kBinsPerUnit; 1 when fewer than
  // kLeastPixels pixels were added.
  double gain() const;

  static constexpr int kLeastLevel = 16;
  static constexpr int kLeastPixels = 256;

 private:
  static constexpr int kBinsPerUnit = 512;
  static constexpr int kBins = 2 * kBinsPerUnit;  // ratios of 2 and more share the last
  std::array<int32_t, kBins> histogram_{};
  int32_t count_ = 0;
};

// The step between the pixels sampled, along a row and between rows, in a
// picture of the given pixels: about 65,536 of them on the grid.
int32_t exposureSampleStep(int64_t pixels);

// levels[b] = b * gain, rounded and held to 0..255. False when every level
// maps to itself (the gain is 1 within a level at 255).
bool exposedLevels(double gain, uint8_t levels[256]);

// The gain of a gray picture against the background (both pixels bytes,
// rows of width), over the pixels sampled where countable is 1 (null:
// every pixel).
double pictureGain(const uint8_t* gray, const uint8_t* background, const uint8_t* countable,
                   int32_t width, int32_t height);
