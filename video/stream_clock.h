#pragma once
// Stream time as the video layer counts it: ticks of 100 ns from the start of
// a stream. Also the one reading of a packet's times and of a stream's frame
// rate. Internal to video/: include only from video/*.cpp and the video
// layer's own tests.

#include <cstdint>

#include "video/ffmpeg_handles.h"

constexpr int64_t kTicksPerSecond = 10000000;
constexpr AVRational kTickBase = {1, 10000000};
// Stream times beyond this many ticks either way are not told apart.
constexpr int64_t kFarTicks = int64_t{1} << 60;

// When a packet's frame is shown: its pts, else its dts (AV_NOPTS_VALUE
// when it has neither).
int64_t shownTimestamp(const AVPacket* packet);
// When a packet is decoded: its dts, else its pts.
int64_t decodedTimestamp(const AVPacket* packet);

// The stream's frame rate: the average one, else the real base rate; {0, 1}
// when neither is known.
AVRational streamFrameRate(const AVStream* stream);

// Converts between a stream's timestamps and ticks from its start.
class StreamClock {
 public:
  StreamClock() = default;
  explicit StreamClock(const AVStream* stream) : stream_(stream) {}

  // Ticks from the stream's start, rounded to the nearest; timestamps of a
  // damaged file that lie absurdly far out are held at +-kFarTicks.
  int64_t ticksOf(int64_t timestamp) const;
  // The stream timestamp of a time in ticks, saturated at the int64 range.
  int64_t timestampOf(int64_t ticks) const;
  // One frame's duration from the frame rate; 1/30 s when the rate is unknown.
  int64_t frameTicks() const;

 private:
  const AVStream* stream_ = nullptr;
};
