#include "analysis/recording_run.h"

RecordingRun::RecordingRun(FrameTracker& tracker, double ratioThreshold, double recordLimit)
    : tracker_(tracker),
      startRatioThreshold_(ratioThreshold),
      recordLimit_(recordLimit),
      lastRegion_(REGION_CENTER) {
  tracker.currentRegion = REGION_CENTER;
  tracker.previousRegion = REGION_CENTER;
}

void RecordingRun::beginStep(double& position, double step) {
  positionBefore_ = position;
  elapsedBefore_ = scores_.elapsed;
  position = position + step;
  scores_.elapsed = scores_.elapsed + step;
}

void RecordingRun::withdrawStep(double& position) {
  position = positionBefore_;
  scores_.elapsed = elapsedBefore_;
}

void RecordingRun::scoreStep(bool analysed, double step) {
  if (!analysed) return;
  const int region = tracker_.currentRegion;
  if (tracker_.entered) {
    if (isClosedArm(region)) {
      scores_.closedEntries += 1;
    } else {
      scores_.openEntries += 1;
      if (scores_.firstOpenEntryTime < 0) scores_.firstOpenEntryTime = scores_.elapsed;
    }
  }
  if (isOpenArm(region) && tracker_.currentRatio > startRatioThreshold_) {
    scores_.openArmTime = scores_.openArmTime + step;
  }
  if (region == REGION_CENTER) scores_.centerTime = scores_.centerTime + step;
  if (isClosedArm(region)) scores_.closedArmTime = scores_.closedArmTime + step;
  scores_.totalTime = scores_.totalTime + step;

  placed_ = placed_ || tracker_.decided;
  if (!placed_) scores_.undecidedTime = scores_.undecidedTime + step;
  if (region >= 0 && region < kRegionCount) {
    scores_.regionTime[region] = scores_.regionTime[region] + step;
    if (tracker_.entered && region != REGION_CENTER) scores_.regionEntries[region] += 1;
    if (region == REGION_CENTER && lastRegion_ != REGION_CENTER) {
      scores_.regionEntries[REGION_CENTER] += 1;
    }
  }
  lastRegion_ = region;
}

RunEnd runRecording(RecordingRun& run, double& position, double step, RecordingSteps& steps) {
  if (!(steps.end() > position)) return RunEnd::kEnd;
  while (run.mayBeginStep()) {
    const double from = position;
    run.beginStep(position, step);
    if (!steps.goOn()) return RunEnd::kStopped;
    const StepFrame frame = steps.analyse(position, from);
    if (frame == StepFrame::kPastEnd) {
      run.withdrawStep(position);
      return RunEnd::kEnd;
    }
    run.scoreStep(frame == StepFrame::kAnalysed, step);
    steps.scored(run, frame == StepFrame::kAnalysed);
    if (!(steps.end() > position)) return RunEnd::kEnd;
  }
  return RunEnd::kLimit;
}

TrackPoint trackPointOf(const FrameTracker& tracker) {
  TrackPoint point;
  point.placed = tracker.decided && tracker.activeTotal > 0;
  point.x = static_cast<float>(tracker.centroidX);
  point.y = static_cast<float>(tracker.centroidY);
  point.region = static_cast<int8_t>(tracker.currentRegion);
  return point;
}
