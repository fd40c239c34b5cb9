// The decoding loop on its own: every frame in presentation order, packets
// the decoder refuses passed over, frames skipped only where no grab can
// show them, single packets decoded by themselves, the step budget, and
// frames far larger than the stream says refused.

#include "video/decoding_loop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/video/decoded_frame.h"
#include "tests/video/video_test_support.h"
#include "video/packet_source.h"
#include "video/result_codes.h"

namespace {

// A feed that hands out the packets of a source, with a packet of junk
// bytes after every `junkEvery` of them.
class JunkFeed : public PacketFeed {
 public:
  JunkFeed(PacketSource& source, int junkEvery) : source_(source), junkEvery_(junkEvery) {}
  ReadStatus read(AVPacket* into, StepBudget& budget) override {
    if (junkEvery_ > 0 && ++count_ % (junkEvery_ + 1) == 0) {
      if (av_new_packet(into, 512) < 0) return ReadStatus::kEndOfStream;
      for (int i = 0; i < 512; ++i) into->data[i] = static_cast<uint8_t>(i * 73 + 11);
      return ReadStatus::kOk;
    }
    return source_.read(into, budget);
  }

 private:
  PacketSource& source_;
  int junkEvery_;
  int count_ = 0;
};

class DecodingLoopTest : public ::testing::Test {
 protected:
  void open(const char* file) {
    ASSERT_EQ(source_.open(testVideo(file).c_str()), S_OK);
    ASSERT_TRUE(loop_.init());
    ASSERT_EQ(loop_.open(source_.stream(), &source_.clock(), Threading::kSlices), S_OK);
  }
  // Frame numbers of every frame next() delivers until it stops; its last status.
  std::vector<int> decodeAll(PacketFeed& feed, ReadStatus* last) {
    std::vector<int> numbers;
    StepBudget budget;
    while ((*last = loop_.next(feed, budget)) == ReadStatus::kOk) {
      numbers.push_back(decodedFrameNumber(loop_.frame()));
    }
    return numbers;
  }
  PacketSource source_;
  DecodingLoop loop_;
};

std::vector<int> zeroTo(int count) {
  std::vector<int> numbers;
  for (int i = 0; i < count; ++i) numbers.push_back(i);
  return numbers;
}

TEST_F(DecodingLoopTest, DeliversEveryFrameInPresentationOrder) {
  struct Case {
    const char* file;
    int frames;
  } const cases[] = {{"h264.mp4", 150}, {"wmv2.wmv", 150}, {"ffv1.avi", 90}, {"mjpeg.avi", 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    DecodingLoopTest::open(c.file);
    ReadStatus last = ReadStatus::kOk;
    EXPECT_EQ(decodeAll(source_, &last), zeroTo(c.frames));
    EXPECT_EQ(last, ReadStatus::kEndOfStream);
    StepBudget budget;
    EXPECT_EQ(loop_.next(source_, budget), ReadStatus::kEndOfStream);
  }
}

// Junk packets between the real ones of an intra-only stream give no frame
// and stop nothing.
TEST_F(DecodingLoopTest, PassesOverPacketsTheDecoderRefuses) {
  open("mjpeg.avi");
  JunkFeed feed(source_, 4);
  ReadStatus last = ReadStatus::kOk;
  EXPECT_EQ(decodeAll(feed, &last), zeroTo(90));
  EXPECT_EQ(last, ReadStatus::kEndOfStream);
}

// With the time asked for at the start every frame is decoded; with it past
// the end the frames that come before one already sent (the B-frames) may
// be skipped, and those that come out are still in order.
TEST_F(DecodingLoopTest, SkipsOnlyFramesBeforeTheTimeAskedFor) {
  open("h264.mp4");
  loop_.setTarget(0, 0);
  ReadStatus last = ReadStatus::kOk;
  EXPECT_EQ(decodeAll(source_, &last), zeroTo(150));
  const int64_t everyFrame = loop_.framesDecoded();

  ASSERT_TRUE(source_.seek(0, true));
  source_.restart();
  loop_.flush();
  loop_.restart();
  loop_.setTarget(kFarTicks, 0);
  const std::vector<int> skipping = decodeAll(source_, &last);
  EXPECT_LT(skipping.size(), 150u);
  EXPECT_EQ(loop_.framesDecoded() - everyFrame, static_cast<int64_t>(skipping.size()));
  for (size_t i = 1; i < skipping.size(); ++i) EXPECT_LT(skipping[i - 1], skipping[i]);
  EXPECT_EQ(skipping.back(), 149);
}

TEST_F(DecodingLoopTest, DecodesOnePacketByItself) {
  open("h264.mp4");
  AvPacketPtr packet(av_packet_alloc());
  StepBudget budget;
  ASSERT_EQ(source_.read(packet.get(), budget), ReadStatus::kOk);
  ASSERT_NE(packet->flags & AV_PKT_FLAG_KEY, 0);
  ASSERT_EQ(loop_.decodeOne(packet.get(), true), ReadStatus::kOk);
  EXPECT_EQ(decodedFrameNumber(loop_.frame()), 0);
  EXPECT_EQ(loop_.framesDecoded(), 1);
  // The next packet in decoding order is no keyframe.
  av_packet_unref(packet.get());
  ASSERT_EQ(source_.read(packet.get(), budget), ReadStatus::kOk);
  ASSERT_EQ(packet->flags & AV_PKT_FLAG_KEY, 0);
  loop_.flush();
  EXPECT_EQ(loop_.decodeOne(packet.get(), true), ReadStatus::kFailed);
  EXPECT_EQ(loop_.framesDecoded(), 1);
}

// A damaged stream may claim a huge picture in mid-stream; each such frame
// would cost its whole size in fresh memory. A 4096 x 2304 picture among
// the frames of a small Motion JPEG stream is refused and passed over.
TEST_F(DecodingLoopTest, RefusesFramesFarLargerThanTheStream) {
  FixtureVideoSpec spec;
  spec.codec = FixtureCodec::kMjpegAvi;
  spec.width = 4096;
  spec.height = 2304;
  spec.frameCount = 1;
  const std::string large =
      (std::filesystem::temp_directory_path() / ("verdaxel-large-" + std::to_string(getpid()) + ".avi"))
          .string();
  std::string error;
  ASSERT_TRUE(writeFixtureVideo(large, spec, [](int, uint8_t*, int) {}, &error)) << error;
  PacketSource largeSource;
  ASSERT_EQ(largeSource.open(large.c_str()), S_OK);
  AvPacketPtr largePacket(av_packet_alloc());
  StepBudget budget;
  ASSERT_EQ(largeSource.read(largePacket.get(), budget), ReadStatus::kOk);
  std::filesystem::remove(large);

  // The small stream's packets with the large picture after every third.
  class LargeFeed : public PacketFeed {
   public:
    LargeFeed(PacketSource& source, const AVPacket* large) : source_(source), large_(large) {}
    ReadStatus read(AVPacket* into, StepBudget& steps) override {
      if (++count_ % 4 == 0) return av_packet_ref(into, large_) < 0 ? ReadStatus::kEndOfStream : ReadStatus::kOk;
      return source_.read(into, steps);
    }

   private:
    PacketSource& source_;
    const AVPacket* large_;
    int count_ = 0;
  };
  open("mjpeg.avi");
  LargeFeed feed(source_, largePacket.get());
  std::vector<int> numbers;
  ReadStatus last = ReadStatus::kOk;
  while ((last = loop_.next(feed, budget)) == ReadStatus::kOk) {
    EXPECT_EQ(loop_.frame()->width, loop_.width());
    numbers.push_back(decodedFrameNumber(loop_.frame()));
  }
  EXPECT_EQ(numbers, zeroTo(90));
  EXPECT_EQ(last, ReadStatus::kEndOfStream);
}

TEST_F(DecodingLoopTest, StepBudgetBoundsDecoding) {
  open("h264.mp4");
  StepBudget budget(20);
  int frames = 0;
  ReadStatus r = ReadStatus::kOk;
  while ((r = loop_.next(source_, budget)) == ReadStatus::kOk) ++frames;
  EXPECT_EQ(r, ReadStatus::kOutOfSteps);
  EXPECT_LT(frames, 20);
}

}  // namespace
