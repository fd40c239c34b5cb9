#include "cli/score_video.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "analysis/frame_tracker.h"
#include "analysis/maze/find.h"
#include "analysis/maze_layout.h"
#include "analysis/pipeline.h"
#include "analysis/truncate.h"
#include "cli/plot.h"
#include "cli/video_settings.h"
#include "video/result_codes.h"

namespace {

// what, followed by why when that is known: "not a video: Invalid data
// found when processing input".
std::string withReason(const std::string& what, const std::string& why) {
  return why.empty() ? what : what + ": " + why;
}

// Failed opens whose cause lies outside the file (openFailureMayPass):
// memory short, and whatever the system refused (a permission, a read).
const char* const kOutOfMemory = "out of memory";
const char* const kCannotOpen = "cannot open the video";

// Whether the file at path is an MP4 or QuickTime file (its first box is
// "ftyp") whose top-level boxes hold no "moov", the index of its frames:
// what a recording or a copy cut short leaves, since the index is written
// last.
bool mp4IndexMissing(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bool first = true;
  bool missing = false;
  for (int box = 0; box < 10000; ++box) {
    unsigned char head[16];
    if (std::fread(head, 1, 8, file) != 8) {
      missing = !first;  // the boxes ended without the index
      break;
    }
    const std::string type(reinterpret_cast<const char*>(head + 4), 4);
    if (first && type != "ftyp") break;
    first = false;
    if (type == "moov") break;
    uint64_t size = 0;
    for (int i = 0; i < 4; ++i) size = size << 8 | head[i];
    uint64_t header = 8;
    if (size == 1) {  // a 64-bit size follows
      if (std::fread(head + 8, 1, 8, file) != 8) {
        missing = true;
        break;
      }
      size = 0;
      for (int i = 8; i < 16; ++i) size = size << 8 | head[i];
      header = 16;
    }
    // Size 0: the box runs to the end of the file; so does a box cut short.
    const uint64_t skip = size - header;
    if (size == 0 || size < header ||
        std::fseek(file, static_cast<long>(std::min<uint64_t>(skip, LONG_MAX)), SEEK_CUR) != 0) {
      missing = true;
      break;
    }
  }
  std::fclose(file);
  return missing;
}

// A short reason for a failed open of the file at path, from the
// detector's result code and its words for the failure.
std::string openFailure(const std::string& path, int32_t code, const std::string& why) {
  switch (code) {
    case E_FILE_NOT_FOUND: return withReason("file not found", why);
    case VFW_E_INVALID_FILE_FORMAT:
      if (mp4IndexMissing(path)) {
        return "incomplete file: its index (moov) is missing, as a recording or a copy cut short "
               "leaves it";
      }
      return withReason("not a video", why);
    case VX_E_NOT_VIDEO: return withReason("no video stream", why);
    case VX_E_DECODE: return withReason("cannot decode the video", why);
    case E_OUTOFMEMORY: return withReason(kOutOfMemory, why);
    case E_INVALIDARG:
    case VX_E_FRAME_SIZE: return withReason("unsupported frame size", why);
    default: break;
  }
  if (!why.empty()) return withReason(kCannotOpen, why);
  char text[64];
  std::snprintf(text, sizeof text, "%s (code %d)", kCannotOpen, code);
  return text;
}

// Where the file at path cannot be a video at all; empty when it may be one.
std::string fileProblem(const std::string& path) {
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(st)) return "file not found";
  if (std::filesystem::is_directory(st)) return "is a folder";
  return std::string();
}

// Mean position of the active pixels of the whole frame.
void measureActivePixels(const FrameTracker& tracker, StepRecord* step) {
  const uint8_t* mask = tracker.activeMask.get();
  int64_t count = 0;
  int64_t sumX = 0;
  int64_t sumY = 0;
  for (int32_t y = 0; y < tracker.height; ++y) {
    const uint8_t* row = mask + static_cast<int64_t>(y) * tracker.width;
    int64_t rowCount = 0;
    for (int32_t x = 0; x < tracker.width; ++x) {
      rowCount += row[x];
      sumX += row[x] != 0 ? x : 0;
    }
    count += rowCount;
    sumY += rowCount * y;
  }
  step->activePixels = static_cast<int32_t>(count);
  if (count > 0) {
    step->centroidX = static_cast<double>(sumX) / static_cast<double>(count);
    step->centroidY = static_cast<double>(sumY) / static_cast<double>(count);
  }
}

StepRecord recordStep(const FrameTracker& tracker, double position, bool analysed,
                      const RunScores& scores) {
  StepRecord step;
  step.position = position;
  step.analysed = analysed;
  step.region = tracker.currentRegion;
  step.entered = analysed && tracker.entered;
  std::copy(tracker.regionRatio, tracker.regionRatio + kRegionCount, step.ratio);
  step.pixelCount = tracker.activeTotal;
  if (analysed) {
    measureActivePixels(tracker, &step);
    step.mazeCentroidX = tracker.centroidX;
    step.mazeCentroidY = tracker.centroidY;
    step.centroidRegion = tracker.centroidRegion;
    step.exposure = tracker.exposureGain;
  }
  step.scores = scores;
  return step;
}

// Record time the run reaches at most: up to the time limit, or until the
// position passes the end of the stream.
double expectedRunLength(double streamLength, double start, double recordLimit) {
  const double toEnd = streamLength - start + kPlaybackStep;
  return std::max(0.0, std::min(toEnd, recordLimit + kPlaybackStep));
}

// Where the decodable frames end, once a grab has reached the last of them.
struct FramesEnd {
  bool known = false;
  double end = 0;  // the last frame's presentation time plus one frame's duration
};

// After a successful grab: notes where the frames end when the grab reached
// the last frame. A detector that cannot tell leaves it unknown.
void noteFramesEnd(const FrameTracker& tracker, FramesEnd* frames) {
  if (frames->known) return;
  double shown = 0;
  bool last = false;
  if (tracker.mediaDet->getGrabbedFrame(&shown, &last) < 0 || !last) return;
  const double frameDuration = tracker.frameRate > 0 ? 1.0 / tracker.frameRate : 0.0;
  frames->known = true;
  // A damaged file can time its last frame before the stream's start; the
  // frames then end where they begin.
  frames->end = std::max(shown, 0.0) + std::min(frameDuration, kTruncationMargin);
}

bool truncated(const FramesEnd& frames, double streamLength) {
  return frames.known && streamLength - frames.end > kTruncationMargin;
}

// Grabs samples' capacity of frames spread over [from, to) and keeps their gray
// levels, and their warmth levels in *warmth when it has room for them;
// frames past the end of a truncated video are left out. False when no
// frame could be read.
bool sampleFrames(FrameTracker& tracker, const AnalysisSettings& settings, double from, double to,
                  FramesEnd* frames, FrameSamples* samples, FrameSamples* warmth,
                  const std::atomic<int>* stop) {
  for (double t : sampleTimes(from, to, samples->capacity())) {
    if (stop != nullptr && *stop != 0) break;  // the caller sees the stop
    if (truncated(*frames, tracker.streamLength) && !(frames->end > t)) break;
    if (!processFrame(tracker, settings, t)) continue;
    noteFramesEnd(tracker, frames);
    if (truncated(*frames, tracker.streamLength) && !(frames->end > t)) break;
    samples->add(tracker.rgbBuf.get());
    if (warmth->pixels() > 0) warmth->add(tracker.rgbBuf.get());
  }
  return samples->count() > 0;
}

// A copy of plane (one byte a pixel) whose excluded box holds the levels
// of the nearest pixels beyond its sides within the frame: the straight
// edges about it run on into it, and none of its own shows. Unchanged
// when the box is empty or covers the frame.
std::vector<uint8_t> withBoxFilled(const uint8_t* plane, int64_t width, int64_t height,
                                   const ExcludedPixels& box) {
  std::vector<uint8_t> out(plane, plane + width * height);
  if (box.empty()) return out;
  for (int64_t y = box.y0; y < box.y1; ++y) {
    for (int64_t x = box.x0; x < box.x1; ++x) {
      // Distances to the pixels just beyond each side, where they exist.
      int64_t best = -1, from = 0;
      auto consider = [&](bool exists, int64_t distance, int64_t index) {
        if (exists && (best < 0 || distance < best)) best = distance, from = index;
      };
      consider(box.x0 > 0, x - box.x0 + 1, y * width + box.x0 - 1);
      consider(box.x1 < width, box.x1 - x, y * width + box.x1);
      consider(box.y0 > 0, y - box.y0 + 1, (box.y0 - 1) * width + x);
      consider(box.y1 < height, box.y1 - y, box.y1 * width + x);
      if (best < 0) return out;
      out[static_cast<size_t>(y * width + x)] = plane[from];
    }
  }
  return out;
}

// A gray picture as top-down RGB.
std::vector<uint8_t> grayPicture(const uint8_t* gray, int64_t pixels) {
  std::vector<uint8_t> rgb(static_cast<size_t>(pixels) * 3);
  for (int64_t i = 0; i < pixels; ++i) {
    rgb[static_cast<size_t>(3 * i)] = rgb[static_cast<size_t>(3 * i + 1)] =
        rgb[static_cast<size_t>(3 * i + 2)] = gray[i];
  }
  return rgb;
}

// A top-down RGB picture's gray levels.
std::vector<uint8_t> grayLevels(const uint8_t* rgb, int64_t pixels) {
  std::vector<uint8_t> gray(static_cast<size_t>(pixels));
  for (int64_t i = 0; i < pixels; ++i) {
    const uint8_t* p = rgb + 3 * i;
    gray[static_cast<size_t>(i)] =
        static_cast<uint8_t>((299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000);
  }
  return gray;
}

// Automatic thresholds answer for what they let through. A tracked animal
// passes the centre between arms, so arm-to-arm leaps (VideoResult::armLeaps)
// are rare in its steps; where the thresholds let noise (grain in dim light)
// or a second moving thing through, the "animal" hops about, and a good
// share of the region changes are leaps: at least kLeastArmLeaps of them and
// kArmLeapShare of the changes. Where they hide the animal in the noise
// instead, most steps place it nowhere: fewer than kLeastPlacedShare of the
// analysed steps place it. Either way the run is untrustworthy; an empty
// string where it is not.
constexpr int kLeastArmLeaps = 3;
constexpr double kArmLeapShare = 0.1;
constexpr double kLeastPlacedShare = 0.5;

std::string trackingDoubt(const VideoResult& r, const AnalysisSettings& settings) {
  char thresholds[96];
  std::snprintf(thresholds, sizeof thresholds,
                "at pixel threshold %g and pixel count threshold %g", settings.pixelThreshold,
                settings.pixelCountThreshold);
  char text[384];
  if (r.armLeaps >= kLeastArmLeaps && r.armLeaps >= kArmLeapShare * r.regionChanges) {
    std::snprintf(text, sizeof text,
                  "tracking unsure: in %d of %d region changes the animal leapt from one arm "
                  "to another within a step of %.1f s, past the centre; %s, noise or something "
                  "else moving passes for it",
                  r.armLeaps, r.regionChanges, kPlaybackStep, thresholds);
    return text;
  }
  if (r.analysedSteps > 0 && r.placedSteps < kLeastPlacedShare * r.analysedSteps) {
    std::snprintf(text, sizeof text,
                  "tracking unsure: only %d of %d steps placed the animal in a region, %s; "
                  "for most of the run it is out of view or the noise hides it",
                  r.placedSteps, r.analysedSteps, thresholds);
    return text;
  }
  return std::string();
}

std::string truncationText(double framesEnd, double streamLength) {
  char text[96];
  std::snprintf(text, sizeof text, "truncated: frames end at %.1f s of %.1f s", framesEnd,
                streamLength);
  return text;
}

// Whether the boundary's centre lies outside the frame, with *error saying so.
bool centreOutside(const FrameTracker& tracker, const AnalysisSettings& settings,
                   std::string* error) {
  if (truncateValue(settings.boundaryX0) <= tracker.width &&
      truncateValue(settings.boundaryY0) <= tracker.height) {
    return false;
  }
  char text[96];
  std::snprintf(text, sizeof text, "boundary centre outside the %dx%d frame", tracker.width,
                tracker.height);
  *error = text;
  return true;
}

// Record time by which a step's end may miss a bin's end and still close it:
// record times are sums of steps, off by rounding.
constexpr double kBinSlack = 1e-6;

// The status of a video scored without a background.
const char* const kNoBackground =
    "no background: every pixel above the pixel threshold counted as the animal "
    "(give --background-at SECONDS or median)";

// Gives each step its point's values: the analysed steps are the track's
// points, in order.
void giveTrackValues(const std::vector<TrackStepValues>& values, std::vector<StepRecord>* steps) {
  size_t next = 0;
  double distance = 0;
  for (StepRecord& step : *steps) {
    if (step.analysed && next < values.size()) {
      step.track = values[next++];
      distance = step.track.distance;
    } else {
      step.track = TrackStepValues{};
      step.track.distance = distance;
    }
  }
}

}  // namespace

bool openFailureMayPass(const std::string& status) {
  for (const char* start : {kOutOfMemory, kCannotOpen})
    if (status.rfind(start, 0) == 0) return true;
  return false;
}

std::optional<double> VideoResult::pixelsPerCm() const {
  if (scoredWith.scale) return scoredWith.scale;
  const double r = scoredWith.settings.boundaryR;
  if (scoredWith.armWidthCm && r > 0) return 2 * r / *scoredWith.armWidthCm;
  return std::nullopt;
}

std::string VideoResult::status() const {
  if (!ok()) return error;
  if (framesEnd >= 0) return truncationText(framesEnd, streamLength);
  if (endedShort >= 0) {
    char text[96];
    std::snprintf(text, sizeof text, "short: the video ends after %.1f s of the %.1f s asked",
                  endedShort, scoredWith.duration.value_or(0));
    return text;
  }
  if (noBackground) return kNoBackground;
  return "ok";
}

ScoreOptions settledOptions(const ScoreOptions& options) {
  ScoreOptions settled = options;
  settled.settings.mazeMask = options.mazeMask.value_or(options.searchesMaze());
  settled.mazeMask = settled.settings.mazeMask;
  settled.squarePixels = options.squarePixels.value_or(options.searchesMaze());
  settled.settings.followExposure = options.followExposure.value_or(options.usesMedian());
  settled.followExposure = settled.settings.followExposure;
  return settled;
}

VideoResult scoreVideo(const std::string& path, const ScoreOptions& options,
                       const ProgressFn& progress, const std::atomic<int>* stop) {
  VideoResult result;
  result.file = path;
  result.scoredWith = settledOptions(options);
  result.error = fileProblem(path);
  if (!result.ok()) return result;
  if (options.followsCamera() && (options.mazeGiven & kMazePlaced) != kMazePlaced) {
    result.error =
        "a maze picture is given without the maze marked on it: give x0, y0, r and angle with it "
        "(verdaxel-mark writes all of them)";
    return result;
  }
  if (options.measuresAnimal() && !options.settings.removeBackground) {
    result.error =
        "cannot measure the animal: it is measured against the background, whose removal is "
        "turned off; give the pixel threshold, the pixel count threshold and the animal, or "
        "remove the background";
    return result;
  }

  FrameTracker tracker;
  tracker.failureLog = nullptr;  // failures become the video's status instead
  tracker.measureCentroid = true;  // the animal's place at each step, for its track
  tracker.squarePixels = *result.scoredWith.squarePixels;
  AnalysisSettings& settings = result.scoredWith.settings;
  if (options.followsCamera()) result.marked = settings;

  // As Open File does: position 0, open, process the first frame.
  double position = 0;
  tracker.openVideo(path.c_str(), options.excludeBox);
  if (tracker.mediaDet == nullptr || tracker.hr < 0) {
    result.error = openFailure(path, tracker.hr, tracker.failureReason);
    return result;
  }
  result.width = tracker.width;
  result.height = tracker.height;
  result.pixelAspectNum = tracker.pixelAspectNum;
  result.pixelAspectDen = tracker.pixelAspectDen;
  result.streamLength = tracker.streamLength;
  if (!options.searchesMaze() && !options.mazeOnly && !options.followsCamera() &&
      centreOutside(tracker, settings, &result.error)) {
    return result;
  }
  // The picture the maze was marked on, read before the frames are.
  std::vector<uint8_t> marked;
  if (options.followsCamera()) {
    int markedWidth = 0, markedHeight = 0;
    std::string problem;
    if (!readGrayPicture(options.mazePicture, &markedWidth, &markedHeight, &marked, &problem)) {
      result.error = "maze picture " + inQuotes(options.mazePicture) + ": " + problem;
      return result;
    }
    if (markedWidth != tracker.width || markedHeight != tracker.height) {
      result.error = "maze picture " + inQuotes(options.mazePicture) + " is " +
                     std::to_string(markedWidth) + "x" + std::to_string(markedHeight) +
                     ", the video's frames " + std::to_string(tracker.width) + "x" +
                     std::to_string(tracker.height) + ": not a picture of this camera's view";
      return result;
    }
  }
  FramesEnd frames;
  if (!processFrame(tracker, settings, position)) {
    result.error = withReason("cannot read the first frame", tracker.failureReason);
    return result;
  }
  noteFramesEnd(tracker, &frames);
  // Times past the end would quietly score nothing, or save the last frame
  // as background: refused instead.
  if (!(tracker.streamLength > 0)) {
    result.error = "the video states no length (a damaged or truncated file?)";
    return result;
  }
  if (options.backgroundAt && !(tracker.streamLength > *options.backgroundAt)) {
    result.error = "background time past the end of the video";
    return result;
  }
  if (!(tracker.streamLength > options.start)) {
    result.error = "start past the end of the video";
    return result;
  }

  // The span the run will score, which the median's frames are spread over.
  const double spanEnd = std::min(tracker.streamLength, options.start + options.recordLimit());
  const bool sampling = options.measuresAnimal() || options.usesMedian();
  // The maze is searched in the median's warmth too (findMazeInMedian).
  const bool keepsWarmth = options.searchesMaze() && options.usesMedian();
  const int sampled = medianFrameCount(tracker.pixelCount, keepsWarmth ? 2 : 1);
  if (sampling && sampled == 0) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "frames of %dx%d are too large to keep %d of them for the median background",
                  tracker.width, tracker.height, kLeastMedianFrames);
    result.error = text;
    return result;
  }
  FrameSamples samples(sampling ? tracker.width : 0, sampling ? tracker.height : 0, sampled);
  FrameSamples warmth(keepsWarmth ? tracker.width : 0, keepsWarmth ? tracker.height : 0, sampled,
                      SampleLevels::kWarmth);
  if (samples.pixels() > 0) {
    const bool read =
        sampleFrames(tracker, settings, options.start, spanEnd, &frames, &samples, &warmth, stop);
    // Stopped while the frames are read, as in the run.
    if (stop != nullptr && *stop != 0) {
      result.interrupted = true;
      return result;
    }
    if (!read) {
      result.error = "cannot read frames for the median background";
      return result;
    }
  }

  // Move to the background time and save that frame's gray levels, or take
  // the median of the frames sampled.
  std::vector<uint8_t> picture;  // the background as a picture, for the maze and the plot
  if (options.usesMedian()) {
    samples.median(tracker.backgroundBuf.get());
    picture = grayPicture(tracker.backgroundBuf.get(), tracker.pixelCount);
  } else if (options.backgroundAt) {
    position = *options.backgroundAt;
    if (!processFrame(tracker, settings, position)) {
      result.error = withReason("cannot read the background frame", tracker.failureReason);
      return result;
    }
    noteFramesEnd(tracker, &frames);
    if (truncated(frames, tracker.streamLength) && !(frames.end > position)) {
      result.error = "background time past the end of the frames (" +
                     truncationText(frames.end, tracker.streamLength) + ")";
      return result;
    }
    saveBackground(tracker);
  }
  const uint8_t* shown = picture.empty() ? tracker.rgbBuf.get() : picture.data();

  // The boundary from the background, else the first frame.
  // What the exclude box hides (a time stamp) is no part of the scene: the
  // maze is searched, and the animal measured, without it.
  const ExcludedPixels blanked = settings.excludeBox
                                     ? excludedPixels(options.excludeBox, tracker.width,
                                                      tracker.height)
                                     : ExcludedPixels{};
  // Kept before the maze is searched: a video whose maze is not found gets
  // the picture it was searched in, to give the maze by hand from.
  if (options.keepFrame) result.frame.assign(shown, shown + tracker.byteCount);
  if (options.searchesMaze()) {
    // rgbBuf holds the last frame sampled for the median.
    std::vector<uint8_t> warmthMedian(static_cast<size_t>(warmth.pixels()));
    if (warmth.count() > 0) warmth.median(warmthMedian.data());
    if (!blanked.empty() && warmth.count() > 0)
      warmthMedian = withBoxFilled(warmthMedian.data(), tracker.width, tracker.height, blanked);
    result.maze =
        picture.empty()
            ? findMaze(shown, tracker.width, tracker.height)
            : findMazeInMedian(
                  withBoxFilled(tracker.backgroundBuf.get(), tracker.width, tracker.height, blanked)
                      .data(),
                  warmth.count() > 0 ? warmthMedian.data() : nullptr, tracker.rgbBuf.get(),
                  tracker.width, tracker.height);
    const MazeFit& maze = result.maze;
    if (!maze.found) {
      result.error = "no maze found: " + maze.reason;
      return result;
    }
    // Each value found, unless it was given by hand: that one wins.
    const auto found = [&](unsigned value) { return (options.mazeGiven & value) == 0; };
    if (found(kMazeX0)) settings.boundaryX0 = maze.geometry.x0;
    if (found(kMazeY0)) settings.boundaryY0 = maze.geometry.y0;
    if (found(kMazeR)) settings.boundaryR = maze.geometry.r;
    // In hundredths of a degree, as the summary writes it, so that the
    // summary's settings score the video again exactly.
    if (found(kMazeAngle)) {
      settings.angle = std::round(maze.angle * 100) / 100;
      if (!(settings.angle > -90)) settings.angle += 180;
    }
    if (found(kMazeSkew)) settings.skew = std::round(maze.skew * 100) / 100;
    // The longest arm: the mask keeps every arm whole.
    if (found(kMazeArmLength)) {
      settings.armLength =
          std::ceil(*std::max_element(maze.armLength, maze.armLength + kRegionCount - 1));
    }
    result.mazeFound = true;
    if (!options.mazeOnly && centreOutside(tracker, settings, &result.error)) return result;
  } else if (options.followsCamera()) {
    // The camera's view now against the one the maze was marked on.
    const std::vector<uint8_t> now = grayLevels(shown, tracker.pixelCount);
    result.camera =
        alignCamera(withBoxFilled(marked.data(), tracker.width, tracker.height, blanked).data(),
                    withBoxFilled(now.data(), tracker.width, tracker.height, blanked).data(),
                    tracker.width, tracker.height);
    if (!result.camera.aligned) {
      result.error = "camera moved: " + result.camera.problem;
      return result;
    }
    followCamera(result.camera, &settings);
    if (!options.mazeOnly && centreOutside(tracker, settings, &result.error)) return result;
  }
  if (options.mazeOnly) return result;

  // The animal against the background, where it can be counted; with a
  // median background, measured also where every value is given, to find
  // an animal that rested in one place for over half the span. The median
  // holds it there: the floor it left is mended in, and the animal measured
  // again against the mended background.
  const bool measures = options.measuresAnimal();
  AnimalEstimate animal;
  if (measures || options.usesMedian()) {
    AnimalHints hints;
    if (!options.autoAnimal) hints.dark = settings.invertLevels;
    if (!options.autoPixelThreshold) hints.pixelThreshold = truncateValue(settings.pixelThreshold);
    const double r = truncateValue(settings.boundaryR);
    hints.reach = 2.0 * r;
    hints.leastPixels = kLeastBodyShare * r * r;
    const std::vector<uint8_t> area =
        countableArea(tracker.width, tracker.height, settings, blanked);
    if (settings.followExposure) samples.followExposure(tracker.backgroundBuf.get(), area.data());
    animal = estimateAnimal(samples, tracker.backgroundBuf.get(), area.data(), hints);
    if (options.usesMedian()) {
      result.restMended =
          animal.found ? mendRestingAnimal(samples, tracker.backgroundBuf.get(), area.data(),
                                           animal.dark, animal.movingLevel, animal.pixelThreshold,
                                           kAnimalShare * animal.animalPixels)
                       : 0;
      if (result.restMended > 0) {
        if (options.keepFrame) {
          result.frame = grayPicture(tracker.backgroundBuf.get(), tracker.pixelCount);
        }
        if (measures) {
          const bool darkMeasured = animal.darkMeasured;
          hints.dark = animal.dark;
          animal = estimateAnimal(samples, tracker.backgroundBuf.get(), area.data(), hints);
          animal.darkMeasured = darkMeasured;
        }
      }
    }
  }
  if (measures) {
    result.animal = std::move(animal);
    if (!result.animal.found) {
      result.error = "no animal found: " + result.animal.reason;
      return result;
    }
    settings.invertLevels = result.animal.dark;
    if (options.autoPixelThreshold) settings.pixelThreshold = result.animal.pixelThreshold;
    if (options.autoPixelCountThreshold) {
      settings.pixelCountThreshold = result.animal.pixelCountThreshold;
    }
  }

  // The run ends at the first position not before the end of the stream,
  // or of the frames when they end early.
  double runEnd = tracker.streamLength;
  const double start = options.start;
  if (truncated(frames, tracker.streamLength)) {
    runEnd = frames.end;
    result.framesEnd = frames.end;
    if (!(runEnd > start)) {
      result.error = "start past the end of the frames (" +
                     truncationText(frames.end, tracker.streamLength) + ")";
      return result;
    }
  }

  // Record pressed at the start position. Moving there would process its
  // frame, but the run resets the region state and every step analyses its
  // own frame, so nothing of that frame reaches the scores: it is skipped.
  position = start;
  const double runLength = expectedRunLength(runEnd, start, options.recordLimit());
  const size_t stepsAtMost = static_cast<size_t>(runLength / kPlaybackStep) + 2;
  if (options.keepSteps) result.steps.reserve(stepsAtMost);
  RecordingRun run(tracker, settings.ratioThreshold, options.recordLimit());
  std::vector<TrackPoint> track;
  track.reserve(stepsAtMost);
  // Bins: each closed once the step that ends at or past its end is scored.
  double binStart = 0;
  if (options.binSeconds) {
    result.bins.reserve(static_cast<size_t>(std::ceil(runLength / *options.binSeconds)) + 2);
  }
  RunScores scores;
  bool pastFrames = false;  // a step began after the end of the frames
  int lastPlaced = kNoRegion;  // the region the step before placed the animal in
  if (runEnd > position) {
    while (run.mayBeginStep()) {
      if (stop != nullptr && *stop != 0) {
        result.interrupted = true;
        return result;
      }
      const double from = position;
      scores = run.scores();
      const int regionBefore = tracker.currentRegion;
      run.beginStep(position, kPlaybackStep);
      // Nothing shows the steps' pictures: only the counts are made.
      const bool analysed =
          processFrame(tracker, settings, position, PipelineOutputs::kCountsOnly);
      if (analysed && !frames.known) {
        noteFramesEnd(tracker, &frames);
        if (truncated(frames, tracker.streamLength)) {
          runEnd = frames.end;
          result.framesEnd = frames.end;
          // The step before was already the last one of a run that ends there.
          pastFrames = !(runEnd > from);
          if (pastFrames) break;
        }
      }
      run.scoreStep(analysed, kPlaybackStep);
      if (!analysed) ++result.unreadSteps;
      if (tracker.currentRegion != regionBefore) ++result.regionChanges;
      result.analysedSteps += analysed;
      result.placedSteps += analysed && tracker.decided;
      if (analysed && settings.followExposure) {
        const double gain = tracker.exposureGain;
        const bool first = result.exposureHigh == 0;
        result.exposureLow = first ? gain : std::min(result.exposureLow, gain);
        result.exposureHigh = first ? gain : std::max(result.exposureHigh, gain);
      }
      if (analysed && tracker.decided) {
        const int placed = tracker.currentRegion;
        if (lastPlaced != kNoRegion && lastPlaced != REGION_CENTER && placed != REGION_CENTER &&
            placed != lastPlaced) {
          ++result.armLeaps;
        }
        lastPlaced = placed;
      } else {
        lastPlaced = kNoRegion;
      }
      if (options.keepSteps) {
        result.steps.push_back(recordStep(tracker, position, analysed, run.scores()));
      }
      if (analysed) track.push_back(trackPointOf(tracker));
      if (options.binSeconds && run.scores().elapsed >= binStart + *options.binSeconds - kBinSlack) {
        const double binEnd = binStart + *options.binSeconds;
        result.bins.push_back(TimeBin{binStart, binEnd, run.scores(), 0, track.size()});
        binStart = binEnd;
      }
      if (progress) progress(run.scores().elapsed, expectedRunLength(runEnd, start, options.recordLimit()));
      if (!(runEnd > position)) break;
    }
  }
  if (!pastFrames) scores = run.scores();
  if (pastFrames && scores.elapsed == 0) {
    result.error = "start past the end of the frames (" +
                   truncationText(result.framesEnd, tracker.streamLength) + ")";
    return result;
  }
  result.scores = scores;
  if (options.binSeconds && scores.elapsed > binStart + kBinSlack) {
    result.bins.push_back(TimeBin{binStart, scores.elapsed, scores, 0, track.size()});
  }
  std::vector<TrackStepValues> values;  // each point's, for the steps kept and the bins
  result.track = measureTrack(track, kPlaybackStep, settings.boundaryR, TrackTuning{},
                              options.keepSteps || options.binSeconds ? &values : nullptr);
  giveTrackValues(values, &result.steps);
  for (TimeBin& bin : result.bins) {
    if (bin.trackEnd > 0 && bin.trackEnd <= values.size()) {
      bin.distance = values[bin.trackEnd - 1].distance;
    }
  }
  if (options.duration && result.framesEnd < 0 && run.mayBeginStep()) {
    result.endedShort = scores.elapsed;
  }
  result.noBackground = !options.hasBackground();
  if (options.autoPixelThreshold || options.autoPixelCountThreshold) {
    result.error = trackingDoubt(result, settings);
  }
  return result;
}
