#include "analysis/maze/orientation.h"

#include <algorithm>
#include <cmath>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kBins = 360;  // half a degree each over half a turn

cv::Mat matOf(const Grid<float>& g) {
  return cv::Mat(g.height, g.width, CV_32F, const_cast<float*>(g.cells.data()));
}

// The plane's edge pixels: where the gradient reaches the gate.
struct EdgePixel {
  float x, y;    // pixel centre
  float gx, gy;  // gradient
};

std::vector<EdgePixel> edgePixels(const MazePlane& plane, double gate) {
  const cv::Mat work = matOf(plane.work);
  cv::Mat gx, gy;
  cv::Sobel(work, gx, CV_32F, 1, 0, 3, 1.0 / 8, 0, cv::BORDER_REPLICATE);
  cv::Sobel(work, gy, CV_32F, 0, 1, 3, 1.0 / 8, 0, cv::BORDER_REPLICATE);
  std::vector<EdgePixel> out;
  for (int y = 1; y + 1 < gx.rows; ++y) {
    const float* rx = gx.ptr<float>(y);
    const float* ry = gy.ptr<float>(y);
    for (int x = 1; x + 1 < gx.cols; ++x)
      if (std::hypot(rx[x], ry[x]) >= gate)
        out.push_back({static_cast<float>(x + 0.5), static_cast<float>(y + 0.5), rx[x], ry[x]});
  }
  return out;
}

// The gradient-direction histogram over half a turn (the direction of the
// normal, degrees times two), weighted by the gradients' size, smoothed.
std::vector<double> directionHistogram(const std::vector<EdgePixel>& edges) {
  std::vector<double> hist(kBins);
  for (const EdgePixel& e : edges) {
    const double m = std::hypot(e.gx, e.gy);
    double bin = std::fmod(std::atan2(e.gy, e.gx) * 180 / kPi + 360, 180.0) * 2;
    const int lo = static_cast<int>(bin) % kBins;
    bin -= std::floor(bin);
    hist[static_cast<size_t>(lo)] += m * (1 - bin);
    hist[static_cast<size_t>((lo + 1) % kBins)] += m * bin;
  }
  std::vector<double> smooth(kBins);
  for (int i = 0; i < kBins; ++i)
    for (int d = -6; d <= 6; ++d)
      smooth[static_cast<size_t>(i)] +=
          std::exp(-d * d / 8.0) * hist[static_cast<size_t>((i + d + kBins) % kBins)];
  return smooth;
}

// How sharply the edges line up across the normal at `degrees`: the signed
// gradient across it, summed along each line of that direction, squared
// and summed over the lines. Straight edges of that direction make tall
// narrow peaks; turned a little off, they spread and the sum drops. Only
// gradients that lie across the normal count (dominance).
double sharpness(const std::vector<EdgePixel>& edges, double degrees, double dominance,
                 std::vector<double>& lines) {
  const double a = degrees * kPi / 180;
  const double nx = std::cos(a), ny = std::sin(a);
  std::fill(lines.begin(), lines.end(), 0.0);
  const double half = static_cast<double>(lines.size()) / 2;
  for (const EdgePixel& e : edges) {
    const double across = e.gx * nx + e.gy * ny, along = -e.gx * ny + e.gy * nx;
    if (std::abs(across) <= dominance * std::abs(along)) continue;
    const double at = e.x * nx + e.y * ny + half;
    const size_t i = static_cast<size_t>(std::clamp(at, 0.0, 2 * half - 1));
    lines[i] += across;
  }
  double sum = 0;
  for (const double v : lines) sum += v * v;
  return sum;
}

// The normal nearest `around` that lines the edges up most sharply: the
// best within reach, and where that lies at the reach's end, on along that
// way while the edges line up better (as far again), to a fraction of the
// step.
double sharpestNormal(const std::vector<EdgePixel>& edges, double around, double reach,
                      double step, double dominance, std::vector<double>& lines) {
  const int n = static_cast<int>(std::round(reach / step));
  std::vector<double> s;
  std::vector<double> at;
  for (int i = -n; i <= n; ++i) {
    at.push_back(around + i * step);
    s.push_back(sharpness(edges, at.back(), dominance, lines));
  }
  size_t best = static_cast<size_t>(std::max_element(s.begin(), s.end()) - s.begin());
  for (int more = 0; more < n && (best == 0 || best + 1 == s.size()); ++more) {
    const double next = best == 0 ? at.front() - step : at.back() + step;
    const double value = sharpness(edges, next, dominance, lines);
    if (!(value > s[best])) break;
    if (best == 0) {
      at.insert(at.begin(), next);
      s.insert(s.begin(), value);
    } else {
      at.push_back(next);
      s.push_back(value);
      best = s.size() - 1;
    }
  }
  double offset = 0;
  if (best > 0 && best + 1 < s.size()) {
    const double den = s[best - 1] - 2 * s[best] + s[best + 1];
    if (den < 0) offset = std::clamp(0.5 * (s[best - 1] - s[best + 1]) / den, -0.5, 0.5);
  }
  return at[best] + offset * step;
}

// An OpenCV header over a grid's cells, which OpenCV then writes in place.
template <typename T>
cv::Mat matOver(Grid<T>& g, int type) {
  return cv::Mat(g.height, g.width, type, g.cells.data());
}

// Resamples levels (CV_32F, picture pixels) so that cell (a, b) holds the
// level at the point p with p . nA - offA = a + 0.5 and p . nB - offB =
// b + 0.5, and takes its gradients. Cells whose point lies within two
// pixels of the picture's edge, or outside it, are not valid.
AlignedFrame resampled(const cv::Mat& levels, double levelScale, const PlusOrientation& o,
                       PlaneKind kind, double loA, double hiA, double loB, double hiB) {
  AlignedFrame f;
  f.orientation = o;
  f.kind = kind;
  f.scale = levelScale;
  const double a1 = o.normalA * kPi / 180, b1 = o.normalB * kPi / 180;
  f.nA = {std::cos(a1), std::sin(a1)};
  f.nB = {std::cos(b1), std::sin(b1)};
  f.offA = std::floor(loA) - 2;
  f.offB = std::floor(loB) - 2;
  const int cols = static_cast<int>(std::ceil(hiA - f.offA)) + 2;
  const int rows = static_cast<int>(std::ceil(hiB - f.offB)) + 2;
  // Cell index = n . (pixel index + 0.5) - off - 0.5.
  const cv::Mat m = (cv::Mat_<double>(2, 3) << f.nA.x, f.nA.y,
                     0.5 * (f.nA.x + f.nA.y) - f.offA - 0.5, f.nB.x, f.nB.y,
                     0.5 * (f.nB.x + f.nB.y) - f.offB - 0.5);
  cv::Mat aligned;
  cv::warpAffine(levels, aligned, m, cv::Size(cols, rows), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  f.ga = Grid<float>(cols, rows);
  f.gb = Grid<float>(cols, rows);
  cv::Mat ga = matOver(f.ga, CV_32F), gb = matOver(f.gb, CV_32F);
  cv::Sobel(aligned, ga, CV_32F, 1, 0, 3, 1.0 / 8, 0, cv::BORDER_REPLICATE);
  cv::Sobel(aligned, gb, CV_32F, 0, 1, 3, 1.0 / 8, 0, cv::BORDER_REPLICATE);
  // Validity from the cells' points: inside the picture, two pixels clear.
  f.valid = Grid<uint8_t>(cols, rows);
  const double w = levels.cols, h = levels.rows;
  for (int b = 0; b < rows; ++b) {
    uint8_t* row = f.valid.row(b);
    for (int a = 0; a < cols; ++a) {
      const PicturePoint p = f.toPicture(a + 0.5, b + 0.5);
      row[a] = p.x >= 2.5 && p.y >= 2.5 && p.x <= w - 2.5 && p.y <= h - 2.5;
    }
  }
  // The flat areas' noise: the median gradient over the picture's cells.
  std::vector<float> sizes;
  sizes.reserve(f.valid.cells.size());
  for (size_t i = 0; i < f.valid.cells.size(); ++i)
    if (f.valid.cells[i] != 0) sizes.push_back(std::hypot(f.ga.cells[i], f.gb.cells[i]));
  if (!sizes.empty()) {
    const auto middle = sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2);
    std::nth_element(sizes.begin(), middle, sizes.end());
    f.noise = *middle;
  }
  return f;
}

}  // namespace

PicturePoint AlignedFrame::toPicture(double a, double b) const {
  const double ra = a + offA, rb = b + offB;
  const double det = nA.x * nB.y - nA.y * nB.x;
  return {(ra * nB.y - nA.y * rb) / det, (nA.x * rb - nB.x * ra) / det};
}

std::vector<PlusOrientation> plusOrientations(const MazePlane& plane,
                                              const MazeTuning::Orientations& tuning) {
  std::vector<PlusOrientation> out;
  if (plane.work.width < 3 || plane.work.height < 3) return out;
  const std::vector<EdgePixel> edges =
      edgePixels(plane, std::max(0.5, tuning.gradientGate * plane.noise));
  if (edges.empty()) return out;
  const std::vector<double> hist = directionHistogram(edges);
  auto at = [&](double degrees) {
    const double bin = std::fmod(std::fmod(degrees, 180.0) + 180, 180.0) * 2;
    return hist[static_cast<size_t>(std::lround(bin)) % kBins];
  };
  // Folded to a quarter turn, the two axes of a square plus share a bin.
  constexpr int kFolded = kBins / 2;
  std::vector<double> folded(kFolded);
  for (int i = 0; i < kFolded; ++i)
    folded[static_cast<size_t>(i)] =
        hist[static_cast<size_t>(i)] + hist[static_cast<size_t>(i + kFolded)];
  const double top = *std::max_element(folded.begin(), folded.end());
  if (!(top > 0)) return out;
  std::vector<std::pair<double, double>> peaks;  // height, degrees
  for (int i = 0; i < kFolded; ++i) {
    const double l = folded[static_cast<size_t>((i + kFolded - 1) % kFolded)];
    const double c = folded[static_cast<size_t>(i)];
    const double r = folded[static_cast<size_t>((i + 1) % kFolded)];
    if (c > l && c >= r && c >= tuning.leastPeak * top) peaks.push_back({c, i / 2.0});
  }
  std::sort(peaks.begin(), peaks.end(), [](auto& x, auto& y) { return x.first > y.first; });
  // Each axis at its own peak about the folded one (the pairs of a skewed
  // plus peak apart), then turned to where its edges line up most sharply:
  // the histogram of a picture's aliased or noisy edges peaks a few degrees
  // either side of their true direction.
  auto peakNear = [&](double around, double reach) {
    double best = around, height = -1;
    for (double d = around - reach; d <= around + reach + 1e-9; d += 0.5)
      if (at(d) > height) height = at(d), best = d;
    return best;
  };
  const double diagonal = std::hypot(plane.work.width, plane.work.height);
  std::vector<double> lines(static_cast<size_t>(2 * std::ceil(diagonal) + 4));
  for (const auto& [weight, degrees] : peaks) {
    if (static_cast<int>(out.size()) >= tuning.most) break;
    PlusOrientation o;
    o.normalA = sharpestNormal(edges, peakNear(degrees, tuning.peakReach), tuning.sharpenReach,
                               tuning.sharpenStep, tuning.dominance, lines);
    o.normalB = sharpestNormal(edges, peakNear(o.normalA + 90, tuning.maxSkew),
                               tuning.sharpenReach, tuning.sharpenStep, tuning.dominance, lines);
    o.weight = weight;
    // Two peaks of one orientation's spread land on it, or near it: the
    // stronger stands for both.
    bool seen = false;
    for (const PlusOrientation& p : out)
      seen = seen || (std::abs(std::remainder(p.normalA - o.normalA, 180.0)) < tuning.sameTurn &&
                      std::abs(std::remainder(p.normalB - o.normalB, 180.0)) < tuning.sameTurn);
    if (!seen) out.push_back(o);
  }
  return out;
}

AlignedFrame alignedFrame(const MazePlane& plane, const PlusOrientation& o) {
  const double a1 = o.normalA * kPi / 180, b1 = o.normalB * kPi / 180;
  const PicturePoint nA{std::cos(a1), std::sin(a1)}, nB{std::cos(b1), std::sin(b1)};
  double loA = 1e18, hiA = -1e18, loB = 1e18, hiB = -1e18;
  const double w = plane.work.width, h = plane.work.height;
  for (const PicturePoint c : {PicturePoint{0, 0}, PicturePoint{w, 0}, PicturePoint{0, h},
                               PicturePoint{w, h}}) {
    loA = std::min(loA, c.x * nA.x + c.y * nA.y), hiA = std::max(hiA, c.x * nA.x + c.y * nA.y);
    loB = std::min(loB, c.x * nB.x + c.y * nB.y), hiB = std::max(hiB, c.x * nB.x + c.y * nB.y);
  }
  return resampled(matOf(plane.work), plane.scale, o, plane.kind, loA, hiA, loB, hiB);
}

AlignedFrame alignedFullFrame(const MazePlane& plane, const PlusOrientation& o,
                              PicturePoint centre, double reach) {
  const double a1 = o.normalA * kPi / 180, b1 = o.normalB * kPi / 180;
  const PicturePoint nA{std::cos(a1), std::sin(a1)}, nB{std::cos(b1), std::sin(b1)};
  const cv::Mat full = matOf(plane.full);
  // The frame covers the picture within reach of the centre, no more.
  const double w = plane.full.width, h = plane.full.height;
  double loA = 1e18, hiA = -1e18, loB = 1e18, hiB = -1e18;
  for (const PicturePoint c : {PicturePoint{0, 0}, PicturePoint{w, 0}, PicturePoint{0, h},
                               PicturePoint{w, h}}) {
    loA = std::min(loA, c.x * nA.x + c.y * nA.y), hiA = std::max(hiA, c.x * nA.x + c.y * nA.y);
    loB = std::min(loB, c.x * nB.x + c.y * nB.y), hiB = std::max(hiB, c.x * nB.x + c.y * nB.y);
  }
  const double ca = centre.x * nA.x + centre.y * nA.y, cb = centre.x * nB.x + centre.y * nB.y;
  loA = std::max(loA, ca - reach), hiA = std::min(hiA, ca + reach);
  loB = std::max(loB, cb - reach), hiB = std::min(hiB, cb + reach);
  if (!(hiA > loA) || !(hiB > loB)) loA = hiA = ca, loB = hiB = cb;
  return resampled(full, 1, o, plane.kind, loA, hiA, loB, hiB);
}
