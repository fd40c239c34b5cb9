#pragma once
// The eighth stage: choosing between readings. Each plane searched gives a
// reading, its best plus with the closed pair told and the floor placed.
// Each reading carries its own confidence (confidence.h), weighed against
// the other pluses of its own plane only: scores of different planes do not
// compare (the warmth's contrasts are not the gray levels'). The rules, in
// order (kChoiceRules), the first that applies choosing:
//   - one plane reads a plus ("one plane");
//   - every plane that reads one confidently reads the same plus, and the
//     most confident reading is taken ("planes agree"); between readings
//     as confident, the one whose floor more measures placed, then the one
//     whose R spans the open arms' whole floor;
//   - two planes read different pluses confidently: the most confident is
//     taken, and the other named, for neither can be trusted ("planes
//     disagree").
#include <vector>

#include "analysis/maze/cross.h"
#include "analysis/maze/floor.h"
#include "analysis/maze/pair.h"
#include "analysis/maze/planes.h"
#include "analysis/maze/rules.h"

struct MazeReading {
  PlaneKind plane = PlaneKind::kGray;
  CrossReading cross;
  PairDecision pair;
  FloorPlacement floor;
  PicturePoint centre;  // in the frame, pixels
  double r = 0;         // full pixels
  double normal = 0;    // the closed pair's edges' normal (pair A's where not told), degrees
  double confidence = 0;
};


// Whether two pluses are one: centres within otherCentre of the larger
// half-width, turned less than otherTurn degrees (a quarter turn apart is
// the same orientation).
bool samePlus(PicturePoint c1, double r1, double normal1, PicturePoint c2, double r2,
              double normal2, const MazeTuning::Confidence& tuning);

struct Choice {
  int reading = -1;  // index into the readings; -1 for none
  ChoiceRule rule = ChoiceRule::kPlanesAgree;
  int other = -1;    // kPlanesDisagree: the other confident reading
};

Choice chooseReading(const std::vector<MazeReading>& readings, const MazeTuning& tuning);
