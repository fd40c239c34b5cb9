#pragma once
// The scoring of one recording run: what each step adds to the entry counts
// and times, and the loop that steps through the video (runRecording). The
// desktop program's Record and the headless scorer both run that loop, so
// both give the same numbers for the same video and settings; they differ
// only in what happens around each step (RecordingSteps).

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

  // Takes back the step just begun, before it was scored: the position and
  // the record time go back to what they were before it.
  void withdrawStep(double& position);

  const RunScores& scores() const { return scores_; }
  double startRatioThreshold() const { return startRatioThreshold_; }

 private:
  const FrameTracker& tracker_;
  double startRatioThreshold_;
  double recordLimit_;
  RunScores scores_;
  double positionBefore_ = 0;  // the position and record time before the last step began
  double elapsedBefore_ = 0;
  bool placed_ = false;  // a step has placed the animal
  int lastRegion_;       // the region after the last analysed step
};

// What a step's frame came to.
enum class StepFrame {
  kAnalysed,  // read and analysed: the step is scored from it
  kUnread,    // not read: the step is scored as adding nothing
  kPastEnd,   // past where the frames turned out to end: the run ends before this step
};

// What happens around each step of a run, where the desktop program and the
// scorer differ.
class RecordingSteps {
 public:
  virtual ~RecordingSteps() = default;
  // Once the step has begun (the position moved on), before its frame is
  // read: false ends the run there, the step unscored.
  virtual bool goOn() { return true; }
  // Reads and analyses the frame at position (the step began at from).
  virtual StepFrame analyse(double position, double from) = 0;
  // After the step was scored.
  virtual void scored(const RecordingRun& run, bool analysed) {
    (void)run;
    (void)analysed;
  }
  // Where the run ends: no step begins at or past this stream time. May come
  // earlier during the run, once the frames turn out to end early.
  virtual double end() const = 0;
};

// Why a run ended.
enum class RunEnd {
  kLimit,    // the record time reached the limit
  kEnd,      // the position reached the end
  kStopped,  // goOn said no
};

// The record loop, from the position the run starts at, a step at a time:
//
//   begin the step (position and record time move on), goOn, analyse,
//   score, scored, until the record limit or the end.
//
// A run that starts at or past the end has no step.
RunEnd runRecording(RecordingRun& run, double& position, double step, RecordingSteps& steps);

// The animal's place at the step the tracker's counts were last made for:
// the centroid of its pixels in the regions where they placed it.
TrackPoint trackPointOf(const FrameTracker& tracker);
