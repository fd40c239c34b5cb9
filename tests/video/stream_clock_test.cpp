// Stream time in ticks, a packet's shown and decoded times, and the frame
// rate a stream is read at.

#include "video/stream_clock.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

struct FormatFreer {
  void operator()(AVFormatContext* c) const { avformat_free_context(c); }
};

// A stream with the given time base, start and rates, in a context of its own.
class StreamClockTest : public ::testing::Test {
 protected:
  AVStream* makeStream(AVRational timeBase, int64_t start, AVRational average = {0, 0},
                       AVRational base = {0, 0}) {
    format_.reset(avformat_alloc_context());
    AVStream* stream = avformat_new_stream(format_.get(), nullptr);
    stream->time_base = timeBase;
    stream->start_time = start;
    stream->avg_frame_rate = average;
    stream->r_frame_rate = base;
    return stream;
  }
  std::unique_ptr<AVFormatContext, FormatFreer> format_;
};

TEST_F(StreamClockTest, TicksFromTheStreamStart) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct Case {
    AVRational timeBase;
    int64_t start, timestamp, ticks;
  } const cases[] = {
      {{1, 30}, 0, 0, 0},
      {{1, 30}, 0, 1, 333333},                  // rounded to the nearest
      {{1, 30}, 0, 2, 666667},
      {{1, 30}, AV_NOPTS_VALUE, 30, kTicksPerSecond},  // no start: from 0
      {{1, 90000}, 3600, 3600 + 9000, kTicksPerSecond / 10},
      {{1, 1000}, 46, 46, 0},                   // a stream that starts late
      {{1, 1000}, 46, 0, -460000},              // before its start
      {{1, 1}, 0, kMax, kFarTicks},             // held at the far bound
      {{1, 1}, 5, kMin, -kFarTicks},            // the subtraction overflows
      {{1, 1}, -5, kMax, kFarTicks},
  };
  for (const Case& c : cases) {
    const StreamClock clock(makeStream(c.timeBase, c.start));
    EXPECT_EQ(clock.ticksOf(c.timestamp), c.ticks)
        << c.timeBase.num << "/" << c.timeBase.den << " start " << c.start << " ts " << c.timestamp;
  }
}

TEST_F(StreamClockTest, TimestampsOfTicksRoundTrip) {
  const StreamClock clock(makeStream({1, 30}, 7));
  for (int64_t frame : {0, 1, 29, 30, 10799}) {
    const int64_t ticks = clock.ticksOf(7 + frame);
    EXPECT_EQ(clock.timestampOf(ticks), 7 + frame) << frame;
  }
}

TEST_F(StreamClockTest, FrameRateFallsBackToTheBaseRate) {
  struct Case {
    AVRational average, base, rate;
    int64_t frameTicks;
  } const cases[] = {
      {{30, 1}, {60, 1}, {30, 1}, 333333},
      {{30000, 1001}, {0, 0}, {30000, 1001}, 333667},
      {{0, 0}, {25, 1}, {25, 1}, 400000},
      {{-30, 1}, {15, 1}, {15, 1}, 666667},
      {{30, 0}, {0, 1}, {0, 1}, 333333},     // neither known: 1/30 s a frame
      {{0, 1}, {-1, 1}, {0, 1}, 333333},
      {{1, 1000000000}, {0, 0}, {1, 1000000000}, 10000000000000000},
  };
  for (const Case& c : cases) {
    AVStream* stream = makeStream({1, 1000}, 0, c.average, c.base);
    const AVRational rate = streamFrameRate(stream);
    EXPECT_EQ(rate.num, c.rate.num) << c.average.num << "/" << c.average.den;
    EXPECT_EQ(rate.den, c.rate.den) << c.average.num << "/" << c.average.den;
    EXPECT_EQ(StreamClock(stream).frameTicks(), c.frameTicks) << c.average.num << "/" << c.average.den;
  }
}

TEST(PacketTimesTest, ShownIsPtsElseDtsAndDecodedIsDtsElsePts) {
  constexpr int64_t kNone = AV_NOPTS_VALUE;
  struct Case {
    int64_t pts, dts, shown, decoded;
  } const cases[] = {
      {5, 3, 5, 3}, {kNone, 3, 3, 3}, {5, kNone, 5, 5}, {kNone, kNone, kNone, kNone},
  };
  AVPacket* packet = av_packet_alloc();
  ASSERT_NE(packet, nullptr);
  for (const Case& c : cases) {
    packet->pts = c.pts;
    packet->dts = c.dts;
    EXPECT_EQ(shownTimestamp(packet), c.shown);
    EXPECT_EQ(decodedTimestamp(packet), c.decoded);
  }
  av_packet_free(&packet);
}

}  // namespace
