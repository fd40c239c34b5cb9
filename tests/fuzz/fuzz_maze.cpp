// libFuzzer target: the maze finder on a raw picture. The input's first
// bytes give the picture's size and form, the rest its pixels:
//
//   bytes 0-1  width, little-endian, up to one past the program's largest side
//   bytes 2-3  height, the same
//   byte 4     form: bits 0-1 the entry point (0 one colour frame, 1 one
//              picture of gray levels, 2 and 3 the scorer's median
//              background), bits 2-4 which of the median's gray levels,
//              warmth levels and colour frame are given
//   then       the pixels, top row first, one or three bytes each; the bytes
//              given are repeated to fill the picture (none: black)
//
// Sizes the program refuses (a side of 0 or above its largest, more pixels
// than it takes) go to the finder as they are, which must refuse them before
// reading a pixel. Sizes it takes are cut to kFuzzPixels pixels, the height
// first, so that each input stays quick: a side may still be anything from 1
// to the largest. Built with ASan and UBSan; run by scripts/fuzz.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "analysis/frame_tracker.h"
#include "analysis/maze/find.h"

namespace {

constexpr int64_t kFuzzPixels = int64_t{1} << 12;
constexpr size_t kHeader = 5;

// The picture's bytes: the input's pixels repeated to fill it.
std::vector<uint8_t> filled(const uint8_t* data, size_t size, int64_t bytes) {
  std::vector<uint8_t> picture(static_cast<size_t>(std::max<int64_t>(bytes, 1)), 0);
  for (size_t at = 0; size > 0 && at < picture.size(); at += size) {
    std::memcpy(picture.data() + at, data, std::min(size, picture.size() - at));
  }
  return picture;
}

// A maze found must be one the scorer can use and write: its centre on the
// picture, its values finite and within the ranges the settings file reads
// back (so that a summary row scores its video again), its arms meeting no
// further off square than the search allows.
void checkFit(const MazeFit& fit, int width, int height) {
  if (!fit.found) return;
  bool usable = std::isfinite(fit.x0) && std::isfinite(fit.y0) && fit.x0 >= 0 && fit.x0 <= width &&
                fit.y0 >= 0 && fit.y0 <= height && fit.r > 0 && fit.r <= kMaxFrameSide &&
                fit.angle > -90 && fit.angle <= 90 &&
                std::abs(fit.skew) <= MazeTuning().orientations.maxSkew && fit.confidence >= 0 &&
                fit.confidence <= 1 && fit.geometry.r > 0;
  for (double length : fit.armLength) usable = usable && length >= 0 && length <= 2 * kMaxFrameSide;
  if (!usable) {
    std::fprintf(stderr,
                 "fuzz_maze: maze found outside what a %dx%d picture can hold: %g,%g R %g angle %g "
                 "skew %g confidence %g\n",
                 width, height, fit.x0, fit.y0, fit.r, fit.angle, fit.skew, fit.confidence);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  int width = data[0] | data[1] << 8;
  int height = data[2] | data[3] << 8;
  width %= kMaxFrameSide + 2;
  height %= kMaxFrameSide + 2;
  const unsigned form = data[4];
  const uint8_t* pixels = data + kHeader;
  const size_t pixelBytes = size - kHeader;

  const bool allowed = frameSizeAllowed(width, height);
  if (allowed && int64_t{width} * height > kFuzzPixels) {
    height = static_cast<int>(std::max<int64_t>(1, kFuzzPixels / width));
  }
  // A refused size gets one byte a picture: the finder must not read it.
  const int64_t count = allowed ? int64_t{width} * height : 0;

  MazeFit fit;
  switch (form & 3) {
    case 0:
      fit = findMaze(filled(pixels, pixelBytes, 3 * count).data(), width, height);
      break;
    case 1:
      fit = findMazeInGray(filled(pixels, pixelBytes, count).data(), width, height);
      break;
    default: {
      // The three pictures from the same bytes, each its own way into them.
      const std::vector<uint8_t> gray = filled(pixels, pixelBytes, count);
      std::vector<uint8_t> warmth(gray.rbegin(), gray.rend());
      const std::vector<uint8_t> colour = filled(pixels, pixelBytes, 3 * count);
      fit =
          findMazeInMedian((form & 4) ? gray.data() : nullptr, (form & 8) ? warmth.data() : nullptr,
                           (form & 16) ? colour.data() : nullptr, width, height);
      break;
    }
  }
  if (!allowed && fit.found) {
    std::fprintf(stderr, "fuzz_maze: a maze found in a %dx%d picture, which is refused\n", width,
                 height);
    std::abort();
  }
  checkFit(fit, width, height);
  return 0;
}
