#pragma once
// The distance the animal travelled, its speed and the time it kept still,
// from its place at each recording step: the centroid of its active pixels
// on the maze, at the steps that placed it.
//
// A still animal's centroid jitters by a pixel or so from frame to frame
// (noise, compression, a twitching tail), and summed over thousands of steps
// that jitter would pass for metres. So distance grows only once the place
// is more than a dead band from where distance was last counted, and then
// by the whole of that move: a walk is counted whole at any speed, a turn
// at an arm's end loses at most twice the dead band, and a still animal
// adds nothing. A median over a few steps can smooth the places first (it
// drops a single stray frame but cuts a fast turn short by a step); it is
// off by default. The thresholds are in TrackTuning.
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/regions.h"

// The animal's place at one step.
struct TrackPoint {
  float x = 0, y = 0;
  int8_t region = 0;   // the region the step counted it in
  bool placed = false;  // the step placed the animal: x and y hold
};

struct TrackTuning {
  // Steps each side of a place whose places give its median; 0: none.
  int medianReach = 0;
  // Moves shorter than this from where distance was last counted are
  // jitter, in arm half-widths (R): 0.25 R is 0.3 cm on a mouse maze (5 cm
  // arms), above a still animal's jitter of a pixel each way at R 12.
  double deadBand = 0.25;
  // Immobile: the smoothed place moves slower than immobileSpeed, in arm
  // half-widths a second, over speedSteps steps, for at least
  // immobileSeconds. 0.8 R/s is 2 cm/s on a mouse maze's 5 cm arms (and
  // 4 cm/s on a rat's 10 cm ones), the order of the thresholds the field
  // uses; a half-second baseline keeps the jitter from passing for speed,
  // and 2 s keeps the pauses of exploring out.
  double immobileSpeed = 0.8;
  int speedSteps = 5;
  double immobileSeconds = 2.0;
};

// What is wrong with tuning; empty when it can be used.
std::string trackTuningProblem(const TrackTuning& tuning);

// What measureTrack saw at one point of the track.
struct TrackStepValues {
  bool placed = false;    // the point placed the animal: x and y hold
  bool hasSpeed = false;  // placed over the whole speed baseline before it: speed holds
  bool immobile = false;  // in a still stretch counted as immobile time
  double x = 0, y = 0;    // the smoothed place, pixels
  double speed = 0;       // pixels a second, over TrackTuning::speedSteps steps
  double distance = 0;    // pixels counted up to and including this point
};

struct TrackMeasures {
  double distance = 0;                         // pixels
  double regionDistance[kRegionCount] = {};    // pixels, by the region each move ends in
  double immobileTime = 0;                     // seconds
};

// The measures of track, one point per step of stepSeconds, for a maze of
// arm half-width r pixels. With perPoint, also the values at each point, one
// per point of track (none for tuning, a step or an r that cannot be used).
TrackMeasures measureTrack(const std::vector<TrackPoint>& track, double stepSeconds, double r,
                           const TrackTuning& tuning = TrackTuning{},
                           std::vector<TrackStepValues>* perPoint = nullptr);
