#include "analysis/scene_model.h"

#include "analysis/exposure.h"
#include "analysis/number_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

// Levels of the noise sigma, at least, above which a difference counts as
// something moving rather than noise; never below kMinSignal.
constexpr double kNoiseSigmas = 5.0;
constexpr int kMinSignal = 8;

// Frames whose moving pixels are fewer than this share of a well-filled
// frame's (the 90th percentile) are taken to show no animal.
constexpr double kInViewShare = 0.2;
constexpr int kMinAnimalPixels = 4;

using Histogram = std::array<int64_t, 256>;

// The level below which share of the histogram's mass lies (0..255).
int quantile(const Histogram& histogram, double share) {
  int64_t total = 0;
  for (int64_t n : histogram) total += n;
  if (total == 0) return 0;
  const double wanted = share * static_cast<double>(total);
  int64_t seen = 0;
  for (int level = 0; level < 256; ++level) {
    seen += histogram[static_cast<size_t>(level)];
    if (static_cast<double>(seen) >= wanted && seen > 0) return level;
  }
  return 255;
}

// The value at share (0..1) of the sorted values, which must not be empty.
int sortedQuantile(std::vector<int> values, double share) {
  std::sort(values.begin(), values.end());
  const size_t index = std::min(values.size() - 1,
                                static_cast<size_t>(share * static_cast<double>(values.size() - 1) + 0.5));
  return values[index];
}

bool counts(const uint8_t* countable, int64_t i) { return countable == nullptr || countable[i] != 0; }

// In the frames with at least least active pixels (sign * (level -
// background) > threshold, where countable), the share of them within
// reach of their middle (the median of their x and of their y); over those
// frames, the median. 1 when no frame has that many.
double gatheredShare(const FrameSamples& samples, const uint8_t* background,
                     const uint8_t* countable, int sign, int threshold, double reach,
                     double least) {
  const int64_t width = samples.width();
  std::vector<int64_t> xs, ys;
  std::vector<double> shares;
  for (int f = 0; f < samples.count(); ++f) {
    const uint8_t* plane = samples.plane(f);
    xs.clear();
    ys.clear();
    for (int64_t i = 0; i < samples.pixels(); ++i) {
      if (counts(countable, i) && sign * (plane[i] - background[i]) > threshold) {
        xs.push_back(i % width);
        ys.push_back(i / width);
      }
    }
    if (xs.empty() || static_cast<double>(xs.size()) < least) continue;
    std::vector<int64_t> sorted = xs;
    const auto middle = static_cast<std::ptrdiff_t>(sorted.size() / 2);
    std::nth_element(sorted.begin(), sorted.begin() + middle, sorted.end());
    const double mx = static_cast<double>(sorted[static_cast<size_t>(middle)]);
    sorted = ys;
    std::nth_element(sorted.begin(), sorted.begin() + middle, sorted.end());
    const double my = static_cast<double>(sorted[static_cast<size_t>(middle)]);
    size_t near = 0;
    for (size_t k = 0; k < xs.size(); ++k) {
      const double dx = static_cast<double>(xs[k]) - mx, dy = static_cast<double>(ys[k]) - my;
      if (dx * dx + dy * dy <= reach * reach) ++near;
    }
    shares.push_back(static_cast<double>(near) / static_cast<double>(xs.size()));
  }
  if (shares.empty()) return 1;
  const auto middle = shares.begin() + static_cast<std::ptrdiff_t>(shares.size() / 2);
  std::nth_element(shares.begin(), middle, shares.end());
  return *middle;
}

}  // namespace

std::vector<double> sampleTimes(double from, double to, int count) {
  std::vector<double> times;
  if (count < 1 || !(to > from)) return times;
  times.reserve(static_cast<size_t>(count));
  const double part = (to - from) / count;
  for (int i = 0; i < count; ++i) times.push_back(from + (i + 0.5) * part);
  return times;
}

void grayLevels(const uint8_t* rgb, int64_t pixels, uint8_t* gray) {
  for (int64_t i = 0; i < pixels; ++i) {
    gray[i] = static_cast<uint8_t>((rgb[3 * i] + rgb[3 * i + 1] + rgb[3 * i + 2]) / 3);
  }
}

void warmthLevels(const uint8_t* rgb, int64_t pixels, uint8_t* warmth) {
  for (int64_t i = 0; i < pixels; ++i) {
    warmth[i] = static_cast<uint8_t>((255 + rgb[3 * i] - rgb[3 * i + 2]) / 2);
  }
}

int medianFrameCount(int64_t pixels, int planes) {
  if (pixels <= 0 || planes <= 0) return kMedianFrames;
  const int64_t fit = kSampleBytes / pixels / planes;
  if (fit < kLeastMedianFrames) return 0;
  return static_cast<int>(std::min<int64_t>(fit, kMedianFrames));
}

FrameSamples::FrameSamples(int32_t width, int32_t height, int capacity, SampleLevels levels)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      capacity_(std::max(capacity, 0)),
      levels_(levels) {
  planes_.resize(static_cast<size_t>(pixels()) * static_cast<size_t>(capacity_));
}

bool FrameSamples::add(const uint8_t* rgb) {
  if (count_ >= capacity_) return false;
  uint8_t* plane = planes_.data() + static_cast<size_t>(pixels()) * static_cast<size_t>(count_);
  if (levels_ == SampleLevels::kWarmth) {
    warmthLevels(rgb, pixels(), plane);
  } else {
    grayLevels(rgb, pixels(), plane);
  }
  ++count_;
  return true;
}

const uint8_t* FrameSamples::plane(int index) const {
  return planes_.data() + static_cast<size_t>(pixels()) * static_cast<size_t>(index);
}

void FrameSamples::median(uint8_t* out) const {
  if (count_ == 0) return;
  const int64_t n = pixels();
  const size_t middle = static_cast<size_t>((count_ - 1) / 2);
  std::vector<uint8_t> levels(static_cast<size_t>(count_));
  for (int64_t i = 0; i < n; ++i) {
    for (int k = 0; k < count_; ++k) levels[static_cast<size_t>(k)] = plane(k)[i];
    std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(middle), levels.end());
    out[i] = levels[middle];
  }
}

void FrameSamples::followExposure(const uint8_t* background, const uint8_t* countable) {
  gains_.assign(static_cast<size_t>(count_), 1.0);
  for (int f = 0; f < count_; ++f) {
    uint8_t* plane = planes_.data() + static_cast<size_t>(pixels()) * static_cast<size_t>(f);
    const double g = pictureGain(plane, background, countable, width_, height_);
    gains_[static_cast<size_t>(f)] = g;
    uint8_t levels[256];
    if (!exposedLevels(g, levels)) continue;
    for (int64_t i = 0; i < pixels(); ++i) {
      const int moved = plane[i] + background[i] - levels[background[i]];
      plane[i] = static_cast<uint8_t>(std::clamp(moved, 0, 255));
    }
  }
}

double FrameSamples::gain(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= gains_.size()) return 1;
  return gains_[static_cast<size_t>(index)];
}

AnimalEstimate estimateAnimal(const FrameSamples& samples, const uint8_t* background,
                              const uint8_t* countable, const AnimalHints& hints) {
  AnimalEstimate estimate;
  const int64_t n = samples.pixels();
  const int frames = samples.count();
  if (frames == 0 || n == 0) {
    estimate.reason = "no frames to measure the animal in";
    return estimate;
  }

  // The noise: a robust sigma of the differences to the background, which
  // the animal's few pixels hardly move.
  Histogram spread{};
  for (int f = 0; f < frames; ++f) {
    const uint8_t* plane = samples.plane(f);
    for (int64_t i = 0; i < n; ++i) {
      if (!counts(countable, i)) continue;
      ++spread[static_cast<size_t>(std::abs(plane[i] - background[i]))];
    }
  }
  estimate.noise = 1.4826 * quantile(spread, 0.5);
  const int signal =
      std::max(kMinSignal, static_cast<int>(std::ceil(kNoiseSigmas * estimate.noise)));
  estimate.movingLevel = signal;

  // Brighter or darker: the side whose moving pixels stand further off the
  // background, summed over the places they cover, each place by its mean
  // over the frames that show it off. The animal stands off somewhere else
  // in each frame; what stands off on the other side stays in one place:
  // where an animal rested in over half the frames, the median holds it,
  // and the floor it left shows there as far off as the animal, in every
  // frame in which it walks elsewhere. Summed over the frames, the two
  // would weigh alike.
  struct Place {
    uint16_t darkSum = 0, brightSum = 0;  // at most 255 frames of 255 levels
    uint8_t darkFrames = 0, brightFrames = 0;
  };
  std::vector<Place> places(static_cast<size_t>(n));
  for (int f = 0; f < std::min(frames, 255); ++f) {
    const uint8_t* plane = samples.plane(f);
    for (int64_t i = 0; i < n; ++i) {
      if (!counts(countable, i)) continue;
      const int d = plane[i] - background[i];
      Place& place = places[static_cast<size_t>(i)];
      if (d > signal) {
        place.brightSum = static_cast<uint16_t>(std::min(65535, place.brightSum + d - signal));
        ++place.brightFrames;
      }
      if (-d > signal) {
        place.darkSum = static_cast<uint16_t>(std::min(65535, place.darkSum - d - signal));
        ++place.darkFrames;
      }
    }
  }
  for (const Place& place : places) {
    if (place.brightFrames > 0) {
      estimate.brightMass += static_cast<double>(place.brightSum) / place.brightFrames;
    }
    if (place.darkFrames > 0) {
      estimate.darkMass += static_cast<double>(place.darkSum) / place.darkFrames;
    }
  }
  if (hints.dark) {
    estimate.dark = *hints.dark;
  } else {
    if (estimate.brightMass == 0 && estimate.darkMass == 0) {
      estimate.reason = "nothing moves against the median background";
      return estimate;
    }
    estimate.dark = estimate.darkMass > estimate.brightMass;
    estimate.darkMeasured = true;
  }
  const int sign = estimate.dark ? -1 : 1;

  // Per frame, how many pixels stand how far off the background, on the
  // animal's side (toward) and on the other (away).
  std::vector<Histogram> toward(static_cast<size_t>(frames));
  std::vector<Histogram> away(static_cast<size_t>(frames));
  for (int f = 0; f < frames; ++f) {
    const uint8_t* plane = samples.plane(f);
    Histogram& on = toward[static_cast<size_t>(f)];
    Histogram& off = away[static_cast<size_t>(f)];
    on.fill(0);
    off.fill(0);
    for (int64_t i = 0; i < n; ++i) {
      if (!counts(countable, i)) continue;
      const int s = sign * (plane[i] - background[i]);
      if (s > 0) ++on[static_cast<size_t>(s)];
      if (s < 0) ++off[static_cast<size_t>(-s)];
    }
  }
  // Pixels of a histogram above a level.
  auto above = [](const Histogram& histogram, int level) {
    int64_t count = 0;
    for (int l = level + 1; l < 256; ++l) count += histogram[static_cast<size_t>(l)];
    return static_cast<int>(count);
  };

  // The animal's contrast: per frame, the upper quartile of its moving
  // pixels (its body rather than its edge); over the frames that show it,
  // the median.
  std::vector<int> moving(static_cast<size_t>(frames), 0);
  for (int f = 0; f < frames; ++f) moving[static_cast<size_t>(f)] = above(toward[static_cast<size_t>(f)], signal);
  const int wellFilled = sortedQuantile(moving, 0.9);
  const int inView = std::max(kMinAnimalPixels,
                              static_cast<int>(kInViewShare * static_cast<double>(wellFilled)));
  std::vector<int> contrasts;
  for (int f = 0; f < frames; ++f) {
    if (moving[static_cast<size_t>(f)] >= inView) {
      Histogram moved{};
      const Histogram& on = toward[static_cast<size_t>(f)];
      const auto from = static_cast<std::ptrdiff_t>(std::min(signal + 1, 256));
      std::copy(on.begin() + from, on.end(), moved.begin() + from);
      contrasts.push_back(quantile(moved, 0.75));
    }
  }
  if (!hints.pixelThreshold && contrasts.empty()) {
    estimate.reason = "no animal stands out from the median background";
    return estimate;
  }
  if (!contrasts.empty()) estimate.contrast = sortedQuantile(contrasts, 0.5);
  const int lowest =
      hints.pixelThreshold
          ? *hints.pixelThreshold
          : std::clamp(std::max(signal, static_cast<int>(kContrastShare * estimate.contrast)), 1,
                       254);

  // The animal's size at a threshold, and what noise makes active there: the
  // pixels of the other side, which only noise (the codec's ringing about
  // the animal, a resting animal's ghost) gives. A measured threshold rises
  // from the lowest until the noise is small beside the animal: at most half
  // the animal's pixels may be needed to decide.
  auto noiseReason = [&] {
    return "the animal does not stand out of the noise: at pixel threshold " +
           std::to_string(lowest) + ", " + std::to_string(estimate.animalPixels) +
           " active pixels of the animal against " + std::to_string(estimate.noisePixels) +
           " of noise";
  };
  std::vector<int> active(static_cast<size_t>(frames));
  std::vector<int> wrongSign(static_cast<size_t>(frames));
  const int highest = hints.pixelThreshold ? lowest : 254;
  for (int threshold = lowest; threshold <= highest; ++threshold) {
    for (int f = 0; f < frames; ++f) {
      active[static_cast<size_t>(f)] = above(toward[static_cast<size_t>(f)], threshold);
      wrongSign[static_cast<size_t>(f)] = above(away[static_cast<size_t>(f)], threshold);
    }
    const int filled = sortedQuantile(active, 0.9);
    std::vector<int> shown;
    for (int a : active) {
      if (a >= std::max(kMinAnimalPixels, static_cast<int>(kInViewShare * filled))) shown.push_back(a);
    }
    if (shown.empty()) {
      estimate.reason = threshold == lowest ? "no animal stands out at pixel threshold " +
                                                  std::to_string(threshold)
                                            : noiseReason();
      return estimate;
    }
    const int animalPixels = sortedQuantile(shown, 0.5);
    const int noisePixels = sortedQuantile(wrongSign, 0.5);
    if (threshold == lowest) {
      estimate.animalPixels = animalPixels;
      estimate.noisePixels = noisePixels;
    } else if (animalPixels < kKeptBodyShare * estimate.animalPixels) {
      break;  // the animal fades with the noise
    }
    const int needed = std::max(static_cast<int>(kAnimalShare * animalPixels), 2 * noisePixels + 1);
    if (hints.pixelThreshold || needed <= kMostNeededShare * animalPixels) {
      estimate.pixelThreshold = threshold;
      estimate.animalPixels = animalPixels;
      estimate.noisePixels = noisePixels;
      estimate.pixelCountThreshold = needed;
      break;
    }
  }
  if (estimate.pixelCountThreshold == 0) {
    estimate.reason = noiseReason();
    return estimate;
  }
  if (!hints.pixelThreshold && estimate.animalPixels < hints.leastPixels) {
    estimate.reason = "at pixel threshold " + wholeText(estimate.pixelThreshold) +
                      " the animal shows " + wholeText(estimate.animalPixels) +
                      " active pixels, under a quarter of R squared (" +
                      fixedText(hints.leastPixels, 0) +
                      "), less than a body covers: what stands out is a tail, a shadow or the "
                      "codec's speckle";
    return estimate;
  }
  if (hints.reach > 0) {
    const double gathered = gatheredShare(samples, background, countable, sign,
                                          estimate.pixelThreshold, hints.reach,
                                          kInViewShare * estimate.animalPixels);
    if (gathered < kGatheredShare) {
      estimate.reason = "the active pixels do not gather as one animal: at pixel threshold " +
                        wholeText(estimate.pixelThreshold) + ", " + fixedText(100 * gathered, 0) +
                        "% of them lie within " + fixedText(hints.reach, 0) +
                        " px of their middle; the noise hides it";
      return estimate;
    }
  }
  estimate.found = true;
  return estimate;
}

int64_t mendRestingAnimal(const FrameSamples& samples, uint8_t* background,
                          const uint8_t* countable, bool dark, int movingLevel, int threshold,
                          double least) {
  const int64_t n = samples.pixels();
  const int frames = samples.count();
  const int away = dark ? 1 : -1;  // the floor left stands off this way
  std::vector<int64_t> found;
  std::vector<uint8_t> mended;
  std::vector<uint8_t> levels(static_cast<size_t>(frames));
  for (int64_t i = 0; i < n; ++i) {
    if (!counts(countable, i)) continue;
    size_t shown = 0;
    for (int f = 0; f < frames; ++f) {
      const uint8_t level = samples.plane(f)[i];
      if (away * (level - background[i]) > movingLevel) levels[shown++] = level;
    }
    if (shown < static_cast<size_t>(kLeftFloorFrames)) continue;
    const auto middle = levels.begin() + static_cast<std::ptrdiff_t>((shown - 1) / 2);
    std::nth_element(levels.begin(), middle, levels.begin() + static_cast<std::ptrdiff_t>(shown));
    if (away * (*middle - background[i]) <= threshold) continue;  // the codec's noise
    found.push_back(i);
    mended.push_back(*middle);
  }
  if (found.empty() || static_cast<double>(found.size()) < least) return 0;
  for (size_t k = 0; k < found.size(); ++k) background[found[k]] = mended[k];
  return static_cast<int64_t>(found.size());
}
