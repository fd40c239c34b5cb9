#include "analysis/maze/pair.h"

#include <algorithm>
#include <cmath>

const char* pairRuleName(PairRule rule) {
  switch (rule) {
    case PairRule::kWallsWiden: return "walls widen the arms";
    case PairRule::kWallLines: return "wall lines";
    case PairRule::kUnsure: return "unsure";
  }
  return "?";
}

PairStructure pairStructure(const PairView& view, const CrossReading& cross, Axis axis,
                            const MazeTuning& tuning) {
  const MazeTuning::Pair& t = tuning.pair;
  const bool pairA = axis == Axis::kA;
  const Strip& own = pairA ? cross.a : cross.b;
  const std::vector<Strip>& all = pairA ? view.strips->a : view.strips->b;
  const int first = pairA ? kArmAMinus : kArmBMinus;
  const double reach = t.nestedReach * own.half() + 2;
  PairStructure st;
  st.band = own;
  for (const Strip& s : all) {
    if (s.strength < t.nestedStrength * own.strength) continue;
    if (!(s.lo < own.mid() && own.mid() < s.hi)) continue;
    if (s.lo < own.mid() - reach || s.hi > own.mid() + reach) continue;
    bool shows = true;
    for (int k = first; k < first + 2 && shows; ++k) {
      ArmPath path = crossArmPath(pairA ? s : cross.a, pairA ? cross.b : s, k);
      path.most = cross.arms[k].length;
      const double walked = cross.arms[k].length - std::ceil(path.start);
      const ArmEvidence e = walkArm(*view.frame, path, tuning.arms);
      shows = walked > 0 && e.shown >= t.nestedShown * walked;
    }
    if (!shows) continue;
    if (s.half() > st.band.half()) st.band = s;
    // A wall line lies in its own strip, along its edges: its two edges
    // lineApart to lineDepth of the half-width (and two lineApart, the
    // smoothing's reach) inside its own (its own strip a cell or so off is
    // no other line, lines further in are the floor's own: grain, a seam),
    // about its middle: walls stand either side of the floor alike. (Walls
    // beside the floor widen the band instead.)
    const double deepest = t.lineDepth * own.half() + 2 * t.lineApart;
    const bool inside = s.lo >= own.lo + t.lineApart && s.hi <= own.hi - t.lineApart &&
                        s.lo - own.lo <= deepest && own.hi - s.hi <= deepest;
    if (inside && std::abs(s.mid() - own.mid()) <= t.linesCentred) {
      ++st.lines;
      if (s.strength >= t.lineStrength * own.strength) ++st.strongLines;
    }
  }
  return st;
}

PairDecision decidePair(const std::vector<PairView>& views, const CrossReading& cross,
                        const MazeTuning& tuning) {
  const MazeTuning::Pair& t = tuning.pair;
  PairDecision d;
  d.band[0] = cross.a;
  d.band[1] = cross.b;
  for (const PairView& view : views)
    for (int k = 0; k < 2; ++k) {
      const PairStructure st = pairStructure(view, cross, k == 0 ? Axis::kA : Axis::kB, tuning);
      if (st.band.half() > d.band[k].half()) d.band[k] = st.band;
      d.lines[k] = std::max(d.lines[k], st.lines);
      d.strongLines[k] = std::max(d.strongLines[k], st.strongLines);
    }
  const int wider = d.band[0].half() >= d.band[1].half() ? 0 : 1;
  d.ratio = d.band[wider].half() / std::max(1e-9, d.band[1 - wider].half());
  // Each rule's verdict and how clearly it tells; where the two tell
  // different pairs, neither is sure.
  const double widens = std::clamp((d.ratio - t.widenLeast) / (t.widenFull - t.widenLeast), 0.0, 1.0);
  // Strong lines along one pair, none at all along the other.
  const int linesPair = d.strongLines[0] > 0 ? 0 : 1;
  const bool lines = d.strongLines[linesPair] > 0 && d.lines[1 - linesPair] == 0;
  if (widens > 0 && lines && linesPair != wider) return d;
  if (widens >= (lines ? 1.0 : 0.0) && widens > 0) {
    d.rule = PairRule::kWallsWiden;
    d.closed = wider;
    d.clarity = widens;
  } else if (lines) {
    d.rule = PairRule::kWallLines;
    d.closed = linesPair;
    d.clarity = 1;
  }
  return d;
}
