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
  const int64_t span = right - left;
  int32_t total = 0;
  for (int64_t y = top; y < bottom; ++y) {
    const uint8_t* row = mask + y * width + left;
    int32_t rowSum = 0;
    for (int64_t x = 0; x < span; ++x) rowSum += row[x];
    total += rowSum;
    if (kSums) {
      int64_t rowX = 0;
      for (int64_t x = 0; x < span; ++x) rowX += row[x] * x;
      sums->sumX += rowX + rowSum * left;
      sums->sumY += rowSum * y;
    }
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

// A turned maze: one pass over the mask beside the region map.
template <bool kSums>
void countByMap(const uint8_t* mask, const uint8_t* map, int32_t width, int32_t height,
                RegionSums* sums) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* active = mask + static_cast<int64_t>(y) * width;
    const uint8_t* region = map + static_cast<int64_t>(y) * width;
    int32_t c0 = 0, c1 = 0, c2 = 0, c3 = 0, c4 = 0;
    int64_t rowX = 0;
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t a = active[x];
      const uint8_t k = region[x];
      c0 += a & (k == 0);
      c1 += a & (k == 1);
      c2 += a & (k == 2);
      c3 += a & (k == 3);
      c4 += a & (k == 4);
      if (kSums) rowX += (a != 0 && k < kRegionCount) ? x : 0;
    }
    sums->count[0] += c0;
    sums->count[1] += c1;
    sums->count[2] += c2;
    sums->count[3] += c3;
    sums->count[4] += c4;
    if (kSums) {
      sums->sumX += rowX;
      sums->sumY += int64_t{c0 + c1 + c2 + c3 + c4} * y;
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
  } else if (maskFits && fitRegionMap(layout)) {
    if (sums) {
      countByMap<true>(activeMask.get(), regionMap.get(), width, height, &counted);
    } else {
      countByMap<false>(activeMask.get(), regionMap.get(), width, height, &counted);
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
