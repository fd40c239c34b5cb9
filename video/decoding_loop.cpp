#include "video/decoding_loop.h"

#include <algorithm>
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

// MPEG-4 Part 2 never gets frame threads. Told to fail at damage, its
// decoder hands out the damaged frame together with the error, which with
// frame threads stops the library itself (an assertion ends the process);
// left to conceal, the frames after the damage depend on the threads'
// timing, as the next frame's thread may read the damaged one before or
// after it is concealed. It has no slice threads, so it decodes on one.
bool frameThreadsUnsafe(AVCodecID id) { return id == AV_CODEC_ID_MPEG4; }

}  // namespace

int32_t DecodingLoop::open(const AVStream* stream, const StreamClock* clock, Threading threading) {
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
  // A damaged stream may claim a new, huge picture size in mid-stream, and
  // every such frame would cost its full size in fresh memory: frames of
  // more than four times the stream's stated size, or than 3840 x 2160 when
  // that is more, are refused as damage.
  const int64_t stated = int64_t{std::max(stream->codecpar->width, 0)} *
                         std::max(stream->codecpar->height, 0);
  codec->max_pixels = std::max<int64_t>(4 * stated, int64_t{3840} * 2160);
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(stream->codecpar->codec_id);
  intraOnly_ = descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY) != 0;
  // Intra-only streams decode one packet per grab: one thread. Others use
  // every core.
  threading_ = (intraOnly_ || frameThreadsUnsafe(decoder->id)) && threading == Threading::kFrames
                   ? Threading::kSlices
                   : threading;
  codec->thread_count = intraOnly_ || threading_ == Threading::kOne ? 1 : 0;
  if (threading_ == Threading::kFrames) {
    codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    codec->err_recognition |= AV_EF_EXPLODE;
  } else {
    codec->thread_type = FF_THREAD_SLICE;
  }
  r = avcodec_open2(codec.get(), decoder, nullptr);
  if (r < 0) {
    failure_ = "cannot open the " + codecName(stream->codecpar) + " decoder: " + ffmpegMessage(r);
    return VFW_E_INVALID_FILE_FORMAT;
  }
  codec_ = std::move(codec);
  clock_ = clock;
  metDamage_ = false;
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
  sent_ = Ring();
  passedOver_ = Ring();
  haveFirstSent_ = false;
}

// Whether a frame shown at packetTicks lies before one already sent that
// is itself not after the time asked for when the frame would be due.
bool DecodingLoop::mayPassOver(int64_t packetTicks) const {
  if (!passOver_) return false;
  int64_t horizon = target_;
  if (step_ > 0 && packetTicks > target_) {
    const int64_t steps = (packetTicks - target_ + step_ - 1) / step_;
    horizon = target_ + steps * step_;
  }
  for (int i = 0; i < sent_.count; ++i) {
    if (packetTicks < sent_.ticks[i] && sent_.ticks[i] <= horizon) return true;
  }
  return false;
}

bool DecodingLoop::passedOverBetween(int64_t after, int64_t upTo) const {
  for (int i = 0; i < passedOver_.count; ++i) {
    if (after < passedOver_.ticks[i] && passedOver_.ticks[i] <= upTo) return true;
  }
  return false;
}

ReadStatus DecodingLoop::next(PacketFeed& feed, StepBudget& budget) {
  AVCodecContext* codec = codec_.get();
  AVFrame* frame = frame_.get();
  const bool stopAtDamage = threading_ == Threading::kFrames;
  while (true) {
    if (!budget.take()) return ReadStatus::kOutOfSteps;
    int r = avcodec_receive_frame(codec, frame);
    if (r == 0) {
      ++framesDecoded_;
      if ((frame->flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame->decode_error_flags != 0) {
        av_frame_unref(frame);
        if (stopAtDamage) return ReadStatus::kDamaged;
        metDamage_ = true;
        continue;
      }
      return ReadStatus::kOk;
    }
    if (r == AVERROR_EOF) return ReadStatus::kEndOfStream;
    if (r != AVERROR(EAGAIN)) {  // a damaged packet
      if (stopAtDamage) return ReadStatus::kDamaged;
      metDamage_ = true;
      continue;
    }
    if (draining_) return ReadStatus::kEndOfStream;
    const ReadStatus read = feed.read(packet_.get(), budget);
    if (read == ReadStatus::kOutOfSteps) return read;
    if (read != ReadStatus::kOk) {
      avcodec_send_packet(codec, nullptr);
      draining_ = true;
      continue;
    }
    if (!haveFirstSent_ && shownTimestamp(packet_.get()) != AV_NOPTS_VALUE) {
      firstSent_ = clock_->ticksOf(shownTimestamp(packet_.get()));
      haveFirstSent_ = true;
    }
    // Only a packet whose shown time is known may be passed over.
    codec->skip_frame = AVDISCARD_DEFAULT;
    if (packet_->pts != AV_NOPTS_VALUE) {
      const int64_t packetTicks = clock_->ticksOf(packet_->pts);
      if (mayPassOver(packetTicks)) {
        codec->skip_frame = AVDISCARD_NONREF;
        passedOver_.add(packetTicks);
      }
      sent_.add(packetTicks);
    }
    r = avcodec_send_packet(codec, packet_.get());
    av_packet_unref(packet_.get());
    // With slice threads a refused packet is skipped.
    if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_EOF && stopAtDamage) {
      return ReadStatus::kDamaged;
    }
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
