// Finding the next frame ahead on a thread of its own changes nothing but
// the time a run takes: the frames, their times and the last-frame mark are
// those found on the caller's thread, steady or jumping about, clean or
// damaged (whose frames depend on what was read before).
#include <gtest/gtest.h>

#include <sched.h>

#include <string>
#include <vector>

#include "tests/video/video_test_support.h"
#include "video/video_thread.h"

namespace {

struct Grabbed {
  int32_t result = 0;
  uint64_t hash = 0;
  double time = -1;
  bool last = false;
  bool operator==(const Grabbed& o) const {
    return result == o.result && hash == o.hash && time == o.time && last == o.last;
  }
};

// Steady forward past the end, back to the start, steady again from an odd
// time, a grab off the step, and steady again.
std::vector<double> pattern(double length) {
  std::vector<double> times;
  for (double t = 0; t < length + 0.5; t += 0.1) times.push_back(t);
  for (double t : {0.0, 0.05, 0.25, 0.45, 0.65, 0.7, 0.8, 0.9, 2.0, 2.1, 2.2, 1.1, 1.2, 1.3}) {
    times.push_back(t);
  }
  return times;
}

std::vector<Grabbed> grabAll(const std::string& file, int videosAtOnce, int64_t* decoded) {
  setVideosReadAtOnce(videosAtOnce);
  FrameReader reader;
  EXPECT_EQ(reader.open(file), S_OK);
  double length = 0;
  reader.detector().getStreamLength(&length);
  std::vector<Grabbed> out;
  for (double t : pattern(length)) {
    Grabbed g;
    g.result = reader.grab(t);
    if (g.result >= 0) {
      g.hash = reader.pixelHash();
      EXPECT_EQ(reader.detector().getGrabbedFrame(&g.time, &g.last), S_OK);
    }
    out.push_back(g);
  }
  *decoded = reader.detector().framesDecoded();
  setVideosReadAtOnce(1);
  return out;
}

bool twoCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) >= 2;
}

// Told that many videos are read at once, no video has a core to spare.
constexpr int kNoCoreToSpare = 1 << 20;

TEST(ShowAheadTest, ChangesNothingButTheTime) {
  if (!twoCores()) GTEST_SKIP() << "one core: nothing is found ahead";
  // B-frames, the ASF container, intra-only frames, and damage.
  for (const char* name : {"h264.mp4", "wmv2.wmv", "mjpeg.avi", "corrupt.mp4", "steps-mpeg4-29.97.avi"}) {
    SCOPED_TRACE(name);
    int64_t decodedAlone = 0, decodedAhead = 0;  // the same calls: the same frames
    const std::vector<Grabbed> alone = grabAll(testVideo(name), kNoCoreToSpare, &decodedAlone);
    const std::vector<Grabbed> ahead = grabAll(testVideo(name), 1, &decodedAhead);
    ASSERT_EQ(ahead.size(), alone.size());
    for (size_t i = 0; i < alone.size(); ++i) EXPECT_TRUE(ahead[i] == alone[i]) << "grab " << i;
    EXPECT_TRUE(alone.back().result >= 0);
    EXPECT_EQ(decodedAhead, decodedAlone);
  }
}

// Once the step is steady, each grab's next frame is decoded before it is
// asked for, on a thread or not.
TEST(ShowAheadTest, SteadyGrabsFindTheNextFrameAhead) {
  for (const int videosAtOnce : {1, kNoCoreToSpare}) {
    setVideosReadAtOnce(videosAtOnce);
    FrameReader reader;
    ASSERT_EQ(reader.open(testVideo("mjpeg.avi")), S_OK);  // one frame decoded per grab
    for (int k = 0; k < 6; ++k) {
      ASSERT_EQ(reader.grab(0.1 * k), S_OK);
      // From the third grab on the step is steady.
      const int64_t expected = k + 1 + (k >= 2 ? 1 : 0);
      EXPECT_EQ(reader.detector().framesDecoded(), expected) << "grab " << k;
    }
  }
  setVideosReadAtOnce(1);
}

}  // namespace
