#pragma once
// The frame tracker: the open video, the frame geometry, the grabbed frame,
// every per-pixel buffer derived from it, the flip map, the exclusion mask and
// the arm-occupancy state. One record shared by the video source, the pixel
// pipeline, the region counter, the playback loops and the video view.
//
// No FLTK here: where the desktop program reads a control, its GUI layer reads
// the control and hands the value over (settings.h).

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "analysis/maze_layout.h"
#include "analysis/regions.h"
#include "analysis/settings.h"
#include "video/media_detector.h"

// Frame sizes whose buffers are refused: a side above this, or more pixels
// than kMaxFramePixels, or a side of 0 or less.
constexpr int32_t kMaxFrameSide = 16384;
constexpr int64_t kMaxFramePixels = int64_t{64} * 1024 * 1024;
bool frameSizeAllowed(int64_t width, int64_t height);
// Why frameSizeAllowed refuses a size, in words ("frame 70000x70000 is
// larger than 16384 pixels a side"); empty when it allows it.
std::string frameSizeRefusal(int64_t width, int64_t height);

// The pixels an exclude box covers in a frame of width x height: columns
// [x0, x1) and rows [y0, y1), each of the box's values truncated toward
// zero by itself, clipped to the frame. The run blanks exactly these.
struct ExcludedPixels {
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool holds(int64_t x, int64_t y) const { return x0 <= x && x < x1 && y0 <= y && y < y1; }
  bool empty() const { return !(x0 < x1 && y0 < y1); }
};
ExcludedPixels excludedPixels(const ExcludeBox& box, int64_t width, int64_t height);

// Where in a frame of width x height the animal can be counted, one byte a
// pixel, top row first: 1 in the five regions, on the maze where settings
// mask it, and outside the pixels box blanks; 0 elsewhere.
std::vector<uint8_t> countableArea(int32_t width, int32_t height, const AnalysisSettings& settings,
                                   const ExcludedPixels& box);

struct FrameTracker {
  // Buffers for the desktop program's 640 x 480 frame, or width x height (a
  // size frameSizeAllowed refuses leaves none). Opening a video remakes them.
  FrameTracker();
  FrameTracker(int32_t frameWidth, int32_t frameHeight);
  FrameTracker(const FrameTracker&) = delete;
  FrameTracker& operator=(const FrameTracker&) = delete;

  // Sizes every per-pixel buffer to width x height (zero-filled) and builds
  // the flip map. Refuses a size frameSizeAllowed rejects: then width and
  // height go back to the size the buffers have, nothing else changes, and
  // the result is false.
  bool allocateBuffers();

  // Rewrites excludeMask from the exclude box (each value truncated toward
  // zero by itself): 1 inside the box, 0 elsewhere.
  void buildExclusionMask(const ExcludeBox& box);

  // Makes excludeMask what settings need. With the maze mask: 1 off the maze
  // (maze_layout.h) and, when the exclude box is on, inside the last box
  // buildExclusionMask was given. Without it: that box alone. Rewrites the
  // mask only when this changes, so a run's frames cost nothing here; a mask
  // without the maze is never touched.
  void fitExclusionMask(const AnalysisSettings& settings);

  // Opens a video file (UTF-8 name) through a new media detector, picks its
  // first video stream, and on success remakes the buffers for its frame
  // size, clears the background and rebuilds the exclusion mask from box.
  void openVideo(const char* fileName, const ExcludeBox& box);

  // Grabs the frame at streamTime (seconds) into frameBuffer. False on
  // failure, which is reported.
  bool grabFrame(double streamTime);

  // Counts activeMask into the five regions and decides the region. A turned
  // maze is counted through regionSpans, filled when the geometry changes.
  void countRegions(const AnalysisSettings& settings);

  // Writes a failing result code as a bare signed decimal to failureLog.
  void reportFailure(int32_t code) const;

  // A failed call: hr becomes code, failureReason the reason given, else
  // the detector's words for its last failure, and code is reported.
  void fail(int32_t code, const std::string& reason = std::string());

  int32_t hr = 0;                             // result of the last detector call
  std::string failureReason;                  // why the last failure failed, in words; may be empty
  std::unique_ptr<MediaDetector> mediaDet;    // the open video; null when none
  int32_t streamCount = 0;                    // streams in the open file
  double frameRate = 0.0;                     // frames per second of the chosen stream
  double streamLength = 0.0;                  // seconds; the end for navigation and recording
  int32_t width = 640;                        // frame width, pixels
  int32_t height = 480;                       // frame height, pixels
  int32_t byteCount = 0;                      // 3 * pixelCount
  int32_t pixelCount = 0;                     // width * height
  int32_t currentRegion = REGION_UPPER;       // region the animal is in
  int32_t previousRegion = REGION_UPPER;      // region at the last change of region
  bool entered = false;                       // the last decision moved into a new arm
  bool decided = false;                       // the last count placed the animal in a region
  std::unique_ptr<uint8_t[]> frameBuffer;     // 40-byte header + bottom-up BGR pixels
  uint8_t* frameBits = nullptr;               // frameBuffer + 40
  std::unique_ptr<uint8_t[]> rgbBuf;          // byteCount bytes, top-down RGB
  std::unique_ptr<uint8_t[]> grayBuf;         // processed level per pixel
  std::unique_ptr<uint8_t[]> backgroundBuf;   // saved background gray level per pixel
  std::unique_ptr<uint8_t[]> exposedBackgroundBuf;  // the background at the frame's exposure
  std::unique_ptr<uint8_t[]> activeMask;      // 1 where the pixel is active
  std::unique_ptr<int32_t[]> flipIndex;       // byteCount offsets into frameBits
  std::unique_ptr<uint8_t[]> excludeMask;     // 1 inside the exclude box
  int32_t regionCount[kRegionCount] = {};     // active pixels per region
  double regionRatio[kRegionCount] = {};      // percent of activeTotal per region
  int32_t activeTotal = 0;                    // sum of regionCount
  double currentRatio = 0.0;                  // ratio of the region last chosen
  // The last frame's gain against the background where the analysis
  // follows the exposure (AnalysisSettings::followExposure); else 1.
  double exposureGain = 1.0;

  // The centroid of the active pixels in the five regions (the animal's, not
  // clutter's elsewhere in the frame), found when the region is decided by
  // it or measureCentroid is set; and the region holding it.
  bool measureCentroid = false;               // find the centroid under the ratio rule too
  double centroidX = 0.0;                     // pixels; valid when activeTotal > 0
  double centroidY = 0.0;
  int32_t centroidRegion = kNoRegion;         // region at the centroid; kNoRegion off the maze
  std::unique_ptr<int32_t[]> regionSpans;     // a turned maze's regions, kSpanInts per row (maze_layout.h)

  // Where a video's pixels are not square (its pixel aspect), frames are
  // grabbed stretched across to square ones, their height kept, so that the
  // maze keeps its shape: set before openVideo. The desktop program keeps
  // the frame's own pixels.
  bool squarePixels = false;
  int32_t pixelAspectNum = 1;                 // the open video's pixel aspect, as the file states it
  int32_t pixelAspectDen = 1;
  int32_t storedWidth = 640;                  // the frame width the video stores

  int32_t frameBufferSize = 0;                // bytes in frameBuffer
  std::FILE* failureLog = stdout;             // where failing codes go; null: nowhere

 private:
  // Fills regionSpans for layout unless it holds it already. False when the
  // buffers are not of the frame's size.
  bool fitRegionSpans(const MazeLayout& layout);

  int32_t bufferWidth_ = 0;   // the size the buffers were last made for
  int32_t bufferHeight_ = 0;
  bool regionSpansFilled_ = false;   // regionSpans holds regionSpansLayout_'s regions
  MazeLayout regionSpansLayout_;
  ExcludeBox exclusionBox_{0, 0, 0, 0};  // the box buildExclusionMask was last given
  bool exclusionHasMaze_ = false;    // excludeMask holds exclusionLayout_'s maze mask...
  bool exclusionHasBox_ = true;      // ...and exclusionBox_ with it
  MazeLayout exclusionLayout_;
};
