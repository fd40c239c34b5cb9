#include "tools/lab_scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <numeric>
#include <random>

#include "analysis/number_text.h"
#include "analysis/regions.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kStep = 0.1;  // the scorer's step, seconds

struct Vec {
  double x = 0, y = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(Vec a, double k) { return {a.x * k, a.y * k}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double length(Vec a) { return std::sqrt(dot(a, a)); }

using Colour = std::array<double, 3>;

Colour scaled(const Colour& c, double k) { return {c[0] * k, c[1] * k, c[2] * k}; }

// Uniform numbers from a 32-bit generator, the same on every platform.
class Random {
 public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  double uniform() { return (static_cast<double>(engine_()) + 0.5) / 4294967296.0; }
  double between(double lo, double hi) { return lo + (hi - lo) * uniform(); }
  int below(int n) { return std::min(n - 1, static_cast<int>(uniform() * n)); }
  double gaussian() {
    const double u1 = uniform();
    const double u2 = uniform();
    return std::sqrt(-2 * std::log(u1)) * std::cos(2 * kPi * u2);
  }
  uint32_t bits() { return static_cast<uint32_t>(engine_()); }

 private:
  std::mt19937 engine_;
};

// Smooth noise in [-1, 1] over the plane: a lattice of random values `cell`
// apart, blended with a smooth step.
double latticeValue(int64_t i, int64_t j, uint32_t seed) {
  uint64_t h = static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull ^
               static_cast<uint64_t>(j) * 0xC2B2AE3D27D4EB4Full ^ seed * 0x165667B19E3779F9ull;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  return static_cast<double>(h & 0xFFFFFF) / 8388607.5 - 1;
}

double smoothNoise(double x, double y, double cell, uint32_t seed) {
  const double fx = x / cell;
  const double fy = y / cell;
  const double ix = std::floor(fx);
  const double iy = std::floor(fy);
  double tx = fx - ix;
  double ty = fy - iy;
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  const auto i = static_cast<int64_t>(ix);
  const auto j = static_cast<int64_t>(iy);
  const double a = latticeValue(i, j, seed), b = latticeValue(i + 1, j, seed);
  const double c = latticeValue(i, j + 1, seed), d = latticeValue(i + 1, j + 1, seed);
  return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}

// A picture of linear colour values (before the light), three a pixel.
struct Canvas {
  int width = 0, height = 0;
  std::vector<float> rgb;

  void blend(int x, int y, const Colour& c, double alpha) {
    float* p =
        &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
    for (int k = 0; k < 3; ++k)
      p[k] = static_cast<float>(p[k] * (1 - alpha) + c[static_cast<size_t>(k)] * alpha);
  }
};

// Where a painter may blend a pixel: the still canvas, or a frame with its light.
using Plotter = std::function<void(int x, int y, const Colour& c, double alpha)>;
using Shader = std::function<Colour(double x, double y)>;

// Fills a convex polygon (corners in either order) with soft coverage at
// its edges: a pixel whose centre lies on an edge gets half.
void fillConvex(const std::vector<Vec>& corners, int width, int height, const Shader& shade,
                double alpha, const Plotter& plot) {
  const size_t n = corners.size();
  if (n < 3) return;
  Vec mid;
  for (const Vec& p : corners) mid = mid + p;
  mid = mid * (1.0 / static_cast<double>(n));
  struct Edge {
    Vec normal;
    double offset;
  };
  std::vector<Edge> edges;
  double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
  for (size_t i = 0; i < n; ++i) {
    const Vec a = corners[i];
    const Vec b = corners[(i + 1) % n];
    x0 = std::min(x0, a.x), y0 = std::min(y0, a.y), x1 = std::max(x1, a.x), y1 = std::max(y1, a.y);
    const Vec d = b - a;
    const double len = length(d);
    if (len < 1e-9) continue;
    Vec normal{d.y / len, -d.x / len};
    if (dot(normal, mid - a) > 0) normal = normal * -1;  // outward
    edges.push_back({normal, dot(normal, a)});
  }
  const int xs = std::max(0, static_cast<int>(std::floor(x0)) - 1);
  const int xe = std::min(width - 1, static_cast<int>(std::ceil(x1)) + 1);
  const int ys = std::max(0, static_cast<int>(std::floor(y0)) - 1);
  const int ye = std::min(height - 1, static_cast<int>(std::ceil(y1)) + 1);
  for (int y = ys; y <= ye; ++y) {
    for (int x = xs; x <= xe; ++x) {
      const Vec p{x + 0.5, y + 0.5};
      double outside = -1e18;
      for (const Edge& e : edges) outside = std::max(outside, dot(e.normal, p) - e.offset);
      const double cover = std::clamp(0.5 - outside, 0.0, 1.0);
      if (cover > 0) plot(x, y, shade(p.x, p.y), alpha * cover);
    }
  }
}

// The corners of the smallest convex polygon holding points, in turn
// (Andrew's monotone chain).
std::vector<Vec> convexHull(std::vector<Vec> points) {
  std::sort(points.begin(), points.end(),
            [](Vec a, Vec b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  auto turn = [](Vec o, Vec a, Vec b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  };
  std::vector<Vec> hull(2 * points.size());
  size_t k = 0;
  for (size_t i = 0; i < points.size(); ++i) {  // the lower chain
    while (k >= 2 && turn(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {  // the upper chain
    while (k >= lower && turn(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  hull.resize(k > 1 ? k - 1 : k);
  return hull;
}

// A round-ended stroke from a to b, `soft` pixels of fading at its edge.
void fillCapsule(Vec a, Vec b, double radius, double soft, int width, int height,
                 const Colour& colour, const Plotter& plot) {
  const int xs = std::max(0, static_cast<int>(std::floor(std::min(a.x, b.x) - radius - soft)));
  const int xe =
      std::min(width - 1, static_cast<int>(std::ceil(std::max(a.x, b.x) + radius + soft)));
  const int ys = std::max(0, static_cast<int>(std::floor(std::min(a.y, b.y) - radius - soft)));
  const int ye =
      std::min(height - 1, static_cast<int>(std::ceil(std::max(a.y, b.y) + radius + soft)));
  const Vec d = b - a;
  const double dd = std::max(dot(d, d), 1e-12);
  for (int y = ys; y <= ye; ++y) {
    for (int x = xs; x <= xe; ++x) {
      const Vec p{x + 0.5, y + 0.5};
      const double f = std::clamp(dot(p - a, d) / dd, 0.0, 1.0);
      const double dist = length(p - (a + d * f)) - radius;
      const double cover = std::clamp(0.5 - dist / std::max(soft, 1.0), 0.0, 1.0);
      if (cover > 0) plot(x, y, colour, cover);
    }
  }
}

// An ellipse centred at c with half-axes a (along dir) and b, soft-edged.
void fillEllipse(Vec c, Vec dir, double a, double b, double soft, int width, int height,
                 const Colour& colour, const Plotter& plot) {
  const double reach = std::max(a, b) + soft + 1;
  const int xs = std::max(0, static_cast<int>(std::floor(c.x - reach)));
  const int xe = std::min(width - 1, static_cast<int>(std::ceil(c.x + reach)));
  const int ys = std::max(0, static_cast<int>(std::floor(c.y - reach)));
  const int ye = std::min(height - 1, static_cast<int>(std::ceil(c.y + reach)));
  const Vec side{-dir.y, dir.x};
  for (int y = ys; y <= ye; ++y) {
    for (int x = xs; x <= xe; ++x) {
      const Vec p = Vec{x + 0.5, y + 0.5} - c;
      const double s = dot(p, dir) / a;
      const double t = dot(p, side) / b;
      const double rho = std::sqrt(s * s + t * t);
      const double dist = (rho - 1) * std::min(a, b);
      const double cover = std::clamp(0.5 - dist / std::max(soft, 0.5), 0.0, 1.0);
      if (cover > 0) plot(x, y, colour, cover);
    }
  }
}

// A point of the animal's path in maze coordinates.
struct Waypoint {
  double time;
  double u, v;
};

}  // namespace

void sizeLabMaze(LabScene& scene, double r, double length) {
  scene.armHalfWidth = r;
  scene.armLength = length;
  scene.wallHeight = 0.3 * length;
  scene.wallThickness = std::max(2.0, r / 6);
}

LabScene placedLabScene(uint32_t seed, int width, int height, double angle, double centerX,
                        double centerY, double r, double length) {
  LabScene scene;
  scene.seed = seed;
  scene.width = width;
  scene.height = height;
  scene.angle = angle;
  scene.centerX = centerX;
  scene.centerY = centerY;
  sizeLabMaze(scene, r, length);
  return scene;
}

int labRegionAt(const LabTruth& truth, double x, double y) {
  const double a = truth.angle * kPi / 180;
  const double dx = x - truth.x0;
  const double dy = y - truth.y0;
  const double u = std::cos(a) * dx + std::sin(a) * dy;
  const double v = -std::sin(a) * dx + std::cos(a) * dy;
  const double r = truth.r;
  const bool acrossClosed = u >= -r && u < r;
  const bool acrossOpen = v >= -r && v < r;
  if (acrossClosed && acrossOpen) return REGION_CENTER;
  if (acrossClosed) return v < 0 ? REGION_UPPER : REGION_LOWER;
  if (acrossOpen) return u < 0 ? REGION_LEFT : REGION_RIGHT;
  return -1;
}

LabEntries labEntries(const LabTruth& truth) {
  LabEntries e;
  int region = REGION_CENTER;
  for (const LabStep& step : truth.steps) {
    if (step.region < 0 || step.region == region) continue;
    region = step.region;
    if (isClosedArm(region)) ++e.closed;
    if (isOpenArm(region)) ++e.open;
  }
  return e;
}

std::string labSceneProblem(const LabScene& s) {
  auto problem = [](const char* what, double value) {
    return std::string(what) + " (" + generalText(value) + ")";
  };
  if (s.width < 64 || s.width > 1920 || s.width % 2 != 0)
    return problem("width must be even, 64 to 1920", s.width);
  if (s.height < 64 || s.height > 1080 || s.height % 2 != 0)
    return problem("height must be even, 64 to 1080", s.height);
  if (!(s.armHalfWidth >= 2)) return problem("arm half-width below 2 px", s.armHalfWidth);
  if (!(s.armLength >= 2 * s.armHalfWidth))
    return problem("arms shorter than their width", s.armLength);
  if (!(s.wallHeight >= 0 && s.wallHeight <= s.armLength))
    return problem("wall height out of range", s.wallHeight);
  if (!(s.wallThickness >= 1)) return problem("wall thickness below 1 px", s.wallThickness);
  if (!std::isfinite(s.angle) || !std::isfinite(s.centerX) || !std::isfinite(s.centerY))
    return "angle and centre must be finite";
  if (!(s.light > 0 && s.light <= 2)) return problem("light level out of (0, 2]", s.light);
  if (!(s.restShare >= 0 && s.restShare <= kMostRestShare))
    return problem("rest share out of [0, 0.85]", s.restShare);
  if (!(s.unevenLight >= 0 && s.unevenLight < 1))
    return problem("uneven light out of [0, 1)", s.unevenLight);
  if (!(s.noise >= 0 && s.noise <= 60)) return problem("noise out of [0, 60]", s.noise);
  if (!(s.exposureSwing >= 0 && s.exposureSwing <= 0.5))
    return problem("exposure swing out of [0, 0.5]", s.exposureSwing);
  if (!(s.animalLength >= 0 && s.animalLength <= 4 * s.armLength))
    return problem("animal length out of range", s.animalLength);
  if (!(s.barWidth >= 0 && s.barWidth <= 960 && s.barWidth % 2 == 0))
    return problem("bar width must be even, 0 to 960", s.barWidth);
  if (!(s.cameraHeight == 0 || s.cameraHeight > 1.5 * s.wallHeight))
    return problem("camera not above the walls", s.cameraHeight);
  if (s.fps < 1 || s.fps > 120) return problem("frame rate out of 1..120", s.fps);
  if (!(s.seconds > 0 && s.seconds <= 3600)) return problem("length out of (0, 3600] s", s.seconds);
  if (s.quality < 0 || s.quality > 51) return problem("quality out of 0..51", s.quality);
  if (s.storedWidth != 0 &&
      !(s.storedWidth % 2 == 0 && 2 * s.storedWidth >= s.width && s.storedWidth <= 2 * s.width))
    return problem("stored width must be even, half to twice the width", s.storedWidth);
  if (!(std::fabs(s.cameraShiftX) < s.width / 2.0) || !(std::fabs(s.cameraShiftY) < s.height / 2.0))
    return "camera shift of half the picture or more";
  if (!(std::fabs(s.cameraTurn) <= 45)) return problem("camera turn past 45 degrees", s.cameraTurn);
  return {};
}

struct LabScenePainter::Impl {
  LabScene scene;
  double angle = 0;  // normalised into (-90, 90]
  double cosA = 1, sinA = 0;
  Vec camera;
  double cameraHeight = 0;
  double animalLength = 0;
  Colour tint{1, 1, 1};
  std::vector<uint8_t> still;  // the lit scene without the animal and the hand
  std::vector<float> gain;     // the light at each pixel
  std::vector<int16_t> noiseTable;
  std::vector<Waypoint> path;
  double handStart = 0, handEnd = 0;  // the hand is in view between these times
  Vec handTarget, handFrom;
  Colour handColour{};
  Colour animalColour{}, tailColour{};
  LabTruth truth;

  explicit Impl(const LabScene& s);

  // Picture point of maze point (u, v) at height h above the floor.
  Vec picture(double u, double v, double h = 0) const {
    const Vec p{scene.centerX + cosA * u - sinA * v, scene.centerY + sinA * u + cosA * v};
    return camera + (p - camera) * (cameraHeight / (cameraHeight - h));
  }
  Vec maze(double x, double y) const {
    const double dx = x - scene.centerX, dy = y - scene.centerY;
    return {cosA * dx + sinA * dy, -sinA * dx + cosA * dy};
  }
  // Whether a picture point lies on or close beside the maze.
  bool nearMaze(Vec p, double margin) const {
    const Vec m = maze(p.x, p.y);
    const double r = scene.armHalfWidth + scene.wallThickness + margin;
    const double l = scene.armLength + margin;
    return (std::abs(m.x) < r && std::abs(m.y) < l) || (std::abs(m.y) < r && std::abs(m.x) < l);
  }
  void paintStill(Random& random);
  void planPath(Random& random);
  Vec animalAt(double t, Vec* heading) const;
  void paintMoving(int frame, uint8_t* rgb, int stride) const;
};

LabScenePainter::Impl::Impl(const LabScene& s) : scene(s) {
  angle = std::remainder(s.angle, 180.0);
  if (angle <= -90) angle += 180;
  cosA = std::cos(angle * kPi / 180);
  sinA = std::sin(angle * kPi / 180);
  camera = {s.cameraX >= 0 ? s.cameraX : s.width / 2.0,
            s.cameraY >= 0 ? s.cameraY : s.height / 2.0};
  cameraHeight = s.cameraHeight > 0 ? s.cameraHeight : 2 * s.armLength;
  animalLength = s.animalLength > 0 ? s.animalLength : 1.5 * s.armHalfWidth;
  if (s.warm) tint = {1.0, 0.84, 0.6};

  Random random(s.seed * 2654435761u + 12345u);
  paintStill(random);
  planPath(random);

  noiseTable.resize(4096);
  for (int16_t& n : noiseTable)
    n = static_cast<int16_t>(std::lround(std::clamp(random.gaussian(), -4.0, 4.0) * s.noise * 16));

  truth.x0 = s.centerX;
  truth.y0 = s.centerY;
  truth.r = s.armHalfWidth;
  truth.angle = angle;
  truth.armLength = s.armLength;
  const double bodyA = animalLength / 2, bodyB = animalLength * 0.22;
  truth.animalArea = kPi * (bodyA * bodyB + animalLength * animalLength * 0.2 * 0.14);
  const int frames = static_cast<int>(std::lround(s.seconds * s.fps));
  for (int k = 0; k * kStep < s.seconds - 1e-9; ++k) {
    LabStep step;
    step.time = k * kStep;
    const int frame = std::min(frames - 1, static_cast<int>(std::floor(step.time * s.fps + 1e-9)));
    Vec heading;
    const Vec at = animalAt(static_cast<double>(frame) / s.fps, &heading);
    step.x = at.x;
    step.y = at.y;
    step.region = labRegionAt(truth, at.x, at.y);
    truth.steps.push_back(step);
  }
}

void LabScenePainter::Impl::paintStill(Random& random) {
  const LabScene& s = scene;
  const int w = s.width, h = s.height;
  Canvas canvas;
  canvas.width = w;
  canvas.height = h;
  canvas.rgb.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  const Plotter plot = [&canvas](int x, int y, const Colour& c, double alpha) {
    canvas.blend(x, y, c, alpha);
  };
  const uint32_t texSeed = random.bits();
  const double scale = std::max(w, h) / 640.0;  // texture sizes follow the frame

  // The surround: a dark floor, a light bench or a blue-gray desk, blotchy.
  const Colour surrounds[] = {{45, 42, 40}, {195, 192, 185}, {105, 115, 130}, {150, 140, 120}};
  const Colour ground = surrounds[random.below(4)];
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double blotch = 0.12 * smoothNoise(x, y, 60 * scale, texSeed) +
                            0.04 * smoothNoise(x, y, 7 * scale, texSeed + 1);
      canvas.blend(x, y, scaled(ground, 1 + blotch), 1);
    }

  const double r = s.armHalfWidth;
  const double l = s.armLength;
  // A lower platform or table top under the centre, seen between the arms.
  if (s.platform) {
    const double drop = 0.5 * l;
    const double half = r * random.between(2.2, 3.2);
    const Colour top = random.uniform() < 0.5 ? Colour{70, 72, 78} : Colour{215, 212, 205};
    std::vector<Vec> corners;
    const bool round = random.uniform() < 0.4;
    const double turn = random.uniform() < 0.5 ? 0 : kPi / 4;
    const int sides = round ? 48 : 4;
    for (int i = 0; i < sides; ++i) {
      const double a = turn + (i + 0.5) * 2 * kPi / sides;
      const double reach = round ? half : half * std::sqrt(2.0);
      corners.push_back(picture(reach * std::cos(a), reach * std::sin(a), -drop));
    }
    fillConvex(
        corners, w, h,
        [&](double x, double y) {
          return scaled(top, 1 + 0.05 * smoothNoise(x, y, 9 * scale, texSeed + 2));
        },
        1, plot);
  }

  // Clutter on the surround: a box and cables, clear of the maze.
  if (s.clutter) {
    for (int tries = 0, boxes = 0; tries < 40 && boxes < 1; ++tries) {
      const Vec c{random.between(0, w), random.between(0, h)};
      const double bw = random.between(0.08, 0.2) * w, bh = random.between(0.08, 0.2) * h;
      const std::vector<Vec> corners{c, c + Vec{bw, 0}, c + Vec{bw, bh}, c + Vec{0, bh}};
      bool clear = true;
      for (int i = 0; i <= 8 && clear; ++i)
        for (int j = 0; j <= 8 && clear; ++j)
          clear = !nearMaze(c + Vec{bw * i / 8, bh * j / 8}, 0.3 * s.wallHeight + 8);
      if (!clear) continue;
      const Colour box = random.uniform() < 0.5 ? Colour{30, 30, 32} : Colour{225, 225, 220};
      fillConvex(
          corners, w, h, [&](double, double) { return box; }, 1, plot);
      ++boxes;
    }
    const Colour cables[] = {{20, 20, 20}, {230, 230, 230}, {40, 60, 150}};
    for (int tries = 0, drawn = 0; tries < 60 && drawn < 3; ++tries) {
      // A bent cable from one frame edge to another point.
      const Vec a{random.uniform() < 0.5 ? 0.0 : w * 1.0, random.between(0, h)};
      const Vec b{random.between(0, w), random.uniform() < 0.5 ? 0.0 : h * 1.0};
      const Vec bend{random.between(0, w), random.between(0, h)};
      const double thick = random.between(1.5, 3.5) * scale;
      std::vector<Vec> points;
      bool clear = true;
      for (int i = 0; i <= 40 && clear; ++i) {
        const double t = i / 40.0;
        const Vec p = a * ((1 - t) * (1 - t)) + bend * (2 * t * (1 - t)) + b * (t * t);
        clear = !nearMaze(p, 0.3 * s.wallHeight + thick + 6);
        points.push_back(p);
      }
      if (!clear) continue;
      const Colour cable = cables[random.below(3)];
      for (size_t i = 0; i + 1 < points.size(); ++i)
        fillCapsule(points[i], points[i + 1], thick, 1, w, h, cable, plot);
      ++drawn;
    }
  }

  // The maze floor: four arms and the centre, wood grain along each arm,
  // even acrylic with a broad sheen, or matt paint.
  const bool wood = s.material == ArmMaterial::kWood;
  const bool painted = s.material == ArmMaterial::kPainted;
  const Colour woods[] = {{160, 118, 75}, {190, 160, 120}, {120, 85, 55}};
  const Colour acrylics[] = {{32, 32, 34}, {110, 112, 116}, {215, 215, 212}};
  const Colour paints[] = {{28, 28, 30}, {128, 128, 126}, {222, 222, 218}};
  const int floorPick = random.below(3);
  const Colour floorColour = wood      ? woods[floorPick]
                             : painted ? paints[floorPick]
                                       : acrylics[floorPick];
  const double grainPeriod = random.between(3, 6) * scale;
  auto floorShade = [&](bool alongV) {
    return [&, alongV](double x, double y) {
      const Vec m = maze(x, y);
      const double across = alongV ? m.x : m.y;
      const double along = alongV ? m.y : m.x;
      double k;
      if (wood) {
        k = 1 +
            0.07 * std::sin(2 * kPi * across / grainPeriod +
                            1.5 * smoothNoise(along, across, 40 * scale, texSeed + 3)) +
            0.05 * smoothNoise(along, across * 4, 25 * scale, texSeed + 4);
      } else {
        k = 1 + (painted ? 0.03 : 0.08) * smoothNoise(x, y, 120 * scale, texSeed + 5);
      }
      return scaled(floorColour, k);
    };
  };
  const auto rect = [&](double u0, double v0, double u1, double v1, double height) {
    return std::vector<Vec>{picture(u0, v0, height), picture(u1, v0, height),
                            picture(u1, v1, height), picture(u0, v1, height)};
  };
  fillConvex(rect(-l, -r, l, r, 0), w, h, floorShade(false), 1, plot);
  fillConvex(rect(-r, -l, r, l, 0), w, h, floorShade(true), 1, plot);

  // The walls along the closed arms and across their ends, as boxes u0, v0,
  // u1, v1 on the floor.
  const double t = s.wallThickness;
  const double hh = s.wallHeight;
  std::vector<std::array<double, 4>> walls;
  for (const double side : {-1.0, 1.0}) {
    walls.push_back({-r - t, side > 0 ? r : -l, -r, side > 0 ? l : -r});
    walls.push_back({r, side > 0 ? r : -l, r + t, side > 0 ? l : -r});
    walls.push_back({-r - t, side > 0 ? l - t : -l, r + t, side > 0 ? l : -l + t});
  }

  // Their shadows on the floor: each box swept along the light's fall,
  // darkening the floor only (what falls beyond it lands far below).
  if (hh > 0 && s.wallShadow > 0) {
    const double turn = s.seed * 0.6180339887;
    const double a = (turn - std::floor(turn)) * 2 * kPi;
    const Vec drop = Vec{std::cos(a), std::sin(a)} * (s.wallShadow * hh);
    // How much of each pixel lies in shade, where shadows overlap too.
    std::vector<float> shade(static_cast<size_t>(w) * static_cast<size_t>(h));
    const Plotter cover = [&](int x, int y, const Colour&, double alpha) {
      float& at = shade[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
      at = std::max(at, static_cast<float>(alpha));
    };
    for (const auto& b : walls) {
      // The swept box: the hull of the box and the box moved by drop.
      std::vector<Vec> ends;
      for (const Vec c : {Vec{b[0], b[1]}, Vec{b[2], b[1]}, Vec{b[2], b[3]}, Vec{b[0], b[3]}}) {
        ends.push_back(c);
        ends.push_back(c + drop);
      }
      const std::vector<Vec> hull = convexHull(ends);
      std::vector<Vec> shadow;
      for (const Vec& m : hull) shadow.push_back(picture(m.x, m.y));
      fillConvex(
          shadow, w, h, [](double, double) { return Colour{}; }, 1, cover);
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const float at =
            shade[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
        const Vec m = maze(x + 0.5, y + 0.5);
        const bool onFloor =
            (std::abs(m.x) < r && std::abs(m.y) < l) || (std::abs(m.y) < r && std::abs(m.x) < l);
        if (at > 0 && onFloor) plot(x, y, Colour{}, 0.4 * at);
      }
  }

  // The walls: boxes seen from above, each face the camera can see drawn,
  // then the top.
  if (s.wallHeight > 0) {
    // Painted walls take one of the two paints the floor does not.
    const int wallPick = (floorPick + 1 + (painted ? random.below(2) : 0)) % 3;
    const Colour wallColour = wood      ? scaled(floorColour, 0.9)
                              : painted ? paints[wallPick]
                                        : Colour{235, 240, 245};
    const bool clear = !wood && !painted;
    const double wallAlpha = clear ? 0.22 : 1;
    const Vec cameraMaze = maze(camera.x, camera.y);
    for (const auto& b : walls) {
      const double u0 = b[0], v0 = b[1], u1 = b[2], v1 = b[3];
      struct Face {
        double ua, va, ub, vb;  // the face's base edge
        Vec outward;
        double light;
      };
      const Face faces[] = {{u0, v0, u0, v1, {-1, 0}, 0.72},
                            {u1, v0, u1, v1, {1, 0}, 0.62},
                            {u0, v0, u1, v0, {0, -1}, 0.8},
                            {u0, v1, u1, v1, {0, 1}, 0.55}};
      for (const Face& f : faces) {
        const Vec base{f.ua, f.va};
        if (dot(cameraMaze - base, f.outward) <= 0) continue;  // facing away from the camera
        const std::vector<Vec> quad{picture(f.ua, f.va), picture(f.ub, f.vb),
                                    picture(f.ub, f.vb, hh), picture(f.ua, f.va, hh)};
        const bool alongV = f.outward.x != 0;
        fillConvex(
            quad, w, h,
            [&, alongV](double x, double y) {
              const Vec m = maze(x, y);
              const double along = alongV ? m.y : m.x;
              if (clear) {
                // Reflections: bright streaks slanting along the wall.
                const double streak = std::pow(
                    std::max(0.0, std::sin(along / (9 * scale) +
                                           2 * smoothNoise(x, y, 30 * scale, texSeed + 6))),
                    8.0);
                return scaled(wallColour, 0.7 + 0.6 * streak);
              }
              return scaled(wallColour, f.light * (1 + 0.05 * std::sin(along / grainPeriod)));
            },
            wallAlpha, plot);
      }
      // Wood's top shows end grain; a clear wall's edge glints.
      const Colour topColour = wood      ? scaled(wallColour, 0.8)
                               : painted ? scaled(wallColour, 0.95)
                                         : Colour{250, 252, 255};
      fillConvex(
          rect(u0, v0, u1, v1, hh), w, h, [&](double, double) { return topColour; },
          clear ? 0.7 : 1, plot);
    }
  }

  // The light: a fall-off across the picture in a random direction and a
  // vignette; its colour from the tint.
  const double dirA = random.between(0, 2 * kPi);
  const Vec dir{std::cos(dirA), std::sin(dirA)};
  const double halfDiag = 0.5 * std::hypot(w, h);
  gain.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  still.resize(gain.size() * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Vec p = Vec{x + 0.5, y + 0.5} - Vec{w / 2.0, h / 2.0};
      const double ramp = 0.5 + 0.5 * dot(p, dir) / halfDiag;
      const double edge = length(p) / halfDiag;
      const double g = s.light * (1 - s.unevenLight * ramp) * (1 - 0.2 * edge * edge);
      const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
      gain[i] = static_cast<float>(g);
      for (size_t k = 0; k < 3; ++k)
        still[3 * i + k] = static_cast<uint8_t>(
            std::clamp(std::lround(canvas.rgb[3 * i + k] * g * tint[k]), 0L, 255L));
    }
}

void LabScenePainter::Impl::planPath(Random& random) {
  const LabScene& s = scene;
  const double r = s.armHalfWidth;
  const double deepest = std::max(r + 2, s.armLength - 0.7 * animalLength);
  const double speed = s.armLength / 1.4;                 // pixels a second when walking
  const Vec arms[] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};  // upper, right, lower, left in (u, v)
  double t = 0;
  Vec at{random.between(-0.2, 0.2) * r, random.between(-0.2, 0.2) * r};
  path.push_back({t, at.x, at.y});
  auto walkTo = [&](Vec to) {
    const double d = length(to - at);
    t += d / (speed * random.between(0.6, 1.4));
    at = to;
    path.push_back({t, at.x, at.y});
  };
  auto pause = [&](double lo, double hi) {
    t += random.between(lo, hi);
    path.push_back({t, at.x, at.y});
  };
  pause(0.3, 1.5);
  // Drawn only for a scene that rests, so that every other scene's path
  // stays as it was.
  double restAt = s.restShare > 0 ? random.between(0.05, 0.95 - s.restShare) * s.seconds : -1;
  while (t < s.seconds + 1) {
    if (restAt >= 0 && t >= restAt) {
      restAt = -1;
      if (length(at) > r) walkTo({random.between(-0.2, 0.2) * r, random.between(-0.2, 0.2) * r});
      walkTo(arms[2 * random.below(2)] * random.between(0.7, 1.0) * deepest);
      t += s.restShare * s.seconds;
      path.push_back({t, at.x, at.y});
      continue;
    }
    const Vec arm = arms[random.below(4)];
    const double kind = random.uniform();
    const double lateral = random.between(-0.25, 0.25) * r;
    const Vec side{-arm.y, arm.x};
    if (length(at) > r) walkTo({random.between(-0.2, 0.2) * r, random.between(-0.2, 0.2) * r});
    if (kind < 0.6) {
      walkTo(arm * random.between(0.45, 1.0) * deepest + side * lateral);
      pause(0.3, 2.5);
    } else if (kind < 0.85) {
      walkTo(arm * (r + animalLength * random.between(0.3, 0.6)) + side * lateral);  // a peek
      pause(0.2, 1.0);
    } else {
      pause(0.3, 1.5);
    }
  }
  // The hand reaches in between two arms, beside the maze, and back out.
  if (s.clutter) {
    const double diagonal = kPi / 4 + kPi / 2 * random.below(4);
    const Vec out = Vec{std::cos(diagonal), std::sin(diagonal)};
    const Vec target = out * (s.armLength * 0.95);
    handTarget = picture(target.x, target.y);
    handFrom = picture(out.x * s.armLength * 3, out.y * s.armLength * 3);
    handStart = random.between(0.2, 0.5) * s.seconds;
    handEnd = handStart + std::min(3.0, 0.3 * s.seconds);
    const Colour hands[] = {{215, 165, 135}, {90, 120, 200}, {235, 235, 230}};
    handColour = hands[random.below(3)];
  }
  animalColour = s.darkAnimal ? Colour{30, 27, 26} : Colour{236, 230, 226};
  tailColour = s.darkAnimal ? Colour{62, 52, 50} : Colour{225, 170, 160};
}

Vec LabScenePainter::Impl::animalAt(double t, Vec* heading) const {
  size_t i = 0;
  while (i + 1 < path.size() && path[i + 1].time <= t) ++i;
  auto move = [this](size_t to) {  // the step from path point to - 1 to point to
    return Vec{path[to].u - path[to - 1].u, path[to].v - path[to - 1].v};
  };
  Vec m{path[i].u, path[i].v};
  Vec dir{0, -1};
  // Heading along the move under way, else the last move made.
  if (i + 1 < path.size() && length(move(i + 1)) > 1e-6) {
    const Waypoint& a = path[i];
    const Waypoint& b = path[i + 1];
    const double f = std::clamp((t - a.time) / std::max(b.time - a.time, 1e-9), 0.0, 1.0);
    m = {a.u + f * (b.u - a.u), a.v + f * (b.v - a.v)};
    dir = move(i + 1) * (1 / length(move(i + 1)));
  } else {
    for (size_t j = i; j > 0; --j) {
      if (length(move(j)) > 1e-6) {
        dir = move(j) * (1 / length(move(j)));
        break;
      }
    }
  }
  const Vec p = picture(m.x, m.y);
  *heading = picture(m.x + dir.x, m.y + dir.y) - p;
  *heading = *heading * (1 / std::max(length(*heading), 1e-9));
  return p;
}

void LabScenePainter::Impl::paintMoving(int frame, uint8_t* rgb, int stride) const {
  const int w = scene.width, h = scene.height;
  const double t = static_cast<double>(frame) / scene.fps;
  const Plotter plot = [&](int x, int y, const Colour& c, double alpha) {
    const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
    uint8_t* p = rgb + static_cast<std::ptrdiff_t>(y) * stride + 3 * x;
    for (size_t k = 0; k < 3; ++k) {
      const double lit = std::min(255.0, c[k] * gain[i] * tint[k]);
      p[k] = static_cast<uint8_t>(std::lround(p[k] * (1 - alpha) + lit * alpha));
    }
  };
  // The animal: a tail, a body and a head, with soft fur edges.
  Vec dir;
  const Vec body = animalAt(t, &dir);
  const double len = animalLength;
  const Vec side{-dir.y, dir.x};
  const double soft = std::max(1.0, 0.08 * len);
  Vec tail = body - dir * (0.5 * len);
  const double wave = std::sin(t * 3 + scene.seed);
  const int pieces = 8;
  for (int i = 0; i < pieces; ++i) {
    const double f = (i + 1.0) / pieces;
    const Vec next = body - dir * (0.5 * len + 0.9 * len * f) + side * (0.25 * len * wave * f * f);
    fillCapsule(tail, next, std::max(0.6, 0.06 * len * (1 - 0.8 * f)), 1, w, h, tailColour, plot);
    tail = next;
  }
  fillEllipse(body, dir, 0.5 * len, 0.22 * len, soft, w, h, animalColour, plot);
  fillEllipse(body + dir * (0.5 * len), dir, 0.2 * len, 0.14 * len, soft, w, h, animalColour, plot);
  // The hand, when in view: a forearm, a palm and fingers.
  if (scene.clutter && t >= handStart && t < handEnd) {
    const double span = handEnd - handStart;
    const double f =
        std::min({1.0, (t - handStart) / (0.35 * span), (handEnd - t) / (0.35 * span)});
    const Vec toward = handTarget - handFrom;
    const Vec inward = toward * (1 / std::max(length(toward), 1e-9));
    const Vec tip = handFrom + toward * (0.6 + 0.4 * f);
    const double size = 0.9 * scene.armHalfWidth;
    const Vec across{-inward.y, inward.x};
    fillCapsule(tip - inward * (4 * size), handFrom - inward * size, 0.7 * size, 1.5, w, h,
                scaled(handColour, 0.92), plot);
    fillEllipse(tip - inward * (1.6 * size), inward, 1.1 * size, 0.9 * size, 1.5, w, h, handColour,
                plot);
    for (int finger = -2; finger <= 1; ++finger) {
      const Vec root = tip - inward * (1.0 * size) + across * (0.42 * size * (finger + 0.5));
      fillCapsule(root, root + inward * (0.9 * size), 0.17 * size, 1, w, h, handColour, plot);
    }
  }
}

LabScenePainter::LabScenePainter(const LabScene& scene) : impl_(std::make_unique<Impl>(scene)) {}
LabScenePainter::~LabScenePainter() = default;

const LabTruth& LabScenePainter::truth() const { return impl_->truth; }

void LabScenePainter::paintEmpty(uint8_t* rgb, int stride) const {
  const Impl& m = *impl_;
  const size_t rowBytes = 3 * static_cast<size_t>(m.scene.width);
  for (int y = 0; y < m.scene.height; ++y)
    std::copy_n(m.still.data() + static_cast<size_t>(y) * rowBytes, rowBytes,
                rgb + static_cast<std::ptrdiff_t>(y) * stride);
}

double LabScenePainter::exposureAt(double seconds) const {
  const LabScene& s = impl_->scene;
  if (s.exposureSwing <= 0) return 1;
  // Two slow waves of periods 23 s and 57 s, their phases from the seed.
  const double p1 = (s.seed * 0x9E3779B9u % 1000) / 1000.0 * 2 * kPi;
  const double p2 = (s.seed * 0x85EBCA6Bu % 1000) / 1000.0 * 2 * kPi;
  const double wave =
      0.6 * std::sin(2 * kPi * seconds / 23 + p1) + 0.4 * std::sin(2 * kPi * seconds / 57 + p2);
  return 1 + s.exposureSwing * wave;
}

void LabScenePainter::paintFrame(int frame, uint8_t* rgb, int stride) const {
  const Impl& m = *impl_;
  paintEmpty(rgb, stride);
  m.paintMoving(frame, rgb, stride);
  const double exposure = exposureAt(static_cast<double>(frame) / m.scene.fps);
  if (exposure != 1) {
    uint8_t lit[256];
    for (int level = 0; level < 256; ++level)
      lit[level] = static_cast<uint8_t>(std::clamp(std::lround(level * exposure), 0L, 255L));
    for (int y = 0; y < m.scene.height; ++y) {
      uint8_t* row = rgb + static_cast<std::ptrdiff_t>(y) * stride;
      for (int i = 0; i < 3 * m.scene.width; ++i) row[i] = lit[row[i]];
    }
  }
  if (m.scene.noise <= 0) return;
  // Sensor noise: a fresh draw per frame, per pixel and channel.
  uint32_t state =
      0x9E3779B9u ^ (m.scene.seed * 0x85EBCA6Bu) ^ (static_cast<uint32_t>(frame) * 0xC2B2AE35u);
  if (state == 0) state = 1;
  for (int y = 0; y < m.scene.height; ++y) {
    uint8_t* row = rgb + static_cast<std::ptrdiff_t>(y) * stride;
    for (int i = 0; i < 3 * m.scene.width; ++i) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      const int n = m.noiseTable[state & 4095u];
      row[i] = static_cast<uint8_t>(std::clamp(row[i] + (n + (n >= 0 ? 8 : -8)) / 16, 0, 255));
    }
  }
}

LabBox timeStampBox(const LabScene& scene) {
  const int height = std::max(12, scene.height / 20);
  return {scene.barWidth + 8, 8, static_cast<int>(0.55 * scene.width), height};
}

namespace {

// The time stamp of the frame shown from seconds into an RGB picture:
// fourteen seven-segment digits (a date, then the time of day from
// 09:29:50 on), white on a black box.
void paintTimeStamp(const LabScene& scene, double seconds, uint8_t* rgb, int stride) {
  const LabBox box = timeStampBox(scene);
  const int clock = 9 * 3600 + 29 * 60 + 50 + static_cast<int>(seconds);
  const int digits[14] = {2, 0, 2, 6, 1, 2, 1, 3, clock / 36000 % 10, clock / 3600 % 10,
                          clock % 3600 / 600, clock % 3600 / 60 % 10, clock % 60 / 10,
                          clock % 10};
  // Segments a..g of each digit, bit 0 = a (top), clockwise, g the middle.
  static const uint8_t kSegments[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66,
                                        0x6d, 0x7d, 0x07, 0x7f, 0x6f};
  const int cell = box.width / 14;
  const int stroke = std::max(1, box.height / 8);
  const int glyphW = std::max(3, cell * 3 / 5);
  const int glyphH = box.height - 2 * stroke;
  auto fill = [&](int x0, int y0, int w, int h, uint8_t level) {
    for (int y = std::max(0, y0); y < std::min(y0 + h, box.y + box.height); ++y)
      for (int x = std::max(0, x0); x < std::min(x0 + w, box.x + box.width); ++x)
        std::fill_n(rgb + static_cast<ptrdiff_t>(y) * stride + 3 * x, 3, level);
  };
  fill(box.x, box.y, box.width, box.height, 0);
  for (int i = 0; i < 14; ++i) {
    const uint8_t on = kSegments[digits[i]];
    const int x = box.x + i * cell + stroke, y = box.y + stroke, half = glyphH / 2;
    if (on & 0x01) fill(x, y, glyphW, stroke, 255);                          // a
    if (on & 0x02) fill(x + glyphW - stroke, y, stroke, half, 255);          // b
    if (on & 0x04) fill(x + glyphW - stroke, y + half, stroke, half, 255);   // c
    if (on & 0x08) fill(x, y + glyphH - stroke, glyphW, stroke, 255);        // d
    if (on & 0x10) fill(x, y + half, stroke, half, 255);                     // e
    if (on & 0x20) fill(x, y, stroke, half, 255);                            // f
    if (on & 0x40) fill(x, y + half - stroke / 2, glyphW, stroke, 255);      // g
  }
}

// Each pixel's BT.601 luma in all three of its colours.
void toGrayLevels(uint8_t* rgb, int width, int height, int stride) {
  for (int y = 0; y < height; ++y) {
    uint8_t* p = rgb + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x, p += 3) {
      const int luma = (299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000;
      p[0] = p[1] = p[2] = static_cast<uint8_t>(luma);
    }
  }
}

}  // namespace

namespace {

// Rows of width pixels (RGB) resampled to toWidth pixels each, every output
// pixel the mean of the input it covers (a camera's sensor averaging over
// its wider or narrower pixels).
void squeezeRows(const uint8_t* rgb, int width, int height, uint8_t* out, int outStride,
                 int toWidth) {
  const double step = static_cast<double>(width) / toWidth;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = rgb + static_cast<size_t>(y) * 3 * static_cast<size_t>(width);
    uint8_t* to = out + static_cast<ptrdiff_t>(y) * outStride;
    for (int x = 0; x < toWidth; ++x) {
      const double from = x * step, until = (x + 1) * step;
      double sum[3] = {0, 0, 0};
      for (int i = static_cast<int>(from); i < width && i < until; ++i) {
        const double cover = std::min<double>(i + 1, until) - std::max<double>(i, from);
        for (int c = 0; c < 3; ++c) sum[c] += cover * row[3 * i + c];
      }
      for (int c = 0; c < 3; ++c)
        to[3 * x + c] = static_cast<uint8_t>(std::clamp(std::lround(sum[c] / step), 0L, 255L));
    }
  }
}

}  // namespace

bool writeLabScene(const std::string& path, const LabScene& scene, LabTruth* truth,
                   std::string* error) {
  const std::string problem = labSceneProblem(scene);
  if (!problem.empty()) {
    if (error != nullptr) *error = "cannot draw the scene: " + problem;
    return false;
  }
  const LabScenePainter painter(scene);
  FixtureVideoSpec spec;
  spec.codec = scene.codec;
  const int bar = scene.barWidth;
  const int fullWidth = scene.width + 2 * bar;
  const int storedWidth =
      scene.storedWidth > 0 ? (scene.storedWidth * fullWidth / scene.width) & ~1 : fullWidth;
  spec.width = storedWidth;
  spec.height = scene.height;
  spec.fpsNum = scene.fps;
  spec.frameCount = std::max(1, static_cast<int>(std::lround(scene.seconds * scene.fps)));
  // A lab camera's loss when none is asked for.
  spec.quality = scene.quality > 0                        ? scene.quality
                 : scene.codec == FixtureCodec::kMpeg4Avi ? 6
                                                          : 26;
  if (truth != nullptr) {
    *truth = painter.truth();
    const auto moved = [&](double& x, double& y) {
      cameraMovedPoint(x, y, scene.width, scene.height, scene.cameraShiftX, scene.cameraShiftY,
                       scene.cameraTurn);
    };
    moved(truth->x0, truth->y0);
    truth->angle += scene.cameraTurn;
    if (truth->angle > 90) truth->angle -= 180;
    if (!(truth->angle > -90)) truth->angle += 180;
    for (LabStep& step : truth->steps) moved(step.x, step.y);
    truth->x0 += bar;
    for (LabStep& step : truth->steps) step.x += bar;
  }
  const int common = std::gcd(fullWidth, storedWidth);
  spec.pixelAspectNum = fullWidth / common;
  spec.pixelAspectDen = storedWidth / common;
  // Frames are painted at the full width, then squeezed to the stored one.
  std::vector<uint8_t> full(
      storedWidth == fullWidth ? 0 : static_cast<size_t>(3) * fullWidth * spec.height);
  return writeFixtureVideo(
      path, spec,
      [&](int frame, uint8_t* out, int outStride) {
        uint8_t* rgb = full.empty() ? out : full.data();
        const int stride = full.empty() ? outStride : 3 * fullWidth;
        for (int y = 0; y < spec.height; ++y) {
          uint8_t* row = rgb + static_cast<ptrdiff_t>(y) * stride;
          std::fill(row, row + 3 * bar, uint8_t{0});
          std::fill(row + 3 * (bar + scene.width), row + 3 * fullWidth, uint8_t{0});
        }
        painter.paintFrame(frame, rgb + 3 * bar, stride);
        moveLikeACamera(rgb + 3 * bar, stride, scene.width, spec.height, scene.cameraShiftX,
                        scene.cameraShiftY, scene.cameraTurn);
        if (scene.timeStamp) paintTimeStamp(scene, static_cast<double>(frame) / scene.fps, rgb, stride);
        if (scene.gray) toGrayLevels(rgb, fullWidth, spec.height, stride);
        if (!full.empty()) squeezeRows(full.data(), fullWidth, spec.height, out, outStride, storedWidth);
      },
      error);
}

void cameraMovedPoint(double& x, double& y, int width, int height, double dx, double dy,
                      double turn, double zoom) {
  const double a = turn * kPi / 180, cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
  const double px = zoom * (x - cx), py = zoom * (y - cy);
  x = cx + std::cos(a) * px - std::sin(a) * py + dx;
  y = cy + std::sin(a) * px + std::cos(a) * py + dy;
}

void moveLikeACamera(uint8_t* rgb, int stride, int width, int height, double dx, double dy,
                     double turn, double zoom) {
  if (dx == 0 && dy == 0 && turn == 0 && zoom == 1) return;
  std::vector<uint8_t> copy(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  for (int y = 0; y < height; ++y) {
    std::copy(rgb + static_cast<ptrdiff_t>(y) * stride,
              rgb + static_cast<ptrdiff_t>(y) * stride + 3 * width,
              copy.begin() + static_cast<ptrdiff_t>(y) * 3 * width);
  }
  const double a = turn * kPi / 180, c = std::cos(a), s = std::sin(a);
  const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
  const auto mirrored = [](double v, double last) {
    if (v < 0) v = -v;
    if (v > last) v = 2 * last - v;
    return std::clamp(v, 0.0, last);
  };
  for (int y = 0; y < height; ++y) {
    uint8_t* out = rgb + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      // The scene point shown here: the move undone.
      const double qx = (x - cx - dx) / zoom, qy = (y - cy - dy) / zoom;
      const double sx = mirrored(cx + c * qx + s * qy, width - 1.0);
      const double sy = mirrored(cy - s * qx + c * qy, height - 1.0);
      const int ix = std::min(static_cast<int>(sx), width - 2);
      const int iy = std::min(static_cast<int>(sy), height - 2);
      const double ax = sx - ix, ay = sy - iy;
      const uint8_t* p = copy.data() + (static_cast<size_t>(iy) * width + ix) * 3;
      const uint8_t* below = p + static_cast<size_t>(width) * 3;
      for (int k = 0; k < 3; ++k) {
        const double v = (p[k] * (1 - ax) + p[3 + k] * ax) * (1 - ay) +
                         (below[k] * (1 - ax) + below[3 + k] * ax) * ay;
        out[3 * x + k] = static_cast<uint8_t>(std::lround(v));
      }
    }
  }
}

void bendLikeALens(std::vector<uint8_t>& picture, int width, int height, int channels, double k) {
  const std::vector<uint8_t> copy = picture;
  const double cx = width / 2.0, cy = height / 2.0, d = std::hypot(cx, cy);
  const auto at = [&](int x, int y, int c) {
    return copy[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
                    static_cast<size_t>(channels) +
                static_cast<size_t>(c)];
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double px = (x + 0.5 - cx) / d, py = (y + 0.5 - cy) / d;
      const double f = 1 + k * (px * px + py * py);
      // Beyond the picture: its mirror image about the edge (a lens shows
      // more of the scene there, which a mirror imitates better than the
      // edge pixels drawn out into streaks).
      const auto mirrored = [](double v, double last) {
        if (v < 0) v = -v;
        if (v > last) v = 2 * last - v;
        return std::clamp(v, 0.0, last);
      };
      const double sx = mirrored(cx + px * f * d - 0.5, width - 1.0);
      const double sy = mirrored(cy + py * f * d - 0.5, height - 1.0);
      const int ix = std::min(static_cast<int>(sx), width - 2);
      const int iy = std::min(static_cast<int>(sy), height - 2);
      const double ax = sx - ix, ay = sy - iy;
      for (int c = 0; c < channels; ++c) {
        const double v = (at(ix, iy, c) * (1 - ax) + at(ix + 1, iy, c) * ax) * (1 - ay) +
                         (at(ix, iy + 1, c) * (1 - ax) + at(ix + 1, iy + 1, c) * ax) * ay;
        picture[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
                    static_cast<size_t>(channels) +
                static_cast<size_t>(c)] = static_cast<uint8_t>(std::lround(v));
      }
    }
}

void bentPoint(double& x, double& y, int width, int height, double k) {
  const double cx = width / 2.0, cy = height / 2.0, d = std::hypot(cx, cy);
  const double tx = (x - cx) / d, ty = (y - cy) / d;
  double qx = tx, qy = ty;
  for (int i = 0; i < 60; ++i) {
    const double f = 1 + k * (qx * qx + qy * qy);
    qx = tx / f, qy = ty / f;
  }
  x = cx + qx * d, y = cy + qy * d;
}
