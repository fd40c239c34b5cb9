// The positioning policy on its own, over a packet source: which frame is
// shown at a time, and what reaching it costs in decoded frames.

#include "video/frame_positioner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/video/decoded_frame.h"
#include "tests/video/video_test_support.h"
#include "video/result_codes.h"

namespace {

class FramePositionerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(positioner_.init()); }
  void open(const char* file) {
    positioner_.close();  // as the detector does before it opens another file
    ASSERT_EQ(source_.open(testVideo(file).c_str()), S_OK);
    ASSERT_EQ(positioner_.open(), S_OK);
  }
  // Shows the frame at `seconds`; its painted number (-3: show failed).
  int frameAt(double seconds) {
    if (positioner_.show(std::llround(seconds * kTicksPerSecond)) != S_OK) return -3;
    return decodedFrameNumber(positioner_.shownFrame());
  }
  int64_t decoded() const { return positioner_.decoder().framesDecoded(); }

  PacketSource source_;
  FramePositioner positioner_{source_};
};

// Frame n is shown from n / fps on; before the first frame the first, past
// the last the last. Forward, backward and jumping all agree, and the time
// of the frame shown is the frame's own.
TEST_F(FramePositionerTest, ShowsTheLatestFrameNotAfterTheTime) {
  struct Case {
    const char* file;
    double fps;
    int frames;
  } const cases[] = {
      {"h264.mp4", 30, 150}, {"wmv2.wmv", 30, 150}, {"ffv1.avi", 30, 90}, {"h264-25fps.mp4", 25, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    open(c.file);
    std::vector<int> order;
    for (int n = 0; n < c.frames; n += 7) order.push_back(n);
    for (int n = c.frames - 1; n >= 0; n -= 11) order.push_back(n);
    for (int n : {3, 120, 4, 44, 45, 17}) order.push_back(n % c.frames);
    for (int n : order) {
      EXPECT_EQ(frameAt((n + 0.5) / c.fps), n);
      // ASF keeps times in milliseconds.
      EXPECT_NEAR(static_cast<double>(positioner_.shownTicks()), n * kTicksPerSecond / c.fps,
                  kTicksPerSecond / 1000)
          << n;
      if (n < c.frames - 1) {
        EXPECT_FALSE(positioner_.atLastFrame()) << n;
      }
    }
    EXPECT_EQ(frameAt(1000.0), c.frames - 1);
    EXPECT_TRUE(positioner_.atLastFrame());
    EXPECT_EQ(frameAt(0.0), 0);
  }
}

// Forward steps decode each frame once; every frame a keyframe decodes only
// the frames shown.
TEST_F(FramePositionerTest, ForwardStepsDecodeEachFrameAtMostOnce) {
  struct Case {
    const char* file;
    int64_t mostDecoded;  // for the 30 grabs at 0.1 s steps over 3 s
  } const cases[] = {{"h264.mp4", 92}, {"wmv2.wmv", 92}, {"ffv1.avi", 30}, {"mjpeg.avi", 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    open(c.file);
    const int64_t before = decoded();
    double t = 0.0;
    for (int k = 0; k < 30; ++k, t += 0.1) EXPECT_EQ(frameAt(t), 3 * k) << k;
    EXPECT_LE(decoded() - before, c.mostDecoded);
  }
}

// A stream is walked over packets until the first packet that is no
// keyframe; from then on every frame is decoded, and the frames shown are
// the same.
TEST_F(FramePositionerTest, AStreamThatIsNotKeyframesOnlyIsDecodedInFull) {
  open("h264.mkv");
  for (int n : {0, 1, 2, 40, 7, 59}) EXPECT_EQ(frameAt((n + 0.5) / 30), n);
}

// An AVI of MPEG-4 with B-frames times its reference frames by nothing but
// their place, and the decoder hands out the last one, drained at the end,
// with no time at all. Reached by a seek to the keyframe just before the
// end, that frame is timed where the seek landed, not at 0 s: else it
// passed for the first frame, and no later grab would seek away from it.
TEST_F(FramePositionerTest, AnUntimedLastFrameReachedBySeekingIsTimedNearTheEnd) {
  struct Case {
    const char* file;
    double fps;
    int frames;
  } const cases[] = {{"mpeg4.avi", 30, 90},
                     {"steps-mpeg4-25.avi", 25, 100},
                     {"steps-mpeg4-29.97.avi", 30000.0 / 1001, 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    open(c.file);
    for (double past : {1000.0, (c.frames + 2) / c.fps}) {
      EXPECT_EQ(frameAt(past), c.frames - 1);
      EXPECT_TRUE(positioner_.atLastFrame());
      EXPECT_GE(static_cast<double>(positioner_.shownTicks()),
                (c.frames - 3) * kTicksPerSecond / c.fps);
      EXPECT_EQ(frameAt(0.0), 0);
      EXPECT_FALSE(positioner_.atLastFrame());
      // The decoder times each frame of these files one frame late.
      EXPECT_EQ(frameAt(21.5 / c.fps), 20);
    }
  }
}

}  // namespace
