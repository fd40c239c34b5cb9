// Frames no grab needs are passed over without decoding when nothing refers
// to them (B-frames); the frames grabbed are still exactly those a plain
// decode of every frame shows at each time: H.264 with a B-pyramid and
// MPEG-4 Part 2 with B-frames (in MP4, whose packets carry their times, and
// in AVI, whose packets do not), and WMV2, at 30, 29.97, 25 and 15 fps.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/video/video_test_support.h"
#include "video/frame_conversion.h"
#include "video/stream_clock.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 192;
constexpr int kHeight = 144;
constexpr double kSeconds = 3.0;

struct FormatCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};

// Every frame of the file's first stream, decoded by one plain decoder on
// one thread, each with its time in ticks and its grabbed-frame bytes.
struct Reference {
  std::vector<int64_t> ticks;
  std::vector<std::vector<uint8_t>> bitmaps;

  // The bytes a grab at `seconds` must give: the last frame not after it.
  const std::vector<uint8_t>& at(double seconds) const {
    const int64_t target = std::llround(seconds * kTicksPerSecond);
    size_t shown = 0;
    for (size_t i = 0; i < ticks.size(); ++i) {
      if (ticks[i] <= target) shown = i;
    }
    return bitmaps[shown];
  }
};

bool decodeEveryFrame(const std::string& path, Reference* out) {
  AVFormatContext* opened = nullptr;
  if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0) return false;
  std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
  if (avformat_find_stream_info(format.get(), nullptr) < 0) return false;
  const AVStream* stream = format->streams[0];
  const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
  AvCodecPtr codec(avcodec_alloc_context3(decoder));
  if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0) return false;
  codec->pkt_timebase = stream->time_base;
  codec->thread_count = 1;
  if (avcodec_open2(codec.get(), decoder, nullptr) < 0) return false;
  const StreamClock clock(stream);
  AvPacketPtr packet(av_packet_alloc());
  AvFramePtr frame(av_frame_alloc());
  BitmapWriter writer;
  bool ended = false;
  while (true) {
    const int r = avcodec_receive_frame(codec.get(), frame.get());
    if (r == 0) {
      std::vector<uint8_t> bitmap(40 + 3 * kWidth * kHeight);
      if (writer.write(frame.get(), bitmap.data(), kWidth, kHeight) != S_OK) return false;
      // A frame without a time follows the one before by a frame's duration.
      const int64_t ts = frame->best_effort_timestamp;
      out->ticks.push_back(ts != AV_NOPTS_VALUE ? clock.ticksOf(ts)
                           : out->ticks.empty() ? 0
                                                : out->ticks.back() + clock.frameTicks());
      out->bitmaps.push_back(std::move(bitmap));
      continue;
    }
    if (r == AVERROR_EOF) return !out->ticks.empty();
    if (r != AVERROR(EAGAIN) || ended) return false;
    if (av_read_frame(format.get(), packet.get()) < 0) {
      avcodec_send_packet(codec.get(), nullptr);
      ended = true;
      continue;
    }
    if (packet->stream_index == 0 && avcodec_send_packet(codec.get(), packet.get()) < 0) return false;
    av_packet_unref(packet.get());
  }
}

struct Case {
  const char* name;
  FixtureCodec codec;
  bool bPyramid;
  bool skips;  // B-frames whose times the packets tell: some are passed over
};
const Case kCases[] = {
    {"h264-bpyramid.mp4", FixtureCodec::kH264Mp4, true, true},
    {"mpeg4.mp4", FixtureCodec::kMpeg4Mp4, false, true},
    {"mpeg4.avi", FixtureCodec::kMpeg4Avi, false, false},
    {"wmv2.wmv", FixtureCodec::kWmv2Wmv, false, false},
};
struct Rate {
  int num, den;
};
const Rate kRates[] = {{30, 1}, {30000, 1001}, {25, 1}, {15, 1}};

class FrameSkippingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new fs::path(fs::temp_directory_path() /
                           ("verdaxel-skipping-" + std::to_string(getpid())));
    fs::create_directories(*folder_);
  }
  static void TearDownTestSuite() {
    fs::remove_all(*folder_);
    delete folder_;
    folder_ = nullptr;
  }
  static fs::path* folder_;
};
fs::path* FrameSkippingTest::folder_ = nullptr;

TEST_F(FrameSkippingTest, GrabsEqualAPlainDecodeOfEveryFrame) {
  for (const Case& c : kCases) {
    for (const Rate& rate : kRates) {
      const double fps = static_cast<double>(rate.num) / rate.den;
      const std::string path =
          (*folder_ / (std::to_string(rate.num) + "-" + c.name)).string();
      SCOPED_TRACE(path);
      FixtureVideoSpec spec;
      spec.codec = c.codec;
      spec.width = kWidth;
      spec.height = kHeight;
      spec.fpsNum = rate.num;
      spec.fpsDen = rate.den;
      spec.frameCount = static_cast<int>(kSeconds * fps);
      spec.keyframeInterval = 24;
      spec.bPyramid = c.bPyramid;
      std::string error;
      ASSERT_TRUE(writeFixtureVideo(
          path, spec,
          [](int frame, uint8_t* rgb, int stride) { paintFrameIdentity(frame, rgb, stride, kWidth, kHeight); },
          &error))
          << error;
      Reference reference;
      ASSERT_TRUE(decodeEveryFrame(path, &reference));
      ASSERT_EQ(reference.ticks.size(), static_cast<size_t>(spec.frameCount));

      // Forward in 0.1 s steps as a recording run makes them, past the end.
      std::vector<double> times;
      for (double t = 0.0; t < kSeconds + 0.2; t += 0.1) times.push_back(t);
      FrameReader forward;
      ASSERT_EQ(forward.open(path), S_OK);
      for (double t : times) {
        ASSERT_EQ(forward.grab(t), S_OK) << "t=" << t;
        EXPECT_TRUE(forward.buffer() == reference.at(t)) << "t=" << t;
      }
      const int64_t decoded = forward.detector().framesDecoded();
      // At 29.97 fps a grab shows the frame just before a reference, often a
      // B-frame right after the one that could be passed over: none is.
      if (c.skips && rate.den == 1 && rate.num >= 25) {
        EXPECT_LT(decoded, spec.frameCount);
      }
      EXPECT_LE(decoded, spec.frameCount);

      // Steady steps, broken now and then by a time a frame later: the
      // frames passed over for the step are read again where one is due.
      FrameReader offStep;
      ASSERT_EQ(offStep.open(path), S_OK);
      for (size_t k = 0; k < times.size(); ++k) {
        const double t = times[k] + (k % 4 == 3 ? 1.0 / fps : 0.0);
        ASSERT_EQ(offStep.grab(t), S_OK) << "t=" << t;
        EXPECT_TRUE(offStep.buffer() == reference.at(t)) << "off the step t=" << t;
      }

      // Back and forth, each grab after a seek or a walk.
      FrameReader jumping;
      ASSERT_EQ(jumping.open(path), S_OK);
      for (size_t k = 0; k < times.size(); ++k) {
        const double t = times[(k * 7 + 3) % times.size()];
        ASSERT_EQ(jumping.grab(t), S_OK) << "t=" << t;
        EXPECT_TRUE(jumping.buffer() == reference.at(t)) << "jumping t=" << t;
      }
    }
  }
}

}  // namespace
