#include "analysis/maze/floor.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

// A coarse cross placed in a full-size frame: its centre in continuous
// cells, its strips and arm lengths scaled about it.
struct FullCross {
  double a0 = 0, b0 = 0;  // continuous
  Strip a, b;             // cell indices, as strips are
  double length[4] = {0, 0, 0, 0};
};

Strip scaledStrip(const Strip& s, double centreIndex, double scale) {
  Strip out = s;
  out.lo = centreIndex + (s.lo - s.mid()) * scale;
  out.hi = centreIndex + (s.hi - s.mid()) * scale;
  return out;
}

FullCross placed(const AlignedFrame& full, const CrossReading& c, PicturePoint centre,
                 double scale) {
  FullCross f;
  f.a0 = full.aOf(centre);
  f.b0 = full.bOf(centre);
  f.a = scaledStrip(c.a, f.a0 - 0.5, scale);
  f.b = scaledStrip(c.b, f.b0 - 0.5, scale);
  for (int k = 0; k < 4; ++k) f.length[k] = c.arms[k].length * scale;
  return f;
}

// The gradient across an arm's edge: ga for pair A's edges, gb for B's.
double across(const AlignedFrame& f, Axis axis, int alongCell, int acrossCell) {
  const int a = axis == Axis::kA ? acrossCell : alongCell;
  const int b = axis == Axis::kA ? alongCell : acrossCell;
  if (!f.usable(a, b)) return 0;
  return axis == Axis::kA ? f.ga.at(a, b) : f.gb.at(a, b);
}

// Where, within reach of line, the gradient of the given sign peaks at one
// place along an arm: to a fraction of a cell, with its height.
std::optional<std::pair<double, double>> edgePoint(const AlignedFrame& f, Axis axis,
                                                   int alongCell, double line, double sign,
                                                   double reach) {
  const int lo = static_cast<int>(std::floor(line - reach));
  const int hi = static_cast<int>(std::ceil(line + reach));
  int best = lo;
  double height = -1e30;
  for (int k = lo; k <= hi; ++k) {
    const double v = sign * across(f, axis, alongCell, k);
    if (v > height) height = v, best = k;
  }
  if (best == lo || best == hi || !(height > 0)) return std::nullopt;  // no peak inside
  const double l = sign * across(f, axis, alongCell, best - 1);
  const double r = sign * across(f, axis, alongCell, best + 1);
  const double den = l - 2 * height + r;
  const double offset = den < 0 ? std::clamp(0.5 * (l - r) / den, -0.5, 0.5) : 0;
  return std::make_pair(best + offset, height);
}

// The common direction of one pair's four edges, as the tilt of a line
// across = intercept + tilt * along fitted through each edge's points with
// one tilt; nullopt with too few points.
std::optional<double> pairTilt(const AlignedFrame& f, const FullCross& c, Axis axis,
                               double reach) {
  const bool pairA = axis == Axis::kA;
  const Strip& own = pairA ? c.a : c.b;
  const Strip& other = pairA ? c.b : c.a;
  const double centre = pairA ? c.b0 : c.a0;
  struct Points {
    std::vector<double> along, at;
  };
  std::vector<Points> edges;
  for (int arm = 0; arm < 2; ++arm) {
    const int slot = (pairA ? kArmAMinus : kArmBMinus) + arm;
    const int direction = arm == 0 ? -1 : 1;
    for (int side = 0; side < 2; ++side) {
      const double line = side == 0 ? own.lo : own.hi;
      const double sign = side == 0 ? own.sign : -own.sign;
      Points p;
      std::vector<double> heights;
      std::vector<std::pair<double, double>> found;
      for (double t = other.half() + 2; t < c.length[slot]; t += 1) {
        const int along = static_cast<int>(std::floor(centre + direction * (t + 0.5)));
        const auto point = edgePoint(f, axis, along, line, sign, reach);
        if (!point) continue;
        found.push_back({along + 0.5, point->first + 0.5});
        heights.push_back(point->second);
      }
      if (heights.size() < 5) continue;
      std::vector<double> sorted = heights;
      std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                       sorted.end());
      const double bar = 0.5 * sorted[sorted.size() / 2];
      for (size_t i = 0; i < found.size(); ++i)
        if (heights[i] >= bar) p.along.push_back(found[i].first), p.at.push_back(found[i].second);
      if (p.along.size() >= 5) edges.push_back(std::move(p));
    }
  }
  // One tilt, an intercept per edge; once more without the points far off.
  std::optional<double> tilt;
  for (int pass = 0; pass < 2; ++pass) {
    double sxy = 0, sxx = 0;
    size_t n = 0;
    for (const Points& e : edges) {
      double ma = 0, mt = 0;
      for (size_t i = 0; i < e.along.size(); ++i) ma += e.along[i], mt += e.at[i];
      if (e.along.empty()) continue;
      ma /= static_cast<double>(e.along.size());
      mt /= static_cast<double>(e.along.size());
      for (size_t i = 0; i < e.along.size(); ++i) {
        sxy += (e.along[i] - ma) * (e.at[i] - mt);
        sxx += (e.along[i] - ma) * (e.along[i] - ma);
      }
      n += e.along.size();
    }
    if (n < 20 || !(sxx > 0)) return std::nullopt;
    tilt = sxy / sxx;
    if (pass == 1) break;
    for (Points& e : edges) {
      if (e.along.empty()) continue;
      double ma = 0, mt = 0;
      for (size_t i = 0; i < e.along.size(); ++i) ma += e.along[i], mt += e.at[i];
      ma /= static_cast<double>(e.along.size());
      mt /= static_cast<double>(e.along.size());
      std::vector<double> residual(e.along.size());
      for (size_t i = 0; i < e.along.size(); ++i)
        residual[i] = std::abs(e.at[i] - mt - *tilt * (e.along[i] - ma));
      std::vector<double> sorted = residual;
      std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                       sorted.end());
      const double limit = std::max(1.0, 3 * sorted[sorted.size() / 2]);
      Points kept;
      for (size_t i = 0; i < e.along.size(); ++i)
        if (residual[i] <= limit) kept.along.push_back(e.along[i]), kept.at.push_back(e.at[i]);
      e = std::move(kept);
    }
  }
  return tilt;
}

// The normal, degrees, of edges tilted by `tilt` (cells across per cell
// along) in the frame, nearest to the frame's own normal for that pair.
double tiltedNormal(const AlignedFrame& f, Axis axis, double tilt) {
  const PicturePoint o = f.toPicture(0, 0);
  const PicturePoint p = axis == Axis::kA ? f.toPicture(tilt, 1) : f.toPicture(1, tilt);
  const double direction = std::atan2(p.y - o.y, p.x - o.x) * 180 / kPi;
  const double current = axis == Axis::kA ? f.orientation.normalA : f.orientation.normalB;
  double normal = direction - 90;
  normal += 180 * std::round((current - normal) / 180);
  return normal;
}

// The profile across one pair's arms, summed over those arms alone.
std::vector<double> armsProfile(const AlignedFrame& f, const FullCross& c, Axis axis,
                                double reach, const MazeTuning& tuning) {
  const bool pairA = axis == Axis::kA;
  const Strip& own = pairA ? c.a : c.b;
  const Strip& other = pairA ? c.b : c.a;
  const double centre = pairA ? c.b0 : c.a0;
  const int first = pairA ? kArmAMinus : kArmBMinus;
  std::vector<double> sum;
  for (int arm = 0; arm < 2; ++arm) {
    const double near = other.half() + 1, far = c.length[first + arm];
    const int from = static_cast<int>(std::floor(arm == 0 ? centre - far : centre + near));
    const int to = static_cast<int>(std::ceil(arm == 0 ? centre - near : centre + far));
    const int lo = static_cast<int>(std::floor(own.lo - reach));
    const int hi = static_cast<int>(std::ceil(own.hi + reach));
    const CellWindow w = pairA ? CellWindow{lo, hi + 1, from, to} : CellWindow{from, to, lo, hi + 1};
    const std::vector<double> p = edgeProfile(f, axis, tuning.strips.axisDominance, &w);
    if (sum.empty()) sum.assign(p.size(), 0.0);
    for (size_t i = 0; i < p.size() && i < sum.size(); ++i) sum[i] += p[i];
  }
  return sum;
}

// The strongest peak of the given sign within reach of at, or at itself.
double peakNear(const std::vector<EdgePeak>& peaks, double at, double sign, double reach) {
  double best = at, height = 0;
  for (const EdgePeak& p : peaks)
    if (std::abs(p.at - at) <= reach && sign * p.value > height) best = p.at, height = sign * p.value;
  return best;
}

}  // namespace

const char* floorRuleName(FloorRule rule) {
  switch (rule) {
    case FloorRule::kStripAndTips: return "floor strip and tips";
    case FloorRule::kEndsAndStrip: return "ends and floor strip";
    case FloorRule::kTips: return "open arms' tips";
    case FloorRule::kFloorStrip: return "floor strip";
    case FloorRule::kOpenEdgeEnds: return "open edges' ends";
    case FloorRule::kBandMiddle: return "band middle";
  }
  return "?";
}

FloorPlacement placeFloor(const MazePlane& plane, const AlignedFrame& coarse,
                          const CrossReading& cross, int closedPair, const Strip& closedBand,
                          const MazeTuning& tuning) {
  const MazeTuning::Floor& t = tuning.floor;
  const double scale = coarse.scale;
  const PicturePoint w = coarse.toPicture(cross.a.mid() + 0.5, cross.b.mid() + 0.5);
  const PicturePoint centre{w.x * scale, w.y * scale};
  double longest = 0;
  for (const ArmEvidence& arm : cross.arms) longest = std::max(longest, arm.length);
  const double reach = (longest + 3 * std::max(cross.a.half(), cross.b.half())) * scale + 8;
  const double edgeReach = t.refineReach * scale + 1;

  // 1. The orientation from the edges' common directions, in the working
  // picture: lines hundreds of cells long, their edges placed to a fraction
  // of a cell, turn it to a few hundredths of a degree.
  PlusOrientation o = coarse.orientation;
  {
    const FullCross c = placed(coarse, cross, w, 1.0);
    if (const auto tilt = pairTilt(coarse, c, Axis::kA, t.refineReach))
      o.normalA = tiltedNormal(coarse, Axis::kA, *tilt);
    if (const auto tilt = pairTilt(coarse, c, Axis::kB, t.refineReach))
      o.normalB = tiltedNormal(coarse, Axis::kB, *tilt);
  }
  const AlignedFrame f = alignedFullFrame(plane, o, centre, reach);
  FullCross c = placed(f, cross, centre, scale);

  const Axis closed = closedPair == 0 ? Axis::kA : Axis::kB;
  const Axis open = closedPair == 0 ? Axis::kB : Axis::kA;
  Strip& openStrip = open == Axis::kA ? c.a : c.b;
  Strip& closedStrip = closed == Axis::kA ? c.a : c.b;

  // 2. The open floor's edges, where the open arms' own profile peaks.
  {
    const std::vector<EdgePeak> peaks =
        edgePeaks(armsProfile(f, c, open, edgeReach + 2, tuning), 0.05);
    const double lo = peakNear(peaks, openStrip.lo, openStrip.sign, edgeReach);
    const double hi = peakNear(peaks, openStrip.hi, -openStrip.sign, edgeReach);
    if (hi - lo > 1) openStrip.lo = lo, openStrip.hi = hi;
  }
  FloorPlacement placement;
  placement.orientation = o;
  placement.r = openStrip.half();
  const double r = placement.r;

  // 3. The closed floor: strips of the open floor's width inside the band
  // of walls, clear of its edges, whose edges show along both closed arms...
  std::vector<double> strips;  // their middles, likeliest first
  {
    const Strip& coarseClosed = closed == Axis::kA ? cross.a : cross.b;
    const double bandMid = closedStrip.mid() + (closedBand.mid() - coarseClosed.mid()) * scale;
    const double bandLo = bandMid - closedBand.half() * scale;
    const double bandHi = bandMid + closedBand.half() * scale;
    const std::vector<EdgePeak> peaks = edgePeaks(armsProfile(f, c, closed, r, tuning), 0.03);
    const std::vector<Strip> floors = stripsOf(peaks, 2 * r * (1 - t.floorWidthMatch) - 1,
                                               2 * r * (1 + t.floorWidthMatch) + 1, 40);
    const int first = closed == Axis::kA ? kArmAMinus : kArmBMinus;
    std::vector<Strip> shown;
    for (const Strip& s : floors) {
      if (s.lo < bandLo + t.wallClearance || s.hi > bandHi - t.wallClearance) continue;
      bool shows = true;
      for (int k = first; k < first + 2 && shows; ++k) {
        ArmPath path = crossArmPath(closed == Axis::kA ? s : c.a, closed == Axis::kA ? c.b : s, k);
        path.most = c.length[k];
        const ArmEvidence e = walkArm(f, path, tuning.arms);
        const double walked = c.length[k] - std::ceil(path.start);
        shows = walked > 0 && e.shown >= tuning.pair.nestedShown * walked;
      }
      if (shows) shown.push_back(s);
    }
    // The floor is as wide as the open arms': the strongest edges first,
    // each the less as its width strays from that one.
    const double tolerance = 2 * r * t.floorWidthMatch + 1;
    auto weight = [&](const Strip& x) {
      return x.strength * std::max(0.0, 1 - std::abs(x.hi - x.lo - 2 * r) / tolerance);
    };
    std::stable_sort(shown.begin(), shown.end(),
                     [&](const Strip& x, const Strip& y) { return weight(x) > weight(y); });
    for (const Strip& s : shown) strips.push_back(s.mid());
  }
  // ...the open arms' edges' ends, 2R apart about it...
  const double centreAcross = closed == Axis::kA ? c.a0 : c.b0;  // continuous
  std::optional<double> ends;
  {
    std::optional<double> end[2];
    for (int arm = 0; arm < 2; ++arm) {
      const int slot = (open == Axis::kA ? kArmAMinus : kArmBMinus) + arm;
      ArmPath path = crossArmPath(open == Axis::kA ? openStrip : c.a,
                                  open == Axis::kA ? c.b : openStrip, slot);
      end[arm] = edgesEnd(f, path, c.length[slot], r, std::max(2.0, 0.2 * r));
    }
    if (end[0] && end[1] && std::abs(*end[0] + *end[1] - 2 * r) <= std::max(2.0, 0.25 * r))
      ends = centreAcross - 0.5 + 0.5 * (*end[1] - *end[0]);  // as a cell index
  }
  // ...and the open arms' tips, which lie as far either side of it.
  std::optional<double> tips;
  {
    std::optional<double> tip[2];
    for (int arm = 0; arm < 2; ++arm) {
      const int slot = (open == Axis::kA ? kArmAMinus : kArmBMinus) + arm;
      if (cross.arms[slot].cut) break;
      ArmPath path = crossArmPath(open == Axis::kA ? openStrip : c.a,
                                  open == Axis::kA ? c.b : openStrip, slot);
      tip[arm] = armTip(f, path, c.length[slot], r, t.tipClarity);
    }
    if (tip[0] && tip[1]) tips = centreAcross - 0.5 + 0.5 * (*tip[1] - *tip[0]);
  }
  double closedMid = closedStrip.mid();
  const double agree = std::max(t.endsAgree, t.agreeShare * r);
  auto stripNear = [&](double at) -> std::optional<double> {
    for (const double m : strips)
      if (std::abs(m - at) <= agree) return m;
    return std::nullopt;
  };
  if (tips && stripNear(*tips)) {
    placement.rule = FloorRule::kStripAndTips;
    closedMid = 0.5 * (*stripNear(*tips) + *tips);
  } else if (ends && stripNear(*ends)) {
    placement.rule = FloorRule::kEndsAndStrip;
    closedMid = 0.5 * (*stripNear(*ends) + *ends);
  } else if (tips) {
    placement.rule = FloorRule::kTips;
    closedMid = *tips;
  } else if (!strips.empty()) {
    placement.rule = FloorRule::kFloorStrip;
    closedMid = strips.front();
  } else if (ends) {
    placement.rule = FloorRule::kOpenEdgeEnds;
    closedMid = *ends;
  }
  const double aMid = closed == Axis::kA ? closedMid : openStrip.mid();
  const double bMid = closed == Axis::kA ? openStrip.mid() : closedMid;
  placement.centre = f.toPicture(aMid + 0.5, bMid + 0.5);
  for (int k = 0; k < 4; ++k) {
    placement.armLength[k] = c.length[k];
    placement.armCut[k] = cross.arms[k].cut;
  }
  return placement;
}
