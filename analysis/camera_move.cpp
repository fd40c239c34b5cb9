#include "analysis/camera_move.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "analysis/number_text.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The shorter side a pyramid level keeps at least, pixels: below it the
// fit has too little of the scene to go by.
constexpr int kLeastLevelSide = 24;

// Where the warp takes (x, y).
void warped(const double* w, double x, double y, double* ox, double* oy) {
  *ox = w[0] * x + w[1] * y + w[2];
  *oy = w[3] * x + w[4] * y + w[5];
}

// The singular values of the warp's linear part, larger first.
void stretches(const double* w, double* larger, double* smaller) {
  const double a = w[0], b = w[1], c = w[3], d = w[4];
  const double e = (a + d) / 2, f = (a - d) / 2, g = (c + b) / 2, h = (c - b) / 2;
  const double q = std::hypot(e, h), r = std::hypot(f, g);
  *larger = q + r;
  *smaller = std::fabs(q - r);
}

}  // namespace

std::string cameraTuningProblem(const CameraTuning& t) {
  if (t.levels < 1 || t.levels > 8) return "levels must be 1 to 8";
  if (t.workingSize < 64 || t.workingSize > 16384) return "workingSize must be 64 to 16384";
  if (t.iterations < 1 || t.iterations > 10000) return "iterations must be 1 to 10000";
  if (!(t.epsilon > 0 && t.epsilon < 1)) return "epsilon must be above 0 and under 1";
  if (t.smoothing < 1 || t.smoothing > 31 || t.smoothing % 2 == 0)
    return "smoothing must be an odd number from 1 to 31";
  if (!(t.maxShiftShare > 0 && t.maxShiftShare <= 0.5)) return "maxShiftShare must be in (0, 0.5]";
  if (!(t.maxTurn > 0 && t.maxTurn <= 45)) return "maxTurn must be in (0, 45]";
  if (!(t.maxScaleChange > 0 && t.maxScaleChange < 1)) return "maxScaleChange must be in (0, 1)";
  if (!(t.maxStretch > 0 && t.maxStretch < 1)) return "maxStretch must be in (0, 1)";
  if (!(t.leastCorrelation > -1 && t.leastCorrelation < 1))
    return "leastCorrelation must be in (-1, 1)";
  if (!(t.leastScaleChange > 0 && t.leastScaleChange < t.maxScaleChange))
    return "leastScaleChange must be above 0 and under maxScaleChange";
  if (!(t.stillShift >= 0) || !(t.stillTurn >= 0) || !(t.stillScale >= 0))
    return "the still limits must be 0 or more";
  return std::string();
}

CameraMove alignCamera(const uint8_t* marked, const uint8_t* gray, int width, int height,
                       const CameraTuning& tuning) {
  CameraMove move;
  const std::string problem = cameraTuningProblem(tuning);
  if (!problem.empty()) {
    move.problem = "camera tuning: " + problem;
    return move;
  }
  if (marked == nullptr || gray == nullptr || width < kLeastLevelSide ||
      height < kLeastLevelSide) {
    move.problem =
        "the picture, " + wholeText(width) + "x" + wholeText(height) + ", is too small to align";
    return move;
  }

  // Both pictures as floats, a pyramid of each, finest first.
  std::vector<cv::Mat> marks(1), grays(1);
  cv::Mat(height, width, CV_8UC1, const_cast<uint8_t*>(marked)).convertTo(marks[0], CV_32F);
  cv::Mat(height, width, CV_8UC1, const_cast<uint8_t*>(gray)).convertTo(grays[0], CV_32F);
  while (static_cast<int>(marks.size()) < tuning.levels &&
         std::min(marks.back().cols, marks.back().rows) / 2 >= kLeastLevelSide) {
    cv::Mat m, g;
    cv::pyrDown(marks.back(), m);
    cv::pyrDown(grays.back(), g);
    marks.push_back(m);
    grays.push_back(g);
  }

  // The finest level fitted: the first no longer than the working size;
  // its shift is doubled back to full size at the end.
  size_t finest = 0;
  while (finest + 1 < marks.size() &&
         std::max(marks[finest].cols, marks[finest].rows) > tuning.workingSize) {
    ++finest;
  }
  // The coarsest level's shift by phase correlation, over a window that
  // fades the picture's edges.
  const size_t coarsest = marks.size() - 1;
  cv::Mat window;
  cv::createHanningWindow(window, marks[coarsest].size(), CV_32F);
  const cv::Point2d shift = cv::phaseCorrelate(marks[coarsest], grays[coarsest], window);
  cv::Mat warp = (cv::Mat_<float>(2, 3) << 1, 0, static_cast<float>(shift.x), 0, 1,
                  static_cast<float>(shift.y));

  const cv::TermCriteria criteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS,
                                  tuning.iterations, tuning.epsilon);
  double correlation = 0;
  for (size_t level = coarsest + 1; level-- > finest;) {
    if (level + 1 <= coarsest) {
      // To the finer level: the shift doubles, the turn and scale stay.
      warp.at<float>(0, 2) *= 2;
      warp.at<float>(1, 2) *= 2;
    }
    try {
      correlation = cv::findTransformECC(marks[level], grays[level], warp, cv::MOTION_EUCLIDEAN,
                                         criteria, cv::noArray(), tuning.smoothing);
    } catch (const cv::Exception&) {
      move.problem = "the background could not be aligned to the marked picture (the fit did "
                     "not converge)";
      return move;
    }
  }
  // A zoom: an affine fit from the turn and shift reads the scale, taken
  // where it is past its noise (the affine fit's extra freedom also fits the
  // animal and the noise, so that a camera that stayed would seem to move).
  try {
    cv::Mat affine = warp.clone();
    const double affineCorrelation =
        cv::findTransformECC(marks[finest], grays[finest], affine, cv::MOTION_AFFINE, criteria,
                             cv::noArray(), tuning.smoothing);
    const double det = affine.at<float>(0, 0) * affine.at<float>(1, 1) -
                       affine.at<float>(0, 1) * affine.at<float>(1, 0);
    if (det > 0 && std::fabs(std::sqrt(det) - 1) >= tuning.leastScaleChange) {
      warp = affine;
      correlation = affineCorrelation;
    }
  } catch (const cv::Exception&) {
    // No zoom read: the turn and shift stand.
  }

  move.fitted = true;
  for (int i = 0; i < 6; ++i) move.warp[i] = warp.at<float>(i / 3, i % 3);
  move.warp[2] *= static_cast<double>(1u << finest);
  move.warp[5] *= static_cast<double>(1u << finest);
  const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
  double mx = 0, my = 0;
  warped(move.warp, cx, cy, &mx, &my);
  move.dx = mx - cx;
  move.dy = my - cy;
  // The nearest turn and scale to the linear part; its stretch is how far
  // its two singular values lie apart.
  const double* w = move.warp;
  move.turn = std::atan2(w[3] - w[1], w[0] + w[4]) * 180 / kPi;
  double larger = 1, smaller = 1;
  stretches(w, &larger, &smaller);
  move.scale = std::sqrt(larger * smaller);
  move.correlation = correlation;
  const double stretch = smaller > 0 ? larger / smaller - 1 : 1e9;

  const double shiftLimit = tuning.maxShiftShare * std::min(width, height);
  const double shifted = std::hypot(move.dx, move.dy);
  if (!(correlation >= tuning.leastCorrelation)) {
    move.problem = "the background matches the marked picture poorly once aligned (correlation " +
                   fixedText(correlation, 2) + ", under " + fixedText(tuning.leastCorrelation, 2) +
                   "): not the same scene";
  } else if (!(shifted <= shiftLimit)) {
    move.problem = "shifted " + fixedText(shifted, 1) + " px, more than the " +
                   fixedText(shiftLimit, 1) + " px followed";
  } else if (!(std::fabs(move.turn) <= tuning.maxTurn)) {
    move.problem = "turned " + fixedText(move.turn, 2) + " deg, more than the " +
                   fixedText(tuning.maxTurn, 1) + " deg followed";
  } else if (!(std::fabs(move.scale - 1) <= tuning.maxScaleChange)) {
    move.problem = "scaled by " + fixedText(move.scale, 3) + ", further from 1 than the " +
                   fixedText(tuning.maxScaleChange, 3) + " followed";
  } else if (!(stretch <= tuning.maxStretch)) {
    move.problem = "stretched " + fixedText(100 * stretch, 1) +
                   " % across one axis, more than the " + fixedText(100 * tuning.maxStretch, 1) +
                   " % followed";
  }
  if (!move.problem.empty()) return move;
  move.aligned = true;

  // Still: no corner moves further than stillShift, and the turn and scale
  // are as small.
  double furthest = 0;
  for (const double x : {0.0, width - 1.0}) {
    for (const double y : {0.0, height - 1.0}) {
      double ox = 0, oy = 0;
      warped(w, x, y, &ox, &oy);
      furthest = std::max(furthest, std::hypot(ox - x, oy - y));
    }
  }
  move.moved = !(furthest < tuning.stillShift && std::fabs(move.turn) < tuning.stillTurn &&
                 std::fabs(move.scale - 1) < tuning.stillScale);
  if (!move.moved) {
    move.dx = move.dy = move.turn = 0;
    move.scale = 1;
  }
  return move;
}

void followCamera(const CameraMove& move, AnalysisSettings* settings) {
  if (!move.aligned || !move.moved) return;
  double x = 0, y = 0;
  warped(move.warp, settings->boundaryX0, settings->boundaryY0, &x, &y);
  settings->boundaryX0 = std::max(0.0, std::round(x));
  settings->boundaryY0 = std::max(0.0, std::round(y));
  settings->boundaryR = std::max(1.0, std::round(settings->boundaryR * move.scale));
  if (settings->armLength > 0) settings->armLength = std::round(settings->armLength * move.scale);
  // In hundredths of a degree, as the summary writes it.
  double angle = std::round((settings->angle + move.turn) * 100) / 100;
  while (angle > 90) angle -= 180;
  while (!(angle > -90)) angle += 180;
  settings->angle = angle;
}
