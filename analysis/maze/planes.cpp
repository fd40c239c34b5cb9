#include "analysis/maze/planes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "analysis/frame_tracker.h"
#include "analysis/scene_model.h"

namespace {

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

// Green against red and blue, (510 + 2 green - red - blue) / 4: a green or
// magenta maze on a gray floor.
void colourLevels(const uint8_t* rgb, int64_t pixels, uint8_t* colour) {
  for (int64_t i = 0; i < pixels; ++i) {
    colour[i] = static_cast<uint8_t>((510 + 2 * rgb[3 * i + 1] - rgb[3 * i] - rgb[3 * i + 2]) / 4);
  }
}

}  // namespace

const char* planeName(PlaneKind kind) {
  switch (kind) {
    case PlaneKind::kGray: return "gray levels";
    case PlaneKind::kWarmth: return "warmth";
    case PlaneKind::kColour: return "colour";
  }
  return "?";
}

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

std::string planeSizeProblem(int width, int height, int64_t maxPixels) {
  char text[96];
  if (width < 1 || height < 1) {
    std::snprintf(text, sizeof text, "no picture to search (frame %d x %d)", width, height);
    return text;
  }
  if (!frameSizeAllowed(width, height) || int64_t{width} * height > maxPixels) {
    std::snprintf(text, sizeof text, "the frame of %d x %d pixels is too large to search", width,
                  height);
    return text;
  }
  return {};
}

MazePlane makePlane(PlaneKind kind, const uint8_t* levels, int width, int height,
                    const PictureArea& area, const MazeTuning::Planes& tuning) {
  MazePlane plane;
  plane.kind = kind;
  if (area.x < 0 || area.y < 0 || area.width < 1 || area.height < 1 ||
      area.x + area.width > width || area.y + area.height > height)
    return plane;  // no picture: nothing to search
  plane.originX = area.x;
  plane.originY = area.y;
  // The full-size levels, smoothed a little for the exact placing.
  plane.full = Grid<float>(area.width, area.height);
  for (int y = 0; y < area.height; ++y) {
    const uint8_t* from = levels + static_cast<size_t>(area.y + y) * static_cast<size_t>(width) +
                          static_cast<size_t>(area.x);
    float* to = plane.full.row(y);
    for (int x = 0; x < area.width; ++x) to[x] = from[x];
  }
  cv::Mat full(area.height, area.width, CV_32F, plane.full.cells.data());
  // Shrunk by averaging (each working pixel the mean of the full pixels it
  // covers), then smoothed.
  cv::Mat work;
  const double factor = std::max(area.width, area.height) / tuning.workingSize;
  if (factor > 1) {
    const int w = std::max(1, static_cast<int>(std::lround(area.width / factor)));
    const int h = std::max(1, static_cast<int>(std::lround(area.height / factor)));
    cv::resize(full, work, cv::Size(w, h), 0, 0, cv::INTER_AREA);
  } else {
    work = full.clone();
  }
  plane.scale = static_cast<double>(area.width) / work.cols;
  cv::GaussianBlur(work, work, cv::Size(0, 0), tuning.smoothing, tuning.smoothing,
                   cv::BORDER_REPLICATE);
  cv::GaussianBlur(full, full, cv::Size(0, 0), tuning.fullSmoothing, tuning.fullSmoothing,
                   cv::BORDER_REPLICATE);
  plane.work = Grid<float>(work.cols, work.rows);
  for (int y = 0; y < work.rows; ++y) {
    const float* from = work.ptr<float>(y);
    std::copy(from, from + work.cols, plane.work.row(y));
  }
  // The flat areas' noise: the median gradient (most of a picture is flat).
  cv::Mat gx, gy, magnitude;
  cv::Sobel(work, gx, CV_32F, 1, 0, 3, 1.0 / 8, 0, cv::BORDER_REPLICATE);
  cv::Sobel(work, gy, CV_32F, 0, 1, 3, 1.0 / 8, 0, cv::BORDER_REPLICATE);
  cv::magnitude(gx, gy, magnitude);
  std::vector<float> all(magnitude.begin<float>(), magnitude.end<float>());
  if (!all.empty()) {
    const auto middle = all.begin() + static_cast<std::ptrdiff_t>(all.size() / 2);
    std::nth_element(all.begin(), middle, all.end());
    plane.noise = *middle;
  }
  return plane;
}

std::vector<MazePlane> searchPlanes(const MazePictures& p, const MazeTuning::Planes& tuning) {
  std::vector<MazePlane> planes;
  const int64_t count = int64_t{p.width} * p.height;
  std::vector<uint8_t> frameGray;
  if (p.gray == nullptr && p.rgb != nullptr) {
    frameGray.resize(static_cast<size_t>(count));
    grayLevels(p.rgb, count, frameGray.data());
  }
  const uint8_t* gray = p.gray != nullptr ? p.gray : frameGray.empty() ? nullptr : frameGray.data();
  if (gray == nullptr) return planes;
  const PictureArea area = pictureInsideBars(gray, p.width, p.height);
  if (area.width < 1 || area.height < 1) return planes;
  planes.push_back(makePlane(PlaneKind::kGray, gray, p.width, p.height, area, tuning));
  if (p.warmth != nullptr) {
    planes.push_back(makePlane(PlaneKind::kWarmth, p.warmth, p.width, p.height, area, tuning));
  } else if (p.rgb != nullptr) {
    std::vector<uint8_t> levels(static_cast<size_t>(count));
    warmthLevels(p.rgb, count, levels.data());
    planes.push_back(makePlane(PlaneKind::kWarmth, levels.data(), p.width, p.height, area, tuning));
    colourLevels(p.rgb, count, levels.data());
    planes.push_back(makePlane(PlaneKind::kColour, levels.data(), p.width, p.height, area, tuning));
  }
  return planes;
}
