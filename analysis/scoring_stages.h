#pragma once
// Scoring one video, as stages that hand typed records on:
//
//   openForScoring   the file checked and opened; readFirstFrame, checkTimes
//   sampleVideo      frames spread over the span, for the median
//   makeBackground   the median of those, or the frame at a time
//   placeMaze        the maze found in the background, or followed from where
//                    it was marked
//   measureAnimal    the animal's levels against the background
//   scoreRun         the recording run (runRecording), step by step
//   checkTracking    whether measured thresholds tracked the animal
//
// Each stage takes only the values it uses and says why it failed
// (Problem). The scorer (cli/score_video.h) chains them.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/camera_move.h"
#include "analysis/failure.h"
#include "analysis/frame_tracker.h"
#include "analysis/maze/find.h"
#include "analysis/recording_run.h"
#include "analysis/scene_model.h"
#include "analysis/settings.h"
#include "analysis/track.h"

// The maze's values, as bits of a set given by hand.
enum MazeValue : unsigned {
  kMazeX0 = 1u << 0,
  kMazeY0 = 1u << 1,
  kMazeR = 1u << 2,
  kMazeAngle = 1u << 3,
  kMazeSkew = 1u << 4,
  kMazeArmLength = 1u << 5,
};
// Given all of these, the plus is placed: there is nothing to search for.
constexpr unsigned kMazePlaced = kMazeX0 | kMazeY0 | kMazeR | kMazeAngle;

// Frames that end this much earlier than the stream's length make the
// video truncated, seconds.
constexpr double kTruncationMargin = 1.0;

// Where the decodable frames end, once a grab has reached the last of them.
struct FramesEnd {
  bool known = false;
  double end = 0;  // the last frame's presentation time plus one frame's duration

  // The frames end more than kTruncationMargin before the stream does.
  bool cutShort(double streamLength) const {
    return known && streamLength - end > kTruncationMargin;
  }
};

// "truncated: frames end at T s of L s".
std::string truncationText(double framesEnd, double streamLength);

// ---- open

// Whether there is a file at path that may be a video (not a folder).
Problem checkFile(const std::string& path);
// Opens the video at path as Open File does, the exclude box applied.
// Fails where the tracker cannot read it as a video.
Problem openForScoring(FrameTracker& tracker, const std::string& path, const ExcludeBox& box);
// Reads the first frame, as opening a file does, and checks that the video
// states its length.
Problem readFirstFrame(FrameTracker& tracker, const AnalysisSettings& settings, FramesEnd* frames);
// Whether the times asked lie within the stream.
Problem checkTimes(const FrameTracker& tracker, std::optional<double> backgroundAt, double start);
// Whether the boundary's centre lies within the frame.
Problem checkCentre(const FrameTracker& tracker, const AnalysisSettings& settings);

// ---- sample

// What to sample: frames spread over [from, to), their gray levels, and
// their warmth too where the maze is to be searched in it.
struct SampleRequest {
  double from = 0;
  double to = 0;
  bool warmth = false;
};

struct SampledFrames {
  FrameSamples gray{0, 0, 0};
  FrameSamples warmth{0, 0, 0, SampleLevels::kWarmth};
  bool stopped = false;  // a stop was asked while the frames were read
  Problem problem;
};

// Grabs as many frames as the median can hold (medianFrameCount); frames
// past the end of a truncated video are left out. Stops at the next frame
// once *stop turns non-zero.
SampledFrames sampleVideo(FrameTracker& tracker, const AnalysisSettings& settings,
                          const SampleRequest& request, FramesEnd* frames,
                          const std::atomic<int>* stop);

// ---- background

struct Background {
  // The median as a top-down RGB picture; empty where the background is a
  // frame (or none): the picture is then the tracker's frame.
  std::vector<uint8_t> picture;
  Problem problem;

  // The picture the maze is searched in and the plot is drawn on.
  const uint8_t* shown(const FrameTracker& tracker) const {
    return picture.empty() ? tracker.rgbBuf.get() : picture.data();
  }
};

// The tracker's background: the median of the frames sampled (median), or
// the frame at backgroundAt, or none (left all zero).
Background makeBackground(FrameTracker& tracker, const AnalysisSettings& settings,
                          const SampledFrames& samples, bool median,
                          std::optional<double> backgroundAt, FramesEnd* frames);

// ---- maze

struct MazeRequest {
  bool search = false;  // find the maze in the background
  unsigned given = 0;   // its values given by hand (kMazeX0 | ...), which win
  // Follow the camera from this gray picture the maze was marked on (the
  // frame's size); null: the maze stays as given.
  const std::vector<uint8_t>* marked = nullptr;
};

struct PlacedMaze {
  MazeFit fit;         // the finder's answer, where it searched
  bool found = false;  // the boundary was found in the video
  CameraMove camera;   // where the camera was followed
  Problem problem;
};

// Places the maze in *settings: each value found unless given, or the
// marked maze moved with the camera. What the exclude box hides is left out
// of the search and the alignment.
PlacedMaze placeMaze(const FrameTracker& tracker, const Background& background,
                     const SampledFrames& samples, const ExcludedPixels& blanked,
                     const MazeRequest& request, AnalysisSettings* settings);

// ---- animal

struct AnimalRequest {
  // Measured rather than taken from the settings.
  bool dark = false;
  bool pixelThreshold = false;
  bool pixelCountThreshold = false;
  // The background is the median: an animal resting over half the span is
  // mended out of it.
  bool median = false;

  bool measures() const { return dark || pixelThreshold || pixelCountThreshold; }
};

struct MeasuredAnimal {
  AnimalEstimate animal;  // where a value was measured
  // Pixels of the median mended where the animal rested; -1: not looked for.
  int64_t restMended = -1;
  Problem problem;
};

// Measures what the request asks against the tracker's background, mending
// it first where the median holds a resting animal, and puts the values
// found in *settings.
MeasuredAnimal measureAnimal(FrameTracker& tracker, SampledFrames& samples,
                             const ExcludedPixels& blanked, const AnimalRequest& request,
                             AnalysisSettings* settings);

// ---- run

// What the tracker held after one recording step.
struct StepRecord {
  double position = 0;       // stream time of the step's frame, seconds
  bool analysed = false;     // the frame was read and analysed
  int region = 0;            // current region after the step
  bool entered = false;      // the step's analysis raised an entry
  double ratio[5] = {};      // percent of active pixels per region, by region index
  int32_t pixelCount = 0;    // active pixels inside the five regions
  int32_t activePixels = 0;  // active pixels anywhere in the frame
  double centroidX = 0;      // mean x of the active pixels; valid when activePixels > 0
  double centroidY = 0;      // mean y of the active pixels
  // The centroid of the active pixels in the five regions (the one the
  // centroid rule decides by) and the region holding it: 0..4, or
  // kNoRegion off the maze. Valid when pixelCount > 0.
  double mazeCentroidX = 0;
  double mazeCentroidY = 0;
  int centroidRegion = kNoRegion;
  // The frame's gain against the background when the run follows the
  // exposure (AnalysisSettings::followExposure), else 1.
  double exposure = 1;
  RunScores scores;  // the run's counts and times after the step
  // The track's values at the step (measureTrack), once the run is measured:
  // a step not analysed has no place and keeps the distance so far.
  TrackStepValues track;
};

// A bin of the run: its span of record time, and the run's counts and the
// distance travelled from the run's start to the bin's end; a bin's own
// numbers are the differences to the bin before.
struct TimeBin {
  double start = 0;  // record time, seconds
  double end = 0;
  RunScores scores;     // at the bin's end
  double distance = 0;  // pixels, at the bin's end
  size_t trackEnd = 0;  // the track's points up to the bin's end
};

// Called after each recording step with the record time so far and the
// record time the run will reach at most.
using ProgressFn = std::function<void(double recordTime, double runLength)>;

struct RunRequest {
  double start = 0;  // the position Record is pressed at
  double recordLimit = kRecordTimeLimit;
  std::optional<double> binSeconds;  // cut into bins of this much record time
  bool keepSteps = false;            // a StepRecord per step
  bool duration = false;             // a duration was asked: a run that ends before it is short
};

// What the steps of a run showed of it, beside its scores.
struct StepCounts {
  int unreadSteps = 0;    // steps whose frame could not be read (counted as nothing)
  int analysedSteps = 0;  // steps whose frame was read and analysed
  int placedSteps = 0;    // analysed steps that placed the animal in a region
  int regionChanges = 0;  // steps after which the region differs from before
  // Steps that placed the animal in one arm right after a step that placed
  // it in another: a leap no animal makes in one step.
  int armLeaps = 0;
  // The lowest and highest gain of the frames against the background, over
  // the analysed steps, where the run follows the exposure; else 0.
  double exposureLow = 0;
  double exposureHigh = 0;
  // Where the decodable frames end, seconds, when that is more than
  // kTruncationMargin before the stream's length: the run stopped there.
  // -1: whole.
  double framesEnd = -1;
  // A duration was given and the video ended before it: the record time
  // it reached, seconds. -1: the span asked was scored.
  double endedShort = -1;
};

// The run as scored: its scores and what the steps showed of it.
struct ScoredRun : StepCounts {
  RunScores scores;
  std::vector<StepRecord> steps;
  std::vector<TimeBin> bins;
  TrackMeasures track;
  bool stopped = false;  // a stop was asked: the rest means nothing
  Problem problem;
};

// Runs the recording from request.start as Record would, with no events in
// between, and measures the track. Stops at the next step once *stop turns
// non-zero.
ScoredRun scoreRun(FrameTracker& tracker, const AnalysisSettings& settings, FramesEnd* frames,
                   const RunRequest& request, const ProgressFn& progress,
                   const std::atomic<int>* stop);

// ---- checks

// Whether thresholds measured from the video tracked the animal: arm-to-arm
// leaps past the centre, or steps that place it nowhere, say they did not.
Problem checkTracking(const ScoredRun& run, const AnalysisSettings& settings);

// ---- pictures

// A gray picture as top-down RGB.
std::vector<uint8_t> grayPicture(const uint8_t* gray, int64_t pixels);
