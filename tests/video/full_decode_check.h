#pragma once
// Grabs held against a plain decode of every frame (tools/full_decode.h):
// each grab must deliver, bit for bit, the frame that the rule of grabs
// picks from the full decode's presentation times. For proving that what a
// detector leaves undecoded, or decodes on other threads, changes no frame
// shown.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/video/video_test_support.h"
#include "tools/full_decode.h"

// Times of a recording run from start: start, start + 0.1, ... (a running
// sum, as the recording loop makes it) while before end.
inline std::vector<double> stepTimes(double start, double end) {
  std::vector<double> times;
  for (double t = start; t < end; t += 0.1) times.push_back(t);
  return times;
}

// Grabs each time in order with reader and compares every grab with the
// full decode's frame for that time; the first difference fails, naming the
// time and the frame numbers painted into both.
inline ::testing::AssertionResult grabsMatchFullDecode(FrameReader& reader,
                                                       const FullDecode& reference,
                                                       const std::vector<double>& times) {
  if (reader.width() != reference.width || reader.height() != reference.height) {
    return ::testing::AssertionFailure() << "frame size " << reader.width() << "x"
                                         << reader.height() << ", full decode "
                                         << reference.width << "x" << reference.height;
  }
  for (double t : times) {
    const int32_t r = reader.grab(t);
    if (r < 0) return ::testing::AssertionFailure() << "grab at t=" << t << " failed: " << r;
    const int index = frameShownAt(reference, t);
    const DecodedFrame& want = reference.frames[static_cast<size_t>(index)];
    if (std::memcmp(reader.bits(), want.bits.data(), want.bits.size()) != 0) {
      return ::testing::AssertionFailure()
             << "t=" << t << ": grabbed frame " << reader.frameNumber() << " differs from frame "
             << readFrameIdentity(want.bits.data(), reference.width, reference.height)
             << " of the full decode (shown from " << static_cast<double>(want.ticks) / 1e7
             << " s)";
    }
  }
  return ::testing::AssertionSuccess();
}
