#pragma once
// A media detector that serves frames held in memory, or fails every grab;
// and a tracker made ready for it as a successful open leaves one.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "analysis/frame_tracker.h"
#include "video/media_detector.h"

class FakeFrameDetector : public MediaDetector {
 public:
  // The frames' bottom-up BGR rows, as grabbed, one frame after another:
  // the grab at a time gets the frame shown then at the frame rate, the
  // last one past the end. A single frame is every time's.
  std::vector<uint8_t> pixels;
  double fps = 10;              // frames per second
  double length = 10;           // the stream's length, seconds
  int32_t failCode = 0;         // negative: every grab fails with it
  int grabs = 0;                // grabs asked for
  double lastTime = -1;         // stream time of the last grab

  int32_t putFilename(const char*) override { return S_OK; }
  int32_t getOutputStreams(int32_t* count) override {
    *count = 1;
    return S_OK;
  }
  int32_t putCurrentStream(int32_t) override { return S_OK; }
  int32_t getStreamType(MediaGuid* type) override {
    *type = MEDIATYPE_Video;
    return S_OK;
  }
  int32_t getFrameRate(double* rate) override {
    *rate = fps;
    return S_OK;
  }
  int32_t getStreamLength(double* seconds) override {
    *seconds = length;
    return S_OK;
  }
  int32_t getStreamMediaType(MediaType*) override { return E_FAIL; }
  int32_t getBitmapBits(double streamTime, int32_t* size, uint8_t* buffer, int32_t width,
                        int32_t height) override {
    ++grabs;
    lastTime = streamTime;
    if (failCode < 0) return failCode;
    const int32_t bytes = 40 + 3 * width * height;
    if (buffer == nullptr) {
      *size = bytes;
      return S_OK;
    }
    const size_t frameBytes = static_cast<size_t>(bytes - 40);
    const size_t frames = frameBytes == 0 ? 0 : pixels.size() / frameBytes;
    size_t index = 0;
    if (frames > 1 && streamTime > 0) {
      // A thousandth of a frame early still shows the frame: 0.1 s steps add up to a little less.
      index = std::min(frames - 1, static_cast<size_t>(std::min(std::floor(streamTime * fps + 1e-3),
                                                                double(frames))));
    }
    std::memcpy(buffer + 40, pixels.data() + index * frameBytes,
                std::min(pixels.size() - std::min(pixels.size(), index * frameBytes), frameBytes));
    return S_OK;
  }
};

// Gives the tracker buffers of width x height and a frame buffer that holds
// one grabbed frame, as a successful open leaves them.
inline bool prepareTracker(FrameTracker& t, int32_t width, int32_t height) {
  t.width = width;
  t.height = height;
  if (!t.allocateBuffers()) return false;
  t.frameBufferSize = 40 + t.byteCount;
  t.frameBuffer.reset(new uint8_t[t.frameBufferSize]());
  t.frameBits = t.frameBuffer.get() + 40;
  return true;
}

// Sets picture pixel (x, y) of a bottom-up BGR frame of the given size.
inline void setFramePixel(uint8_t* frame, int32_t width, int32_t height, int32_t x, int32_t y,
                          uint8_t r, uint8_t g, uint8_t b) {
  uint8_t* p = frame + 3 * ((height - 1 - y) * width + x);
  p[0] = b;
  p[1] = g;
  p[2] = r;
}
