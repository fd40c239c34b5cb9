/*
 * Holds the frame size limits and the FrameTracker's buffers. allocateBuffers makes every
 * per-pixel buffer for width and height and builds the index that flips a bottom-up BGR grab. It
 * records the size the buffers were made for, and fitting the exclusion mask or the region spans
 * checks that size first. Both are cached against the maze layout and rebuilt only when something
 * they depend on changes. A failure is stored as a code and a reason, and the code is written to
 * the failure log.
 */
#include "analysis/frame_tracker.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "analysis/truncate.h"

bool frameSizeAllowed(int64_t width, int64_t height) {
  // The sides are 64-bit, so the product is formed without overflow before it is compared with the
  // pixel limit.
  return width > 0 && height > 0 && width <= kMaxFrameSide && height <= kMaxFrameSide &&
         width * height <= kMaxFramePixels;
}

std::string frameSizeRefusal(int64_t width, int64_t height) {
  if (frameSizeAllowed(width, height)) return std::string();
  std::string text = "frame " + std::to_string(width) + "x" + std::to_string(height) + " ";
  // A side of zero or less is named before the size limits, so 0x99999 is reported as having no
  // pixels.
  if (width <= 0 || height <= 0) {
    text += "has a side of no pixels";
  } else if (width > kMaxFrameSide || height > kMaxFrameSide) {
    text += "is larger than " + std::to_string(kMaxFrameSide) + " pixels a side";
  } else {
    text += "has more than " + std::to_string(kMaxFramePixels) + " pixels";
  }
  return text;
}

FrameTracker::FrameTracker() { allocateBuffers(); }

FrameTracker::FrameTracker(int32_t frameWidth, int32_t frameHeight) {
  width = frameWidth;
  height = frameHeight;
  allocateBuffers();
}

bool FrameTracker::allocateBuffers() {
  // A refused size falls back to the size of the buffers already held, so width and height keep
  // describing them.
  if (!frameSizeAllowed(width, height)) {
    width = bufferWidth_;
    height = bufferHeight_;
    return false;
  }
  const int32_t pixels = width * height;
  const int32_t bytes = 3 * pixels;

  // Make every buffer before releasing any, so a failed allocation changes nothing.
  std::unique_ptr<uint8_t[]> rgb(new (std::nothrow) uint8_t[bytes]());
  std::unique_ptr<uint8_t[]> gray(new (std::nothrow) uint8_t[pixels]());
  std::unique_ptr<uint8_t[]> background(new (std::nothrow) uint8_t[pixels]());
  std::unique_ptr<uint8_t[]> exposed(new (std::nothrow) uint8_t[pixels]());
  std::unique_ptr<uint8_t[]> active(new (std::nothrow) uint8_t[pixels]());
  // flip holds one source index for each output byte and is not zeroed, because the loop below
  // writes every one of its 3 * pixels entries.
  std::unique_ptr<int32_t[]> flip(new (std::nothrow) int32_t[bytes]);
  std::unique_ptr<uint8_t[]> exclude(new (std::nothrow) uint8_t[pixels]());
  // Each row gets kSpanInts ints, and the count is widened to 64 bits before the multiply.
  std::unique_ptr<int32_t[]> spans(new (std::nothrow) int32_t[int64_t{kSpanInts} * height]);
  if (!rgb || !gray || !background || !exposed || !active || !flip || !exclude || !spans) {
    width = bufferWidth_;
    height = bufferHeight_;
    return false;
  }

  // Byte k (0 red, 1 green, 2 blue) of display pixel (x, y) comes from byte
  // 2 - k of source pixel (x, height - 1 - y): the grab is bottom-up BGR.
  for (int32_t y = 0; y < height; ++y) {
    // For a 640x480 frame, display row 0 reads source row 479, which starts at pixel 479 * 640 =
    // 306,560.
    const int32_t sourceRow = (height - 1 - y) * width;
    for (int32_t x = 0; x < width; ++x) {
      const int32_t p = y * width + x;
      const int32_t s = 3 * (sourceRow + x);
      flip[3 * p] = s + 2;
      flip[3 * p + 1] = s + 1;
      flip[3 * p + 2] = s;
    }
  }

  // The new buffers and their size are taken only once every allocation has succeeded, and
  // replacing the unique_ptrs frees the old ones. Both caches are marked stale because they were
  // made for the old size.
  pixelCount = pixels;
  byteCount = bytes;
  rgbBuf = std::move(rgb);
  grayBuf = std::move(gray);
  backgroundBuf = std::move(background);
  exposedBackgroundBuf = std::move(exposed);
  activeMask = std::move(active);
  flipIndex = std::move(flip);
  excludeMask = std::move(exclude);
  regionSpans = std::move(spans);
  regionSpansFilled_ = false;
  exclusionHasMaze_ = false;
  bufferWidth_ = width;
  bufferHeight_ = height;
  return true;
}

ExcludedPixels excludedPixels(const ExcludeBox& box, int64_t width, int64_t height) {
  // Widened so that x0 + w cannot overflow.
  const int64_t x0 = truncateValue(box.x0);
  const int64_t y0 = truncateValue(box.y0);
  ExcludedPixels pixels;
  // Each edge is held to the frame, so a box partly outside is cut to its inside part and a box
  // wholly outside gives an empty range.
  pixels.x0 = std::clamp<int64_t>(x0, 0, std::max<int64_t>(width, 0));
  pixels.y0 = std::clamp<int64_t>(y0, 0, std::max<int64_t>(height, 0));
  // The far edge is x0 plus w before clamping, so a box at x0 -10 with w 30 covers columns 0 to
  // 20.
  pixels.x1 = std::clamp<int64_t>(x0 + truncateValue(box.w), 0, std::max<int64_t>(width, 0));
  pixels.y1 = std::clamp<int64_t>(y0 + truncateValue(box.h), 0, std::max<int64_t>(height, 0));
  return pixels;
}

std::vector<uint8_t> countableArea(int32_t width, int32_t height, const AnalysisSettings& settings,
                                   const ExcludedPixels& box) {
  const MazeLayout layout = mazeLayout(settings);
  const int64_t w = std::max<int32_t>(width, 0);
  const int64_t h = std::max<int32_t>(height, 0);
  // Holds one byte per pixel in rows of width: 1 when the pixel lies in a region, on the maze if
  // mazeMask is set, and outside the box.
  std::vector<uint8_t> area(static_cast<size_t>(w * h), 0);
  for (int64_t y = 0; y < h; ++y) {
    for (int64_t x = 0; x < w; ++x) {
      const MazePoint p = toMaze(layout, x, y);
      const bool counted = regionOf(layout, p) != kNoRegion &&
                           (!settings.mazeMask || onMaze(layout, p)) && !box.holds(x, y);
      area[static_cast<size_t>(y * w + x)] = counted ? 1 : 0;
    }
  }
  return area;
}

void FrameTracker::buildExclusionMask(const ExcludeBox& box) {
  const ExcludedPixels inside = excludedPixels(box, width, height);
  // The box is kept so that fitExclusionMask can rebuild from it. The maze flag is cleared because
  // this mask holds only the box.
  exclusionBox_ = box;
  exclusionHasMaze_ = false;
  exclusionHasBox_ = true;
  uint8_t* mask = excludeMask.get();
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = mask + static_cast<int64_t>(y) * width;
    for (int32_t x = 0; x < width; ++x) row[x] = inside.holds(x, y) ? 1 : 0;
  }
}

void FrameTracker::fitExclusionMask(const AnalysisSettings& settings) {
  if (width != bufferWidth_ || height != bufferHeight_) return;
  if (!settings.mazeMask) {
    // Without the maze mask only the box should remain, so a mask that also marks off-maze pixels
    // is rebuilt from the stored box.
    if (exclusionHasMaze_) buildExclusionMask(exclusionBox_);
    return;
  }
  const MazeLayout layout = mazeLayout(settings);
  // The mask is reused only when it already holds the maze for the same box choice and the same
  // layout.
  if (exclusionHasMaze_ && exclusionHasBox_ == settings.excludeBox && exclusionLayout_ == layout) {
    return;
  }
  if (settings.excludeBox) {
    buildExclusionMask(exclusionBox_);
  } else {
    std::fill(excludeMask.get(), excludeMask.get() + pixelCount, uint8_t{0});
  }
  markOffMaze(layout, width, height, excludeMask.get());
  exclusionHasMaze_ = true;
  exclusionHasBox_ = settings.excludeBox;
  exclusionLayout_ = layout;
}

bool FrameTracker::fitRegionSpans(const MazeLayout& layout) {
  if (width != bufferWidth_ || height != bufferHeight_) return false;
  MazeLayout key = layout;
  key.armLength = 0;  // the regions do not depend on it
  // The key has armLength set to 0, so a change of arm length alone reuses the spans already
  // filled.
  if (regionSpansFilled_ && regionSpansLayout_ == key) return true;
  fillRegionSpans(key, width, height, regionSpans.get());
  regionSpansFilled_ = true;
  regionSpansLayout_ = key;
  return true;
}

void FrameTracker::fail(int32_t code, const std::string& reason) {
  hr = code;
  if (!reason.empty()) {
    failureReason = reason;
  } else {
    // An empty reason falls back to mediaDet's reason, or to empty text when there is no mediaDet.
    failureReason = mediaDet != nullptr ? mediaDet->failureReason() : "";
  }
  reportFailure(code);
}

void FrameTracker::reportFailure(int32_t code) const {
  // The code is written as bare digits and flushed at once, so it does not wait in the stream's
  // buffer.
  if (failureLog != nullptr) {
    std::fprintf(failureLog, "%d", code);
    std::fflush(failureLog);
  }
}
