#pragma once
// What the scorer's median background makes of a lab scene: the frames it
// samples over the scene's length (kMedianFrames of them, at sampleTimes),
// kept as gray levels and as warmth levels, the per-pixel median of each,
// and the last of those frames in colour. The maze finder searches the
// three. Link `verdaxel_lab_median`.
#include <cstdint>
#include <vector>

#include "analysis/scene_model.h"
#include "tools/lab_scene.h"

struct LabMedian {
  LabMedian(int width, int height);

  int width, height;
  FrameSamples grayFrames, warmthFrames;
  std::vector<uint8_t> gray, warmth;  // the medians, a byte a pixel
  std::vector<uint8_t> lastFrame;     // top-down RGB24
};

// The median background of the scene painter paints (made from scene).
LabMedian labMedian(const LabScene& scene, const LabScenePainter& painter);
