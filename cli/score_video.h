#pragma once
// Scoring one video without a window: open it as the desktop program's Open
// File does, optionally save a background, move to the start position and run
// the recording run the Record button would run, with no events in between.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/camera_move.h"
#include "analysis/failure.h"
#include "analysis/maze/find.h"
#include "analysis/recording_run.h"
#include "analysis/scene_model.h"
#include "analysis/scoring_stages.h"
#include "analysis/settings.h"
#include "analysis/track.h"


struct ScoreOptions {
  // Boundary, thresholds, "Remove Background" and "Exclude Box" as the
  // desktop program's controls would hold them.
  AnalysisSettings settings;
  // The exclude box ("X0", "Y0", "W", "H").
  ExcludeBox excludeBox;
  // Stream time whose frame is saved as background before the run; none:
  // the background stays all zero, as right after opening a file.
  std::optional<double> backgroundAt;
  // The background is the per-pixel median of kMedianFrames frames spread
  // over the span to be scored, instead of backgroundAt's frame: an animal
  // that keeps moving vanishes from it.
  bool medianBackground = false;
  // Measured from the video against its background (the median of its
  // frames when no background time is given): whether the animal is darker
  // than the maze (settings.invertLevels), the pixel threshold and the pixel
  // count threshold. The values found replace those in settings.
  bool autoAnimal = false;
  bool autoPixelThreshold = false;
  bool autoPixelCountThreshold = false;
  // Position when the run starts (Record pressed there), seconds.
  double start = 0;
  // The span to score from start, seconds; none: up to 360 s, as the
  // desktop program's record loop. A video that ends before a span given
  // is scored to its end, and its status says so.
  std::optional<double> duration;
  // Cut the run into bins of this many seconds of record time (at least a
  // step), each step in the bin its end falls in; none: no bins.
  std::optional<double> binSeconds;
  // The picture's scale, for lengths in cm: pixels per cm given, or the arm
  // floor's width in cm (5 for a mouse maze, 10 for a rat's), which makes
  // it 2R / width. None of either: lengths in pixels only.
  std::optional<double> scale;
  std::optional<double> armWidthCm;
  // Find the maze in the background frame (the first frame without one):
  // each of its values not given by hand (mazeGiven) is taken from what
  // the finder found. With the centre, R and the angle all given the plus
  // is placed, and nothing is searched.
  bool autoMaze = false;
  // The maze's values given by hand (kMazeX0 | ..., scoring_stages.h), which win over what
  // the finder finds.
  unsigned mazeGiven = 0;
  // Only pixels on the maze can be active (settings.mazeMask); none: on
  // exactly when the maze is found (autoMaze). What it came to is in the
  // result's scoredWith.
  std::optional<bool> mazeMask;
  // Frames of a video whose pixels are not square are stretched across to
  // square ones before anything else (FrameTracker::squarePixels), so that
  // X0, Y0, R and the angle count square pixels; none: on exactly when the
  // maze is found (autoMaze), since coordinates given by hand are the
  // video's own pixels.
  std::optional<bool> squarePixels;
  // Background removal follows the camera's exposure
  // (settings.followExposure); none: on exactly when the background is the
  // median of the video's frames, which are taken at whatever exposure the
  // camera chose then.
  std::optional<bool> followExposure;
  // The video's group, a label the batch report compares by; scoring
  // does not look at it.
  std::string group;
  // The picture of the camera's view the maze was marked on (a PNG of the
  // frame's size); empty: none. The video's background is aligned to it and
  // the maze given moves with the camera (camera_move.h).
  std::string mazePicture;
  // Keep a StepRecord per recording step (for traces and plots). Adds a
  // pass over the active mask per step for the centroid, and the sums for
  // the centroid in the regions to the region count.
  bool keepSteps = false;
  // Keep a copy of the background frame, or the first frame without one
  // (for plots).
  bool keepFrame = false;
  // Stop once the maze is placed or searched for (with the background, the
  // picture kept with keepFrame, and the finder's answer in the result),
  // for marking the maze by eye: nothing is scored, and a centre outside
  // the picture is no error.
  bool mazeOnly = false;

  // The maze given follows a camera that moved since it was marked.
  bool followsCamera() const { return !mazePicture.empty(); }
  // The maze finder runs: the maze is to be found and is not wholly given.
  bool searchesMaze() const {
    return autoMaze && (mazeGiven & kMazePlaced) != kMazePlaced;
  }
  // Frames are compared with a background: one saved or the median.
  bool hasBackground() const {
    return settings.removeBackground && (backgroundAt.has_value() || usesMedian());
  }
  // A value of the animal is to be measured.
  bool measuresAnimal() const {
    return autoAnimal || autoPixelThreshold || autoPixelCountThreshold;
  }
  // The background is the median of the video's frames.
  bool usesMedian() const { return medianBackground || (measuresAnimal() && !backgroundAt); }
  // The record time after which no further step begins.
  double recordLimit() const {
    return duration ? *duration - kRecordTimeMargin : kRecordTimeLimit;
  }
};

// What became of a video: scored (cleanly or not), refused or not scored.
enum class Outcome {
  kOk,            // "ok"
  kTruncated,     // scored to its last frame, which ends early
  kShort,         // ended before the span asked
  kNoBackground,  // scored without a background
  kRefused,       // the scorer would not guess (Failure's refusals)
  kNotScored,     // not opened, not read, ...
};
// Whether a video of this outcome was scored: its numbers are there.
bool scoredOutcome(Outcome outcome);
// The outcomes of a video scored, as the outcome column names them; a video
// not scored has its failure's name (failure.h).
struct ScoredOutcome {
  Outcome outcome;
  const char* name;
  const char* meaning;  // for the docs
};
const std::vector<ScoredOutcome>& scoredOutcomes();

// The counts of its steps are the run's (StepCounts, scoring_stages.h).
struct VideoResult : StepCounts {
  std::string file;            // the path as given
  Failure failure = Failure::kNone;  // why the video was not scored; kNone: scored
  std::string error;           // empty when the video was scored; else a short reason
  ScoreOptions scoredWith;     // the options used; with autoMaze, the boundary found
  bool mazeFound = false;      // autoMaze: the boundary in scoredWith was found in the video
  AnimalEstimate animal;       // the animal as measured, when a value was to be measured
  // Pixels of the median background mended where it held an animal resting
  // for over half the span (mendRestingAnimal); -1 when not looked for.
  int64_t restMended = -1;
  // autoMaze: the finder's answer, found or not (its confidence, evidence
  // and, when unsure, its best guess); empty before the search.
  MazeFit maze;
  // followsCamera: how the camera moved since the maze was marked, and the
  // maze as marked, before it moved with it.
  CameraMove camera;
  AnalysisSettings marked;
  RunScores scores;            // the run's outputs; meaningful when error is empty
  // The frames were not compared with a background (none saved, or its
  // removal turned off): every pixel above the threshold counted as the
  // animal, so the scores are not to be trusted.
  bool noBackground = false;
  int32_t width = 0;           // frame size analysed (stretched to square pixels where asked)
  int32_t height = 0;
  int32_t pixelAspectNum = 1;  // the video's pixel aspect, as its file states it
  int32_t pixelAspectDen = 1;
  double streamLength = 0;     // seconds
  std::vector<uint8_t> frame;  // keepFrame: top-down RGB, width x height
  std::vector<StepRecord> steps;  // keepSteps: one per recording step
  std::vector<TimeBin> bins;      // binSeconds: the run's bins, in order
  // The animal's distance, speed and still time, from its place at each
  // step (track.h); the scale, when known, turns pixels into cm.
  TrackMeasures track;
  // Pixels per cm: the scale given, or 2R over the arm width given.
  std::optional<double> pixelsPerCm() const;
  bool interrupted = false;    // stopped before its end: the rest means nothing
  // The plot drawn of it, its path as the batch wrote it; empty: none.
  std::string plot;

  // Not scored, for this reason.
  void fail(Problem problem) {
    failure = problem.kind;
    error = std::move(problem.message);
  }
  // Scored, whole or truncated.
  bool ok() const { return failure == Failure::kNone; }
  // Scored to the stream's end (or the time limit), over the whole
  // duration when one was given, against a background: its status is "ok".
  bool clean() const { return ok() && framesEnd < 0 && endedShort < 0 && !noBackground; }
  // "ok", "truncated: frames end at T s of L s", "short: the video ends
  // after T s of the D s asked", "no background: ...", or the error.
  std::string status() const;
  Outcome outcome() const;
  // The outcome's word for the summary's outcome column: "ok", "truncated",
  // "short", "no background", or the failure's name (failure.h).
  std::string outcomeName() const;
};

// The outcome a summary's outcome cell names; kNotScored for any other.
Outcome outcomeNamed(const std::string& name);
// Whether a summary's outcome cell names a failure whose cause may have
// passed since (Failure's mayPass): --resume scores such a video again.
bool outcomeMayPass(const std::string& name);

// The options as a run takes them: the maze mask's and the square pixels'
// "auto" settled (on with autoMaze), and the exposure's (on with a median
// background). The summary writes these, and --resume compares them.
ScoreOptions settledOptions(const ScoreOptions& options);

// Scores the video at path (UTF-8; relative to the working folder or
// absolute). Never throws for a bad file: the reason is in error. A video
// whose decodable frames end more than kTruncationMargin before the stream's
// length is scored as if the stream ended there, and framesEnd says where.
// When *stop turns non-zero (from another thread), reading the frames for
// the median background stops at its next frame, and the run at its next
// step, with interrupted set.
VideoResult scoreVideo(const std::string& path, const ScoreOptions& options,
                       const ProgressFn& progress = ProgressFn(),
                       const std::atomic<int>* stop = nullptr);
