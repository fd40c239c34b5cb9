#pragma once
// The sixth stage: which pair of arms is closed. Closed arms have walls,
// and walls widen them: seen from above, a closed arm is its floor and a
// wall either side (their tops, the faces that lean away from the camera,
// their shadows), so the band its outer edges bound is wider than the
// floor between them, and wider than an open arm, which is its floor alone
// (or with a lip). A pair's band is the widest strip about the cross's
// strip of that pair whose edges show along both its arms, in any plane:
// walls of the floor's own gray may show in the warmth alone.
//
// Where the walls stand on the floor's edges instead (a drawn maze, thin
// walls seen from straight above), they are lines along the inside of the
// band: a strip within the cross's strip, along its edges, whose edges show
// along both arms.
//
// The rules: the wider band is closed ("walls widen the arms"), as clearly
// as it is wider, from not at all at widenLeast times the other's to fully
// at widenFull; the pair whose arms show wall lines where the other's show
// none ("wall lines", strong ones along the one pair, none at all along the
// other), fully. The clearer rule tells; where the two tell
// different pairs, or neither tells, the pairs cannot be told apart
// ("unsure"): a maze whose walls do not show, or a plus that is no maze.
#include <vector>

#include "analysis/maze/cross.h"
#include "analysis/maze/rules.h"


struct PairDecision {
  PairRule rule = PairRule::kUnsure;
  int closed = -1;             // 0: pair A, 1: pair B, -1: not told
  Strip band[2];               // each pair's band, in the cross's frame
  int lines[2] = {0, 0};       // each pair's wall lines, in the plane showing most
  int strongLines[2] = {0, 0};
  double ratio = 1;            // the wider band over the narrower
  // How clearly the rule told the pairs: 0 (not at all) to 1.
  double clarity = 0;
};

// A plane's frame at the cross's orientation, with its strips.
struct PairView {
  const AlignedFrame* frame = nullptr;
  const FrameStrips* strips = nullptr;
};

// What pair `axis`'s arms show about the cross in one view: its band (its
// own strip where no wider one shows) and how many other strips about its
// strip show along both its arms.
struct PairStructure {
  Strip band;
  int lines = 0;        // strips about its middle (wall lines)
  int strongLines = 0;  // of them, at least lineStrength of its own strip's strength
};
PairStructure pairStructure(const PairView& view, const CrossReading& cross, Axis axis,
                            const MazeTuning& tuning);

PairDecision decidePair(const std::vector<PairView>& views, const CrossReading& cross,
                        const MazeTuning& tuning);
