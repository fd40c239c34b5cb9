#pragma once
// The scoring of one recording run: what each step adds to the entry counts
// and times. The desktop program's record loop and the headless scorer both
// drive this object, so both give the same numbers for the same video and
// settings.
//
// A run, as both drivers make it:
//
//   RecordingRun run(tracker, ratioThreshold);   // regions reset to the centre
//   if (tracker.streamLength > position) {
//     while (run.mayBeginStep()) {
//       run.beginStep(position, step);          // position and record time advance
//       ... (the desktop program handles events here and may stop)
//       run.scoreStep(processFrame(...), step);
//       if (!(tracker.streamLength > position)) break;
//     }
//   }

#include "analysis/frame_tracker.h"
#include "analysis/track.h"

// The playback step: navigation, playing and each recording step move 0.1 s on.
constexpr double kPlaybackStep = 0.1;

// Record time after which no further step begins: 360 s, less a margin
// that the sum of the steps' 0.1 s may fall short by.
constexpr double kRecordTimeLimit = 359.99;
constexpr double kRecordTimeMargin = 0.01;

struct RunScores {
  int closedEntries = 0;      // entries into the upper or lower arm
  int openEntries = 0;        // entries into the right or left arm
  double openArmTime = 0.0;   // seconds counted as open-arm time
  double totalTime = 0.0;     // seconds of steps whose frame was analysed
  double elapsed = 0.0;       // record time: seconds of steps begun
  // Measures beyond the desktop program's outputs, from the same steps.
  double centerTime = 0.0;        // analysed steps whose region was the centre
  double closedArmTime = 0.0;     // analysed steps whose region was a closed arm
  double firstOpenEntryTime = -1.0;  // record time of the first open-arm entry; -1 if none
  // By region (REGION_UPPER ... REGION_CENTER), from the same steps: the
  // analysed steps whose region was it, which add up to totalTime (the
  // centre's holding undecidedTime), and the entries into it (an arm's as
  // counted in closedEntries and openEntries; the centre's: moves into it
  // from an arm).
  double regionTime[kRegionCount] = {};
  int regionEntries[kRegionCount] = {};
  // Analysed steps before the first that placed the animal, spent in the
  // centre the run starts in.
  double undecidedTime = 0.0;
};

class RecordingRun {
 public:
  // Starts a run: keeps the ratio threshold as it is now and puts both
  // region fields of the tracker at the centre. No step begins once the
  // record time has reached recordLimit.
  RecordingRun(FrameTracker& tracker, double ratioThreshold,
               double recordLimit = kRecordTimeLimit);

  // Whether the record time still allows another step.
  bool mayBeginStep() const { return scores_.elapsed < recordLimit_; }

  // Moves the position and the record time on by one step.
  void beginStep(double& position, double step);

  // Scores the step just begun from the tracker's region state. A step whose
  // frame was not analysed adds nothing: its region state is the previous
  // frame's, and counting it again would repeat that frame's entry.
  void scoreStep(bool analysed, double step);

  const RunScores& scores() const { return scores_; }
  double startRatioThreshold() const { return startRatioThreshold_; }

 private:
  const FrameTracker& tracker_;
  double startRatioThreshold_;
  double recordLimit_;
  RunScores scores_;
  bool placed_ = false;  // a step has placed the animal
  int lastRegion_;       // the region after the last analysed step
};

// The animal's place at the step the tracker's counts were last made for:
// the centroid of its pixels in the regions where they placed it.
TrackPoint trackPointOf(const FrameTracker& tracker);
