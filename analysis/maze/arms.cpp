/*
 * Measures one arm of the plus in an aligned frame from its gradient grids. ArmCells maps an arm's
 * along and across cells onto the frame's a and b cells and finds the strongest edge response near
 * a line; every function here builds on it. walkArm steps out from the centre square one cell at a
 * time, stops where the picture ends, and trims the arm where missing edges outweigh shown ones.
 * StripEdges keeps each cell's edge pair so that arms sharing a strip reuse it. armCrossSection,
 * edgesEnd and armTip take a walked arm's length and profile its cross-section, find where its
 * edges begin near the centre, and find the step at its tip.
 */
#include "analysis/maze/arms.h"

#include <algorithm>
#include <cmath>

namespace {

// The frame's cells as the arm sees them: along its length and across it.
struct ArmCells {
  const AlignedFrame& frame;
  const ArmPath& path;
  const Grid<float>& g;  // the gradient across the arm
  ArmCells(const AlignedFrame& f, const ArmPath& p)
      : frame(f), path(p), g(p.across == Axis::kA ? f.ga : f.gb) {}

  // The cell t cells out from the centre.
  int along(double t) const {
    // Cell t's middle lies t + 0.5 cells out; e.g. centre 100, direction -1 and t 0 give
    // floor(99.5) = 99.
    return static_cast<int>(std::floor(path.centre + path.direction * (t + 0.5)));
  }
  // The gradient along the arm at (along, across); nullopt outside.
  std::optional<float> alongAt(int alongCell, int acrossCell) const {
    const int a = path.across == Axis::kA ? acrossCell : alongCell;
    const int b = path.across == Axis::kA ? alongCell : acrossCell;
    if (!frame.usable(a, b)) return std::nullopt;
    // Reads the grid that g does not read: with kA across that is gb, the gradient running along
    // the arm.
    return path.across == Axis::kA ? frame.gb.at(a, b) : frame.ga.at(a, b);
  }
  // The gradient at (along, across); nullopt outside the picture.
  std::optional<float> at(int alongCell, int acrossCell) const {
    const int a = path.across == Axis::kA ? acrossCell : alongCell;
    const int b = path.across == Axis::kA ? alongCell : acrossCell;
    if (!frame.usable(a, b)) return std::nullopt;
    return g.at(a, b);
  }
  // The strongest gradient of the given sign within reach of line `at`.
  std::optional<double> edge(int alongCell, double line, double sign, double reach) const {
    // Any unusable cell in the window voids the edge, so a line near the picture's border gives
    // nullopt rather than a partial maximum.
    double best = -1e30;
    const int lo = static_cast<int>(std::floor(line - reach));
    const int hi = static_cast<int>(std::ceil(line + reach));
    for (int k = lo; k <= hi; ++k) {
      const std::optional<float> v = at(alongCell, k);
      if (!v) return std::nullopt;
      best = std::max(best, sign * *v);
    }
    return best;
  }
};

double median(std::vector<double>& v) {
  if (v.empty()) return 0;
  // Takes index size/2, the upper middle for an even count, and reorders v in place; an empty v
  // gives 0.
  const auto middle = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), middle, v.end());
  return *middle;
}

}  // namespace

StripEdges::StripEdges(const AlignedFrame& frame, Axis across, const Strip& strip, double reach)
    : frame_(frame),
      across_(across),
      strip_(strip),
      reach_(reach),
      cells_(static_cast<size_t>(
          std::max(across == Axis::kA ? frame.valid.height : frame.valid.width, 0))) {}

bool StripEdges::fits(const AlignedFrame& frame, const ArmPath& path, double reach) const {
  // The frame is matched by address, and the reach and strip bounds by exact equality, so the
  // cache serves only the very frame object and values it was made for.
  return &frame == &frame_ && path.across == across_ && path.strip.lo == strip_.lo &&
         path.strip.hi == strip_.hi && path.strip.sign == strip_.sign && reach == reach_;
}

bool StripEdges::at(int alongCell, double* lo, double* hi) {
  // Cells outside the cache's range are worked out on each call and never stored.
  const bool kept = alongCell >= 0 && static_cast<size_t>(alongCell) < cells_.size();
  if (kept && cells_[static_cast<size_t>(alongCell)].state != 0) {
    const Cell& c = cells_[static_cast<size_t>(alongCell)];
    *lo = c.lo;
    *hi = c.hi;
    // A cell cached as off returns false and leaves *lo and *hi untouched.
    return c.state > 0;
  }
  // edge reads only the path's axis and strip, so a path holding just these gives the same values
  // walkArm would compute directly.
  ArmPath path;
  path.across = across_;
  path.strip = strip_;
  const ArmCells cells(frame_, path);
  const std::optional<double> l = cells.edge(alongCell, strip_.lo, strip_.sign, reach_);
  // The hi edge is sought only when the lo edge shows.
  const std::optional<double> h =
      l ? cells.edge(alongCell, strip_.hi, -strip_.sign, reach_) : std::nullopt;
  const bool shows = l && h;
  if (shows) *lo = *l, *hi = *h;
  if (kept) {
    Cell& c = cells_[static_cast<size_t>(alongCell)];
    c.state = shows ? 1 : -1;
    if (shows) c.lo = *l, c.hi = *h;
  }
  return shows;
}

ArmEvidence walkArm(const AlignedFrame& frame, const ArmPath& path, const MazeTuning::Arms& tuning,
                    StripEdges* edges) {
  const ArmCells cells(frame, path);
  ArmEvidence e;
  e.start = std::ceil(path.start);
  // A cache made for another frame, strip, axis or reach is dropped, and the edges are computed
  // directly.
  if (edges != nullptr && !edges->fits(frame, path, tuning.edgeReach)) edges = nullptr;
  std::vector<double> lo, hi;
  const size_t longest = static_cast<size_t>(std::max(frame.valid.width, frame.valid.height) + 2);
  lo.reserve(longest);
  hi.reserve(longest);
  // Stops at path.most or at the first cell where either edge's window leaves the usable cells;
  // with the default most of 1e9, the picture's end is what stops it.
  for (double t = e.start; t < path.most; t += 1) {
    const int along = cells.along(t);
    double l = 0, h = 0;
    bool shows = false;
    if (edges != nullptr) {
      shows = edges->at(along, &l, &h);
    } else {
      const std::optional<double> ol =
          cells.edge(along, path.strip.lo, path.strip.sign, tuning.edgeReach);
      const std::optional<double> oh =
          cells.edge(along, path.strip.hi, -path.strip.sign, tuning.edgeReach);
      shows = ol && oh;
      if (shows) l = *ol, h = *oh;
    }
    if (!shows) {
      // The walk ended at the picture's edge; cut survives below only if the trimmed end is this
      // last walked cell.
      e.cut = true;
      break;
    }
    lo.push_back(l);
    hi.push_back(h);
  }
  const size_t n = lo.size();
  // With fewer than three cells no level can be set: the arm gets no length past start and no
  // evidence, and cut stays as found.
  if (n < 3) {
    e.length = e.start;
    return e;
  }
  std::vector<double> lesser(n);
  // Each cell counts by its weaker edge, so both edges must show for it to count.
  for (size_t i = 0; i < n; ++i) lesser[i] = std::min(lo[i], hi[i]);
  std::vector<double> sorted = lesser;
  // Index n*4/5 is about the 80th percentile; e.g. n = 10 takes the 9th smallest.
  const auto fifth = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() * 4 / 5);
  std::nth_element(sorted.begin(), fifth, sorted.end());
  // The bar is the larger of a noise floor and a fraction of the strong cells' value, so it rises
  // both with the frame's noise and with the arm's own strength.
  const double level = std::max(tuning.edgeNoise * frame.noise + tuning.edgeLevels,
                                tuning.edgeRelative * *fifth);
  // The arm ends where what shows most outweighs what does not.
  const double cost = tuning.minShare / (1 - tuning.minShare);
  // Each missed cell costs `cost` shown cells. With minShare 0.75 the cost is 3, and the pattern S
  // S N S S S S runs the balance 1, 2, -1, 0, 1, 2, 3, so the end falls after the seventh cell.
  // The end is the prefix with the highest balance, taken only at a shown cell; with no shown cell
  // it is 0.
  double balance = 0, best = 0;
  size_t end = 0;
  for (size_t i = 0; i < n; ++i) {
    const bool shows = lesser[i] >= level;
    balance += shows ? 1 : -cost;
    if (shows && balance > best) best = balance, end = i + 1;
  }
  // A walk cut at the picture's edge but trimmed earlier ended by fading, so it is not counted as
  // cut.
  e.cut = e.cut && end == n;
  int loShown = 0, hiShown = 0;
  for (size_t i = 0; i < end; ++i) {
    if (lesser[i] >= level) ++e.shown, e.evidence += lesser[i];
    loShown += lo[i] >= level;
    hiShown += hi[i] >= level;
  }
  // Counted from the centre: the start plus the cells kept.
  e.length = e.start + static_cast<double>(end);
  // With an end of 0, coverage and the edge shares stay 0.
  if (end > 0) {
    e.coverage = static_cast<double>(e.shown) / static_cast<double>(end);
    e.edgeShare[0] = static_cast<double>(loShown) / static_cast<double>(end);
    e.edgeShare[1] = static_cast<double>(hiShown) / static_cast<double>(end);
  }
  // The mean weaker-edge gradient over the shown cells; 0 where none show.
  e.strength = e.shown > 0 ? e.evidence / e.shown : 0;
  return e;
}

std::vector<double> armCrossSection(const AlignedFrame& frame, const ArmPath& path, double length,
                                    int reach) {
  const ArmCells cells(frame, path);
  // One value per offset from -reach to +reach; a negative reach yields a single zero.
  std::vector<double> out(static_cast<size_t>(2 * std::max(reach, 0) + 1));
  // Rounded to a whole across-cell, so each offset samples one whole column.
  const int middle = static_cast<int>(std::lround(path.strip.mid()));
  std::vector<double> values;
  for (int o = -reach; o <= reach; ++o) {
    values.clear();
    for (double t = std::ceil(path.start); t < length; t += 1) {
      // Unusable cells are skipped rather than ending the column.
      const std::optional<float> v = cells.at(cells.along(t), middle + o);
      if (v) values.push_back(*v);
    }
    // A column with fewer than three readings gives 0.
    out[static_cast<size_t>(o + reach)] = values.size() >= 3 ? median(values) : 0;
  }
  return out;
}

std::optional<double> edgesEnd(const AlignedFrame& frame, const ArmPath& path, double length,
                               double halfWidth, double endsApart) {
  const ArmCells cells(frame, path);
  const double r = std::max(halfWidth, 1.0);
  // Edge levels are read between one and three half-widths out, capped at length; e.g. start 5, r
  // 4 and length 30 give from 9 and far 17. Unless far is more than two cells past from, the
  // result is nullopt.
  const int far = static_cast<int>(std::min(length, path.start + 3 * r));
  const int from = static_cast<int>(std::ceil(path.start + r));
  if (far <= from + 2) return std::nullopt;
  double ends[2];
  for (int side = 0; side < 2; ++side) {
    const double line = side == 0 ? path.strip.lo : path.strip.hi;
    const double sign = side == 0 ? path.strip.sign : -path.strip.sign;
    // The response runs from the centre (t = 0) out to far, through the centre square, so that
    // each edge's inward end can be found; any unusable cell gives nullopt.
    std::vector<double> response(static_cast<size_t>(far + 1));
    for (int t = 0; t <= far; ++t) {
      const std::optional<double> v = cells.edge(cells.along(t), line, sign, 1.5);
      if (!v) return std::nullopt;
      response[static_cast<size_t>(t)] = *v;
    }
    std::vector<double> onArm(response.begin() + from, response.end());
    const double level = median(onArm);
    // The edge's level on the arm must exceed three times the noise; the negated test also rejects
    // NaN.
    if (!(level > 3 * frame.noise)) return std::nullopt;
    // Inwards from the arm while the edge keeps half its level.
    int t = from;
    while (t > 0 && response[static_cast<size_t>(t - 1)] >= 0.5 * level) --t;
    if (t == 0) return std::nullopt;  // it runs on through the centre
    const double inside = response[static_cast<size_t>(t - 1)];
    const double outside = response[static_cast<size_t>(t)];
    // Places the half-level crossing between the middles of cells t-1 and t (t - 0.5 and t + 0.5);
    // e.g. level 10, inside 2 and outside 8 give t + 0.5 - 3/6 = t.
    ends[side] = t + 0.5 - (outside - 0.5 * level) / std::max(1e-9, outside - inside);
    // An end, not a fade: inside it the edge stays low.
    int low = 0, counted = 0;
    // Checks cells from t-2 inwards over about half a half-width, skipping t-1, the crossing's own
    // cell; at least 70% of them must lie below a third of the level. When t is 1, no cell is
    // checked.
    for (int u = t - 2; u >= std::max(0, t - 2 - static_cast<int>(0.5 * r)); --u, ++counted)
      low += response[static_cast<size_t>(u)] < 0.33 * level;
    if (counted > 0 && low < 0.7 * counted) return std::nullopt;
  }
  // The two edges must end within endsApart of each other, and the result is their mean.
  if (std::abs(ends[0] - ends[1]) > endsApart) return std::nullopt;
  return 0.5 * (ends[0] + ends[1]);
}

std::optional<double> armTip(const AlignedFrame& frame, const ArmPath& path, double length,
                             double halfWidth, double clarity) {
  const ArmCells cells(frame, path);
  const double r = std::max(halfWidth, 1.0);
  // The floor edges' own gradient along the arm.
  std::vector<double> edges;
  // Only cells where both edges show feed the median edge strength that the tip's step is weighed
  // against.
  for (double t = std::ceil(path.start); t < length; t += 1) {
    const int along = cells.along(t);
    const auto lo = cells.edge(along, path.strip.lo, path.strip.sign, 1.5);
    const auto hi = cells.edge(along, path.strip.hi, -path.strip.sign, 1.5);
    if (lo && hi) edges.push_back(std::min(*lo, *hi));
  }
  if (edges.size() < 3) return std::nullopt;
  const double edgeLevel = median(edges);
  // The step across the floor at each cell about the end: the level falls
  // (rises) outwards where the floor is brighter (darker) than its sides.
  const double sign = -path.direction * path.strip.sign;
  // Averages across the floor two cells clear of each edge, so the edges' own gradients stay out;
  // a floor too narrow for that gives nullopt.
  const int acrossLo = static_cast<int>(std::ceil(path.strip.lo + 2));
  const int acrossHi = static_cast<int>(std::floor(path.strip.hi - 2));
  if (acrossHi < acrossLo) return std::nullopt;
  // The window runs 2r + 2 cells either side of length, in the frame's own along-cell numbers;
  // first and last order its ends whichever way the arm runs.
  const double from = path.centre + path.direction * (length - 2 * r - 2);
  const double to = path.centre + path.direction * (length + 2 * r + 2);
  const int first = static_cast<int>(std::floor(std::min(from, to)));
  const int last = static_cast<int>(std::ceil(std::max(from, to)));
  // The window, cut where the picture ends.
  std::vector<double> steps;
  int firstKept = first;
  for (int j = first; j <= last; ++j) {
    double sum = 0;
    bool inside = true;
    for (int k = acrossLo; k <= acrossHi && inside; ++k) {
      const std::optional<float> v = cells.alongAt(j, k);
      inside = v.has_value();
      if (inside) sum += sign * *v;
    }
    // Off-picture cells before the first kept one are skipped and firstKept moves past them; one
    // after the kept cells ends the window, so steps[i] is always cell firstKept + i.
    if (!inside) {
      if (steps.empty()) {
        firstKept = j + 1;
        continue;
      }
      break;
    }
    steps.push_back(sum / (acrossHi - acrossLo + 1));
  }
  size_t best = 0;
  for (size_t i = 1; i < steps.size(); ++i)
    if (steps[i] > steps[best]) best = i;
  // The peak needs a neighbour on each side for the fit below; an empty window, or a peak at
  // either end of it, gives nullopt.
  if (best == 0 || best + 1 == steps.size()) return std::nullopt;
  std::vector<double> sizes;
  for (const double v : steps) sizes.push_back(std::abs(v));
  const double typical = median(sizes);
  // The negated tests also reject NaN.
  if (!(steps[best] >= clarity * edgeLevel) || !(steps[best] >= 3 * typical)) return std::nullopt;
  const double l = steps[best - 1], c = steps[best], rr = steps[best + 1];
  const double den = l - 2 * c + rr;
  // A parabola through the peak and its two neighbours places the step within half a cell; e.g. 2,
  // 6, 4 give den -6 and an offset of 0.5·(-2)/(-6) ≈ 0.17, towards the larger neighbour. den
  // reaches 0 only when all three are equal, and then the offset is 0.
  const double offset = den < 0 ? std::clamp(0.5 * (l - rr) / den, -0.5, 0.5) : 0;
  // The step's place in continuous cells, then its distance from the centre.
  const double at = firstKept + static_cast<double>(best) + offset + 0.5;
  // Turned back into a distance from the centre, positive outwards whichever way the arm runs;
  // e.g. centre 100, direction -1 and at 60.5 give 39.5.
  return path.direction * (at - path.centre);
}
