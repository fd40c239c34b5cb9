#pragma once
// The first stage: the pictures the maze is searched in. A maze stands out
// of its surround by brightness (the gray levels), by warmth (wood on a
// blue-gray desk: red - blue) or by colour (green - magenta, where a
// colour frame is given). Each plane is searched by itself; its full-size
// levels are kept for the last, exact placing.
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/maze/grid.h"
#include "analysis/maze/rules.h"
#include "analysis/maze/tuning.h"


struct MazePlane {
  PlaneKind kind = PlaneKind::kGray;
  Grid<float> full;    // the levels inside any bars, full size, smoothed by fullSmoothing
  Grid<float> work;    // shrunk to the working size and smoothed
  double scale = 1;    // full pixels per working pixel
  double noise = 0;    // median gradient of the working levels: the flat areas' noise
  int originX = 0;     // where full's first pixel lies in the frame (bars cut off)
  int originY = 0;
};

// What the scorer has of a video: the median of its frames' gray levels
// and warmth, and one colour frame (red, green, blue); any may be null.
struct MazePictures {
  const uint8_t* gray = nullptr;
  const uint8_t* warmth = nullptr;
  const uint8_t* rgb = nullptr;
  int width = 0;
  int height = 0;
};

// The picture inside black (or any one-level) bars: a 4:3 picture in a 16:9
// frame, or the reverse. A column (row) at the frame's edge is bar when all
// but 1% of its pixels lie within a few levels of the edge column's median,
// and so is each next one inwards that does. Bars come in pairs of about one
// width on opposite sides (a single dark or clipped edge is the scene's),
// each at most 0.4 of the frame's width (height). A bar's edge would be the
// longest straight edge in the frame, and no arm.
struct PictureArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
PictureArea pictureInsideBars(const uint8_t* gray, int width, int height);

// The planes to search, in the order they are tried: the gray median, the
// warmth median, then those of the colour frame where the medians are
// missing, and its colour. All cut to the picture inside the gray levels'
// bars. The sizes must be checked before (planeSizeProblem).
std::vector<MazePlane> searchPlanes(const MazePictures& pictures, const MazeTuning::Planes& tuning);

// One plane from one byte per pixel of width x height (the area cut out).
MazePlane makePlane(PlaneKind kind, const uint8_t* levels, int width, int height,
                    const PictureArea& area, const MazeTuning::Planes& tuning);

// Why pictures of this size cannot be searched, empty when they can.
std::string planeSizeProblem(int width, int height, int64_t maxPixels);
