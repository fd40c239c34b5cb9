/*
 * Reads plus-shaped crosses in one aligned frame. frameStrips lists each axis's strips from its
 * edge profile; crossesIn pairs the leading strips of the two axes, walks each pair's four arms
 * along the paths crossArmPath gives, and scores them with crossScore, dropping any that score 0.
 * Each strip's edges are gathered once and shared by all its crosses, and the results come back
 * strongest first.
 */
#include "analysis/maze/cross.h"

#include <algorithm>
#include <cmath>

FrameStrips frameStrips(const AlignedFrame& frame, double minHalf, double maxHalf,
                        const MazeTuning::Strips& tuning) {
  // Every strip within the widths: the pair stage looks for the bands of
  // walls about a cross's strips among them.
  constexpr size_t kKept = 400;
  FrameStrips s;
  for (const Axis axis : {Axis::kA, Axis::kB}) {
    const std::vector<EdgePeak> peaks =
        edgePeaks(edgeProfile(frame, axis, tuning.axisDominance), tuning.peakShare);
    (axis == Axis::kA ? s.a : s.b) = stripsOf(peaks, 2 * minHalf, 2 * maxHalf, kKept);
  }
  return s;
}

ArmPath crossArmPath(const Strip& a, const Strip& b, int arm) {
  const bool pairA = arm == kArmAMinus || arm == kArmAPlus;
  const Strip& own = pairA ? a : b;
  const Strip& other = pairA ? b : a;
  ArmPath p;
  p.across = pairA ? Axis::kA : Axis::kB;
  p.strip = own;
  p.centre = other.mid() + 0.5;  // the middle line, in continuous cells
  // The walk starts one cell past the crossing strip's half-width, so the centre square is never
  // counted as arm: with the other half 4, start is 5.
  p.start = other.half() + 1;
  p.direction = (arm == kArmAMinus || arm == kArmBMinus) ? -1 : 1;
  return p;
}

double crossScore(const CrossReading& c, const MazeTuning::Crosses& tuning) {
  const double r = c.halfWidth();
  double evidence[4], sorted[4];
  for (int k = 0; k < 4; ++k) {
    // One arm that shows too little, or runs on too far, rejects the whole cross.
    if (c.arms[k].shown < tuning.minArmShown * r) return 0;
    if (c.arms[k].length > tuning.maxArmLength * r) return 0;
    evidence[k] = sorted[k] = c.arms[k].evidence;
  }
  std::sort(sorted, sorted + 4);
  // The cap is longArmCap times the mean of the two middle values, the median of four. With
  // evidence 10, 12, 14, 80 and longArmCap 1.5, cap = 1.5 × 13 = 19.5, so the sum is 55.5.
  const double cap = tuning.longArmCap * 0.5 * (sorted[1] + sorted[2]);
  double sum = 0;
  for (const double e : evidence) sum += std::min(e, cap);
  // over maps widthRatio from squareWidths (0) to tuning.widthRatio (1), clamped at 1, so at most
  // widthPenalty is taken off. With squareWidths 1.2, widthRatio 2 and a ratio of 1.6, over is
  // 0.5.
  const double over = std::max(0.0, c.widthRatio - tuning.squareWidths) /
                      std::max(1e-9, tuning.widthRatio - tuning.squareWidths);
  return sum * (1 - tuning.widthPenalty * std::min(1.0, over));
}

std::vector<CrossReading> crossesIn(const AlignedFrame& frame, int frameIndex,
                                    const FrameStrips& strips, const MazeTuning& tuning) {
  std::vector<CrossReading> out;
  // A negative paired count is read as 0, which yields no crosses.
  const size_t paired = static_cast<size_t>(std::max(tuning.strips.paired, 0));
  const size_t na = std::min(paired, strips.a.size()), nb = std::min(paired, strips.b.size());
  // Each strip's edges along it, for all its crosses.
  std::vector<StripEdges> edgesA, edgesB;
  edgesA.reserve(na);
  edgesB.reserve(nb);
  // Edges are gathered once per strip and shared by all na × nb crosses.
  for (size_t i = 0; i < na; ++i)
    edgesA.emplace_back(frame, Axis::kA, strips.a[i], tuning.arms.edgeReach);
  for (size_t j = 0; j < nb; ++j)
    edgesB.emplace_back(frame, Axis::kB, strips.b[j], tuning.arms.edgeReach);
  for (size_t i = 0; i < na; ++i)
    for (size_t j = 0; j < nb; ++j) {
      CrossReading c;
      c.frame = frameIndex;
      c.a = strips.a[i];
      c.b = strips.b[j];
      c.widthRatio = std::max(c.a.half(), c.b.half()) / std::min(c.a.half(), c.b.half());
      // The test is written negated, so a NaN ratio, as from two zero half-widths, is skipped too.
      if (!(c.widthRatio <= tuning.crosses.widthRatio)) continue;
      for (int k = 0; k < 4; ++k) {
        const bool pairA = k == kArmAMinus || k == kArmAPlus;
        c.arms[k] =
            walkArm(frame, crossArmPath(c.a, c.b, k), tuning.arms, pairA ? &edgesA[i] : &edgesB[j]);
      }
      c.score = crossScore(c, tuning.crosses);
      if (c.score > 0) out.push_back(c);
    }
  // A stable sort keeps strip order among equal scores.
  std::stable_sort(out.begin(), out.end(),
                   [](const CrossReading& x, const CrossReading& y) { return x.score > y.score; });
  return out;
}
