#pragma once
// For the tests of the video layer's parts, which handle FFmpeg's frames:
// the frame number painted into a decoded frame.

#include <cstdint>
#include <vector>

#include "tools/fixture_video.h"
#include "video/frame_conversion.h"

// The painted number; -1 when unreadable, -2 when the frame cannot be converted.
inline int decodedFrameNumber(const AVFrame* frame) {
  BitmapWriter writer;
  std::vector<uint8_t> bitmap(40 + 3 * static_cast<size_t>(frame->width) * frame->height);
  if (writer.write(frame, bitmap.data(), frame->width, frame->height) != S_OK) return -2;
  return readFrameIdentity(bitmap.data() + 40, frame->width, frame->height);
}
