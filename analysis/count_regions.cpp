#include <algorithm>
#include <cmath>

#include "analysis/frame_tracker.h"
#include "analysis/truncate.h"

namespace {

// Active pixels per region and, when asked, the sums of their coordinates.
struct RegionSums {
  int32_t count[kRegionCount] = {};
  int64_t sumX = 0;  // over the active pixels of all five regions
  int64_t sumY = 0;
};

// The active pixels of columns [left, left + span) of row y; with kSums
// their coordinates are added to sums.
template <bool kSums>
int32_t countRun(const uint8_t* mask, int64_t width, int64_t y, int64_t left, int64_t span,
                 RegionSums* sums) {
  const uint8_t* row = mask + y * width + left;
  int32_t count = 0;
  for (int64_t x = 0; x < span; ++x) count += row[x];
  if (kSums) {
    int64_t offsets = 0;
    for (int64_t x = 0; x < span; ++x) offsets += row[x] * x;
    sums->sumX += offsets + count * left;
    sums->sumY += count * y;
  }
  return count;
}

// Adds the mask over the part of rect that lies inside the frame: a column
// beyond the right edge is not a pixel of the next row.
template <bool kSums>
int32_t countActive(const uint8_t* mask, int32_t width, int32_t height, const RegionRect& rect,
                    RegionSums* sums) {
  const int64_t left = std::max<int64_t>(rect.left, 0);
  const int64_t right = std::min<int64_t>(rect.right, width);
  const int64_t top = std::max<int64_t>(rect.top, 0);
  const int64_t bottom = std::min<int64_t>(rect.bottom, height);
  if (left >= right || top >= bottom) return 0;
  int32_t total = 0;
  for (int64_t y = top; y < bottom; ++y) {
    total += countRun<kSums>(mask, width, y, left, right - left, sums);
  }
  return total;
}

// The unturned maze: the rectangles, each pixel read once.
template <bool kSums>
void countRectangles(const uint8_t* mask, int32_t width, int32_t height,
                     const MazeLayout& layout, RegionSums* sums) {
  for (int k = 0; k < kRegionCount; ++k) {
    const RegionRect rect = regionRect(k, layout.x0, layout.y0, layout.r, width, height);
    sums->count[k] = countActive<kSums>(mask, width, height, rect, sums);
  }
}

// A turned maze: each row's run of columns per region (fillRegionSpans), so
// that only the regions' pixels are read, each once.
template <bool kSums>
void countSpans(const uint8_t* mask, const int32_t* spans, int32_t width, int32_t height,
                RegionSums* sums) {
  for (int32_t y = 0; y < height; ++y) {
    const int32_t* row = spans + static_cast<int64_t>(y) * kSpanInts;
    for (int k = 0; k < kRegionCount; ++k) {
      const int32_t left = row[2 * k];
      const int32_t right = row[2 * k + 1];
      if (left < right) sums->count[k] += countRun<kSums>(mask, width, y, left, right - left, sums);
    }
  }
}

// The nearest pixel to a coordinate: halves go up.
int64_t nearestPixel(double value) { return static_cast<int64_t>(std::floor(value + 0.5)); }

}  // namespace

void FrameTracker::countRegions(const AnalysisSettings& settings) {
  const MazeLayout layout = mazeLayout(settings);
  const double countThreshold = settings.pixelCountThreshold;
  const double ratioThreshold = settings.ratioThreshold;
  const bool byCentroid = settings.decide == DecideRule::kCentroid;
  const bool sums = byCentroid || measureCentroid;

  // The mask is walked only when it was made for the current size.
  const bool maskFits = activeMask != nullptr && width > 0 && height > 0 &&
                        int64_t{width} * height == pixelCount;
  RegionSums counted;
  if (maskFits && !layout.turned()) {
    if (sums) {
      countRectangles<true>(activeMask.get(), width, height, layout, &counted);
    } else {
      countRectangles<false>(activeMask.get(), width, height, layout, &counted);
    }
  } else if (maskFits && fitRegionSpans(layout)) {
    if (sums) {
      countSpans<true>(activeMask.get(), regionSpans.get(), width, height, &counted);
    } else {
      countSpans<false>(activeMask.get(), regionSpans.get(), width, height, &counted);
    }
  }
  activeTotal = 0;
  for (int k = 0; k < kRegionCount; ++k) {
    regionCount[k] = counted.count[k];
    activeTotal += regionCount[k];
  }

  // No active pixel at all gives ratios of 0, not 0 / 0.
  const bool noRatios = countThreshold > activeTotal || activeTotal == 0;
  for (int k = 0; k < kRegionCount; ++k) {
    regionRatio[k] = noRatios ? 0.0 : regionCount[k] * 100.0 / activeTotal;
  }

  // The centroid's pixel, and the region there; off the maze with the mask
  // (beyond an arm's length) counts as no region.
  centroidRegion = kNoRegion;
  if (sums && activeTotal > 0) {
    centroidX = static_cast<double>(counted.sumX) / activeTotal;
    centroidY = static_cast<double>(counted.sumY) / activeTotal;
    const MazePoint at = toMaze(layout, nearestPixel(centroidX), nearestPixel(centroidY));
    if (!settings.mazeMask || onMaze(layout, at)) centroidRegion = regionOf(layout, at);
  }

  entered = false;
  decided = false;
  if (!(activeTotal > countThreshold)) return;
  int found = -1;
  if (byCentroid) {
    // A centroid off the maze keeps the region.
    if (centroidRegion != kNoRegion) found = centroidRegion;
  } else {
    // Arms before the centre, upper before right before lower before left.
    for (int k = 0; k < kRegionCount && found < 0; ++k) {
      if (regionRatio[k] > ratioThreshold) found = k;
    }
  }
  if (found >= 0) {
    decided = true;
    currentRegion = found;
    currentRatio = regionRatio[found];
  } else {
    currentRatio = 0.0;
  }
  if (currentRegion != previousRegion) {
    entered = currentRegion != REGION_CENTER;
    previousRegion = currentRegion;
  }
}
