#pragma once
// Following a camera that moved since a maze was marked: a video's
// background is aligned to the picture the maze was marked on, as a shift,
// a turn and a scale of the picture, and the marked maze moves with it.
//
// The stages: both pictures are smoothed and brought to a pyramid; the
// coarsest level's shift is read by phase correlation, which reaches far;
// each finer level refines a turn and shift (enhanced correlation
// coefficient maximisation, OpenCV's findTransformECC); an affine fit at
// the finest reads a zoom, and how far the picture is stretched. The move
// is refused ("camera moved: ...") when the fit does not
// converge, matches poorly, or moves past the limits of CameraTuning; a
// move under the still limits is none at all, so that a camera that did
// not move leaves the maze exactly as marked.
#include <cstdint>
#include <string>

#include "analysis/settings.h"

struct CameraTuning {
  // Pyramid levels, each half the one before: the coarsest at 1/8 reads a
  // shift of several tens of pixels in a few.
  int levels = 4;
  // Longest side of the finest level fitted, pixels: a larger picture is
  // fitted a level or two down, where a shift is still read to a fraction
  // of a pixel, at a quarter of the cost per level.
  int workingSize = 1024;
  // The fit's iterations per level and the change in its correlation under
  // which it stops.
  int iterations = 100;
  double epsilon = 1e-5;
  // Gaussian smoothing the fit applies at each level, pixels (odd).
  int smoothing = 5;
  // How far a camera may have moved for the marked maze to be followed:
  // the picture's centre by this share of its shorter side, a turn in
  // degrees, a scale this far from 1 and the two axes scaled this far
  // apart. A move past them is a new setup, to be marked again.
  double maxShiftShare = 0.08;
  double maxTurn = 5;
  double maxScaleChange = 0.05;
  double maxStretch = 0.02;
  // A scale read this far from 1 or further is a zoom; nearer, it is the
  // affine fit's noise, and the camera only shifted and turned.
  double leastScaleChange = 0.01;
  // The correlation of the two pictures once aligned, under which they
  // are not one scene (the maze gone, the room changed, the light off).
  double leastCorrelation = 0.6;
  // Moves under all of these are noise of the fit: the camera did not move.
  double stillShift = 0.3;   // pixels, anywhere in the picture
  double stillTurn = 0.05;   // degrees
  double stillScale = 0.002;
};

// What is wrong with the tuning; empty when nothing is.
std::string cameraTuningProblem(const CameraTuning& tuning);

struct CameraMove {
  bool fitted = false;   // the fit converged: the numbers below are its
  bool aligned = false;  // and within the limits: the move below holds
  std::string problem;   // why not, with the numbers; empty when aligned
  bool moved = false;    // aligned, and past the still limits
  // The move of the picture's centre, pixels; the turn, clockwise as the
  // picture shows it, degrees; the scale.
  double dx = 0;
  double dy = 0;
  double turn = 0;
  double scale = 1;
  double correlation = 0;  // of the two pictures once aligned, -1..1
  // The affine map from the marked picture's pixels to the video's:
  // x' = warp[0] x + warp[1] y + warp[2], y' = warp[3] x + warp[4] y + warp[5].
  double warp[6] = {1, 0, 0, 0, 1, 0};
};

// Aligns gray (width x height, one byte per pixel, top row first) to
// marked, a picture of the same size. Any size is safe; pictures too small
// to align are refused with a problem.
CameraMove alignCamera(const uint8_t* marked, const uint8_t* gray, int width, int height,
                       const CameraTuning& tuning = {});

// The maze marked in settings as it lies after the move: its centre carried
// by the warp, the turn added to its angle (kept in (-90, 90]), R and the
// arm length scaled. Unchanged when the camera did not move.
void followCamera(const CameraMove& move, AnalysisSettings* settings);
