// The packet source on its own: opening, the packets of one stream in file
// order, the keyframes it remembers, seeking and gathering from a keyframe,
// and the step budget.

#include "video/packet_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/video/video_test_support.h"
#include "video/result_codes.h"

namespace {

struct PacketInfo {
  int64_t ticks;  // shown time
  bool key;
  bool operator==(const PacketInfo& o) const { return ticks == o.ticks && key == o.key; }
};

// Reads packets with read() until the end; their shown times and key marks.
std::vector<PacketInfo> readToEnd(PacketSource& source, AVPacket* packet) {
  std::vector<PacketInfo> packets;
  StepBudget budget;
  while (source.read(packet, budget) == ReadStatus::kOk) {
    EXPECT_EQ(packet->stream_index, source.streamIndex());
    packets.push_back({source.clock().ticksOf(shownTimestamp(packet)),
                       (packet->flags & AV_PKT_FLAG_KEY) != 0});
    av_packet_unref(packet);
  }
  return packets;
}

class PacketSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    packet_.reset(av_packet_alloc());
    ASSERT_TRUE(packet_);
  }
  AvPacketPtr packet_;
};

TEST_F(PacketSourceTest, RefusesWhatCannotBeOpened) {
  struct Case {
    std::string path;
    int32_t code;
  } const cases[] = {
      {testVideo("no-such-file.avi"), E_FILE_NOT_FOUND},
      {testVideo("empty.wmv"), VFW_E_INVALID_FILE_FORMAT},
      {testVideo("text.wmv"), VFW_E_INVALID_FILE_FORMAT},
      {std::string(VERDAXEL_TEST_VIDEOS), VFW_E_INVALID_FILE_FORMAT},
  };
  for (const Case& c : cases) {
    PacketSource source;
    EXPECT_EQ(source.open(c.path.c_str()), c.code) << c.path;
    EXPECT_FALSE(source.isOpen()) << c.path;
  }
}

// Every packet of the stream, one per frame, none of another stream; then
// the end, reached as the end of the file.
TEST_F(PacketSourceTest, ReadsThePacketsOfOneStreamInFileOrder) {
  struct Case {
    const char* file;
    int stream;
    size_t packets;
  } const cases[] = {
      {"h264.mp4", 0, 150}, {"wmv2.wmv", 0, 150}, {"ffv1.avi", 0, 90}, {"audio-first.avi", 1, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    PacketSource source;
    ASSERT_EQ(source.open(testVideo(c.file).c_str()), S_OK);
    source.select(c.stream);
    EXPECT_TRUE(source.freshFile());
    const std::vector<PacketInfo> packets = readToEnd(source, packet_.get());
    EXPECT_EQ(packets.size(), c.packets);
    EXPECT_FALSE(source.freshFile());
    EXPECT_TRUE(source.fileEnded());
    ASSERT_FALSE(packets.empty());
    EXPECT_TRUE(packets.front().key);
  }
}

// Seeking to a time and gathering from the last keyframe before it: the
// first packet handed out is that keyframe, and the rest follow in file
// order, as a read from the start gives them. Keyframes read are remembered
// and found again.
TEST_F(PacketSourceTest, GathersFromTheLastKeyframeBeforeTheTime) {
  for (const char* file : {"h264.mp4", "wmv2.wmv", "h264.mkv"}) {
    SCOPED_TRACE(file);
    PacketSource source;
    ASSERT_EQ(source.open(testVideo(file).c_str()), S_OK);
    source.rememberKeyframes(true);
    const std::vector<PacketInfo> all = readToEnd(source, packet_.get());
    ASSERT_GT(all.size(), 30u);
    const int64_t length = static_cast<int64_t>(all.size()) * kTicksPerSecond / 30;
    for (int64_t target : {int64_t{0}, length / 9, length / 3, length / 2 + 1, length * 7 / 8}) {
      SCOPED_TRACE(target);
      size_t key = 0;  // the last keyframe not after target, in file order
      for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].key && all[i].ticks <= target) key = i;
      }
      EXPECT_EQ(source.keyframeBefore(target), all[key].ticks);
      ASSERT_TRUE(source.seek(target, false));
      source.restart();
      StepBudget budget;
      ASSERT_EQ(source.gatherFromKeyframe(target, true, budget), ReadStatus::kOk);
      const std::vector<PacketInfo> rest = readToEnd(source, packet_.get());
      EXPECT_EQ(rest, std::vector<PacketInfo>(all.begin() + static_cast<long>(key), all.end()));
    }
  }
}

TEST_F(PacketSourceTest, StepBudgetBoundsReading) {
  PacketSource source;
  ASSERT_EQ(source.open(testVideo("ffv1.avi").c_str()), S_OK);
  StepBudget budget(3);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(source.read(packet_.get(), budget), ReadStatus::kOk);
    av_packet_unref(packet_.get());
  }
  EXPECT_EQ(source.read(packet_.get(), budget), ReadStatus::kOutOfSteps);
}

}  // namespace
