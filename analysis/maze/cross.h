#pragma once
// The fifth stage: crosses. A strip across each axis makes a plus: its
// centre where the strips' middle lines cross, four arms walked out from
// the centre square along the strips' edges. A cross scores the evidence
// of its four arms (the edge strength summed where both edges show), each
// arm counting at most longArmCap times the median arm (a table's edge
// that runs on to the frame is no longer an arm for it), less where the two
// strips' widths differ (the arms of a plus are about as wide). A cross
// with an arm that shows its edges over less than minArmShown half-widths,
// or that runs on for more than maxArmLength (two cables crossing), is no
// plus.
#include <vector>

#include "analysis/maze/arms.h"
#include "analysis/maze/orientation.h"
#include "analysis/maze/strips.h"
#include "analysis/maze/tuning.h"

// The four arms of a cross, by their place in the aligned frame: pair A's
// towards -b and +b, pair B's towards -a and +a.
enum CrossArm { kArmAMinus = 0, kArmAPlus = 1, kArmBMinus = 2, kArmBPlus = 3 };

// Every strip of a frame's two axes, strongest first.
struct FrameStrips {
  std::vector<Strip> a, b;
};

// Strips of the frame between minHalf and maxHalf cells half-width.
FrameStrips frameStrips(const AlignedFrame& frame, double minHalf, double maxHalf,
                        const MazeTuning::Strips& tuning);

struct CrossReading {
  int frame = 0;  // which aligned frame of the caller's list it was read in
  Strip a, b;     // the strip across a (pair A's arms) and across b (pair B's)
  ArmEvidence arms[4];
  double widthRatio = 1;  // the wider strip over the narrower
  double score = 0;
  double halfWidth() const { return std::min(a.half(), b.half()); }
};

// The path of one arm of a cross of strips a and b.
ArmPath crossArmPath(const Strip& a, const Strip& b, int arm);

// The crosses of the strongest strips of each axis that make a plus,
// strongest first.
std::vector<CrossReading> crossesIn(const AlignedFrame& frame, int frameIndex,
                                    const FrameStrips& strips, const MazeTuning& tuning);

// The score of a cross whose arms have been walked; 0 where it is no plus.
double crossScore(const CrossReading& cross, const MazeTuning::Crosses& tuning);
