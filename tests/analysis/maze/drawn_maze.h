#pragma once
// Pictures of known content for the maze finder's stages: a plus drawn in
// gray levels from its geometry, with walls beside or along its closed
// arms, lines across the picture and noise.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace drawn_maze {

enum class Walls {
  kNone,
  kBeside,  // a band of wallLevel either side of the closed floor, outside it
  kInside,  // lines of wallLevel along the closed floor's two edges, inside it
};

struct DrawnPlus {
  int width = 320, height = 240;
  double x0 = 160, y0 = 120;  // centre
  double r = 16;              // half-width of both floors
  double length = 100;        // centre to each arm's end
  double angle = 0;           // closed arms from the vertical, clockwise, degrees
  uint8_t floor = 170, surround = 40;
  Walls walls = Walls::kBeside;
  double wallWidth = 4;
  uint8_t wallLevel = 110;
  double noise = 2;  // standard deviation, levels
  uint32_t seed = 1;
};

// Maze coordinates of picture point (x, y): u along the open arms, v along
// the closed arms.
inline void toMaze(const DrawnPlus& d, double x, double y, double* u, double* v) {
  const double a = d.angle * 3.141592653589793 / 180;
  const double dx = x - d.x0, dy = y - d.y0;
  *u = std::cos(a) * dx + std::sin(a) * dy;
  *v = -std::sin(a) * dx + std::cos(a) * dy;
}

// The plus in gray levels, one byte per pixel, each pixel the level of
// its centre.
inline std::vector<uint8_t> drawPlus(const DrawnPlus& d) {
  std::vector<uint8_t> out(static_cast<size_t>(d.width) * static_cast<size_t>(d.height));
  std::mt19937 random(d.seed);
  std::normal_distribution<double> noise(0, d.noise > 0 ? d.noise : 1);
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x) {
      double u = 0, v = 0;
      toMaze(d, x + 0.5, y + 0.5, &u, &v);
      const bool closed = std::abs(u) < d.r && std::abs(v) < d.length;
      const bool open = std::abs(v) < d.r && std::abs(u) < d.length;
      double level = d.surround;
      if (closed || open) level = d.floor;
      const bool alongClosed = std::abs(v) >= d.r && std::abs(v) < d.length;
      if (d.walls == Walls::kBeside && alongClosed && std::abs(u) >= d.r &&
          std::abs(u) < d.r + d.wallWidth)
        level = d.wallLevel;
      if (d.walls == Walls::kInside && alongClosed && std::abs(u) < d.r &&
          std::abs(u) >= d.r - d.wallWidth)
        level = d.wallLevel;
      if (d.noise > 0) level += noise(random);
      out[static_cast<size_t>(y) * static_cast<size_t>(d.width) + static_cast<size_t>(x)] =
          static_cast<uint8_t>(std::lround(std::fmin(255, std::fmax(0, level))));
    }
  return out;
}

// The same picture as red, green, blue.
inline std::vector<uint8_t> asRgb(const std::vector<uint8_t>& gray) {
  std::vector<uint8_t> rgb(gray.size() * 3);
  for (size_t i = 0; i < gray.size(); ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = gray[i];
  return rgb;
}

}  // namespace drawn_maze
