// Grabs at 0.1 s steps deliver, bit for bit, the frames a plain decode of
// every frame gives, on codecs whose frames refer to later ones (H.264 with
// B-frames and B-pyramid, MPEG-4 Part 2 with B-frames) and on WMV, at 30,
// 29.97, 25 and 15 frames a second: whatever the detector leaves undecoded
// or decodes on other threads changes no frame shown.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/video/full_decode_check.h"
#include "tests/video/video_test_support.h"
#include "tools/full_decode.h"

namespace {

struct StepVideo {
  const char* file;
  int fpsNum, fpsDen;
  int frames;
  // The container gives every frame its own presentation time to better
  // than a millisecond, so frame n is shown from n / fps s. Not so for
  // ASF at 29.97 (times in whole milliseconds) nor for MPEG-4 with
  // B-frames in AVI (only decoding times are stored).
  bool framesOnTheirOwnTimes;
};

const StepVideo kStepVideos[] = {
    {"steps-h264-30.mp4", 30, 1, 120, true},
    {"steps-h264-29.97.mp4", 30000, 1001, 120, true},
    {"steps-h264-25.mp4", 25, 1, 100, true},
    {"steps-h264-15.mp4", 15, 1, 60, true},
    {"steps-mpeg4-30.avi", 30, 1, 120, false},
    {"steps-mpeg4-29.97.avi", 30000, 1001, 120, false},
    {"steps-mpeg4-25.avi", 25, 1, 100, false},
    {"steps-mpeg4-15.avi", 15, 1, 60, false},
    {"steps-wmv2-30.wmv", 30, 1, 120, true},
    {"steps-wmv2-29.97.wmv", 30000, 1001, 120, false},
    {"steps-wmv2-25.wmv", 25, 1, 100, true},
    {"steps-wmv2-15.wmv", 15, 1, 60, true},
};

class FullDecodeTest : public ::testing::TestWithParam<StepVideo> {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(decodeEveryFrame(testVideo(GetParam().file), &reference_, &error)) << error;
  }

  double length() const {
    return static_cast<double>(GetParam().frames) * GetParam().fpsDen / GetParam().fpsNum;
  }

  FullDecode reference_;
};

// The full decode holds every frame once, in order: it is the reference.
TEST_P(FullDecodeTest, ReferenceHoldsEveryFrameInOrder) {
  const StepVideo& v = GetParam();
  ASSERT_EQ(static_cast<int>(reference_.frames.size()), v.frames);
  for (int n = 0; n < v.frames; ++n) {
    const DecodedFrame& frame = reference_.frames[static_cast<size_t>(n)];
    EXPECT_EQ(readFrameIdentity(frame.bits.data(), reference_.width, reference_.height), n);
    if (v.framesOnTheirOwnTimes) {
      // Frame n from n / fps s, to the millisecond (ASF's precision).
      const double start = static_cast<double>(n) * v.fpsDen / v.fpsNum;
      EXPECT_NEAR(static_cast<double>(frame.ticks) / 1e7, start, 5e-4) << "frame " << n;
    }
  }
}

// A recording run from the start, past the end.
TEST_P(FullDecodeTest, RecordingStepsFromTheStart) {
  FrameReader reader;
  ASSERT_EQ(reader.open(testVideo(GetParam().file)), S_OK);
  EXPECT_TRUE(grabsMatchFullDecode(reader, reference_, stepTimes(0.0, length() + 0.25)));
}

// As the scorer runs: the background at 1 s, then the run from the start.
TEST_P(FullDecodeTest, BackgroundThenRecordingSteps) {
  FrameReader reader;
  ASSERT_EQ(reader.open(testVideo(GetParam().file)), S_OK);
  std::vector<double> times = {1.0};
  for (double t : stepTimes(0.0, length())) times.push_back(t);
  EXPECT_TRUE(grabsMatchFullDecode(reader, reference_, times));
}

// A run started between keyframes, at times between frames' starts.
TEST_P(FullDecodeTest, RecordingStepsFromTheMiddle) {
  FrameReader reader;
  ASSERT_EQ(reader.open(testVideo(GetParam().file)), S_OK);
  EXPECT_TRUE(grabsMatchFullDecode(reader, reference_, stepTimes(1.55, length())));
}

// The rule of grabs, frame by frame: at each 0.1 s step the frame whose
// time span holds it, where frames have their own times.
TEST_P(FullDecodeTest, StepsShowTheFrameOfTheirTime) {
  const StepVideo& v = GetParam();
  if (!v.framesOnTheirOwnTimes) GTEST_SKIP() << "frames not stored at their own times";
  FrameReader reader;
  ASSERT_EQ(reader.open(testVideo(v.file)), S_OK);
  for (double t : stepTimes(0.0, length() + 0.25)) {
    // The last frame n with n / fps <= t, after rounding both to 100 ns.
    const long long target = std::llround(t * 1e7);
    int want = 0;
    while (want + 1 < v.frames &&
           std::llround((want + 1) * 1e7 * v.fpsDen / v.fpsNum) <= target) {
      ++want;
    }
    EXPECT_EQ(reader.frameAt(t), want) << "t=" << t;
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, FullDecodeTest, ::testing::ValuesIn(kStepVideos),
                         [](const ::testing::TestParamInfo<StepVideo>& param) {
                           return testNameOf(param.param.file);
                         });

}  // namespace
