#pragma once
// Every frame of a video, decoded plainly: for tests that hold the media
// detector's grabs against it.
//
// decodeEveryFrame opens the first video stream with one decoder thread,
// skips nothing, and keeps each frame in presentation order with its time
// on the detector's clock (100 ns ticks from the stream's start) and its
// picture converted as a grab at the frame's own size converts it
// (bottom-up BGR rows of exactly 3 * width bytes). Frames the decoder marks
// as damaged are left out, as the detector leaves them out.

#include <cstdint>
#include <string>
#include <vector>

struct DecodedFrame {
  int64_t ticks = 0;          // presentation time, 100 ns from the stream's start
  std::vector<uint8_t> bits;  // bottom-up BGR, 3 * width * height bytes
};

struct FullDecode {
  int32_t width = 0;  // frame size
  int32_t height = 0;
  std::vector<DecodedFrame> frames;  // in presentation order
};

// False with a message in *error (when not null) when the file cannot be
// opened or decoded.
bool decodeEveryFrame(const std::string& path, FullDecode* out, std::string* error);

// The frame shown at streamTime by the rule of grabs: the one with the
// greatest presentation time not after streamTime, both rounded to 100 ns;
// before the first frame, the first. -1 when there are no frames.
int frameShownAt(const FullDecode& decode, double streamTime);
