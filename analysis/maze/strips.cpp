/*
 * Builds strips in three steps that run in order: edgeProfile sums one axis's signed gradients
 * into a softened profile, edgePeaks takes the profile's local extremes in order of position, and
 * stripsOf pairs peaks of opposite sign, stopping early because of that order.
 */
#include "analysis/maze/strips.h"

#include <algorithm>
#include <cmath>

std::vector<double> edgeProfile(const AlignedFrame& frame, Axis axis, double dominance,
                                const CellWindow* window) {
  const bool acrossA = axis == Axis::kA;
  const Grid<float>& g = acrossA ? frame.ga : frame.gb;
  const Grid<float>& other = acrossA ? frame.gb : frame.ga;
  const int n = acrossA ? g.width : g.height;
  std::vector<double> sums(static_cast<size_t>(std::max(n, 0)));
  CellWindow all{0, g.width, 0, g.height};
  CellWindow w = window != nullptr ? *window : all;
  // An empty or inverted window sums nothing and leaves a profile of zeros.
  w.a0 = std::clamp(w.a0, 0, g.width), w.a1 = std::clamp(w.a1, 0, g.width);
  w.b0 = std::clamp(w.b0, 0, g.height), w.b1 = std::clamp(w.b1, 0, g.height);
  for (int b = w.b0; b < w.b1; ++b) {
    const float* gr = g.row(b);
    const float* orow = other.row(b);
    const uint8_t* valid = frame.valid.row(b);
    for (int a = w.a0; a < w.a1; ++a) {
      // With dominance 2, a cell with ga 3 and gb 2 is left out of axis A's profile, since 3 <= 4.
      if (valid[a] == 0 || std::abs(gr[a]) <= dominance * std::abs(orow[a])) continue;
      sums[static_cast<size_t>(acrossA ? a : b)] += gr[a];
    }
  }
  std::vector<double> soft(sums.size());
  for (size_t i = 0; i < sums.size(); ++i)
    soft[i] = (2 * sums[i] + (i > 0 ? sums[i - 1] : 0) + (i + 1 < sums.size() ? sums[i + 1] : 0)) / 4;
  return soft;
}

std::vector<EdgePeak> edgePeaks(const std::vector<double>& s, double share) {
  double top = 0;
  for (const double v : s) top = std::max(top, std::abs(v));
  std::vector<EdgePeak> out;
  // An all-zero profile, or one whose top is NaN, has no peaks.
  if (!(top > 0)) return out;
  for (size_t i = 1; i + 1 < s.size(); ++i) {
    const double sign = s[i] > 0 ? 1 : -1;
    const double c = sign * s[i], l = sign * s[i - 1], r = sign * s[i + 1];
    if (c < share * top || !(c > l && c >= r)) continue;
    const double den = l - 2 * c + r;
    // A parabola through the three values places the peak: l 1, c 3, r 2 give den -3 and an offset
    // of 1/6 towards the higher neighbour.
    const double offset = den < 0 ? std::clamp(0.5 * (l - r) / den, -0.5, 0.5) : 0;
    out.push_back({static_cast<double>(i) + offset, s[i]});
  }
  return out;
}

std::vector<Strip> stripsOf(const std::vector<EdgePeak>& peaks, double minWidth, double maxWidth,
                            size_t most) {
  std::vector<Strip> all;
  for (size_t i = 0; i < peaks.size(); ++i)
    for (size_t j = i + 1; j < peaks.size(); ++j) {
      const double width = peaks[j].at - peaks[i].at;
      if (width < minWidth) continue;
      if (width > maxWidth) break;  // peaks are in order
      if ((peaks[i].value > 0) == (peaks[j].value > 0)) continue;
      Strip s;
      s.lo = peaks[i].at;
      s.hi = peaks[j].at;
      s.sign = peaks[i].value > 0 ? 1 : -1;
      s.strength = std::min(std::abs(peaks[i].value), std::abs(peaks[j].value));
      all.push_back(s);
    }
  // A strip is only as strong as its weaker edge; the stable sort keeps earlier pairs first among
  // equal strengths.
  std::stable_sort(all.begin(), all.end(),
                   [](const Strip& x, const Strip& y) { return x.strength > y.strength; });
  if (all.size() > most) all.resize(most);
  return all;
}
