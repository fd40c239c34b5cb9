#include "tools/lab_median.h"

LabMedian::LabMedian(int w, int h)
    : width(w),
      height(h),
      grayFrames(w, h, kMedianFrames),
      warmthFrames(w, h, kMedianFrames, SampleLevels::kWarmth),
      gray(static_cast<size_t>(w) * static_cast<size_t>(h)),
      warmth(gray.size()),
      lastFrame(gray.size() * 3) {}

LabMedian labMedian(const LabScene& scene, const LabScenePainter& painter) {
  LabMedian m(scene.width, scene.height);
  for (const double t : sampleTimes(0, scene.seconds, kMedianFrames)) {
    painter.paintFrame(static_cast<int>(t * scene.fps), m.lastFrame.data(), 3 * scene.width);
    m.grayFrames.add(m.lastFrame.data());
    m.warmthFrames.add(m.lastFrame.data());
  }
  m.grayFrames.median(m.gray.data());
  m.warmthFrames.median(m.warmth.data());
  return m;
}
