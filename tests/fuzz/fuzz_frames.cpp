// libFuzzer target: the animal measures and the recording run on a short
// sequence of raw frames, as the scorer runs them on a video's: the median
// background of the frames, the animal measured against it where it can be
// counted (and the floor it rested on mended), then a run of 0.1 s steps
// over the frames through the pixel pipeline, the region counts and the
// scores, and the track's distance and immobility. The input's first bytes
// give the frames' size and the settings, the rest the frames:
//
//   byte 0, 1   width and height, 1 to 64
//   byte 2      frames, 1 to 8, at 10 a second
//   byte 3      bit 0 the animal's side given, bit 1 dark, bit 2 the pixel
//               threshold given, bit 3 following the exposure, bit 4 the
//               centroid rule, bit 5 the maze mask, bit 6 the exclude box,
//               bit 7 the pixel count threshold measured
//   byte 4      pixel threshold; 5 ratio threshold, percent; 6 pixel count
//               threshold, eighths
//   byte 7, 8   the maze's centre x and y, pixels; 9 R, pixels, 0 to 63
//   byte 10     angle, 0.7 degree steps from the vertical (signed)
//   byte 11     skew, degrees (signed, -10 to 10); 12 arm length, pixels
//   byte 13-15  the exclude box's x0, y0 and side, pixels
//   byte 16     the track's median reach, 0 to 3 steps
//   then        the frames' pixels, top row first, red, green and blue; the
//               bytes given are repeated to fill them (none: black)
//
// The values are those the scorer's settings take (its ranges), so that a
// finding is one a user can meet. The frames are small, so that each input
// is quick; no loop here depends on their size but for its bounds. Built with ASan and UBSan; run
// by scripts/fuzz.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "analysis/frame_tracker.h"
#include "analysis/pipeline.h"
#include "analysis/recording_run.h"
#include "analysis/scene_model.h"
#include "analysis/track.h"
#include "tests/fake_frame_detector.h"

namespace {

constexpr size_t kHeader = 17;

struct Input {
  int32_t width = 1, height = 1;
  int frames = 1;
  bool darkGiven = false, dark = false, thresholdGiven = false, countMeasured = false;
  AnalysisSettings settings;
  ExcludeBox box;
  int medianReach = 0;
};

Input readHeader(const uint8_t* d) {
  Input in;
  in.width = 1 + d[0] % 64;
  in.height = 1 + d[1] % 64;
  in.frames = 1 + d[2] % 8;
  const unsigned flags = d[3];
  in.darkGiven = flags & 1;
  in.dark = flags & 2;
  in.thresholdGiven = flags & 4;
  AnalysisSettings& s = in.settings;
  s.followExposure = flags & 8;
  s.decide = (flags & 16) ? DecideRule::kCentroid : DecideRule::kRatio;
  s.mazeMask = flags & 32;
  s.excludeBox = flags & 64;
  in.countMeasured = flags & 128;
  s.pixelThreshold = d[4];
  s.ratioThreshold = d[5] % 101;
  s.pixelCountThreshold = 8 * d[6];
  s.boundaryX0 = d[7];
  s.boundaryY0 = d[8];
  s.boundaryR = d[9] % 64;
  s.angle = static_cast<int8_t>(d[10]) * 0.7;
  if (!(s.angle > -90)) s.angle += 180;
  s.skew = static_cast<int8_t>(d[11]) % 11;
  s.armLength = d[12];
  in.box = ExcludeBox{double(d[13]), double(d[14]), double(d[15]), double(d[15] / 2)};
  in.medianReach = d[16] % 4;
  return in;
}

// Top-down RGB frames from the input's pixel bytes, repeated to fill them.
std::vector<uint8_t> framesFrom(const uint8_t* data, size_t size, size_t bytes) {
  std::vector<uint8_t> frames(bytes, 0);
  for (size_t at = 0; size > 0 && at < bytes; at += size) {
    std::memcpy(frames.data() + at, data, std::min(size, bytes - at));
  }
  return frames;
}

// The frames as the grab gives them: bottom-up rows of blue, green, red.
std::vector<uint8_t> asGrabbed(const std::vector<uint8_t>& rgb, int32_t width, int32_t height,
                               int frames) {
  std::vector<uint8_t> grabbed(rgb.size());
  const size_t row = size_t{3} * static_cast<size_t>(width);
  for (int f = 0; f < frames; ++f) {
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* from = rgb.data() + (static_cast<size_t>(f) * height + y) * row;
      uint8_t* to = grabbed.data() + (static_cast<size_t>(f) * height + (height - 1 - y)) * row;
      for (const uint8_t* end = from + row; from != end; from += 3, to += 3) {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
      }
    }
  }
  return grabbed;
}

void fail(const char* what) {
  std::fprintf(stderr, "fuzz_frames: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  Input in = readHeader(data);
  AnalysisSettings& settings = in.settings;
  const int32_t width = in.width, height = in.height;
  const int64_t pixels = int64_t{width} * height;
  const std::vector<uint8_t> rgb =
      framesFrom(data + kHeader, size - kHeader, static_cast<size_t>(3 * pixels * in.frames));

  // The median background and the animal against it.
  FrameSamples samples(width, height, in.frames);
  for (int f = 0; f < in.frames; ++f) {
    if (!samples.add(rgb.data() + 3 * pixels * f)) fail("a frame was not kept");
  }
  std::vector<uint8_t> background(static_cast<size_t>(pixels));
  samples.median(background.data());
  const ExcludedPixels blanked =
      settings.excludeBox ? excludedPixels(in.box, width, height) : ExcludedPixels{};
  const std::vector<uint8_t> area = countableArea(width, height, settings, blanked);
  if (settings.followExposure) samples.followExposure(background.data(), area.data());
  AnimalHints hints;
  if (in.darkGiven) hints.dark = in.dark;
  if (in.thresholdGiven) hints.pixelThreshold = static_cast<int>(settings.pixelThreshold);
  const double r = settings.boundaryR;
  hints.reach = 2.0 * r;
  hints.leastPixels = kLeastBodyShare * r * r;
  AnimalEstimate animal = estimateAnimal(samples, background.data(), area.data(), hints);
  if (animal.found) {
    const int64_t mended =
        mendRestingAnimal(samples, background.data(), area.data(), animal.dark, animal.movingLevel,
                          animal.pixelThreshold, kAnimalShare * animal.animalPixels);
    if (mended < 0 || mended > pixels) fail("more pixels mended than the picture has");
    if (mended > 0) {
      hints.dark = animal.dark;
      animal = estimateAnimal(samples, background.data(), area.data(), hints);
    }
  }
  if (animal.found) {
    if (animal.pixelThreshold < 0 || animal.pixelThreshold > 255)
      fail("pixel threshold out of 0..255");
    // A measured threshold leaves the noise small beside the animal: at most
    // half its pixels are needed to decide. At a threshold given by hand the
    // noise may need more than the animal has, which the scorer reports as
    // tracking it is unsure of.
    if (animal.animalPixels > pixels || animal.pixelCountThreshold < 1 ||
        (!in.thresholdGiven &&
         animal.pixelCountThreshold > kMostNeededShare * animal.animalPixels)) {
      fail("pixel count threshold not one the animal's pixels allow");
    }
    settings.invertLevels = animal.dark;
    if (!in.thresholdGiven) settings.pixelThreshold = animal.pixelThreshold;
    if (in.countMeasured) settings.pixelCountThreshold = animal.pixelCountThreshold;
  }

  // The run over the frames, grabbed as a video's.
  FrameTracker tracker(1, 1);
  if (!prepareTracker(tracker, width, height)) fail("no buffers for a small frame");
  auto detector = std::make_unique<FakeFrameDetector>();
  detector->pixels = asGrabbed(rgb, width, height, in.frames);
  detector->length = 0.1 * in.frames;
  tracker.mediaDet = std::move(detector);
  tracker.streamLength = 0.1 * in.frames;
  tracker.failureLog = nullptr;
  tracker.measureCentroid = true;
  std::copy(background.begin(), background.end(), tracker.backgroundBuf.get());
  tracker.buildExclusionMask(in.box);

  RecordingRun run(tracker, settings.ratioThreshold);
  std::vector<TrackPoint> track;
  track.reserve(static_cast<size_t>(in.frames) + 2);
  double position = 0;
  int steps = 0;
  while (run.mayBeginStep() && tracker.streamLength > position) {
    run.beginStep(position, kPlaybackStep);
    const bool analysed = processFrame(tracker, settings, position, PipelineOutputs::kCountsOnly);
    run.scoreStep(analysed, kPlaybackStep);
    if (++steps > in.frames + 1) fail("the run went on past the frames");
    if (analysed) track.push_back(trackPointOf(tracker));
  }
  const RunScores& scores = run.scores();
  if (scores.openArmTime > scores.totalTime + 1e-9 || scores.totalTime > scores.elapsed + 1e-9) {
    fail("more time counted than recorded");
  }
  if (scores.closedEntries + scores.openEntries > steps) fail("more entries than steps");

  TrackTuning tuning;
  tuning.medianReach = in.medianReach;
  std::vector<TrackStepValues> values;
  const TrackMeasures measures = measureTrack(track, kPlaybackStep, r, tuning, &values);
  if (!(measures.distance >= 0) || !(measures.immobileTime >= 0)) fail("negative distance or time");
  if (!values.empty() && values.size() != track.size()) fail("values not one per point");
  return 0;
}
