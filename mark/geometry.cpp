/*
 * Places a plus-shaped mark (centre x0, y0, half-width r, angle, arm length) on a video picture
 * and turns edits of it into new geometry. pictureOf and mazeOf convert between picture pixels and
 * the mark's own (u, v) frame. handlePoint and handleAt place and hit-test the draggable handles,
 * and dragged, nudged, turned and swapClosedPair compute the edited mark. Every edit, and
 * startingPlus's first guess, ends in settled, which rounds and clamps the values into the ranges
 * a settings file takes.
 */
#include "mark/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/number_text.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// The shortest arm drawn beyond the centre square, pixels.
constexpr double kTipMargin = 8;
// The longest side a settings file takes (frame_tracker.h's kMaxFrameSide).
constexpr double kLongestSide = 16384;

double radians(double degrees) { return degrees * kPi / 180; }

// Which way an arm points from the centre, in (u, v).
void armDirection(Arm arm, double* du, double* dv) {
  // Index 0 points to -v, 1 to +u, 2 to +v and 3 to -u, with v growing downward like picture y.
  static constexpr double kU[kArmCount] = {0, 1, 0, -1};
  static constexpr double kV[kArmCount] = {-1, 0, 1, 0};
  *du = kU[static_cast<int>(arm)];
  *dv = kV[static_cast<int>(arm)];
}

// How far the ray from p along (dx, dy) runs inside the picture; -1 when p
// lies outside it.
double distanceToEdge(Point p, double dx, double dy, PictureSize picture) {
  // Points on the border count as inside. A direction whose components are both within 1e-12 of
  // zero leaves t infinite and gives -1. For example, p (100, 50) in a 640x480 picture along (0,
  // -1) gives 50.
  if (p.x < 0 || p.y < 0 || p.x > picture.width || p.y > picture.height) return -1;
  double t = std::numeric_limits<double>::infinity();
  if (dx > 1e-12) t = std::min(t, (picture.width - p.x) / dx);
  if (dx < -1e-12) t = std::min(t, -p.x / dx);
  if (dy > 1e-12) t = std::min(t, (picture.height - p.y) / dy);
  if (dy < -1e-12) t = std::min(t, -p.y / dy);
  return std::isfinite(t) ? t : -1;
}

double clamped(double value, double low, double high) {
  if (!(value >= low)) return low;  // NaN too
  return value > high ? high : value;
}

}  // namespace

// Angles 180 degrees apart give the same result in (-90, 90], and a non-finite angle gives 0. For
// example, 250 becomes 70, and -100 becomes 80.
double wrapAngle(double degrees) {
  if (!std::isfinite(degrees)) return 0;
  double a = std::fmod(degrees, 180.0);  // (-180, 180)
  if (a > 90) a -= 180;
  if (a <= -90) a += 180;
  return a;
}

// A negative picture side is treated as 0. The angle is wrapped before it is rounded to hundredths
// and wrapped again after, because rounding can land on -90: -89.996 rounds to -90.00, which the
// second wrap turns into 90.
MarkGeometry settled(const MarkGeometry& g, PictureSize picture) {
  MarkGeometry s;
  const double right = std::max(0, picture.width);
  const double bottom = std::max(0, picture.height);
  s.x0 = std::round(clamped(g.x0, 0, right));
  s.y0 = std::round(clamped(g.y0, 0, bottom));
  s.r = std::round(clamped(g.r, 1, kLongestSide));
  s.angle = wrapAngle(std::round(wrapAngle(g.angle) * 100) / 100);
  s.armLength = std::round(clamped(g.armLength, 0, kLongestSide));
  // An arm length of 0 means the arms run to the picture edge (see drawnLength). Any other length
  // is kept beyond the centre square, so r 30 with armLength 20 becomes 31.
  if (s.armLength > 0 && s.armLength <= s.r) s.armLength = s.r + 1;
  return s;
}

// Turning by 90 degrees puts the upper and lower arms where the right and left ones were.
MarkGeometry swapClosedPair(const MarkGeometry& g, PictureSize picture) {
  MarkGeometry s = g;
  s.angle = g.angle + 90;
  return settled(s, picture);
}

// Because the result goes through settled, a nudge cannot move the centre out of the picture: x0 0
// nudged by -1 stays 0.
MarkGeometry nudged(const MarkGeometry& g, double dx, double dy, PictureSize picture) {
  MarkGeometry s = g;
  s.x0 += dx;
  s.y0 += dy;
  return settled(s, picture);
}

MarkGeometry turned(const MarkGeometry& g, double degrees, PictureSize picture) {
  MarkGeometry s = g;
  s.angle += degrees;
  return settled(s, picture);
}

// Rotates (u, v) by the angle and then shifts it by the centre. At 90 degrees, (1, 0) maps to (x0,
// y0 + 1).
Point pictureOf(const MarkGeometry& g, double u, double v) {
  const double c = std::cos(radians(g.angle));
  const double s = std::sin(radians(g.angle));
  return {g.x0 + u * c - v * s, g.y0 + u * s + v * c};
}

// The inverse of pictureOf: it recovers the u and v that pictureOf was given.
void mazeOf(const MarkGeometry& g, Point p, double* u, double* v) {
  const double c = std::cos(radians(g.angle));
  const double s = std::sin(radians(g.angle));
  const double dx = p.x - g.x0;
  const double dy = p.y - g.y0;
  *u = dx * c + dy * s;
  *v = dy * c - dx * s;
}

// With no arm length set, the arm follows its ray from the centre to the picture edge. When the
// centre lies outside the picture, the length is half the longer side. The result is never less
// than r + 8, so r 30 with armLength 20 draws 38.
double drawnLength(const MarkGeometry& g, Arm arm, PictureSize picture) {
  double length = g.armLength;
  if (length <= 0) {
    double du = 0;
    double dv = 0;
    armDirection(arm, &du, &dv);
    const Point tip = pictureOf(g, du, dv);
    length = distanceToEdge({g.x0, g.y0}, tip.x - g.x0, tip.y - g.y0, picture);
    if (length < 0) length = std::max(picture.width, picture.height) / 2.0;
  }
  return std::max(length, g.r + kTipMargin);
}

Point handlePoint(const MarkGeometry& g, Handle handle, PictureSize picture) {
  auto tip = [&](Arm arm) {
    double du = 0;
    double dv = 0;
    armDirection(arm, &du, &dv);
    const double length = drawnLength(g, arm, picture);
    return pictureOf(g, du * length, dv * length);
  };
  // Half way along the arm beyond the centre square, on its clockwise side.
  auto edge = [&](Arm arm) {
    double du = 0;
    double dv = 0;
    armDirection(arm, &du, &dv);
    // At angle 0, with r 10 and a drawn length of 50, the upper arm's handle is at u 10, v -30,
    // which is (x0 + 10, y0 - 30).
    const double along = (g.r + drawnLength(g, arm, picture)) / 2;
    // The clockwise side of (du, dv), seen on the picture (y down).
    return pictureOf(g, du * along - dv * g.r, dv * along + du * g.r);
  };
  switch (handle) {
    case Handle::kUpperTip:
      return tip(Arm::kUpper);
    case Handle::kLowerTip:
      return tip(Arm::kLower);
    case Handle::kUpperEdge:
      return edge(Arm::kUpper);
    case Handle::kRightEdge:
      return edge(Arm::kRight);
    case Handle::kLowerEdge:
      return edge(Arm::kLower);
    case Handle::kLeftEdge:
      return edge(Arm::kLeft);
    case Handle::kCentre:
    case Handle::kNone:
      break;
  }
  return {g.x0, g.y0};
}

// reach is in screen pixels and is divided by zoom to get picture pixels. Handles are tried in
// kOrder, so a tip wins over an edge lying within reach. A zoom that is not positive, or is NaN,
// finds nothing.
Handle handleAt(const MarkGeometry& g, Point p, double zoom, double reach, PictureSize picture) {
  if (!(zoom > 0)) return Handle::kNone;
  const double within = reach / zoom;  // picture pixels
  static constexpr Handle kOrder[] = {Handle::kUpperTip,  Handle::kLowerTip,  Handle::kUpperEdge,
                                      Handle::kRightEdge, Handle::kLowerEdge, Handle::kLeftEdge,
                                      Handle::kCentre};
  for (const Handle handle : kOrder) {
    const Point h = handlePoint(g, handle, picture);
    if (std::fabs(p.x - h.x) <= within && std::fabs(p.y - h.y) <= within) return handle;
  }
  double u = 0;
  double v = 0;
  mazeOf(g, p, &u, &v);
  if (std::fabs(u) <= g.r && std::fabs(v) <= g.r) return Handle::kCentre;
  return Handle::kNone;
}

// Each drag is measured from start rather than added to earlier drags. The tips set the angle and
// length from the vector between the centre and to, and the edges set r.
MarkGeometry dragged(const MarkGeometry& start, Handle handle, Point from, Point to,
                     PictureSize picture) {
  MarkGeometry g = start;
  switch (handle) {
    case Handle::kCentre:
      g.x0 += to.x - from.x;
      g.y0 += to.y - from.y;
      break;
    case Handle::kUpperTip:
    case Handle::kLowerTip: {
      const double dx = to.x - start.x0;
      const double dy = to.y - start.y0;
      const double length = std::hypot(dx, dy);
      if (length < 1) return settled(start, picture);  // on the centre: no direction
      // The upper arm points along (sin a, -cos a); the lower one the
      // opposite way, which the wrap into (-90, 90] makes the same angle.
      g.angle = std::atan2(dx, -dy) * 180 / kPi;
      g.armLength = std::max(length, start.r + 1);
      break;
    }
    case Handle::kUpperEdge:
    case Handle::kLowerEdge:
    case Handle::kRightEdge:
    case Handle::kLeftEdge: {
      double u = 0;
      double v = 0;
      mazeOf(start, to, &u, &v);
      const bool closed = handle == Handle::kUpperEdge || handle == Handle::kLowerEdge;
      // An upper or lower edge handle sits r off its arm along u, and a right or left one sits r
      // off along v, so that offset becomes the new r.
      g.r = std::max(1.0, std::fabs(closed ? u : v));
      break;
    }
    case Handle::kNone:
      break;
  }
  return settled(g, picture);
}

// Falls back in turn: the settings file's values, then the found maze, then the partly read fit
// with its longest arm rounded up, then a centred plus. For a 1920x1080 picture the centred plus
// is at (960, 540) with r 54 and arms reaching to the edge.
StartingPlus startingPlus(const VideoResult& result, bool rowGave) {
  const PictureSize picture{result.width, result.height};
  StartingPlus plus;
  const AnalysisSettings& s = result.scoredWith.settings;
  if (rowGave) {
    plus.geometry = {s.boundaryX0, s.boundaryY0, s.boundaryR, s.angle, s.armLength};
    plus.source = "from the settings file";
  } else if (result.maze.found) {
    plus.geometry = {s.boundaryX0, s.boundaryY0, s.boundaryR, s.angle, s.armLength};
    plus.source = "found, confidence " + fixedText(result.maze.confidence, 2);
  } else if (result.maze.plusRead) {
    const MazeFit& m = result.maze;
    plus.geometry = {m.x0, m.y0, m.r, m.angle,
                     std::ceil(*std::max_element(m.armLength, m.armLength + kArmCount))};
    plus.source = "not found: " + m.reason + ", confidence " + fixedText(m.confidence, 2);
  } else {
    plus.geometry = {picture.width / 2.0, picture.height / 2.0,
                     std::min(picture.width, picture.height) / 20.0, 0, 0};
    plus.source = result.maze.reason.empty() ? std::string("no guess: a plus at the centre")
                                             : "not found: " + result.maze.reason;
  }
  plus.geometry = settled(plus.geometry, picture);
  return plus;
}
