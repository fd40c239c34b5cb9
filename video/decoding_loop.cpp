#include "video/decoding_loop.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "video/result_codes.h"

bool DecodingLoop::init() {
  packet_.reset(av_packet_alloc());
  frame_.reset(av_frame_alloc());
  restart();
  return packet_ && frame_;
}

namespace {

// The codec's name, or for one FFmpeg does not know, its tag ("ZZZZ").
std::string codecName(const AVCodecParameters* parameters) {
  if (parameters->codec_id != AV_CODEC_ID_NONE) return avcodec_get_name(parameters->codec_id);
  char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
  av_fourcc_make_string(tag, parameters->codec_tag);
  return tag;
}

}  // namespace

int32_t DecodingLoop::open(const AVStream* stream, const StreamClock* clock) {
  close();
  failure_.clear();
  const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
  if (decoder == nullptr) {
    failure_ = "no decoder for codec " + codecName(stream->codecpar);
    return VFW_E_INVALID_FILE_FORMAT;
  }
  AvCodecPtr codec(avcodec_alloc_context3(decoder));
  if (!codec) {
    failure_ = "no memory for a decoder";
    return E_OUTOFMEMORY;
  }
  int r = avcodec_parameters_to_context(codec.get(), stream->codecpar);
  if (r < 0) {
    failure_ = "cannot set up the " + codecName(stream->codecpar) + " decoder: " + ffmpegMessage(r);
    return VFW_E_INVALID_FILE_FORMAT;
  }
  codec->pkt_timebase = stream->time_base;
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(stream->codecpar->codec_id);
  intraOnly_ = descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY) != 0;
  // Intra-only streams decode one packet per grab: one thread. Others use
  // every core on the slices of a frame, but not frame threads: with those
  // the decoder may hand a frame out before its error concealment has marked
  // it damaged, so whether a damaged frame is passed over would depend on
  // the threads' timing, and the same file would not always give the same
  // frames.
  codec->thread_count = intraOnly_ ? 1 : 0;
  codec->thread_type = FF_THREAD_SLICE;
  r = avcodec_open2(codec.get(), decoder, nullptr);
  if (r < 0) {
    failure_ = "cannot open the " + codecName(stream->codecpar) + " decoder: " + ffmpegMessage(r);
    return VFW_E_INVALID_FILE_FORMAT;
  }
  codec_ = std::move(codec);
  clock_ = clock;
  restart();
  return S_OK;
}

void DecodingLoop::close() {
  codec_.reset();
  if (frame_) av_frame_unref(frame_.get());
  restart();
}

void DecodingLoop::flush() { avcodec_flush_buffers(codec_.get()); }

void DecodingLoop::restart() {
  draining_ = false;
  latestPacket_ = std::numeric_limits<int64_t>::min();
}

ReadStatus DecodingLoop::next(PacketFeed& feed, StepBudget& budget) {
  AVCodecContext* codec = codec_.get();
  AVFrame* frame = frame_.get();
  while (true) {
    if (!budget.take()) return ReadStatus::kOutOfSteps;
    int r = avcodec_receive_frame(codec, frame);
    if (r == 0) {
      ++framesDecoded_;
      if ((frame->flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame->decode_error_flags != 0) {
        av_frame_unref(frame);
        continue;
      }
      return ReadStatus::kOk;
    }
    if (r == AVERROR_EOF) return ReadStatus::kEndOfStream;
    if (r != AVERROR(EAGAIN)) continue;  // a damaged packet: go on with the next
    if (draining_) return ReadStatus::kEndOfStream;
    const ReadStatus read = feed.read(packet_.get(), budget);
    if (read == ReadStatus::kOutOfSteps) return read;
    if (read != ReadStatus::kOk) {
      avcodec_send_packet(codec, nullptr);
      draining_ = true;
      continue;
    }
    if (packet_->pts != AV_NOPTS_VALUE) {
      const int64_t packetTicks = clock_->ticksOf(packet_->pts);
      const bool unseen = packetTicks < latestPacket_ && latestPacket_ <= target_;
      codec->skip_frame = unseen ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
      latestPacket_ = std::max(latestPacket_, packetTicks);
    }
    avcodec_send_packet(codec, packet_.get());  // a refused packet is skipped
    av_packet_unref(packet_.get());
  }
}

ReadStatus DecodingLoop::decodeOne(const AVPacket* packet, bool needKeyframe) {
  AVCodecContext* codec = codec_.get();
  AVFrame* frame = frame_.get();
  av_frame_unref(frame);
  int r = avcodec_send_packet(codec, packet);
  if (r >= 0 || r == AVERROR(EAGAIN)) {
    r = avcodec_receive_frame(codec, frame);
    if (r == AVERROR(EAGAIN)) {
      // A decoder that holds frames back gives them up when drained.
      avcodec_send_packet(codec, nullptr);
      r = avcodec_receive_frame(codec, frame);
      avcodec_flush_buffers(codec);
    }
  }
  const bool failed = r < 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0 ||
                      frame->decode_error_flags != 0 || (needKeyframe && frame->key_frame == 0);
  if (failed) {
    av_frame_unref(frame);
    return ReadStatus::kFailed;
  }
  ++framesDecoded_;
  return ReadStatus::kOk;
}
