#include "analysis/scoring_stages.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "analysis/maze_layout.h"
#include "analysis/number_text.h"
#include "analysis/pipeline.h"
#include "analysis/truncate.h"
#include "video/result_codes.h"

namespace {

// what, followed by why when that is known: "not a video: Invalid data
// found when processing input".
std::string withReason(const std::string& what, const std::string& why) {
  return why.empty() ? what : what + ": " + why;
}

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

// Why the tracker could not open the file at path, from the detector's
// result code and its words for the failure.
Problem openFailure(const std::string& path, int32_t code, const std::string& why) {
  switch (code) {
    case E_FILE_NOT_FOUND:
      return {Failure::kNoFile, withReason("file not found", why)};
    case VFW_E_INVALID_FILE_FORMAT:
      if (mp4IndexMissing(path)) {
        return {Failure::kNotVideo,
                "incomplete file: its index (moov) is missing, as a recording or a copy cut short "
                "leaves it"};
      }
      return {Failure::kNotVideo, withReason("not a video", why)};
    case VX_E_NOT_VIDEO:
      return {Failure::kNotVideo, withReason("no video stream", why)};
    case VX_E_DECODE:
      return {Failure::kNotVideo, withReason("cannot decode the video", why)};
    // Causes outside the file, which may pass: memory short, and whatever
    // the system refused (a permission, a read).
    case E_OUTOFMEMORY:
      return {Failure::kNotOpened, withReason("out of memory", why)};
    case E_INVALIDARG:
    case VX_E_FRAME_SIZE:
      return {Failure::kNotVideo, withReason("unsupported frame size", why)};
    default:
      break;
  }
  if (!why.empty()) return {Failure::kNotOpened, withReason("cannot open the video", why)};
  return {Failure::kNotOpened, "cannot open the video (code " + wholeText(code) + ")"};
}

}  // namespace

Problem checkFile(const std::string& path) {
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(st)) return {Failure::kNoFile, "file not found"};
  if (std::filesystem::is_directory(st)) return {Failure::kNoFile, "is a folder"};
  return Problem();
}

namespace {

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

// Record time by which a step's end may miss a bin's end and still close it:
// record times are sums of steps, off by rounding.
constexpr double kBinSlack = 1e-6;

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

}  // namespace

std::string truncationText(double framesEnd, double streamLength) {
  return "truncated: frames end at " + fixedText(framesEnd, 1) + " s of " +
         fixedText(streamLength, 1) + " s";
}

namespace {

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

}  // namespace

// A gray picture as top-down RGB.
std::vector<uint8_t> grayPicture(const uint8_t* gray, int64_t pixels) {
  std::vector<uint8_t> rgb(static_cast<size_t>(pixels) * 3);
  for (int64_t i = 0; i < pixels; ++i) {
    rgb[static_cast<size_t>(3 * i)] = rgb[static_cast<size_t>(3 * i + 1)] =
        rgb[static_cast<size_t>(3 * i + 2)] = gray[i];
  }
  return rgb;
}

Problem openForScoring(FrameTracker& tracker, const std::string& path, const ExcludeBox& box) {
  tracker.openVideo(path.c_str(), box);
  if (tracker.mediaDet == nullptr || tracker.hr < 0) {
    return openFailure(path, tracker.hr, tracker.failureReason);
  }
  return Problem();
}

Problem readFirstFrame(FrameTracker& tracker, const AnalysisSettings& settings, FramesEnd* frames) {
  if (!processFrame(tracker, settings, 0)) {
    return {Failure::kUnreadable, withReason("cannot read the first frame", tracker.failureReason)};
  }
  noteFramesEnd(tracker, frames);
  if (!(tracker.streamLength > 0)) {
    return {Failure::kUnreadable, "the video states no length (a damaged or truncated file?)"};
  }
  return Problem();
}

// Times past the end would quietly score nothing, or save the last frame as
// background: refused instead.
Problem checkTimes(const FrameTracker& tracker, std::optional<double> backgroundAt, double start) {
  if (backgroundAt && !(tracker.streamLength > *backgroundAt)) {
    return {Failure::kOutOfRange, "background time past the end of the video"};
  }
  if (!(tracker.streamLength > start)) {
    return {Failure::kOutOfRange, "start past the end of the video"};
  }
  return Problem();
}

Problem checkCentre(const FrameTracker& tracker, const AnalysisSettings& settings) {
  if (truncateValue(settings.boundaryX0) <= tracker.width &&
      truncateValue(settings.boundaryY0) <= tracker.height) {
    return Problem();
  }
  return {Failure::kOutOfRange, "boundary centre outside the " + wholeText(tracker.width) + "x" +
                                   wholeText(tracker.height) + " frame"};
}

SampledFrames sampleVideo(FrameTracker& tracker, const AnalysisSettings& settings,
                          const SampleRequest& request, FramesEnd* frames,
                          const std::atomic<int>* stop) {
  SampledFrames out;
  const int sampled = medianFrameCount(tracker.pixelCount, request.warmth ? 2 : 1);
  if (sampled == 0) {
    out.problem = {Failure::kNotVideo, "frames of " + wholeText(tracker.width) + "x" +
                                           wholeText(tracker.height) + " are too large to keep " +
                                           wholeText(kLeastMedianFrames) +
                                           " of them for the median background"};
    return out;
  }
  out.gray = FrameSamples(tracker.width, tracker.height, sampled);
  if (request.warmth) {
    out.warmth = FrameSamples(tracker.width, tracker.height, sampled, SampleLevels::kWarmth);
  }
  if (out.gray.pixels() == 0) return out;
  for (double t : sampleTimes(request.from, request.to, out.gray.capacity())) {
    if (stop != nullptr && *stop != 0) break;
    if (frames->cutShort(tracker.streamLength) && !(frames->end > t)) break;
    if (!processFrame(tracker, settings, t)) continue;
    noteFramesEnd(tracker, frames);
    if (frames->cutShort(tracker.streamLength) && !(frames->end > t)) break;
    out.gray.add(tracker.rgbBuf.get());
    if (out.warmth.pixels() > 0) out.warmth.add(tracker.rgbBuf.get());
  }
  if (stop != nullptr && *stop != 0) {
    out.stopped = true;
  } else if (out.gray.count() == 0) {
    out.problem = {Failure::kUnreadable, "cannot read frames for the median background"};
  }
  return out;
}

Background makeBackground(FrameTracker& tracker, const AnalysisSettings& settings,
                          const SampledFrames& samples, bool median,
                          std::optional<double> backgroundAt, FramesEnd* frames) {
  Background out;
  if (median) {
    samples.gray.median(tracker.backgroundBuf.get());
    out.picture = grayPicture(tracker.backgroundBuf.get(), tracker.pixelCount);
  } else if (backgroundAt) {
    const double position = *backgroundAt;
    if (!processFrame(tracker, settings, position)) {
      out.problem = {Failure::kUnreadable,
                     withReason("cannot read the background frame", tracker.failureReason)};
      return out;
    }
    noteFramesEnd(tracker, frames);
    if (frames->cutShort(tracker.streamLength) && !(frames->end > position)) {
      out.problem = {Failure::kOutOfRange, "background time past the end of the frames (" +
                                               truncationText(frames->end, tracker.streamLength) +
                                               ")"};
      return out;
    }
    saveBackground(tracker);
  }
  return out;
}

PlacedMaze placeMaze(const FrameTracker& tracker, const Background& background,
                     const SampledFrames& samples, const ExcludedPixels& blanked,
                     const MazeRequest& request, AnalysisSettings* settings) {
  PlacedMaze out;
  const uint8_t* shown = background.shown(tracker);
  if (request.search) {
    const FrameSamples& warmth = samples.warmth;
    // rgbBuf holds the last frame sampled for the median.
    std::vector<uint8_t> warmthMedian(static_cast<size_t>(warmth.pixels()));
    if (warmth.count() > 0) warmth.median(warmthMedian.data());
    if (!blanked.empty() && warmth.count() > 0)
      warmthMedian = withBoxFilled(warmthMedian.data(), tracker.width, tracker.height, blanked);
    out.fit = background.picture.empty()
                  ? findMaze(shown, tracker.width, tracker.height)
                  : findMazeInMedian(withBoxFilled(tracker.backgroundBuf.get(), tracker.width,
                                                   tracker.height, blanked)
                                         .data(),
                                     warmth.count() > 0 ? warmthMedian.data() : nullptr,
                                     tracker.rgbBuf.get(), tracker.width, tracker.height);
    const MazeFit& maze = out.fit;
    if (!maze.found) {
      out.problem = {Failure::kNoMaze, "no maze found: " + maze.reason};
      return out;
    }
    // Each value found, unless it was given by hand: that one wins.
    const auto found = [&](unsigned value) { return (request.given & value) == 0; };
    if (found(kMazeX0)) settings->boundaryX0 = maze.geometry.x0;
    if (found(kMazeY0)) settings->boundaryY0 = maze.geometry.y0;
    if (found(kMazeR)) settings->boundaryR = maze.geometry.r;
    // In hundredths of a degree, as the summary writes it, so that the
    // summary's settings score the video again exactly.
    if (found(kMazeAngle)) {
      settings->angle = std::round(maze.angle * 100) / 100;
      if (!(settings->angle > -90)) settings->angle += 180;
    }
    if (found(kMazeSkew)) settings->skew = std::round(maze.skew * 100) / 100;
    // The longest arm: the mask keeps every arm whole.
    if (found(kMazeArmLength)) {
      settings->armLength =
          std::ceil(*std::max_element(maze.armLength, maze.armLength + kRegionCount - 1));
    }
    out.found = true;
  } else if (request.marked != nullptr) {
    // The camera's view now against the one the maze was marked on.
    const std::vector<uint8_t> now = grayLevels(shown, tracker.pixelCount);
    out.camera = alignCamera(
        withBoxFilled(request.marked->data(), tracker.width, tracker.height, blanked).data(),
        withBoxFilled(now.data(), tracker.width, tracker.height, blanked).data(), tracker.width,
        tracker.height);
    if (!out.camera.aligned) {
      out.problem = {Failure::kCameraMoved, "camera moved: " + out.camera.problem};
      return out;
    }
    followCamera(out.camera, settings);
  }
  return out;
}

// The animal against the background, where it can be counted; with a
// median background, measured also where every value is given, to find an
// animal that rested in one place for over half the span. The median holds
// it there: the floor it left is mended in, and the animal measured again
// against the mended background.
MeasuredAnimal measureAnimal(FrameTracker& tracker, SampledFrames& samples,
                             const ExcludedPixels& blanked, const AnimalRequest& request,
                             AnalysisSettings* settings) {
  MeasuredAnimal out;
  const bool measures = request.measures();
  AnimalEstimate animal;
  if (measures || request.median) {
    AnimalHints hints;
    if (!request.dark) hints.dark = settings->invertLevels;
    if (!request.pixelThreshold) hints.pixelThreshold = truncateValue(settings->pixelThreshold);
    const double r = truncateValue(settings->boundaryR);
    hints.reach = 2.0 * r;
    hints.leastPixels = kLeastBodyShare * r * r;
    const std::vector<uint8_t> area =
        countableArea(tracker.width, tracker.height, *settings, blanked);
    if (settings->followExposure) {
      samples.gray.followExposure(tracker.backgroundBuf.get(), area.data());
    }
    animal = estimateAnimal(samples.gray, tracker.backgroundBuf.get(), area.data(), hints);
    if (request.median) {
      out.restMended =
          animal.found ? mendRestingAnimal(samples.gray, tracker.backgroundBuf.get(), area.data(),
                                           animal.dark, animal.movingLevel, animal.pixelThreshold,
                                           kAnimalShare * animal.animalPixels)
                       : 0;
      if (out.restMended > 0 && measures) {
        const bool darkMeasured = animal.darkMeasured;
        hints.dark = animal.dark;
        animal = estimateAnimal(samples.gray, tracker.backgroundBuf.get(), area.data(), hints);
        animal.darkMeasured = darkMeasured;
      }
    }
  }
  if (measures) {
    out.animal = std::move(animal);
    if (!out.animal.found) {
      out.problem = {Failure::kNoAnimal, "no animal found: " + out.animal.reason};
      return out;
    }
    settings->invertLevels = out.animal.dark;
    if (request.pixelThreshold) settings->pixelThreshold = out.animal.pixelThreshold;
    if (request.pixelCountThreshold) {
      settings->pixelCountThreshold = out.animal.pixelCountThreshold;
    }
  }
  return out;
}

namespace {

// The scorer's steps: nothing is shown, only the counts are made; each step
// adds to the run's record, and the end comes earlier once the frames turn
// out to end early.
class ScorerSteps : public RecordingSteps {
 public:
  ScorerSteps(FrameTracker& tracker, const AnalysisSettings& settings, FramesEnd* frames,
              const RunRequest& request, double runEnd, ScoredRun* run,
              std::vector<TrackPoint>* track, const ProgressFn& progress,
              const std::atomic<int>* stop)
      : tracker_(tracker),
        settings_(settings),
        frames_(frames),
        request_(request),
        runEnd_(runEnd),
        run_(run),
        track_(track),
        progress_(progress),
        stop_(stop) {}

  bool goOn() override { return stop_ == nullptr || *stop_ == 0; }

  StepFrame analyse(double position, double from) override {
    regionBefore_ = tracker_.currentRegion;
    const bool analysed = processFrame(tracker_, settings_, position, PipelineOutputs::kCountsOnly);
    if (analysed && !frames_->known) {
      noteFramesEnd(tracker_, frames_);
      if (frames_->cutShort(tracker_.streamLength)) {
        runEnd_ = frames_->end;
        run_->framesEnd = frames_->end;
        // The step before was already the last one of a run that ends there.
        pastFrames_ = !(runEnd_ > from);
        if (pastFrames_) return StepFrame::kPastEnd;
      }
    }
    position_ = position;
    return analysed ? StepFrame::kAnalysed : StepFrame::kUnread;
  }

  void scored(const RecordingRun& recording, bool analysed) override {
    ScoredRun& r = *run_;
    if (!analysed) ++r.unreadSteps;
    if (tracker_.currentRegion != regionBefore_) ++r.regionChanges;
    r.analysedSteps += analysed;
    r.placedSteps += analysed && tracker_.decided;
    if (analysed && settings_.followExposure) {
      const double gain = tracker_.exposureGain;
      const bool first = r.exposureHigh == 0;
      r.exposureLow = first ? gain : std::min(r.exposureLow, gain);
      r.exposureHigh = first ? gain : std::max(r.exposureHigh, gain);
    }
    if (analysed && tracker_.decided) {
      const int placed = tracker_.currentRegion;
      if (lastPlaced_ != kNoRegion && lastPlaced_ != REGION_CENTER && placed != REGION_CENTER &&
          placed != lastPlaced_) {
        ++r.armLeaps;
      }
      lastPlaced_ = placed;
    } else {
      lastPlaced_ = kNoRegion;
    }
    const RunScores& scores = recording.scores();
    if (request_.keepSteps) r.steps.push_back(recordStep(tracker_, position_, analysed, scores));
    if (analysed) track_->push_back(trackPointOf(tracker_));
    if (request_.binSeconds && scores.elapsed >= binStart_ + *request_.binSeconds - kBinSlack) {
      const double binEnd = binStart_ + *request_.binSeconds;
      r.bins.push_back(TimeBin{binStart_, binEnd, scores, 0, track_->size()});
      binStart_ = binEnd;
    }
    if (progress_) {
      progress_(scores.elapsed, expectedRunLength(runEnd_, request_.start, request_.recordLimit));
    }
  }

  double end() const override { return runEnd_; }
  bool pastFrames() const { return pastFrames_; }
  double binStart() const { return binStart_; }

 private:
  FrameTracker& tracker_;
  const AnalysisSettings& settings_;
  FramesEnd* frames_;
  const RunRequest& request_;
  double runEnd_;
  ScoredRun* run_;
  std::vector<TrackPoint>* track_;
  const ProgressFn& progress_;
  const std::atomic<int>* stop_;
  double position_ = 0;         // the step's frame's stream time
  int regionBefore_ = 0;        // the region before the step's frame was analysed
  int lastPlaced_ = kNoRegion;  // the region the step before placed the animal in
  bool pastFrames_ = false;     // a step began after the end of the frames
  double binStart_ = 0;         // record time the open bin began at
};

}  // namespace

ScoredRun scoreRun(FrameTracker& tracker, const AnalysisSettings& settings, FramesEnd* frames,
                   const RunRequest& request, const ProgressFn& progress,
                   const std::atomic<int>* stop) {
  ScoredRun out;
  // The run ends at the first position not before the end of the stream,
  // or of the frames when they end early.
  double runEnd = tracker.streamLength;
  const double start = request.start;
  if (frames->cutShort(tracker.streamLength)) {
    runEnd = frames->end;
    out.framesEnd = frames->end;
    if (!(runEnd > start)) {
      out.problem = {Failure::kOutOfRange, "start past the end of the frames (" +
                                               truncationText(frames->end, tracker.streamLength) +
                                               ")"};
      return out;
    }
  }

  // Record pressed at the start position. Moving there would process its
  // frame, but the run resets the region state and every step analyses its
  // own frame, so nothing of that frame reaches the scores: it is skipped.
  double position = start;
  const double runLength = expectedRunLength(runEnd, start, request.recordLimit);
  const size_t stepsAtMost = static_cast<size_t>(runLength / kPlaybackStep) + 2;
  if (request.keepSteps) out.steps.reserve(stepsAtMost);
  std::vector<TrackPoint> track;
  track.reserve(stepsAtMost);
  // Bins: each closed once the step that ends at or past its end is scored.
  if (request.binSeconds) {
    out.bins.reserve(static_cast<size_t>(std::ceil(runLength / *request.binSeconds)) + 2);
  }
  RecordingRun run(tracker, settings.ratioThreshold, request.recordLimit);
  ScorerSteps steps(tracker, settings, frames, request, runEnd, &out, &track, progress, stop);
  if (runRecording(run, position, kPlaybackStep, steps) == RunEnd::kStopped) {
    out.stopped = true;
    return out;
  }
  const RunScores& scores = run.scores();
  if (steps.pastFrames() && scores.elapsed == 0) {
    out.problem = {Failure::kOutOfRange, "start past the end of the frames (" +
                                             truncationText(out.framesEnd, tracker.streamLength) +
                                             ")"};
    return out;
  }
  out.scores = scores;
  if (request.binSeconds && scores.elapsed > steps.binStart() + kBinSlack) {
    out.bins.push_back(TimeBin{steps.binStart(), scores.elapsed, scores, 0, track.size()});
  }
  std::vector<TrackStepValues> values;  // each point's, for the steps kept and the bins
  out.track = measureTrack(track, kPlaybackStep, settings.boundaryR, TrackTuning{},
                           request.keepSteps || request.binSeconds ? &values : nullptr);
  giveTrackValues(values, &out.steps);
  for (TimeBin& bin : out.bins) {
    if (bin.trackEnd > 0 && bin.trackEnd <= values.size()) {
      bin.distance = values[bin.trackEnd - 1].distance;
    }
  }
  if (request.duration && out.framesEnd < 0 && run.mayBeginStep()) {
    out.endedShort = scores.elapsed;
  }
  return out;
}

Problem checkTracking(const ScoredRun& r, const AnalysisSettings& settings) {
  const std::string thresholds = "at pixel threshold " + generalText(settings.pixelThreshold) +
                                 " and pixel count threshold " +
                                 generalText(settings.pixelCountThreshold);
  if (r.armLeaps >= kLeastArmLeaps && r.armLeaps >= kArmLeapShare * r.regionChanges) {
    return {Failure::kTrackingUnsure,
            "tracking unsure: in " + wholeText(r.armLeaps) + " of " + wholeText(r.regionChanges) +
                " region changes the animal leapt from one arm to another within a step of " +
                fixedText(kPlaybackStep, 1) + " s, past the centre; " + thresholds +
                ", noise or something else moving passes for it"};
  }
  if (r.analysedSteps > 0 && r.placedSteps < kLeastPlacedShare * r.analysedSteps) {
    return {Failure::kTrackingUnsure,
            "tracking unsure: only " + wholeText(r.placedSteps) + " of " +
                wholeText(r.analysedSteps) + " steps placed the animal in a region, " +
                thresholds + "; for most of the run it is out of view or the noise hides it"};
  }
  return Problem();
}
