#include "analysis/maze_detect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "analysis/frame_tracker.h"
#include "analysis/regions.h"
#include "analysis/scene_model.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
// The closed-pair rule that only guesses: no walls told the pairs apart.
constexpr char kGuessedPair[] = "nearer the vertical";

__attribute__((format(printf, 1, 2))) std::string printed(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Otsu's split of the gray levels: the two classes' means, and the level
// midway between them that tells the classes apart.
struct LevelSplit {
  bool split = false;  // false: one gray level only
  double lowMean = 0;
  double highMean = 0;
  double threshold() const { return (lowMean + highMean) / 2; }
};

LevelSplit otsuSplit(const std::array<int64_t, 256>& histogram) {
  double total = 0;
  double levelSum = 0;
  for (int level = 0; level < 256; ++level) {
    total += static_cast<double>(histogram[level]);
    levelSum += static_cast<double>(level) * static_cast<double>(histogram[level]);
  }
  LevelSplit best;
  double bestSpread = -1;
  double lowCount = 0;
  double lowSum = 0;
  for (int level = 0; level < 255; ++level) {
    lowCount += static_cast<double>(histogram[level]);
    lowSum += static_cast<double>(level) * static_cast<double>(histogram[level]);
    const double highCount = total - lowCount;
    if (lowCount == 0 || highCount == 0) continue;
    const double lowMean = lowSum / lowCount;
    const double highMean = (levelSum - lowSum) / highCount;
    const double spread = lowCount * highCount * (highMean - lowMean) * (highMean - lowMean);
    if (spread > bestSpread) {
      bestSpread = spread;
      best = {true, lowMean, highMean};
    }
  }
  if (!best.split) {
    const double mean = total > 0 ? levelSum / total : 0;
    best.lowMean = best.highMean = mean;
  }
  return best;
}

// Calls onRow(y, sums) for each row y of the plane in turn, sums[x] the sum
// over the 3 x 3 pixels around (x, y); pixels beyond the frame's edge repeat
// the edge pixel. The sums for row y are taken before onRow sees it, so
// onRow may overwrite row y of the plane with a filtered one.
template <typename OnRow>
void boxSums(std::vector<uint8_t>& plane, int width, int height, OnRow onRow) {
  const size_t w = static_cast<size_t>(width);
  std::vector<uint16_t> sums(4 * w);  // rows y - 1, y and y + 1 along x, and the 3 x 3 sums
  auto rowSums = [&](int y, uint16_t* out) {
    const uint8_t* row = plane.data() + static_cast<size_t>(y) * w;
    for (size_t x = 0; x < w; ++x) {
      const unsigned left = row[x > 0 ? x - 1 : 0];
      const unsigned right = row[x + 1 < w ? x + 1 : w - 1];
      out[x] = static_cast<uint16_t>(left + row[x] + right);
    }
  };
  uint16_t* above = sums.data();
  uint16_t* here = above + w;
  uint16_t* below = here + w;
  uint16_t* total = below + w;
  rowSums(0, here);
  std::copy(here, here + w, above);
  for (int y = 0; y < height; ++y) {
    if (y + 1 < height) {
      rowSums(y + 1, below);
    } else {
      std::copy(here, here + w, below);
    }
    for (size_t x = 0; x < w; ++x) total[x] = static_cast<uint16_t>(above[x] + here[x] + below[x]);
    onRow(y, static_cast<const uint16_t*>(total));
    std::swap(above, here);
    std::swap(here, below);
  }
}

// A band of one profile: the indices [lo, hi) where the profile stands above
// half the way from its median to its peak.
struct ProfileBand {
  bool found = false;
  int lo = 0;
  int hi = 0;
  std::string why;  // when not found
};

// profile: maze pixels per column (or row); depth: the pixels each holds.
ProfileBand findBand(const std::vector<int>& profile, int depth, int minWidth) {
  ProfileBand band;
  const int n = static_cast<int>(profile.size());
  std::vector<int> sorted(profile);
  std::nth_element(sorted.begin(), sorted.begin() + n / 2, sorted.end());
  const int median = sorted[static_cast<size_t>(n / 2)];
  const int peakAt = static_cast<int>(std::max_element(profile.begin(), profile.end()) -
                                      profile.begin());
  const int peak = profile[static_cast<size_t>(peakAt)];
  if (peak - median < std::max(minWidth, depth / 20)) {
    band.why = "no band stands out of the profile";
    return band;
  }
  // At or above half way, in whole numbers: 2p >= median + peak.
  const int64_t level = int64_t{median} + peak;
  auto high = [&](int i) { return 2 * int64_t{profile[static_cast<size_t>(i)]} >= level; };
  band.lo = peakAt;
  while (band.lo > 0 && high(band.lo - 1)) --band.lo;
  band.hi = peakAt + 1;
  while (band.hi < n && high(band.hi)) ++band.hi;
  const int bandWidth = band.hi - band.lo;
  if (bandWidth < minWidth) {
    band.why = printed("the only band is %d px wide", bandWidth);
    return band;
  }
  // A second band as high, clear of this one's flanks, means no single arm pair.
  for (int i = 0; i < n; ++i) {
    if ((i < band.lo - bandWidth || i >= band.hi + bandWidth) && high(i)) {
      band.why = "the profile has more than one band";
      return band;
    }
  }
  if (band.lo == 0 || band.hi == n) {
    band.why = "the band reaches the frame's edge, so the maze is not wholly in view";
    return band;
  }
  band.found = true;
  return band;
}

// The arms of one band measured across, line by line: centre = alpha + beta *
// t, t the distance along the arms from the other band's centre.
struct ArmFit {
  bool found = false;
  double alpha = 0;
  double beta = 0;
  double width = 0;
  int lines = 0;
  std::string why;
};

struct Run {
  double along;  // line position relative to the other band's centre
  int start, end;
};

bool fitLine(const std::vector<Run>& runs, double& alpha, double& beta) {
  const double n = static_cast<double>(runs.size());
  double meanT = 0, meanC = 0;
  for (const Run& run : runs) {
    meanT += run.along;
    meanC += (run.start + run.end) / 2.0;
  }
  meanT /= n;
  meanC /= n;
  double stt = 0, stc = 0;
  for (const Run& run : runs) {
    const double dt = run.along - meanT;
    stt += dt * dt;
    stc += dt * ((run.start + run.end) / 2.0 - meanC);
  }
  if (stt <= 0) return false;
  beta = stc / stt;
  alpha = meanC - beta * meanT;
  return true;
}

// isMaze(along, across) tells whether the pixel at that line and position is
// the maze's. [lo, hi): the band from the profile; the lines through the
// other band (centre otherCentre, half-width otherHalf) are skipped.
template <typename IsMaze>
ArmFit measureArms(IsMaze isMaze, int alongCount, int acrossCount, const ProfileBand& band,
                   double otherCentre, double otherHalf, int minLines) {
  ArmFit fit;
  const int bandWidth = band.hi - band.lo;
  const int windowLo = std::max(0, band.lo - bandWidth);
  const int windowHi = std::min(acrossCount, band.hi + bandWidth);
  const double skip = otherHalf + std::max(2.0, otherHalf / 2);
  std::vector<Run> runs;
  for (int a = 0; a < alongCount; ++a) {
    const double along = a + 0.5 - otherCentre;
    if (std::abs(along) < skip) continue;
    // The longest run of maze pixels across the window.
    int runStart = -1;
    Run best{along, 0, 0};
    for (int c = windowLo; c <= windowHi; ++c) {
      if (c < windowHi && isMaze(a, c)) {
        if (runStart < 0) runStart = c;
      } else if (runStart >= 0) {
        if (c - runStart > best.end - best.start) best = {along, runStart, c};
        runStart = -1;
      }
    }
    if (best.end - best.start >= 2) runs.push_back(best);
  }
  if (static_cast<int>(runs.size()) < minLines) {
    fit.why = printed("too short to measure across (%d lines)",
                      static_cast<int>(runs.size()));
    return fit;
  }
  // Lines cut by the arm's end, a hole or a neighbour differ from most in length.
  std::vector<int> lengths;
  lengths.reserve(runs.size());
  for (const Run& run : runs) lengths.push_back(run.end - run.start);
  const auto middle = lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2);
  std::nth_element(lengths.begin(), middle, lengths.end());
  const double typical = *middle;
  const double spread = std::max(2.0, typical / 4);
  runs.erase(std::remove_if(runs.begin(), runs.end(),
                            [&](const Run& run) {
                              return std::abs(run.end - run.start - typical) > spread;
                            }),
             runs.end());
  // Fit, drop the lines far off the fitted centre line, fit again.
  for (int pass = 0; pass < 2; ++pass) {
    if (static_cast<int>(runs.size()) < minLines || !fitLine(runs, fit.alpha, fit.beta)) {
      fit.why = printed("edges too ragged to measure (%d even lines)",
                        static_cast<int>(runs.size()));
      return fit;
    }
    if (pass == 0) {
      runs.erase(std::remove_if(runs.begin(), runs.end(),
                                [&](const Run& run) {
                                  const double centre = (run.start + run.end) / 2.0;
                                  return std::abs(centre - fit.alpha - fit.beta * run.along) > 1.5;
                                }),
                 runs.end());
    }
  }
  // The mean of the middle half of the lengths: the lines at an arm's end,
  // whose corners the majority vote rounds off, do not count.
  lengths.clear();
  for (const Run& run : runs) lengths.push_back(run.end - run.start);
  std::sort(lengths.begin(), lengths.end());
  const size_t quarter = lengths.size() / 4;
  double lengthSum = 0;
  for (size_t i = quarter; i < lengths.size() - quarter; ++i) lengthSum += lengths[i];
  const double meanLength = lengthSum / static_cast<double>(lengths.size() - 2 * quarter);
  // A run across a tilted arm is longer than the arm is wide by 1 / cos(tilt).
  fit.width = meanLength / std::sqrt(1 + fit.beta * fit.beta);
  fit.lines = static_cast<int>(runs.size());
  fit.found = true;
  return fit;
}

// How far one polarity's search got; the furthest failure is the one reported.
enum class Stage {
  kClosedBand, kOpenBand, kClosedArms, kOpenArms, kTilt, kWidths, kOutside, kFound
};

struct Attempt {
  Stage stage = Stage::kClosedBand;
  MazeDetection result;
};

Attempt searchPolarity(const std::vector<uint8_t>& mask, int width, int height, bool bright,
                       const std::vector<int>& columnsBright, const std::vector<int>& rowsBright,
                       const MazeDetectOptions& options) {
  Attempt attempt;
  MazeDetection& result = attempt.result;
  result.mazeIsBright = bright;
  const uint8_t mazeValue = bright ? 1 : 0;
  std::vector<int> columns(columnsBright);
  std::vector<int> rows(rowsBright);
  if (!bright) {
    for (int& c : columns) c = height - c;
    for (int& r : rows) r = width - r;
  }
  const size_t w = static_cast<size_t>(width);
  const int minWidth = std::max(1, options.minArmWidth);

  const ProfileBand closed = findBand(columns, height, minWidth);
  if (!closed.found) {
    result.reason = "no band of closed arms down the picture: " + closed.why;
    return attempt;
  }
  attempt.stage = Stage::kOpenBand;
  const ProfileBand open = findBand(rows, width, minWidth);
  if (!open.found) {
    result.reason = "no band of open arms across the picture: " + open.why;
    return attempt;
  }
  const double closedCentre = (closed.lo + closed.hi) / 2.0;
  const double openCentre = (open.lo + open.hi) / 2.0;

  attempt.stage = Stage::kClosedArms;
  const int minLines = std::max(2, options.minLines);
  auto mazeAt = [&](int x, int y) {
    return mask[static_cast<size_t>(y) * w + static_cast<size_t>(x)] == mazeValue;
  };
  const ArmFit vertical = measureArms([&](int y, int x) { return mazeAt(x, y); }, height, width,
                                      closed, openCentre, (open.hi - open.lo) / 2.0, minLines);
  if (!vertical.found) {
    result.reason = "closed arms: " + vertical.why;
    return attempt;
  }
  attempt.stage = Stage::kOpenArms;
  const ArmFit horizontal = measureArms(mazeAt, width, height, open, closedCentre,
                                        (closed.hi - closed.lo) / 2.0, minLines);
  if (!horizontal.found) {
    result.reason = "open arms: " + horizontal.why;
    return attempt;
  }

  // Where the centre lines cross: x = av + bv (y - openCentre) and
  // y = ah + bh (x - closedCentre).
  const double av = vertical.alpha, bv = vertical.beta;
  const double ah = horizontal.alpha, bh = horizontal.beta;
  const double crossX = (av + bv * (ah - bh * closedCentre - openCentre)) / (1 - bv * bh);
  const double crossY = ah + bh * (crossX - closedCentre);
  result.closedArms = {crossX - vertical.width / 2, crossX + vertical.width / 2, vertical.width,
                       std::atan(bv) * kDegreesPerRadian, vertical.lines};
  result.openArms = {crossY - horizontal.width / 2, crossY + horizontal.width / 2,
                     horizontal.width, std::atan(bh) * kDegreesPerRadian, horizontal.lines};

  attempt.stage = Stage::kTilt;
  for (const auto& [band, name] : {std::pair{&result.closedArms, "closed"},
                                   std::pair{&result.openArms, "open"}}) {
    if (!(std::abs(band->tiltDegrees) <= options.maxTiltDegrees)) {
      result.reason = printed("the %s arms are tilted %.1f deg (limit %.1f deg)", name,
                              band->tiltDegrees, options.maxTiltDegrees);
      return attempt;
    }
  }

  attempt.stage = Stage::kWidths;
  const double narrower = std::min(vertical.width, horizontal.width);
  const double tolerance = std::max(options.minWidthTolerance, options.widthTolerance * narrower);
  if (!(std::abs(vertical.width - horizontal.width) <= tolerance)) {
    result.reason = printed(
        "the arm widths disagree: closed arms %.1f px, open arms %.1f px (tolerance %.1f px)",
        vertical.width, horizontal.width, tolerance);
    return attempt;
  }

  // Outside the plus (clear of both bands by a margin for ragged edges) the
  // floor's level should hold.
  attempt.stage = Stage::kOutside;
  const double margin = 2;
  const double closedReach = vertical.width / 2 + margin;
  const double openReach = horizontal.width / 2 + margin;
  std::vector<double> openCentreAt(w);  // the open arms' centre y in each column
  for (size_t x = 0; x < w; ++x)
    openCentreAt[x] = ah + bh * (static_cast<double>(x) + 0.5 - closedCentre);
  int64_t outside = 0;
  int64_t outsideMaze = 0;
  for (int y = 0; y < height; ++y) {
    const double py = y + 0.5;
    const double closedCentreHere = av + bv * (py - openCentre);
    const uint8_t* row = mask.data() + static_cast<size_t>(y) * w;
    for (size_t x = 0; x < w; ++x) {
      if (std::abs(static_cast<double>(x) + 0.5 - closedCentreHere) < closedReach ||
          std::abs(py - openCentreAt[x]) < openReach)
        continue;
      ++outside;
      outsideMaze += row[x] == mazeValue;
    }
  }
  result.outsideShare =
      outside > 0 ? static_cast<double>(outsideMaze) / static_cast<double>(outside) : 0;
  if (!(result.outsideShare <= options.maxOutsideShare)) {
    result.reason = printed("no plus shape: %.0f%% of the area outside the arms has the "
                            "maze's level (limit %.0f%%)",
                            100 * result.outsideShare, 100 * options.maxOutsideShare);
    return attempt;
  }

  attempt.stage = Stage::kFound;
  result.found = true;
  result.geometry.x0 = static_cast<int>(std::lround(crossX));
  result.geometry.y0 = static_cast<int>(std::lround(crossY));
  result.geometry.r = static_cast<int>(std::lround(narrower / 2));
  return attempt;
}

// Why a picture cannot be searched, or empty when it can.
std::string sizeProblem(const uint8_t* data, int width, int height,
                        const MazeDetectOptions& options) {
  if (data == nullptr || width < 1 || height < 1)
    return printed("no picture to search (frame %d x %d)", width, height);
  if (!frameSizeAllowed(width, height) || int64_t{width} * height > options.maxPixels)
    return printed("the frame of %d x %d pixels is too large to search", width, height);
  return {};
}

}  // namespace

MazeDetection detectMazeInGray(const uint8_t* gray, int width, int height,
                               const MazeDetectOptions& options) {
  MazeDetection result;
  result.reason = sizeProblem(gray, width, height, options);
  if (!result.reason.empty()) return result;
  const int64_t pixels = int64_t{width} * height;
  const size_t count = static_cast<size_t>(pixels);

  // The split is made on the levels averaged over 3 x 3 pixels: noise
  // shrinks to a third, so a maze that covers little of the frame is not
  // swamped by the floor's noise. The threshold applies to the plain levels.
  std::vector<uint8_t> mask(gray, gray + count);
  std::array<int64_t, 256> histogram{};
  boxSums(mask, width, height, [&](int, const uint16_t* sums) {
    for (size_t x = 0; x < static_cast<size_t>(width); ++x) ++histogram[(sums[x] + 4u) / 9u];
  });
  const LevelSplit split = otsuSplit(histogram);
  if (!split.split || split.highMean - split.lowMean < options.minContrast) {
    result.reason = printed("uniform frame: the gray levels split into means %.1f and %.1f, "
                            "less than %.0f apart",
                            split.lowMean, split.highMean, options.minContrast);
    return result;
  }
  result.threshold = split.threshold();

  // The maze mask (1: above the threshold), then the majority of each 3 x 3
  // pixels, which clears isolated noise pixels without moving a straight edge.
  for (size_t i = 0; i < count; ++i) mask[i] = gray[i] > result.threshold ? 1 : 0;
  boxSums(mask, width, height, [&](int y, const uint16_t* sums) {
    uint8_t* row = mask.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (size_t x = 0; x < static_cast<size_t>(width); ++x) row[x] = sums[x] >= 5 ? 1 : 0;
  });
  std::vector<int> columns(static_cast<size_t>(width));  // bright pixels per column
  std::vector<int> rows(static_cast<size_t>(height));    // and per row
  int64_t brightTotal = 0;
  for (size_t y = 0; y < rows.size(); ++y) {
    const uint8_t* row = mask.data() + y * columns.size();
    int inRow = 0;
    for (size_t x = 0; x < columns.size(); ++x) {
      columns[x] += row[x];
      inRow += row[x];
    }
    rows[y] = inRow;
    brightTotal += inRow;
  }

  // The maze is usually the smaller class: it is tried first and its failure
  // reported when both polarities fail at the same stage.
  const bool brightFirst = 2 * brightTotal <= pixels;
  Attempt best;
  bool haveBest = false;
  for (const bool bright : {brightFirst, !brightFirst}) {
    Attempt attempt = searchPolarity(mask, width, height, bright, columns, rows, options);
    const bool better =
        !haveBest || attempt.stage > best.stage ||
        (attempt.stage == Stage::kFound && best.stage == Stage::kFound &&
         attempt.result.outsideShare < best.result.outsideShare);
    if (better) {
      best = std::move(attempt);
      haveBest = true;
    }
  }
  best.result.threshold = result.threshold;
  return best.result;
}

MazeDetection detectMaze(const uint8_t* rgb, int width, int height,
                         const MazeDetectOptions& options) {
  MazeDetection refused;
  refused.reason = sizeProblem(rgb, width, height, options);
  if (!refused.reason.empty()) return refused;
  const int64_t count = int64_t{width} * height;
  std::vector<uint8_t> gray(static_cast<size_t>(count));
  grayLevels(rgb, count, gray.data());
  return detectMazeInGray(gray.data(), width, height, options);
}

// ---------------------------------------------------------------------------
// findMaze: the maze at any rotation in a real picture.

namespace {

constexpr double kPi = 3.141592653589793;

struct Point {
  double x = 0, y = 0;
};
Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator*(Point a, double k) { return {a.x * k, a.y * k}; }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }

// A plane of values, pixel (x, y) covering [x, x + 1) x [y, y + 1).
struct Plane {
  int w = 0, h = 0;
  std::vector<float> v;

  Plane() = default;
  Plane(int width, int height) : w(width), h(height), v(static_cast<size_t>(width) * height) {}
  float& at(int x, int y) { return v[static_cast<size_t>(y) * static_cast<size_t>(w) + x]; }
  float at(int x, int y) const { return v[static_cast<size_t>(y) * static_cast<size_t>(w) + x]; }
  bool inside(Point p) const { return p.x >= 0.5 && p.y >= 0.5 && p.x < w - 0.5 && p.y < h - 0.5; }
  // Bilinear between pixel centres; p must be inside.
  float sample(Point p) const {
    const double fx = p.x - 0.5, fy = p.y - 0.5;
    const int x = std::min(static_cast<int>(fx), w - 2);
    const int y = std::min(static_cast<int>(fy), h - 2);
    const double ax = fx - x, ay = fy - y;
    return static_cast<float>((at(x, y) * (1 - ax) + at(x + 1, y) * ax) * (1 - ay) +
                              (at(x, y + 1) * (1 - ax) + at(x + 1, y + 1) * ax) * ay);
  }
};

// The gray plane shrunk by factor (the mean of each factor x factor block).
Plane shrunk(const uint8_t* gray, int width, int height, int factor) {
  Plane out((width + factor - 1) / factor, (height + factor - 1) / factor);
  std::vector<int> count(out.v.size());
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = gray + static_cast<size_t>(y) * static_cast<size_t>(width);
    const size_t base = static_cast<size_t>(y / factor) * static_cast<size_t>(out.w);
    for (int x = 0; x < width; ++x) {
      out.v[base + static_cast<size_t>(x / factor)] += row[x];
      ++count[base + static_cast<size_t>(x / factor)];
    }
  }
  for (size_t i = 0; i < out.v.size(); ++i) out.v[i] /= static_cast<float>(count[i]);
  return out;
}

// Gaussian smoothing (sigma 1 pixel), edges repeated.
Plane smoothed(const Plane& in) {
  constexpr float k[5] = {0.054f, 0.244f, 0.403f, 0.244f, 0.054f};
  Plane across(in.w, in.h), out(in.w, in.h);
  for (int y = 0; y < in.h; ++y)
    for (int x = 0; x < in.w; ++x) {
      float s = 0;
      for (int d = -2; d <= 2; ++d) s += k[d + 2] * in.at(std::clamp(x + d, 0, in.w - 1), y);
      across.at(x, y) = s;
    }
  for (int y = 0; y < in.h; ++y)
    for (int x = 0; x < in.w; ++x) {
      float s = 0;
      for (int d = -2; d <= 2; ++d) s += k[d + 2] * across.at(x, std::clamp(y + d, 0, in.h - 1));
      out.at(x, y) = s;
    }
  return out;
}

struct Gradients {
  Plane gx, gy;
  double noise = 0;  // median gradient magnitude: the level of flat areas' noise
};

Gradients gradientsOf(const Plane& p) {
  Gradients g{Plane(p.w, p.h), Plane(p.w, p.h), 0};
  std::vector<float> magnitudes;
  magnitudes.reserve(p.v.size());
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      const float dx = (p.at(std::min(x + 1, p.w - 1), y) - p.at(std::max(x - 1, 0), y)) / 2;
      const float dy = (p.at(x, std::min(y + 1, p.h - 1)) - p.at(x, std::max(y - 1, 0))) / 2;
      g.gx.at(x, y) = dx;
      g.gy.at(x, y) = dy;
      magnitudes.push_back(std::hypot(dx, dy));
    }
  const auto middle = magnitudes.begin() + static_cast<std::ptrdiff_t>(magnitudes.size() / 2);
  std::nth_element(magnitudes.begin(), middle, magnitudes.end());
  g.noise = *middle;
  return g;
}

// A picture of one byte per pixel as a plane at its full size.
Plane planeOf(const uint8_t* pixels, int width, int height) {
  Plane full(width, height);
  for (size_t i = 0; i < full.v.size(); ++i) full.v[i] = pixels[i];
  return full;
}

// The gradients of a picture shrunk by factor and smoothed: what the
// search works on.
Gradients workingGradientsOf(const uint8_t* plane, int width, int height, int factor) {
  return gradientsOf(smoothed(shrunk(plane, width, height, factor)));
}

// Candidate orientations of the plus, degrees in [0, 90), best first: peaks
// of the histogram of gradient directions folded to a quarter turn.
std::vector<double> orientations(const Gradients& g, double* peakiness) {
  constexpr int kBins = 180;  // half a degree each
  std::vector<double> hist(kBins);
  const double gate = std::max(0.5, 2 * g.noise);
  for (size_t i = 0; i < g.gx.v.size(); ++i) {
    const double dx = g.gx.v[i], dy = g.gy.v[i];
    const double m = std::hypot(dx, dy);
    if (m < gate) continue;
    double b = std::fmod(std::atan2(dy, dx) * 180 / kPi + 360, 90.0) * 2;
    const int lo = static_cast<int>(b) % kBins;
    b -= std::floor(b);
    hist[static_cast<size_t>(lo)] += m * (1 - b);
    hist[static_cast<size_t>((lo + 1) % kBins)] += m * b;
  }
  std::vector<double> smooth(kBins);
  double mean = 0;
  for (int i = 0; i < kBins; ++i) {
    for (int d = -6; d <= 6; ++d)
      smooth[static_cast<size_t>(i)] +=
          std::exp(-d * d / 8.0) * hist[static_cast<size_t>((i + d + kBins) % kBins)];
    mean += smooth[static_cast<size_t>(i)] / kBins;
  }
  const double top = *std::max_element(smooth.begin(), smooth.end());
  *peakiness = mean > 0 ? top / mean : 0;
  std::vector<std::pair<double, double>> peaks;  // height, degrees
  for (int i = 0; i < kBins; ++i) {
    const double l = smooth[static_cast<size_t>((i + kBins - 1) % kBins)];
    const double c = smooth[static_cast<size_t>(i)];
    const double r = smooth[static_cast<size_t>((i + 1) % kBins)];
    if (!(c > l && c >= r) || c < 0.25 * top) continue;
    const double denom = l - 2 * c + r;
    const double offset = denom < 0 ? std::clamp(0.5 * (l - r) / denom, -0.5, 0.5) : 0;
    peaks.push_back({c, std::fmod((i + offset) / 2 + 90, 90.0)});
  }
  std::sort(peaks.begin(), peaks.end(), [](auto& a, auto& b) { return a.first > b.first; });
  std::vector<double> out;
  for (size_t i = 0; i < peaks.size() && i < 4; ++i) out.push_back(peaks[i].second);
  return out;
}

// The two axes of a candidate orientation, the normals of the two arm
// pairs' floor edges: e1 at phi degrees (the picture's x at 0) and e2 a
// quarter turn clockwise from it (the picture's y at 0), turned skew degrees
// further where the pairs do not meet square (a camera not quite above the
// maze). along1 runs along the arms whose edges lie across e1 (e2 when
// square), along2 along the others' (e1 when square).
struct Axes {
  Point e1, e2, along1, along2;
  bool square = true;
  explicit Axes(double phi, double skew = 0) : square(skew == 0) {
    const double a = phi * kPi / 180;
    const double b = (phi + skew) * kPi / 180;
    e1 = {std::cos(a), std::sin(a)};
    e2 = {-std::sin(b), std::cos(b)};
    along1 = {-std::sin(a), std::cos(a)};
    along2 = {std::cos(b), std::sin(b)};
  }
  // The point at coordinate s across e1 and t across e2.
  Point at(double s, double t) const {
    if (square) return e1 * s + e2 * t;
    const double det = e1.x * e2.y - e1.y * e2.x;
    return {(s * e2.y - e1.y * t) / det, (e1.x * t - e2.x * s) / det};
  }
};

// Signed gradient across each axis summed along lines of the other:
// across1[i] sums the gradient along e1 over the line at coordinate
// origin1 + i along e1 (a line running along e2); across2 likewise.
struct Profiles {
  double origin1 = 0, origin2 = 0;
  std::vector<double> across1, across2;
};

Profiles profilesOf(const Gradients& g, const Axes& axes) {
  Profiles p;
  const int w = g.gx.w, h = g.gx.h;
  double lo1 = 1e18, hi1 = -1e18, lo2 = 1e18, hi2 = -1e18;
  for (const Point c :
       {Point{0, 0}, Point{1.0 * w, 0}, Point{0, 1.0 * h}, Point{1.0 * w, 1.0 * h}}) {
    lo1 = std::min(lo1, dot(c, axes.e1)), hi1 = std::max(hi1, dot(c, axes.e1));
    lo2 = std::min(lo2, dot(c, axes.e2)), hi2 = std::max(hi2, dot(c, axes.e2));
  }
  p.origin1 = std::floor(lo1) - 1;
  p.origin2 = std::floor(lo2) - 1;
  p.across1.assign(static_cast<size_t>(hi1 - p.origin1) + 3, 0);
  p.across2.assign(static_cast<size_t>(hi2 - p.origin2) + 3, 0);
  auto splat = [](std::vector<double>& s, double at, double value) {
    const auto i = static_cast<size_t>(at);
    const double f = at - static_cast<double>(i);
    s[i] += value * (1 - f);
    s[i + 1] += value * f;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Point c{x + 0.5, y + 0.5};
      const double dx = g.gx.at(x, y), dy = g.gy.at(x, y);
      const double g1 = dx * axes.e1.x + dy * axes.e1.y;
      const double g2 = dx * axes.e2.x + dy * axes.e2.y;
      if (std::abs(g1) > 2 * std::abs(g2)) {
        splat(p.across1, dot(c, axes.e1) - p.origin1, g1);
      } else if (std::abs(g2) > 2 * std::abs(g1)) {
        splat(p.across2, dot(c, axes.e2) - p.origin2, g2);
      }
    }
  return p;
}

std::vector<double> softened(const std::vector<double>& s) {
  std::vector<double> out(s.size());
  for (size_t i = 0; i < s.size(); ++i)
    out[i] = (2 * s[i] + (i > 0 ? s[i - 1] : 0) + (i + 1 < s.size() ? s[i + 1] : 0)) / 4;
  return out;
}

// The strongest pairs of opposite peaks of a profile, width apart, for each
// width: the best kPairsKept at places more than two bins apart.
struct EdgePair {
  double score = 0;
  int a = 0;  // first edge's bin; the second is a + width
};
constexpr int kPairsKept = 3;
using EdgePairs = std::array<EdgePair, kPairsKept>;

std::vector<EdgePairs> pairsByWidth(const std::vector<double>& s, int minWidth, int maxWidth) {
  std::vector<EdgePairs> best(static_cast<size_t>(maxWidth) + 1);
  const int n = static_cast<int>(s.size());
  for (int width = minWidth; width <= maxWidth; ++width) {
    EdgePairs& b = best[static_cast<size_t>(width)];
    for (int a = 0; a + width < n; ++a) {
      const double v1 = s[static_cast<size_t>(a)], v2 = s[static_cast<size_t>(a + width)];
      if ((v1 > 0) == (v2 > 0)) continue;
      const EdgePair pair{std::min(std::abs(v1), std::abs(v2)), a};
      if (pair.score <= b.back().score) continue;
      // Replace a neighbour of this place, or the weakest kept.
      size_t slot = kPairsKept - 1;
      for (size_t k = 0; k < kPairsKept; ++k)
        if (b[k].score > 0 && std::abs(b[k].a - a) <= 2) slot = k;
      if (b[slot].score >= pair.score && std::abs(b[slot].a - a) <= 2) continue;
      b[slot] = pair;
      std::sort(b.begin(), b.end(),
                [](const EdgePair& x, const EdgePair& y) { return x.score > y.score; });
    }
  }
  return best;
}

// Where an edge of the given sign peaks in s within [at - reach, at + reach]
// (bins), to a fraction of a bin; at itself when it does not peak there.
double peakNear(const std::vector<double>& s, double at, double sign, double reach) {
  const int n = static_cast<int>(s.size());
  const int lo = std::max(1, static_cast<int>(std::floor(at - reach)));
  const int hi = std::min(n - 2, static_cast<int>(std::ceil(at + reach)));
  int best = -1;
  for (int i = lo; i <= hi; ++i)
    if (best < 0 || sign * s[static_cast<size_t>(i)] > sign * s[static_cast<size_t>(best)])
      best = i;
  if (best < 0) return at;
  const double l = sign * s[static_cast<size_t>(best - 1)];
  const double c = sign * s[static_cast<size_t>(best)];
  const double r = sign * s[static_cast<size_t>(best + 1)];
  const double denom = l - 2 * c + r;
  return best + (denom < 0 ? std::clamp(0.5 * (l - r) / denom, -0.5, 0.5) : 0.0);
}

// One candidate: the orientation and the four floor edges along its axes,
// in bins of its profiles (edges are coordinates origin + bin).
struct Candidate {
  double phi = 0;
  double skew = 0;  // the second axis turned this much further (Axes)
  double score = 0;
  double a1 = 0, b1 = 0, a2 = 0, b2 = 0;  // floor edges across e1 and across e2
  double sign1 = 1, sign2 = 1;            // sign of the profile at a1 and a2
  Profiles profiles;
};

// The strongest ways to make the two floors at orientation phi, best first
// (at most limit of them): a pair of opposite edges across each axis, of
// about the same width.
std::vector<Candidate> pairUp(const Gradients& g, double phi, double skew, double minWidth,
                              double maxWidth, double tolerance, double minTolerance,
                              size_t limit = 16) {
  Profiles profiles = profilesOf(g, Axes(phi, skew));
  const std::vector<double> s1 = softened(profiles.across1);
  const std::vector<double> s2 = softened(profiles.across2);
  const int lo = std::max(2, static_cast<int>(std::floor(minWidth)));
  const int hi = std::max(lo, static_cast<int>(std::ceil(maxWidth)));
  const std::vector<EdgePairs> p1 = pairsByWidth(s1, lo, hi);
  const std::vector<EdgePairs> p2 = pairsByWidth(s2, lo, hi);
  struct Combo {
    double score;
    int w1, a1, w2, a2;
  };
  std::vector<Combo> combos;
  for (int i = lo; i <= hi; ++i) {
    const int reach = static_cast<int>(std::max(minTolerance, tolerance * i));
    for (int j = std::max(lo, i - reach); j <= std::min(hi, i + reach); ++j)
      for (const EdgePair& x : p1[static_cast<size_t>(i)])
        for (const EdgePair& y : p2[static_cast<size_t>(j)]) {
          const double score = std::min(x.score, y.score);
          if (score > 0) combos.push_back({score, i, x.a, j, y.a});
        }
  }
  std::sort(combos.begin(), combos.end(),
            [](const Combo& x, const Combo& y) { return x.score > y.score; });
  // The strongest ways, at most two of each width: thin stripes (a wall's
  // top, a cable) may make stronger pairs than the floors, which the arms'
  // walk then tells apart.
  std::vector<Candidate> out;
  for (const Combo& k : combos) {
    if (out.size() >= limit) break;
    bool seen = false;  // the same floors a bin or two off
    int sameWidth = 0;
    for (const Candidate& c : out) {
      seen = seen || (std::abs(c.a1 - k.a1) <= 2 && std::abs(c.b1 - k.a1 - k.w1) <= 2 &&
                      std::abs(c.a2 - k.a2) <= 2 && std::abs(c.b2 - k.a2 - k.w2) <= 2);
      sameWidth += std::abs(c.b1 - c.a1 - k.w1) <= 1.5;
    }
    if (seen || sameWidth >= 2) continue;
    Candidate c;
    c.phi = phi;
    c.skew = skew;
    c.score = k.score;
    c.sign1 = s1[static_cast<size_t>(k.a1)] > 0 ? 1 : -1;
    c.sign2 = s2[static_cast<size_t>(k.a2)] > 0 ? 1 : -1;
    c.a1 = peakNear(s1, k.a1, c.sign1, 1);
    c.b1 = peakNear(s1, k.a1 + k.w1, -c.sign1, 1);
    c.a2 = peakNear(s2, k.a2, c.sign2, 1);
    c.b2 = peakNear(s2, k.a2 + k.w2, -c.sign2, 1);
    c.profiles = profiles;
    out.push_back(std::move(c));
  }
  return out;
}

// The floor edges of a candidate as picture geometry (working pixels).
struct Cross {
  Point centre;
  double r1 = 0, r2 = 0;  // half-widths: the arms along e2 (edges across e1), along e1
};

Cross crossOf(const Candidate& c) {
  const Axes axes(c.phi, c.skew);
  const double s0 = c.profiles.origin1 + (c.a1 + c.b1) / 2;
  const double t0 = c.profiles.origin2 + (c.a2 + c.b2) / 2;
  return {axes.at(s0, t0), (c.b1 - c.a1) / 2, (c.b2 - c.a2) / 2};
}

// The sum of the four edges' peak heights at orientation phi, near where the
// cross puts them: how sharply the orientation lines the edges up.
double sharpness(const Gradients& g, double phi, const Cross& cross, const Candidate& c) {
  const Axes axes(phi);
  const Profiles p = profilesOf(g, axes);
  const double s0 = dot(cross.centre, axes.e1) - p.origin1;
  const double t0 = dot(cross.centre, axes.e2) - p.origin2;
  double sum = 0;
  for (const auto& [s, at, sign] : {std::tuple{&p.across1, s0 - cross.r1, c.sign1},
                                    std::tuple{&p.across1, s0 + cross.r1, -c.sign1},
                                    std::tuple{&p.across2, t0 - cross.r2, c.sign2},
                                    std::tuple{&p.across2, t0 + cross.r2, -c.sign2}}) {
    double best = 0;
    for (int i = static_cast<int>(at) - 2; i <= static_cast<int>(at) + 3; ++i)
      if (i >= 0 && i < static_cast<int>(s->size()))
        best = std::max(best, sign * (*s)[static_cast<size_t>(i)]);
    sum += best;
  }
  return sum;
}

// How sharply one pair's two floor edges line up across the normal at theta
// degrees (the picture's x at 0): the signed gradient across it summed along
// each edge's whole line through the picture, at its peak within 2 px of
// where the edge lies, r either side of centre; sign: the first edge's.
double pairSharpness(const Gradients& g, double theta, Point centre, double r, double sign) {
  const double a = theta * kPi / 180;
  const Point n{std::cos(a), std::sin(a)};
  const Point d{-n.y, n.x};
  const double w = g.gx.w, h = g.gx.h;
  double sum = 0;
  for (const auto& [offset, edgeSign] : {std::pair{-r, sign}, std::pair{r, -sign}}) {
    double best = 0;
    for (double o = -2; o <= 2; o += 0.5) {
      const Point base = centre + n * (offset + o);
      // The line base + d t inside the picture's pixel centres.
      double lo = -1e18, hi = 1e18;
      for (const auto& [p, v, size] : {std::tuple{base.x, d.x, w}, std::tuple{base.y, d.y, h}}) {
        if (std::abs(v) < 1e-12) {
          if (p < 0.5 || p >= size - 0.5) lo = 1, hi = 0;
          continue;
        }
        const double t1 = (0.5 - p) / v, t2 = (size - 0.5 - 1e-9 - p) / v;
        lo = std::max(lo, std::min(t1, t2));
        hi = std::min(hi, std::max(t1, t2));
      }
      double line = 0;
      for (double t = std::ceil(lo); t <= hi; t += 1) {
        const Point q = base + d * t;
        if (!g.gx.inside(q)) continue;
        const double gx = g.gx.sample(q), gy = g.gy.sample(q);
        const double across = gx * n.x + gy * n.y, alongIt = gx * d.x + gy * d.y;
        if (std::abs(across) > 2 * std::abs(alongIt)) line += across;
      }
      best = std::max(best, edgeSign * line);
    }
    sum += best;
  }
  return sum;
}

// An arm walked out from the centre along both floor edges.
struct ArmWalk {
  double length = 0;    // from the centre to the last place both edges show
  double share = 0;     // share of [1.2 r, length] along which both show
  bool toEdge = false;  // stopped by the frame's edge
  // Where toEdge: from the centre to where both edges first stop showing
  // for more than r (or last show before the frame's edge), which a tip a
  // few pixels short of the edge leaves behind, or a tip the walk passed.
  double shownTo = 0;
};

ArmWalk walkArm(const Gradients& g, Point centre, Point dir, double r, double floorLevel,
                double minShare) {
  const Point across{-dir.y, dir.x};
  std::vector<double> strength;  // both edges' lesser strength, per pixel along the arm
  ArmWalk walk;
  for (int t = 0;; ++t) {
    const Point mid = centre + dir * t;
    double sides[2] = {0, 0};
    bool inside = true;
    for (int side = 0; side < 2 && inside; ++side) {
      const double sign = side == 0 ? -1 : 1;
      for (int k = -3; k <= 3; ++k) {
        const Point p = mid + across * (sign * r + 0.5 * k);
        if (!g.gx.inside(p)) {
          inside = false;
          break;
        }
        const double value = std::abs(g.gx.sample(p) * across.x + g.gy.sample(p) * across.y);
        sides[side] = std::max(sides[side], value);
      }
    }
    if (!inside) {
      walk.toEdge = true;
      break;
    }
    strength.push_back(std::min(sides[0], sides[1]));
  }
  const int start = static_cast<int>(std::ceil(1.2 * r));
  if (static_cast<int>(strength.size()) <= start + 2) return walk;
  std::vector<double> sorted(strength.begin() + start, strength.end());
  const auto at80 = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() * 4 / 5);
  std::nth_element(sorted.begin(), at80, sorted.end());
  const double level = std::max(floorLevel, 0.25 * *at80);
  const int gapLimit = static_cast<int>(std::max(6.0, 4 * r));
  int last = start, gap = 0, shown = 0, firstGap = -1;
  for (int t = start; t < static_cast<int>(strength.size()); ++t) {
    if (strength[static_cast<size_t>(t)] >= level) {
      last = t;
      gap = 0;
      ++shown;
    } else {
      if (++gap > r && firstGap < 0) firstGap = last;
      if (gap > gapLimit) {
        walk.toEdge = false;
        break;
      }
    }
  }
  const int lastShown = last;
  walk.shownTo = (firstGap >= 0 ? firstGap : lastShown) + 1;
  if (gap <= gapLimit && walk.toEdge) last = static_cast<int>(strength.size()) - 1;
  walk.length = last + 1;
  walk.share = last > start ? static_cast<double>(shown) / (last + 1 - start) : 0;
  if (walk.share >= minShare || last <= start) {
    // Edges that stop more than a half-width short of the frame's edge end
    // the arm there: past its tip the desk runs on to the frame's edge.
    if (walk.toEdge && gap > r && lastShown > start) {
      walk.toEdge = false;
      walk.length = lastShown + 1;
      walk.share = static_cast<double>(shown) / (lastShown + 1 - start);
    }
    return walk;
  }
  // The walk bridged the gap past the arm's end to other edges in its line
  // (a box, a cable), whose own gaps spoil the share. The arm ends where the
  // places its edges show in (each worth 1) most outweigh those they do not
  // (each worth minShare / (1 - minShare)): up to there they show along at
  // least minShare of it.
  const double missingCost = minShare / (1 - minShare);
  double balance = 0, bestBalance = 0;
  int end = start, kept = 0, keptAtEnd = 0;
  for (int t = start; t <= last; ++t) {
    const bool showing = strength[static_cast<size_t>(t)] >= level;
    balance += showing ? 1 : -missingCost;
    kept += showing;
    if (showing && balance > bestBalance) bestBalance = balance, end = t, keptAtEnd = kept;
  }
  if (end == start) return walk;
  walk.toEdge = walk.toEdge && end == last;
  walk.length = end + 1;
  walk.share = static_cast<double>(keptAtEnd) / (end + 1 - start);
  return walk;
}

// Lines along an arm beyond its floor edges, against the floor edges
// themselves: the signed gradient across the arm summed along it, over both
// sides out to 2.5 half-widths, above its median level. Walls (their faces,
// tops and outer edges) make such lines; the floor beside an open arm does
// not. nullopt where the arm's outer half lies outside the picture.
std::optional<double> wallLines(const Gradients& g, Point centre, Point dir, double r,
                                double length) {
  const Point across{-dir.y, dir.x};
  const double span = std::max(2.5 * r, 6.0);
  const int steps = static_cast<int>(4 * (r + span)) + 1;  // half-pixel steps across
  std::vector<double> profile(static_cast<size_t>(steps));
  int lines = 0;
  for (double t = std::max(1.5 * r, 0.45 * length); t <= 0.92 * length; t += 1) {
    const Point mid = centre + dir * t;
    if (!g.gx.inside(mid + across * (-(r + span))) || !g.gx.inside(mid + across * (r + span)))
      continue;
    for (int i = 0; i < steps; ++i) {
      const Point p = mid + across * (-(r + span) + 0.5 * i);
      profile[static_cast<size_t>(i)] += g.gx.sample(p) * across.x + g.gy.sample(p) * across.y;
    }
    ++lines;
  }
  if (lines < 3) return std::nullopt;
  std::vector<double> sorted;
  for (double& v : profile) sorted.push_back(v = std::abs(v) / lines);
  const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
  std::nth_element(sorted.begin(), middle, sorted.end());
  const double base = *middle;
  double edges = 0, beyond = 0;
  for (int i = 0; i < steps; ++i) {
    const double c = std::abs(-(r + span) + 0.5 * i);
    const double above = std::max(0.0, profile[static_cast<size_t>(i)] - base);
    if (std::abs(c - r) <= 2.5) {
      edges += above;
    } else if (c > r + 2.5) {
      beyond += above;
    }
  }
  return edges > 0 ? beyond / edges : 0;
}

// The wall lines (wallLines) of the two arm pairs, arms 0 and 2, 1 and 3:
// what both arms of a pair show (the less of the two) and what they show on
// the whole (their mean). Both closed arms stand between walls, while a
// cable or a table's edge running beside one arm makes lines along that arm
// alone. An arm outside the picture counts as its partner.
struct PairWalls {
  double both[2];
  double mean[2];
};

PairWalls pairWalls(const std::optional<double> lines[4]) {
  PairWalls walls{};
  for (int pair = 0; pair < 2; ++pair) {
    const std::optional<double>& first = lines[pair];
    const std::optional<double>& second = lines[pair + 2];
    const double a = first.value_or(second.value_or(0));
    const double b = second.value_or(a);
    walls.both[pair] = std::min(a, b);
    walls.mean[pair] = (a + b) / 2;
  }
  return walls;
}

// How far a pair of straight floor edges turns from the line it was found
// on, as the tangent of the angle from along towards across: the edges at
// offsets a (gradient of sign across it) and b (the opposite) across the
// line through centre, measured every few pixels along the arms on both
// sides of it, from `from` out to lengths[0] behind the centre and
// lengths[1] ahead, each to a fraction of a pixel within 3 px of the line.
// The slope is the median over pairs of places on one edge at least 2 half-
// widths apart: an animal, a hand or a cable over a few places cannot pull
// it. nullopt where either edge shows at fewer than kLeastEdgePlaces.
constexpr int kLeastEdgePlaces = 8;
std::optional<double> edgesSlope(const Gradients& g, Point centre, Point along, Point across,
                                 double a, double b, double sign, double from,
                                 const double lengths[2]) {
  const double half = (b - a) / 2;
  const double step = std::max(2.0, half / 4);
  struct Place {
    double t, offset, strength;
  };
  std::vector<double> slopes;
  for (const auto& [edge, edgeSign] : {std::pair{a, sign}, std::pair{b, -sign}}) {
    std::vector<Place> places;
    for (const double side : {-1.0, 1.0})
      for (double t = from; t <= lengths[side > 0 ? 1 : 0]; t += step) {
        constexpr int kSteps = 13;  // half pixels, 3 px either side
        double slope[kSteps];
        bool inside = true;
        for (int i = 0; i < kSteps && inside; ++i) {
          const Point q = centre + along * (side * t) + across * (edge - 3 + 0.5 * i);
          inside = g.gx.inside(q);
          if (inside) slope[i] = edgeSign * (g.gx.sample(q) * across.x + g.gy.sample(q) * across.y);
        }
        if (!inside) continue;
        const int top = static_cast<int>(std::max_element(slope + 1, slope + kSteps - 1) - slope);
        const double bend = slope[top - 1] - 2 * slope[top] + slope[top + 1];
        const double offset =
            bend < 0 ? std::clamp(0.5 * (slope[top - 1] - slope[top + 1]) / bend, -0.5, 0.5) : 0;
        if (slope[top] > 0) places.push_back({side * t, edge - 3 + 0.5 * (top + offset), slope[top]});
      }
    // Places where the edge shows at least half as strongly as it typically does.
    std::vector<double> strengths;
    for (const Place& place : places) strengths.push_back(place.strength);
    if (strengths.empty()) return std::nullopt;
    const auto middle = strengths.begin() + static_cast<std::ptrdiff_t>(strengths.size() / 2);
    std::nth_element(strengths.begin(), middle, strengths.end());
    const double least = 0.5 * *middle;
    places.erase(std::remove_if(places.begin(), places.end(),
                                [&](const Place& place) { return place.strength < least; }),
                 places.end());
    if (places.size() < kLeastEdgePlaces) return std::nullopt;
    for (size_t i = 0; i < places.size(); ++i)
      for (size_t j = i + 1; j < places.size(); ++j)
        if (std::abs(places[j].t - places[i].t) >= 2 * half)
          slopes.push_back((places[j].offset - places[i].offset) / (places[j].t - places[i].t));
  }
  if (slopes.empty()) return std::nullopt;
  const auto middle = slopes.begin() + static_cast<std::ptrdiff_t>(slopes.size() / 2);
  std::nth_element(slopes.begin(), middle, slopes.end());
  return *middle;
}

double foldedAngle(double degrees) {  // into (-90, 90]
  double a = std::remainder(degrees, 180.0);
  if (a <= -90) a += 180;
  return a;
}

// A line's angle from the picture's vertical, clockwise, in (-90, 90].
double angleFromVertical(Point along) {
  return foldedAngle(std::atan2(along.x, -along.y) * 180 / kPi);
}

// How many pixels a side of the full picture make one of the working plane
// searched at first.
int workingFactor(int width, int height, const MazeFitOptions& options) {
  return std::max(
      1, (std::max(width, height) + options.workingSize - 1) / std::max(64, options.workingSize));
}

// The pair (0 or 1) whose walls show: what its arms show on the whole
// stands out of what the other pair's show clearly enough to tell the
// closed pair, and the arm that shows less shows at least a third of what
// the other does. -1 where no pair does.
int pairShowingWalls(const PairWalls& walls, const MazeFitOptions& options) {
  const int pair = walls.mean[0] >= walls.mean[1] ? 0 : 1;
  const double more = walls.mean[pair];
  const double less = walls.mean[1 - pair];
  const bool standsOut = (more >= options.minWallEvidence && more >= options.wallRatio * less) ||
                         (more >= options.minFaintWallEvidence &&
                          more >= options.faintWallRatio * less);
  return standsOut && walls.both[pair] >= options.wallsOnBothArms * more ? pair : -1;
}

// A profile between its bins, linearly; origin: the coordinate of bin 0.
// Beyond the ends it holds the end bins' values.
double profileAt(const std::vector<double>& soft, double origin, double x) {
  const double f = x - origin;
  const auto i = static_cast<size_t>(std::clamp(f, 0.0, static_cast<double>(soft.size() - 2)));
  const double w = std::clamp(f - static_cast<double>(i), 0.0, 1.0);
  return soft[i] * (1 - w) + soft[i + 1] * w;
}

// Why a picture cannot be searched at all, empty when it can.
std::string fitSizeProblem(const uint8_t* pixels, int width, int height,
                           const MazeFitOptions& options) {
  MazeDetectOptions sizeLimit;
  sizeLimit.maxPixels = options.maxPixels;
  return sizeProblem(pixels, width, height, sizeLimit);
}

// The search in one picture as given (findMazeInGray cuts bars off); also:
// a second picture of the same scene whose edges the arms' walk takes too
// (walkArm), or null.
MazeFit fitInPicture(const uint8_t* gray, const uint8_t* also, int width, int height,
                     const MazeFitOptions& options) {
  MazeFit fit;
  fit.reason = fitSizeProblem(gray, width, height, options);
  if (!fit.reason.empty()) return fit;
  if (width < 16 || height < 16) {
    fit.reason = printed("the frame of %d x %d pixels is too small to search", width, height);
    return fit;
  }
  const int factor = workingFactor(width, height, options);
  const Gradients g = workingGradientsOf(gray, width, height, factor);
  std::optional<Gradients> alsoG;
  if (also != nullptr) alsoG = workingGradientsOf(also, width, height, factor);
  double peakiness = 0;
  const std::vector<double> phis = orientations(g, &peakiness);
  if (phis.empty() || peakiness < 1.3) {
    fit.reason = printed("no straight edges stand out in any direction (%.2f)", peakiness);
    return fit;
  }

  // Each candidate orientation: its best pair of floors, then its arms.
  const double scale = factor;
  const double minWidth = 2 * options.minHalfWidth / scale;
  const double maxWidth = options.maxWidthShare * std::min(width, height) / scale;
  struct Verified {
    Candidate candidate;
    Cross cross;
    ArmWalk arms[4];  // along -along1, along2, along1, -along2 (Axes)
    int fromOther = 0;  // arms shown only in the second picture
    // The edges' strength times the arms' straight length: a maze's long
    // straight arms outweigh two bright cables crossing.
    double rank() const {
      double length = 0;
      for (const ArmWalk& arm : arms) length += arm.length * arm.share;
      return candidate.score * length;
    }
  };
  // Whether two ways make about the same cross.
  auto sameCross = [](const Cross& a, const Cross& b) {
    const double r = std::max(a.r1, a.r2);
    return std::hypot(a.centre.x - b.centre.x, a.centre.y - b.centre.y) <= 0.5 * r &&
           std::abs(a.r1 - b.r1) <= 0.25 * r && std::abs(a.r2 - b.r2) <= 0.25 * r;
  };
  // The floors paired up again on each pair's own angle, found within
  // maxSkew of c's by its own edges' sharpness, then once more, closer, about
  // the cross that pairing gives: a camera not quite above the maze, or
  // pixels that are not square, turn the pairs apart. Empty where they meet
  // square (within minSkew).
  auto skewedWays = [&](const Candidate& c) -> std::vector<Candidate> {
    std::vector<Candidate> ways;
    if (!(options.maxSkew > 0)) return ways;
    const Cross start = crossOf(c);
    Candidate from = c;
    double reach = options.maxSkew;
    for (int pass = 0; pass < 2; ++pass) {
      const Cross cross = crossOf(from);
      auto ownAngle = [&](double normal, double r, double sign) {
        double best = normal, most = -1;
        for (double d = -reach; d <= reach + 1e-9; d += 0.25) {
          const double sharp = pairSharpness(g, normal + d, cross.centre, r, sign);
          if (sharp > most) most = sharp, best = normal + d;
        }
        const double coarse = best;
        for (double d = -0.2; d <= 0.2 + 1e-9; d += 0.05) {
          const double sharp = pairSharpness(g, coarse + d, cross.centre, r, sign);
          if (sharp > most) most = sharp, best = coarse + d;
        }
        return best;
      };
      const double phi1 = ownAngle(from.phi, cross.r1, from.sign1);
      const double skew = ownAngle(from.phi + from.skew + 90, cross.r2, from.sign2) - 90 - phi1;
      if (std::abs(skew) > options.maxSkew || (pass == 0 && std::abs(skew) < options.minSkew))
        return ways;
      ways = pairUp(g, phi1, skew, minWidth, maxWidth, options.widthTolerance, 1.5 / scale);
      const auto same = std::find_if(ways.begin(), ways.end(), [&](const Candidate& w) {
        return sameCross(crossOf(w), start);
      });
      if (same == ways.end()) break;
      from = *same;
      reach = 1.5;
    }
    return ways;
  };
  // The gradient both of an arm's floor edges must reach where they show.
  auto edgeFloorOf = [&](const Gradients& gradients) {
    return options.edgeFloorNoise * gradients.noise + options.edgeFloorLevels;
  };
  const double edgeFloor = edgeFloorOf(g);
  // Walks a way's four arms out from its centre: whether they make a plus,
  // and if not (and *why is given), why not. whole: no arm may be cut short
  // by the frame's edge. rescue: an arm may show in the second picture
  // instead; only square ways are rescued, so that a plus found square is
  // not turned by a skew its arms show in neither picture alone.
  auto walkArms = [&](const Candidate& c, Verified& v, std::string* why, bool whole,
                      bool rescue) {
    v = {c, crossOf(c), {}, 0};
    const Axes axes(c.phi, c.skew);
    const Point dirs[4] = {axes.along1 * -1, axes.along2, axes.along1, axes.along2 * -1};
    const double halves[4] = {v.cross.r1, v.cross.r2, v.cross.r1, v.cross.r2};
    for (int k = 0; k < 4; ++k) {
      const double least = options.minArmLength * halves[k];
      auto shows = [&](const ArmWalk& arm) {
        return arm.length >= least && arm.share >= options.minEdgeShare;
      };
      v.arms[k] = walkArm(g, v.cross.centre, dirs[k], halves[k], edgeFloor, options.minEdgeShare);
      // An arm this picture does not show may show in the second: a floor
      // as bright as the surround in places may differ from it in colour
      // there. Its edges must clear the second picture's own floor: the
      // warmth is far quieter than the gray levels, and an edge a few
      // levels deep there stands well out of it.
      if (rescue && alsoG && !shows(v.arms[k])) {
        const ArmWalk other = walkArm(*alsoG, v.cross.centre, dirs[k], halves[k],
                                      edgeFloorOf(*alsoG), options.minEdgeShare);
        if (shows(other)) v.arms[k] = other, ++v.fromOther;
      }
      if (!shows(v.arms[k])) {
        const double at = angleFromVertical(dirs[k]);
        if (why != nullptr)
          *why = v.arms[k].length < least
                     ? printed("not a plus: an arm at %.1f deg shows its edges over %.0f px, "
                               "less than the %.0f px needed",
                               at, v.arms[k].length * scale, least * scale)
                     : printed("not a plus: an arm at %.1f deg shows both its edges along "
                               "only %.0f%% of its %.0f px (%.0f%% needed)",
                               at, 100 * v.arms[k].share, v.arms[k].length * scale,
                               100 * options.minEdgeShare);
        return false;
      }
    }
    // A maze's arms run a few to a score of half-widths from its centre;
    // two cables crossing make a "plus" whose arms run a hundred.
    for (int k = 0; k < 4; ++k) {
      if (v.arms[k].length <= options.maxArmLength * halves[k]) continue;
      if (why != nullptr) {
        const double at = angleFromVertical(dirs[k]);
        *why = printed("not a plus: an arm at %.1f deg runs %.0f half-widths of its floor, more "
                       "than the %.0f a maze's arms do",
                       at, v.arms[k].length / halves[k], options.maxArmLength);
      }
      return false;
    }
    // A plus's arms are alike: none much shorter than the longest, unless
    // the frame's edge cut it.
    double longest = 0;
    for (const ArmWalk& arm : v.arms) longest = std::max(longest, arm.length);
    for (const ArmWalk& arm : v.arms)
      if ((whole || !arm.toEdge) && arm.length < options.minArmShare * longest) return false;
    // A plus much smaller than the picture is a character of a time stamp,
    // a logo or a grid: a camera filming a maze has the maze fill much of
    // its picture.
    const double span = std::max(v.arms[0].length + v.arms[2].length,
                                 v.arms[1].length + v.arms[3].length) * scale;
    const double least = options.minSpanShare * std::min(width, height);
    if (span < least) {
      if (why != nullptr)
        *why = printed("not a plus: its arms span %.0f px, less than the %.0f px (%.0f%% of the "
                       "picture) a maze fills",
                       span, least, 100 * options.minSpanShare);
      return false;
    }
    return true;
  };
  // Each candidate orientation's first way among its strongest
  // (options.waysWalked) whose four arms show; skewed: on the pairs' own
  // angles only, where they differ.
  std::vector<Verified> verified;
  std::string failure;
  const size_t limit = static_cast<size_t>(std::max(1, options.waysWalked));
  auto search = [&](bool skewed) {
    for (const double phi : phis) {
      std::vector<Candidate> ways =
          pairUp(g, phi, 0, minWidth, maxWidth, options.widthTolerance, 1.5 / scale, limit);
      if (ways.empty()) {
        if (failure.empty()) failure = "no pair of parallel arm edges";
        continue;
      }
      // Refine the orientation by the best way's edges' sharpness, a tenth of
      // a degree at a time, 1.2 deg either way; again from there while the
      // sharpest lies at the end of that reach. Clutter and a textured
      // surround pull the gradients' directions a few degrees off the arms'.
      double from = phi;
      for (int round = 0; round < 3; ++round) {
        const Cross cross = crossOf(ways.front());
        int bestK = 0;
        double bestSharp = -1;
        for (int k = -12; k <= 12; ++k) {
          const double sharp = sharpness(g, from + 0.1 * k, cross, ways.front());
          if (sharp > bestSharp) bestSharp = sharp, bestK = k;
        }
        if (bestK == 0) break;
        from += 0.1 * bestK;
        std::vector<Candidate> refined =
            pairUp(g, from, 0, minWidth, maxWidth, options.widthTolerance, 1.5 / scale, limit);
        if (refined.empty()) break;
        ways = std::move(refined);
        if (std::abs(bestK) < 12) break;
      }
      if (skewed) {
        ways = skewedWays(ways.front());
        if (ways.empty()) continue;
      }
      for (const Candidate& c : ways) {
        Verified v;
        const bool reported = !skewed && verified.empty() && &c == &ways.front();
        if (walkArms(c, v, reported ? &failure : nullptr, skewed, !skewed)) {
          verified.push_back(std::move(v));
          break;
        }
      }
    }
  };
  // Square first; the pairs on their own angles only where no square plus
  // shows (a tilted view of a turned maze may show none), and then only a
  // plus whose arms the frame does not cut: the extra freedom lets clutter
  // make a plus more easily too.
  search(false);
  if (verified.empty()) search(true);
  if (verified.empty()) {
    fit.reason = failure.empty() ? "no pair of parallel arm edges" : failure;
    return fit;
  }
  std::sort(verified.begin(), verified.end(), [](const Verified& a, const Verified& b) {
    return a.rank() > b.rank();
  });
  for (size_t i = 1; i < verified.size(); ++i) {
    const double apart =
        std::abs(std::remainder(verified[i].candidate.phi - verified[0].candidate.phi, 90.0));
    if (apart > 3 &&
        verified[i].rank() >= options.ambiguity * verified[0].rank()) {
      fit.reason = printed("two orientations fit about as well (%.1f and %.1f deg)",
                           verified[0].candidate.phi, verified[i].candidate.phi);
      return fit;
    }
  }
  Verified& best = verified[0];
  // A square plus found, its pairs on their own angles where they differ:
  // the same cross, its arms walked along them.
  if (best.candidate.skew == 0) {
    for (const Candidate& c : skewedWays(best.candidate)) {
      Verified v;
      if (sameCross(crossOf(c), best.cross) && walkArms(c, v, nullptr, false, false)) {
        best = std::move(v);
        break;
      }
    }
  }

  // Which pair is closed: the walls where they show, else the pair nearer the vertical.
  Candidate& chosen = best.candidate;
  Axes axes(chosen.phi, chosen.skew);
  Point dirs[4] = {axes.along1 * -1, axes.along2, axes.along1, axes.along2 * -1};
  std::optional<double> lines[4];
  for (int k = 0; k < 4; ++k) {
    const double half = k % 2 == 0 ? best.cross.r1 : best.cross.r2;
    lines[k] = wallLines(g, best.cross.centre, dirs[k], half, best.arms[k].length);
  }
  const PairWalls walls = pairWalls(lines);  // the pair along along1, along along2
  const double angle2 = angleFromVertical(axes.along1);
  const double angle1 = angleFromVertical(axes.along2);
  int closed;  // 0: the pair along along1, 1: along along2
  const int wallsPair = pairShowingWalls(walls, options);
  const bool wallLinesShow = wallsPair >= 0;
  // Walls too small to show lines of their own (a small picture) still
  // widen the band their arms' edges bound: the pair along e2 spans
  // 2 r1, the pair along e1 2 r2.
  const double wider = std::max(best.cross.r1, best.cross.r2) * scale;
  const double narrower = std::min(best.cross.r1, best.cross.r2) * scale;
  const bool widerFloor =
      !wallLinesShow && wider - narrower >= std::max(options.minWallWidening,
                                                     options.wallWidening * narrower);
  if (wallLinesShow) {
    closed = wallsPair;
    fit.closedRule = "walls";
  } else if (widerFloor) {
    closed = best.cross.r1 >= best.cross.r2 ? 0 : 1;
    fit.closedRule = "walls widen the arms";
  } else {
    closed = std::abs(angle2) <= std::abs(angle1) ? 0 : 1;
    fit.closedRule = kGuessedPair;
  }
  fit.armsFromOther = best.fromOther;
  fit.wallEvidence[0] = walls.mean[closed];
  fit.wallEvidence[1] = walls.mean[1 - closed];
  fit.angle = closed == 0 ? angle2 : angle1;
  // The open arms' axis from the picture's horizontal, clockwise, against a
  // quarter turn from the closed arms' (maze_layout.h's skew).
  const Point openDir = closed == 0 ? axes.along2 : axes.along1;
  if (chosen.skew != 0)
    fit.skew = std::remainder(std::atan2(openDir.y, openDir.x) * 180 / kPi - fit.angle, 180.0);

  // The floor edges at full size, on the plain gradients: a wall face a
  // pixel or two wide beside the floor would blur into the floor's edge.
  // The open arms' edges are the floor's and nothing else; with walls seen
  // (or their width), the closed arms' floor is the band of the open arms'
  // width between edges, which the faces and tops beside it cannot mimic.
  const Plane full = planeOf(gray, width, height);
  const Gradients fine = gradientsOf(full);
  Profiles p = profilesOf(fine, axes);
  const double reach = scale + 1;
  struct Edges {
    double a, b;
  };
  // A pair's two edges, each the sharpest within reach of where it is
  // expected (full-size positions across the pair).
  auto edgesNear = [&](const std::vector<double>& s, double origin, double a, double b,
                       double sign) {
    const std::vector<double> soft = softened(s);
    return Edges{peakNear(soft, a - origin, sign, reach) + origin,
                 peakNear(soft, b - origin, -sign, reach) + origin};
  };
  const double o1 = chosen.profiles.origin1, o2 = chosen.profiles.origin2;
  Edges e1 = edgesNear(p.across1, p.origin1, (o1 + chosen.a1) * scale, (o1 + chosen.b1) * scale,
                       chosen.sign1);
  Edges e2 = edgesNear(p.across2, p.origin2, (o2 + chosen.a2) * scale, (o2 + chosen.b2) * scale,
                       chosen.sign2);
  // With walls, the open arms' floor edges are the floor's own, straight,
  // and nothing leans over them; the orientation found on all four edges
  // is pulled by walls in perspective (their tops lean away from the
  // camera) and by clutter along the whole picture's lines. So the plus is
  // turned to the open edges' own line at full size, a few passes, each
  // measuring the edges about the last.
  for (int pass = 0; pass < options.openEdgePasses && chosen.skew == 0 &&
                     (wallLinesShow || widerFloor);
       ++pass) {
    const Edges& open = closed == 0 ? e2 : e1;
    const Point openAlong = closed == 0 ? axes.along2 : axes.along1;
    const Point openAcross = closed == 0 ? axes.e2 : axes.e1;
    const double half = (open.b - open.a) / 2;
    const Point centre = axes.at((e1.a + e1.b) / 2, (e2.a + e2.b) / 2);
    // The open arms' lengths behind the centre (-openAlong) and ahead.
    const double lengths[2] = {0.9 * best.arms[closed == 0 ? 3 : 0].length * scale,
                               0.9 * best.arms[closed == 0 ? 1 : 2].length * scale};
    const std::optional<double> slope =
        edgesSlope(fine, centre, openAlong, openAcross, -half, half,
                   closed == 0 ? chosen.sign2 : chosen.sign1, 1.5 * half, lengths);
    if (!slope) break;
    // Turning phi turns along towards across where across lies a quarter
    // turn clockwise of it.
    const double clockwise = openAlong.x * openAcross.y - openAlong.y * openAcross.x;
    const double turn = std::atan(*slope) * clockwise * 180 / kPi;
    if (std::abs(turn) > options.maxOpenEdgeTurn || std::abs(turn) < options.leastOpenEdgeTurn)
      break;
    chosen.phi += turn;
    axes = Axes(chosen.phi);
    dirs[0] = axes.along1 * -1, dirs[1] = axes.along2, dirs[2] = axes.along1,
    dirs[3] = axes.along2 * -1;
    p = profilesOf(fine, axes);
    // Each pair's edges again, near where the turned axes put the last ones.
    const double m1 = dot(centre, axes.e1), r1 = (e1.b - e1.a) / 2;
    const double m2 = dot(centre, axes.e2), r2 = (e2.b - e2.a) / 2;
    e1 = edgesNear(p.across1, p.origin1, m1 - r1, m1 + r1, chosen.sign1);
    e2 = edgesNear(p.across2, p.origin2, m2 - r2, m2 + r2, chosen.sign2);
    fit.angle = closed == 0 ? angleFromVertical(axes.along1) : angleFromVertical(axes.along2);
  }
  // How clearly one pair's floor edges (across e1: pair 1, across e2: pair
  // 2) stand out of the floor's own lines (grain, shading): the weaker edge
  // against the strongest of the lines between them (the 90th percentile of
  // the profile there).
  auto clarity = [&](int pair) {
    const Edges& edges = pair == 1 ? e1 : e2;
    const std::vector<double> soft = softened(pair == 1 ? p.across1 : p.across2);
    const double origin = pair == 1 ? p.origin1 : p.origin2;
    const double sign = pair == 1 ? chosen.sign1 : chosen.sign2;
    auto at = [&](double x) { return profileAt(soft, origin, x); };
    std::vector<double> inside;
    for (double x = edges.a + 3; x <= edges.b - 3; x += 1) inside.push_back(std::abs(at(x)));
    if (inside.empty()) return 0.0;
    const auto at90 = inside.begin() + static_cast<std::ptrdiff_t>(inside.size() * 9 / 10);
    std::nth_element(inside.begin(), at90, inside.end());
    return std::min(sign * at(edges.a), -sign * at(edges.b)) / std::max(*at90, 1e-9);
  };
  // With walls (their lines or their width), the open arms' edges; where
  // the pair is only guessed, the less clear of the two pairs.
  if (wallLinesShow || widerFloor) fit.edgeClarity = clarity(closed == 0 ? 2 : 1);
  if (fit.closedRule == kGuessedPair) fit.edgeClarity = std::min(clarity(1), clarity(2));
  // Walls too thin to show lines of their own, which only widen the closed
  // arms' band, are as lopsided in perspective as walls that do (their
  // faces seen on one side): the closed floor is placed the same way.
  if (wallLinesShow || widerFloor) {
    const Edges& open = closed == 0 ? e2 : e1;
    Edges& shut = closed == 0 ? e1 : e2;
    const Point across = closed == 0 ? axes.e1 : axes.e2;  // across the closed arms
    const Point along = closed == 0 ? axes.along1 : axes.along2;
    const Point openAcross = closed == 0 ? axes.e2 : axes.e1;
    const Point openAlong = closed == 0 ? axes.along2 : axes.along1;
    // The point at coordinate s across the closed arms and t across the open.
    auto pointAt = [&](double s, double t) {
      return closed == 0 ? axes.at(s, t) : axes.at(t, s);
    };
    const double half = (open.b - open.a) / 2;
    const Point centre = pointAt((shut.a + shut.b) / 2, (open.a + open.b) / 2);
    const double closedLength =
        std::min(best.arms[closed].length, best.arms[closed + 2].length) * scale;
    const double openLength =
        std::min(best.arms[1 - closed].length, best.arms[3 - closed].length) * scale;
    // The floor's level: the median over the open arms' floors (an animal
    // or a hand on them counts for little).
    auto median = [](std::vector<float>& v) {
      if (v.empty()) return 0.0f;
      const auto m = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
      std::nth_element(v.begin(), m, v.end());
      return *m;
    };
    const double stride = std::max(1.0, half / 6);
    std::vector<float> samples;
    for (const double side : {-1.0, 1.0})
      for (double t = 1.5 * half; t <= 0.9 * openLength; t += stride)
        for (double c = -half + 2; c <= half - 2; c += 1) {
          const Point q = centre + openAlong * (side * t) + openAcross * c;
          if (full.inside(q)) samples.push_back(full.sample(q));
        }
    const double floorLevel = median(samples);
    // The closed arms' level across them, each offset's median along them.
    const int span = static_cast<int>(std::ceil(2 * half));
    std::vector<double> level(static_cast<size_t>(2 * span + 1));
    for (int c = -span; c <= span; ++c) {
      samples.clear();
      for (const double side : {-1.0, 1.0})
        for (double t = 1.5 * half; t <= 0.9 * closedLength; t += stride) {
          const Point q = centre + along * (side * t) + across * c;
          if (full.inside(q)) samples.push_back(full.sample(q));
        }
      level[static_cast<size_t>(c + span)] = samples.empty() ? 1e9 : median(samples);
    }
    // The band of the floor's width that best has the floor's level.
    auto bandCost = [&](int d) {  // the band d px off the edges' middle; < 0: none
      double cost = 0;
      int count = 0;
      for (int c = static_cast<int>(std::ceil(d - half + 1.5)); c <= d + half - 1.5; ++c) {
        if (c < -span || c > span) continue;
        cost += std::abs(level[static_cast<size_t>(c + span)] - floorLevel);
        ++count;
      }
      return count > 0 ? cost / count : -1.0;
    };
    double bestCost = 1e18;
    int shift = 0;
    const int reachShift = static_cast<int>(std::floor(half));
    for (int d = -reachShift; d <= reachShift; ++d) {
      const double cost = bandCost(d);
      if (cost >= 0 && cost < bestCost) bestCost = cost, shift = d;
    }
    // Whether a band's cost has the floor's level about as well as the
    // best's, or within slack levels of it.
    auto fitsLevel = [&](double cost, double slack) {
      return cost >= 0 && cost <= std::max(options.floorLevelFit * bestCost, bestCost + slack);
    };
    const double edgesMiddle = (shut.a + shut.b) / 2;
    const std::vector<double>& s = closed == 0 ? p.across1 : p.across2;
    const std::vector<double> soft = softened(s);
    const double origin = closed == 0 ? p.origin1 : p.origin2;
    const double middle = edgesMiddle + shift;
    // The edges of that band: where the two, the floor's width apart, are
    // strongest together, within three pixels of the band, among the bands
    // that have the floor's level about as well as the best (a wall's foot
    // or face beside the floor may make a stronger pair a few pixels off).
    auto at = [&](double x) { return std::abs(profileAt(soft, origin, x)); };
    double strongest = -1, a = middle - half;
    for (double x = middle - half - 3; x <= middle - half + 3; x += 0.25) {
      const double cost = bandCost(static_cast<int>(std::lround(x + half - edgesMiddle)));
      if (!fitsLevel(cost, 0)) continue;
      const double both = at(x) + at(x + 2 * half);
      if (both > strongest) strongest = both, a = x;
    }
    // A floor band shows an edge at each end. Where one end of that band
    // shows none within 1.5 px, the band has taken in something beside the
    // floor at the floor's level (a clear wall's top, seen from right above
    // it): the band among those that fit the floor's level whose weaker end
    // is the strongest is the floor, if that end shows a clear edge.
    double strongestEdge = 0;
    for (double x = edgesMiddle - span; x <= edgesMiddle + span; x += 0.25)
      strongestEdge = std::max(strongestEdge, at(x));
    auto edgeNear = [&](double x) {
      double most = 0;
      for (double y = x - 1.5; y <= x + 1.5; y += 0.25) most = std::max(most, at(y));
      return most;
    };
    if (std::min(edgeNear(a), edgeNear(a + 2 * half)) <
        options.bandEdgeMissing * strongestEdge) {
      double weakerEnd = options.bandEdgesShown * strongestEdge;
      for (double x = edgesMiddle - reachShift - half; x <= edgesMiddle + reachShift - half;
           x += 0.25) {
        const double cost = bandCost(static_cast<int>(std::lround(x + half - edgesMiddle)));
        if (!fitsLevel(cost, options.floorLevelSlack)) continue;
        const double weaker = std::min(at(x), at(x + 2 * half));
        if (weaker > weakerEnd) weakerEnd = weaker, a = x;
      }
    }
    shut = {a, a + 2 * half};
    // Where the open arms' floor edges end, on either side of the centre:
    // at the closed arms' floor, whose own edges a wall in perspective may
    // hide or mimic. Each side's end is the strongest rise of the edges'
    // strength, summed over both edges, from the centre outwards.
    const double mid = (shut.a + shut.b) / 2;
    // Both open edges at t across the closed arms, in gradients f.
    auto strengthIn = [&](const Gradients& f, double t) {
      double sum = 0;
      for (const double edge : {open.a, open.b}) {
        double most = 0;
        for (double c = edge - 1.5; c <= edge + 1.5; c += 0.5) {
          const Point q = pointAt(t, c);
          if (!f.gx.inside(q)) return -1.0;
          const double slope = f.gx.sample(q) * openAcross.x + f.gy.sample(q) * openAcross.y;
          most = std::max(most, std::abs(slope));
        }
        sum += most;
      }
      return sum;
    };
    auto strength = [&](double t) { return strengthIn(fine, t); };
    const double window = std::max(3.0, 0.6 * half);
    auto endOf = [&](double side, double* contrast) {  // side: +1 or -1
      double bestRise = -1, end = 0;
      for (double d = 0.4 * half; d <= 1.6 * half; d += 0.5) {
        double inner = 0, outer = 0;
        int n = 0;
        for (double e = 0.25; e <= window; e += 0.5, ++n) {
          const double in = strength(mid + side * (d - e));
          const double out = strength(mid + side * (d + e));
          if (in < 0 || out < 0) return -1.0;
          inner += in, outer += out;
        }
        const double rise = (outer - inner) / n;
        if (rise > bestRise) bestRise = rise, end = d, *contrast = outer / std::max(inner, 1e-9);
      }
      return end;
    };
    // Either end may lie a wall's thickness out (the wall's foot hidden by
    // its top, or looking like the floor), or well in where a wall's top
    // leans over the corner (a camera off the maze's centre). So the middle
    // between the ends moves the band only when both are sharp, neither lies
    // well inside R, they move it by a good share of R, and the band they
    // place has the floor's level about as well as the best band does. An
    // end well inside R is taken only where the two lie 2 R apart all but
    // exactly: tall walls leaning over the closed floor hide so much of it
    // that the floor's level places the band half an R off, and measured
    // from there one end lies far in and the other as far out.
    double contrastA = 0, contrastB = 0;
    const double endA = endOf(-1, &contrastA);
    const double endB = endOf(1, &contrastB);
    const double move = (endB - endA) / 2;
    const double movedCost = bandCost(static_cast<int>(std::lround(mid + move - edgesMiddle)));
    const double inside = options.edgeEndInside * half + 1.5;
    const double spreadOff = std::abs((endA + endB) / 2 - half);
    const bool endsSharp =
        endA > 0 && endB > 0 && std::min(contrastA, contrastB) >= options.edgeEndContrast &&
        (std::min(endA, endB) >= half - inside
             ? spreadOff <= std::max(2.0, options.edgeEndTolerance * half)
             : spreadOff <= std::max(1.0, options.edgeEndFarTolerance * half));
    const bool endsMove = endsSharp && std::abs(move) >= options.edgeEndMove * half &&
                          fitsLevel(movedCost, options.floorLevelSlack);
    if (endsMove) shut = {shut.a + move, shut.b + move};
    // Sharp ends that put the band where the floor's level does leave it
    // there: two readings agree, and the tips below may not (a lens that
    // bends the picture shortens the open arm further from its centre more).
    // Not ends that lie together inside R by more than edgeEndFarTolerance
    // of it (or 1 px), where no corner of the floor is: a shadow over most
    // of the closed floor makes them, about a band placed as wrongly.
    const bool endsInside =
        half - (endA + endB) / 2 > std::max(1.0, options.edgeEndFarTolerance * half);
    const bool endsAgree = endsSharp && std::abs(move) <= options.edgeEndsAgree && !endsInside;
    // The open arms are as long as each other, and their tips lie on the
    // floor's level, where no wall leans over them. Where a wall leans over
    // the closed arms' floor (the camera beyond it), its top hides one of
    // the floor's edges, and its face or top a strip of the floor, which
    // the floor's level then misplaces. So where both tips show as clearly
    // as the open arms' floor edges near them, the centre lies midway
    // between the tips, and the closed arms' floor about it, unless that
    // moves the floor by less than tipMoveLeast or more than tipMoveMost
    // of R (arms cut short or lengthened by something beyond them), or the
    // open edges' ends agree with the floor's level about where it lies.
    const Point onCentre = pointAt((shut.a + shut.b) / 2, (open.a + open.b) / 2);
    // Arm k's tip, side along openAlong, from onCentre, in gradients f; < 0:
    // none clear. *standsOut: the tip's gradient over the median of the
    // gradients along the window searched.
    auto tipIn = [&](const Gradients& f, int k, double side, double* standsOut) {
      const Point dir = openAlong * side;
      // The walk measured the arm from its own centre, which the closed
      // floor's placement since may have moved along the open arms. An arm
      // the walk followed to the frame's edge may still end short of it,
      // where its edges first stopped showing (ArmWalk::shownTo).
      const ArmWalk& walk = best.arms[k];
      const Point walkCentre = best.cross.centre * scale;
      const double length = (walk.toEdge ? walk.shownTo : walk.length) * scale -
                            dot(Point{onCentre.x - walkCentre.x, onCentre.y - walkCentre.y}, dir);
      // The arm's floor edges near its tip: their strength per pixel.
      const double step = side * dot(openAlong, across);  // across the closed arms per pixel
      std::vector<float> edges;
      for (double t = std::max(length - 4 * half, 1.5 * half); t <= length - 2 * half; t += 1) {
        const double both = strengthIn(f, (shut.a + shut.b) / 2 + step * t);
        if (both < 0) return -1.0;
        edges.push_back(static_cast<float>(both / 2));
      }
      if (edges.empty()) return -1.0;
      const double edgeLevel = median(edges);
      // The tip: the strongest mean gradient along the arm across its
      // floor, within a few working pixels of where the walk ended; nearer
      // where the edges ran on towards the frame's edge, which then ends
      // the search (a tip there is no tip): the edges stop right at a tip,
      // but an arm the frame cuts may lose them a little short of its edge.
      const double reachTip = (walk.toEdge ? 3 : 6) * scale + 4;
      std::vector<double> tipEdge;
      for (double t = length - reachTip; t <= length + reachTip; t += 0.5) {
        double sum = 0;
        int n = 0;
        bool within = true;
        for (double c = -0.7 * half; c <= 0.7 * half && within; c += 1, ++n) {
          const Point q = onCentre + dir * t + openAcross * c;
          within = f.gx.inside(q);
          if (within) sum += f.gx.sample(q) * dir.x + f.gy.sample(q) * dir.y;
        }
        if (!within) {
          if (t == length - reachTip) return -1.0;
          break;
        }
        tipEdge.push_back(std::abs(sum / std::max(n, 1)));
      }
      const size_t peak = static_cast<size_t>(
          std::max_element(tipEdge.begin(), tipEdge.end()) - tipEdge.begin());
      if (peak == 0 || peak + 1 == tipEdge.size() ||
          tipEdge[peak] < options.tipClarity * edgeLevel)
        return -1.0;
      std::vector<float> about(tipEdge.begin(), tipEdge.end());
      *standsOut = tipEdge[peak] / std::max(static_cast<double>(median(about)), 1e-9);
      // Between the samples: the parabola through the peak and its neighbours.
      const double before = tipEdge[peak - 1], top = tipEdge[peak],
                   after = tipEdge[peak + 1];
      const double bend = before - 2 * top + after;
      const double offset = bend < 0 ? 0.5 * (before - after) / bend : 0.0;
      return length - reachTip + 0.5 * (static_cast<double>(peak) + offset);
    };
    // A tip this picture does not show may show in the second one (the
    // warmth where the floor is as bright as the surround beyond the tip),
    // if there it stands out of the gradients along the arm about it
    // (tipStandsOut): where the second picture barely shows the arm, a
    // faint step along its floor would pass for its tip.
    std::optional<Gradients> fineAlso;
    auto tipOf = [&](int k, double side) {
      double standsOut = 0;
      const double tip = tipIn(fine, k, side, &standsOut);
      if (tip >= 0 || also == nullptr) return tip;
      if (!fineAlso) fineAlso = gradientsOf(planeOf(also, width, height));
      const double tipAlso = tipIn(*fineAlso, k, side, &standsOut);
      return tipAlso >= 0 && standsOut >= options.tipStandsOut ? tipAlso : -1.0;
    };
    const double tipPlus = tipOf(1 + closed, 1);
    const double tipMinus = tipOf((3 + closed) % 4, -1);
    const double tipMove = (tipPlus - tipMinus) / 2 * dot(openAlong, across);
    const bool tipsPlace =
        tipPlus > 0 && tipMinus > 0 && std::abs(tipMove) <= options.tipMoveMost * half;
    const bool tipsMove = tipsPlace && std::abs(tipMove) >= options.tipMoveLeast;
    if (!endsAgree && tipsMove) shut = {shut.a + tipMove, shut.b + tipMove};
    fit.floorChecked = endsAgree || tipsPlace;
    fit.floorConfirmed = (endsMove || endsAgree) && tipsPlace && !tipsMove;
  }
  best.cross.centre = axes.at((e1.a + e1.b) / 2, (e2.a + e2.b) / 2);
  best.cross.r1 = (e1.b - e1.a) / 2;
  best.cross.r2 = (e2.b - e2.a) / 2;
  const Cross& cross = best.cross;
  if (!(cross.centre.x >= 0 && cross.centre.y >= 0 && cross.centre.x <= width &&
        cross.centre.y <= height)) {
    fit.reason =
        printed("the arms cross outside the picture (%.0f, %.0f)", cross.centre.x, cross.centre.y);
    return fit;
  }
  if (!(std::min(cross.r1, cross.r2) >= options.minHalfWidth)) {
    fit.reason = printed("the arm floors measure %.1f and %.1f px across, narrower than %.1f px",
                         2 * cross.r1, 2 * cross.r2, 2 * options.minHalfWidth);
    return fit;
  }
  const double rClosed = closed == 0 ? cross.r1 : cross.r2;
  const double rOpen = closed == 0 ? cross.r2 : cross.r1;
  // With walls, the open arms' floor is the floor's width: the closed arms'
  // edges may be the walls' (too small to tell apart from the floor's, they
  // still bound it evenly, so their middle stays the arms' middle).
  fit.r = wallLinesShow || widerFloor ? rOpen : (rClosed + rOpen) / 2;
  fit.x0 = cross.centre.x;
  fit.y0 = cross.centre.y;
  // Arm lengths by region: the upper arm points up at angle 0 and turns with it.
  const double a = fit.angle * kPi / 180;
  const Point up{std::sin(a), -std::cos(a)};
  const Point right{std::cos(a), std::sin(a)};
  for (int k = 0; k < 4; ++k) {
    const double length = best.arms[k].length * scale;
    if (dot(dirs[k], up) > 0.7) fit.armLength[REGION_UPPER] = length;
    if (dot(dirs[k], up) < -0.7) fit.armLength[REGION_LOWER] = length;
    if (dot(dirs[k], right) > 0.7) fit.armLength[REGION_RIGHT] = length;
    if (dot(dirs[k], right) < -0.7) fit.armLength[REGION_LEFT] = length;
  }
  fit.geometry.x0 = static_cast<int>(std::floor(fit.x0 + 0.5));
  fit.geometry.y0 = static_cast<int>(std::floor(fit.y0 + 0.5));
  fit.geometry.r = static_cast<int>(std::floor(fit.r + 0.5));
  fit.found = true;
  fit.reason.clear();
  return fit;
}

// Levels a bar's pixels may stray from its edge column's: the codec's
// ringing where the bar meets the picture.
constexpr int kBarLevels = 6;
// Pixels of a column (row) that must keep the bar's level for it to be bar.
constexpr double kBarShare = 0.99;
// A bar is at most this share of the picture's width (height).
constexpr double kMostBar = 0.4;
// The two bars of a pair may differ in width by this many pixels, or by a
// tenth of the wider.
constexpr int kBarMismatch = 2;

}  // namespace

PictureArea pictureInsideBars(const uint8_t* gray, int width, int height) {
  PictureArea area{0, 0, std::max(width, 0), std::max(height, 0)};
  if (gray == nullptr || width < 1 || height < 1) return area;
  const auto at = [&](int x, int y) {
    return static_cast<int>(gray[static_cast<size_t>(y) * static_cast<size_t>(width) +
                                 static_cast<size_t>(x)]);
  };
  // The median level of the count pixels from (x, y) in steps of (dx, dy).
  std::vector<int> line;
  auto barLevel = [&](int x, int y, int dx, int dy, int count) {
    line.clear();
    for (int i = 0; i < count; ++i) line.push_back(at(x + i * dx, y + i * dy));
    const auto middle = line.begin() + static_cast<std::ptrdiff_t>(line.size() / 2);
    std::nth_element(line.begin(), middle, line.end());
    return *middle;
  };
  // Whether the same line keeps level, all but kBarShare of it.
  auto keeps = [&](int x, int y, int dx, int dy, int count, int level) {
    int off = 0;
    for (int i = 0; i < count; ++i) off += std::abs(at(x + i * dx, y + i * dy) - level) > kBarLevels;
    return off <= (1 - kBarShare) * count;
  };
  // Lines from one side inwards while they keep the side's outermost line's level.
  auto barWidth = [&](int x, int y, int stepX, int stepY, int dx, int dy, int count, int most) {
    const int level = barLevel(x, y, dx, dy, count);
    int n = 0;
    while (n < most && keeps(x + n * stepX, y + n * stepY, dx, dy, count, level)) ++n;
    return n;
  };
  const int mostX = static_cast<int>(kMostBar * width);
  const int mostY = static_cast<int>(kMostBar * height);
  const int left = barWidth(0, 0, 1, 0, 0, 1, height, mostX);
  const int right = barWidth(width - 1, 0, -1, 0, 0, 1, height, mostX);
  const int top = barWidth(0, 0, 0, 1, 1, 0, width, mostY);
  const int bottom = barWidth(0, height - 1, 0, -1, 1, 0, width, mostY);
  // Bars come in pairs, one either side of a picture centred in the frame,
  // of about one width: a single dark or clipped edge is the scene's own.
  auto paired = [](int a, int b) {
    return a > 0 && b > 0 && std::abs(a - b) <= std::max(kBarMismatch, std::max(a, b) / 10);
  };
  if (paired(left, right) && left < mostX && right < mostX) {
    area.x = left;
    area.width = width - left - right;
  }
  if (paired(top, bottom) && top < mostY && bottom < mostY) {
    area.y = top;
    area.height = height - top - bottom;
  }
  return area;
}

namespace {

// A picture's part inside the bars around it (pictureInsideBars), copied out.
std::vector<uint8_t> cutOut(const uint8_t* plane, int width, const PictureArea& area) {
  std::vector<uint8_t> inside(static_cast<size_t>(area.width) * static_cast<size_t>(area.height));
  for (int y = 0; y < area.height; ++y) {
    const uint8_t* row = plane + (static_cast<size_t>(area.y + y) * static_cast<size_t>(width) +
                                  static_cast<size_t>(area.x));
    std::copy(row, row + area.width, inside.begin() + static_cast<std::ptrdiff_t>(y) * area.width);
  }
  return inside;
}

// findMazeInGray with a second picture of the scene whose edges the arms'
// walk takes too (fitInPicture), or null; the bars are gray's.
MazeFit findMazeInLevels(const uint8_t* gray, const uint8_t* also, int width, int height,
                         const MazeFitOptions& options) {
  MazeFit refused;
  refused.reason = fitSizeProblem(gray, width, height, options);
  if (!refused.reason.empty()) return refused;
  // The frame as it is first: bars a few pixels wide (a capture card's
  // border) seldom hide a maze, and cutting them off would shorten the
  // arms that reach them.
  MazeFit whole = fitInPicture(gray, also, width, height, options);
  if (whole.found) return whole;
  const PictureArea area = pictureInsideBars(gray, width, height);
  if (area.width == width && area.height == height) return whole;
  const std::vector<uint8_t> inside = cutOut(gray, width, area);
  std::vector<uint8_t> alsoInside;
  if (also != nullptr) alsoInside = cutOut(also, width, area);
  MazeFit fit = fitInPicture(inside.data(), also != nullptr ? alsoInside.data() : nullptr,
                             area.width, area.height, options);
  if (!fit.found) return fit;
  fit.x0 += area.x;
  fit.y0 += area.y;
  fit.geometry.x0 += area.x;
  fit.geometry.y0 += area.y;
  return fit;
}

}  // namespace

MazeFit findMazeInGray(const uint8_t* gray, int width, int height, const MazeFitOptions& options) {
  return findMazeInLevels(gray, nullptr, width, height, options);
}

namespace {

// A fit that only guessed the closed pair, judged again by the walls the
// gray levels show along its arms: the colours may show the plus where the
// gray levels do not (wood on a desk as bright, in dim light), and the gray
// levels the walls where the colours do not (walls of the floor's own
// wood). The walls must show as clearly as findMazeInGray asks; then the
// pair they stand along is closed, and the rule is "walls".
void pairByWallsInLevels(const uint8_t* gray, int width, int height, MazeFit& fit,
                         const MazeFitOptions& options) {
  if (!fit.found || fit.closedRule != kGuessedPair || gray == nullptr) return;
  const int factor = workingFactor(width, height, options);
  const double scale = factor;
  const Gradients g = workingGradientsOf(gray, width, height, factor);
  // The arms' directions by region index, as MazeFit::armLength has them.
  auto armDirections = [](const MazeFit& f) {
    const double a = f.angle / kDegreesPerRadian;
    const double b = (f.angle + f.skew) / kDegreesPerRadian;
    return std::array<Point, 4>{Point{std::sin(a), -std::cos(a)}, Point{std::cos(b), std::sin(b)},
                                Point{-std::sin(a), std::cos(a)}, Point{-std::cos(b), -std::sin(b)}};
  };
  const std::array<Point, 4> dirs = armDirections(fit);
  const Point centre{fit.x0 / scale, fit.y0 / scale};
  std::optional<double> lines[4];
  for (int k = 0; k < 4; ++k)
    lines[k] = wallLines(g, centre, dirs[k], fit.r / scale, fit.armLength[k] / scale);
  const PairWalls walls = pairWalls(lines);  // the closed pair (upper, lower), the open pair
  const int wallsPair = pairShowingWalls(walls, options);
  if (wallsPair < 0) return;
  fit.closedRule = "walls";
  fit.wallEvidence[0] = walls.mean[wallsPair];
  fit.wallEvidence[1] = walls.mean[1 - wallsPair];
  if (wallsPair == 0) return;
  // The open pair is the closed one: the angle turns to the open arms'
  // axis, and the arms take the regions they point into.
  fit.angle = foldedAngle(fit.angle + fit.skew + 90);
  fit.skew = 0.0 - fit.skew;  // never -0
  const std::array<Point, 4> turned = armDirections(fit);
  double lengths[4];
  for (int k = 0; k < 4; ++k) {
    int nearest = 0;
    for (int j = 1; j < 4; ++j)
      if (dot(turned[k], dirs[j]) > dot(turned[k], dirs[nearest])) nearest = j;
    lengths[k] = fit.armLength[nearest];
  }
  std::copy(lengths, lengths + 4, fit.armLength);
}

// Whether to take the colours' fit over the gray levels': where these show
// no maze or only guess the closed pair (rule "nearer the vertical"). A
// maze may stand out by colour rather than brightness (wood on a blue-gray
// desk), or its walls show in colour alone. The colours' fit replaces a
// guess only when it is the same cross and its walls, not a guess, told the
// pairs apart. Where both saw walls, the colours' fit is taken when its
// open floor's edges stand out of the floor's own lines kClarityGain times
// as clearly: grain and shading are mostly changes of brightness, which the
// warmth barely shows, and in the gray levels they can stand in for a floor
// edge. Where both only guess, the same holds for the less clear of each
// fit's two pairs, and where the colours' walls face a guess, for their
// open edges against the guess's less clear pair. Either way the two need
// only cross at the same angle, their centres within an R of each other:
// the colours' R stands where it is not the gray levels' (their floor edges
// a grain line or a wall's line), and their centre where the gray levels
// place the closed floor off (tall walls leaning over it, which the warmth
// shows apart from the floor).
constexpr double kClarityGain = 2.2;
// Centres further apart than an R: the gray levels' plus may be a wall's
// top and a floor edge (R a third of the colours', its centre an R off),
// which the colours' edges outshine many times over. So do edges within
// an R crossing up to kTurnedApart degrees off the gray levels': their
// floor edges may be grain lines, which run a little askew of the arms.
constexpr double kFarClarityGain = 10;
constexpr double kTurnedApart = 5;
// Centres this far apart (px) place the closed arms' floor differently.
constexpr double kFloorsApart = 1.5;

bool coloursWin(const MazeFit& byLevel, const MazeFit& byColour) {
  if (!byColour.found) return false;
  if (!byLevel.found) return true;
  const double r = std::max(byLevel.r, byColour.r);
  const double apart = std::hypot(byLevel.x0 - byColour.x0, byLevel.y0 - byColour.y0);
  const double turned = std::abs(std::remainder(byLevel.angle - byColour.angle, 90.0));
  const bool sameAngle = turned <= 2;
  const bool samePlace = apart <= r && sameAngle;
  const bool similarWidth = std::abs(byLevel.r - byColour.r) <= 0.25 * r;
  const bool sameCross = apart <= 0.5 * r && sameAngle && similarWidth;
  const bool bothGuessed =
      byLevel.closedRule == kGuessedPair && byColour.closedRule == kGuessedPair;
  const bool bothWalls = byLevel.closedRule == "walls" && byColour.closedRule == "walls";
  const double gain = byColour.edgeClarity / std::max(byLevel.edgeClarity, 1e-9);
  // One maze whose walls the two pictures see along different pairs: the
  // fit whose walls stand out of the other pair's lines more plainly (its
  // clarity is that of the arms the other takes for closed). One of them
  // may be a wall's line and a floor edge beside an arm, but fits further
  // apart than either's arms reach are not one maze: a cross of thin lines
  // elsewhere (cables) may show "walls" more plainly than the maze does.
  // Nor are fits of unlike widths one floor: the narrower plus is a wall's
  // top and a floor edge, or the edge of its shadow, whose lines beside it
  // stand out plainly; the wider is the maze. All this holds unless one
  // reading's open edges stand out of its floor's lines kFarClarityGain
  // times as clearly as the other's: the other's open arms are the closed
  // ones, their floor crossed by the walls' faces (or, in a dim picture's
  // warmth a few levels deep, by the blocks its colour was coded in), and
  // its "walls" lines beside the open arms.
  auto plainness = [](const MazeFit& f) {
    return f.wallEvidence[0] / std::max(f.wallEvidence[1], 1e-9);
  };
  auto reach = [](const MazeFit& f) {
    return *std::max_element(std::begin(f.armLength), std::end(f.armLength));
  };
  if (bothWalls && apart <= std::max(reach(byLevel), reach(byColour)) &&
      std::abs(std::remainder(byLevel.angle - byColour.angle, 180.0)) > 45) {
    if (gain > kFarClarityGain || gain * kFarClarityGain < 1) return gain > 1;
    return similarWidth ? plainness(byColour) > plainness(byLevel) : byColour.r > byLevel.r;
  }
  // A plus the gray levels show only with arms walked in the warmth, where
  // the warmth shows one whole by itself at the same place and about as
  // wide: its arms' own edges place it, where the gray levels' may be grain
  // or shading. A plus a third as wide is a wall's top and a floor edge.
  if (byLevel.armsFromOther > 0 && byColour.armsFromOther == 0 && samePlace && similarWidth)
    return true;
  // Where one reading's closed floor a second measure places (the open
  // edges' ends or tips) and the other's only the floor's level, that
  // reading: the walls' shadows darken a strip of the floor, whose level
  // then places it off, in either reading, by up to the floor's width.
  const bool sameMaze = sameAngle && apart <= 2 * r && similarWidth;
  // The walls' shadows may shift the floor's level and the open edges'
  // ends alike, and a lens that bends the picture the tips: where the two
  // place the maze kFloorsApart px or more apart, a reading whose ends and
  // tips agree outweighs one whose floor either places alone, unless that
  // one's open edges stand out kClarityGain times as clearly (the other's
  // may be a grain line, and its R off).
  if (bothWalls && sameMaze && apart >= kFloorsApart &&
      byLevel.floorConfirmed != byColour.floorConfirmed) {
    const MazeFit& confirmed = byColour.floorConfirmed ? byColour : byLevel;
    const MazeFit& other = byColour.floorConfirmed ? byLevel : byColour;
    if (other.edgeClarity <= kClarityGain * confirmed.edgeClarity) return byColour.floorConfirmed;
  }
  // So too where one reading sees the walls only widen the arms (painted
  // walls of the floor's colour show no lines in the warmth), as long as
  // both take the same pair for closed.
  const bool samePair = std::abs(std::remainder(byLevel.angle - byColour.angle, 180.0)) <= 2;
  const bool bothSeeWalls =
      bothWalls || (samePair && byLevel.closedRule != kGuessedPair &&
                    byColour.closedRule != kGuessedPair);
  if (bothSeeWalls && sameMaze && byLevel.floorChecked != byColour.floorChecked)
    return byColour.floorChecked;
  // Wall lines in the warmth where the gray levels only see one pair's band
  // wider than the other's, at the same place: that band may be a wall's
  // top and a floor edge, a third of the floor's width. A warmth plus that
  // much narrower than the gray levels' is such a band itself (a wall's top
  // and the edge of its shadow).
  if (byLevel.closedRule == "walls widen the arms" && byColour.closedRule == "walls" &&
      samePlace && byColour.r >= 0.75 * byLevel.r)
    return true;
  const bool wallsOverGuess =
      byLevel.closedRule == kGuessedPair && byColour.closedRule == "walls";
  // A band the gray levels see wider away from the warmth's walls counts as
  // a guess: it may be a wall's top and the edge of its shadow, whose width
  // tells the pairs apart no better.
  const bool wallsOverBandElsewhere = byLevel.closedRule == "walls widen the arms" &&
                                      byColour.closedRule == "walls" && !samePlace;
  if ((bothGuessed || bothWalls || wallsOverGuess || wallsOverBandElsewhere) &&
      (sameAngle ? gain > (samePlace ? kClarityGain : kFarClarityGain)
                 : apart <= r && turned <= kTurnedApart && gain > kFarClarityGain))
    return true;
  if (!sameCross || byColour.closedRule == kGuessedPair) return false;
  return byLevel.closedRule == kGuessedPair;
}

// The fit coloursWin chooses; the colours' fit, where it only guesses the
// pair, judged again by the walls in the gray levels.
MazeFit levelsElseColours(const uint8_t* gray, int width, int height, MazeFit byLevel,
                          MazeFit byColour, const MazeFitOptions& options) {
  if (!coloursWin(byLevel, byColour)) return byLevel;
  pairByWallsInLevels(gray, width, height, byColour, options);
  return byColour;
}

// A colour picture's gray levels and warmth (the warm-cold difference, red -
// blue), each searched the same way.
struct ColourLevels {
  std::vector<uint8_t> gray, warmth;
};

ColourLevels colourLevels(const uint8_t* rgb, int width, int height) {
  const int64_t count = int64_t{width} * height;
  ColourLevels levels{std::vector<uint8_t>(static_cast<size_t>(count)),
                      std::vector<uint8_t>(static_cast<size_t>(count))};
  grayLevels(rgb, count, levels.gray.data());
  warmthLevels(rgb, count, levels.warmth.data());
  return levels;
}

// The gray levels' and the warmth's fits of a colour picture, weighed, at
// the options' edge floor only.
MazeFit findMazeInColours(const ColourLevels& levels, int width, int height,
                          const MazeFitOptions& options) {
  return levelsElseColours(levels.gray.data(), width, height,
                           findMazeInLevels(levels.gray.data(), levels.warmth.data(), width,
                                            height, options),
                           findMazeInLevels(levels.warmth.data(), levels.gray.data(), width,
                                            height, options),
                           options);
}

// findMazeInMedian at the options' edge floor only. The colour frame's
// levels are made in *frameLevels the first time they are searched.
MazeFit findMazeInMedianAt(const uint8_t* median, const uint8_t* warmthMedian,
                           const uint8_t* colourFrame, int width, int height,
                           const MazeFitOptions& options,
                           std::optional<ColourLevels>* frameLevels) {
  MazeFit fit;
  fit.reason = "no picture to search";
  if (median != nullptr) fit = findMazeInLevels(median, warmthMedian, width, height, options);
  if (warmthMedian != nullptr)
    fit = levelsElseColours(median, width, height, std::move(fit),
                            findMazeInLevels(warmthMedian, median, width, height, options),
                            options);
  if (!fit.found && colourFrame != nullptr &&
      fitSizeProblem(colourFrame, width, height, options).empty()) {
    if (!*frameLevels) *frameLevels = colourLevels(colourFrame, width, height);
    MazeFit inFrame = findMazeInColours(**frameLevels, width, height, options);
    if (inFrame.found) fit = std::move(inFrame);
  }
  return fit;
}

// The options with the faint edge floor for the usual one.
MazeFitOptions withFaintEdges(MazeFitOptions options) {
  options.edgeFloorNoise = options.faintEdgeFloorNoise;
  options.edgeFloorLevels = options.faintEdgeFloorLevels;
  return options;
}

// A search at the usual edge floor, and where it finds no maze, at the
// faint one, and last with the last resort's ways walked; the usual
// search's reason when none does.
template <typename Search>
MazeFit usualElseFaint(const MazeFitOptions& options, Search search) {
  MazeFit fit = search(options);
  if (fit.found) return fit;
  MazeFit faint = search(withFaintEdges(options));
  if (faint.found) return faint;
  if (options.lastResortWays <= options.waysWalked) return fit;
  MazeFitOptions deeper = options;
  deeper.waysWalked = options.lastResortWays;
  MazeFit deep = search(deeper);
  return deep.found ? deep : fit;
}

}  // namespace

MazeFit findMaze(const uint8_t* rgb, int width, int height, const MazeFitOptions& options) {
  MazeFit refused;
  refused.reason = fitSizeProblem(rgb, width, height, options);
  if (!refused.reason.empty()) return refused;
  const ColourLevels levels = colourLevels(rgb, width, height);
  return usualElseFaint(options, [&](const MazeFitOptions& o) {
    return findMazeInColours(levels, width, height, o);
  });
}

MazeFit findMazeInMedian(const uint8_t* median, const uint8_t* warmthMedian,
                         const uint8_t* colourFrame, int width, int height) {
  std::optional<ColourLevels> frameLevels;
  return usualElseFaint(MazeFitOptions(), [&](const MazeFitOptions& o) {
    return findMazeInMedianAt(median, warmthMedian, colourFrame, width, height, o, &frameLevels);
  });
}
