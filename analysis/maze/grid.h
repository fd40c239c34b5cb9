#pragma once
// A picture of values, one per cell, rows top first: what the maze finder's
// stages hand each other, so that none of them sees the image library.
#include <cstddef>
#include <vector>

template <typename T>
struct Grid {
  int width = 0;
  int height = 0;
  std::vector<T> cells;

  Grid() = default;
  Grid(int w, int h, T fill = T())
      : width(w), height(h), cells(static_cast<size_t>(w) * static_cast<size_t>(h), fill) {}

  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  // x and y must be inside.
  T at(int x, int y) const {
    return cells[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
  T& at(int x, int y) {
    return cells[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
  T* row(int y) { return cells.data() + static_cast<size_t>(y) * static_cast<size_t>(width); }
  const T* row(int y) const {
    return cells.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
  }
};

// A point in a picture's continuous coordinates: pixel (x, y) covers
// [x, x + 1) x [y, y + 1).
struct PicturePoint {
  double x = 0;
  double y = 0;
};
