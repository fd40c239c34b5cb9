#include "tools/full_decode.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "video/ffmpeg_handles.h"
#include "video/frame_conversion.h"

namespace {

struct InputCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;

constexpr AVRational kTickBase = {1, 10000000};

bool fail(std::string* error, const std::string& message) {
  if (error != nullptr) *error = message;
  return false;
}

}  // namespace

bool decodeEveryFrame(const std::string& path, FullDecode* out, std::string* error) {
  *out = FullDecode{};
  AVFormatContext* opened = nullptr;
  if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0) {
    return fail(error, "cannot open " + path);
  }
  InputPtr input(opened);
  if (avformat_find_stream_info(input.get(), nullptr) < 0) {
    return fail(error, "no stream information in " + path);
  }
  const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) return fail(error, "no video stream in " + path);
  const AVStream* stream = input->streams[index];
  const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
  AvCodecPtr codec(avcodec_alloc_context3(decoder));
  if (decoder == nullptr || !codec ||
      avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0) {
    return fail(error, "no decoder for " + path);
  }
  codec->pkt_timebase = stream->time_base;
  codec->thread_count = 1;
  if (avcodec_open2(codec.get(), decoder, nullptr) < 0) return fail(error, "cannot open the decoder");
  out->width = codec->width;
  out->height = codec->height;

  const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
  // A frame without a time (the last of some streams, given up when the
  // decoder is drained) follows the one before by a frame's duration.
  AVRational rate = stream->avg_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
  const int64_t frameTicks = rate.num > 0 && rate.den > 0
                                 ? av_rescale_q(1, av_inv_q(rate), kTickBase)
                                 : av_rescale_q(1, AVRational{1, 30}, kTickBase);
  int64_t lastTicks = -frameTicks;
  AvPacketPtr packet(av_packet_alloc());
  AvFramePtr frame(av_frame_alloc());
  if (!packet || !frame) return fail(error, "out of memory");
  BitmapWriter writer;
  std::vector<uint8_t> grabbed(40 + 3 * static_cast<size_t>(out->width) * out->height);
  auto receive = [&]() {
    while (avcodec_receive_frame(codec.get(), frame.get()) == 0) {
      const bool damaged =
          (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame->decode_error_flags != 0;
      const int64_t ts = frame->best_effort_timestamp;
      if (!damaged && writer.write(frame.get(), grabbed.data(), out->width, out->height) >= 0) {
        DecodedFrame decoded;
        decoded.ticks = ts != AV_NOPTS_VALUE ? av_rescale_q_rnd(ts - start, stream->time_base,
                                                                kTickBase, AV_ROUND_NEAR_INF)
                                             : lastTicks + frameTicks;
        lastTicks = decoded.ticks;
        decoded.bits.assign(grabbed.begin() + 40, grabbed.end());
        out->frames.push_back(std::move(decoded));
      }
      av_frame_unref(frame.get());
    }
  };
  while (av_read_frame(input.get(), packet.get()) >= 0) {
    if (packet->stream_index == index) {
      avcodec_send_packet(codec.get(), packet.get());
      receive();
    }
    av_packet_unref(packet.get());
  }
  avcodec_send_packet(codec.get(), nullptr);
  receive();
  std::stable_sort(out->frames.begin(), out->frames.end(),
                   [](const DecodedFrame& a, const DecodedFrame& b) { return a.ticks < b.ticks; });
  if (out->frames.empty()) return fail(error, "no frame decoded from " + path);
  return true;
}

int frameShownAt(const FullDecode& decode, double streamTime) {
  if (decode.frames.empty()) return -1;
  const int64_t target = std::llround(streamTime * 1e7);
  auto after = std::upper_bound(
      decode.frames.begin(), decode.frames.end(), target,
      [](int64_t t, const DecodedFrame& frame) { return t < frame.ticks; });
  if (after == decode.frames.begin()) return 0;
  return static_cast<int>(after - decode.frames.begin()) - 1;
}
