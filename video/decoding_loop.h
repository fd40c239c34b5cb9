#pragma once
// Decoding: one decoder for one stream, fed from a PacketFeed, handing out
// frames in presentation order through one reused frame. Internal to video/.

#include <cstdint>
#include <string>

#include "video/ffmpeg_handles.h"
#include "video/packet_feed.h"
#include "video/stream_clock.h"

class DecodingLoop {
 public:
  DecodingLoop() = default;
  DecodingLoop(const DecodingLoop&) = delete;
  DecodingLoop& operator=(const DecodingLoop&) = delete;

  // Allocates the packet and the frame; false when memory runs out.
  bool init();

  // Opens a decoder for the stream, whose times `clock` converts (both must
  // outlive the decoder). A result code: VFW_E_INVALID_FILE_FORMAT when no
  // decoder takes the stream.
  int32_t open(const AVStream* stream, const StreamClock* clock);
  // Why the last open failed, in words: "no decoder for codec ZZZZ", or the
  // step and FFmpeg's own message.
  const std::string& failure() const { return failure_; }
  void close();
  bool isOpen() const { return codec_ != nullptr; }
  // The codec codes every frame by itself.
  bool intraOnly() const { return intraOnly_; }
  // The decoded size, as the stream's parameters give it.
  int width() const { return codec_->width; }
  int height() const { return codec_->height; }

  // The frame decoded last; the caller may move it out.
  AVFrame* frame() { return frame_.get(); }
  // Frames the decoder has delivered since init: what grabs cost.
  int64_t framesDecoded() const { return framesDecoded_; }

  // Frames that lie before one already sent to the decoder, themselves not
  // after target, can be shown by no grab from target on: the decoder may
  // pass them over when nothing refers to them.
  void setTarget(int64_t ticks) { target_ = ticks; }

  // Decodes the next frame in presentation order into frame(), reading
  // packets from feed as the decoder needs them; at the feed's end the
  // decoder is drained. Frames the decoder marks as damaged, and packets it
  // refuses, are passed over. kOk, kEndOfStream or kOutOfSteps.
  ReadStatus next(PacketFeed& feed, StepBudget& budget);

  // Decodes one packet by itself into frame(): kFailed when it gives no
  // frame, a damaged one, or (needKeyframe) one that is no keyframe.
  ReadStatus decodeOne(const AVPacket* packet, bool needKeyframe);

  // Drops what the decoder holds (after a seek or a failed packet).
  void flush();
  // The stream starts again from a new position: after flush().
  void restart();

 private:
  AvCodecPtr codec_;
  std::string failure_;
  AvPacketPtr packet_;
  AvFramePtr frame_;
  const StreamClock* clock_ = nullptr;
  bool intraOnly_ = false;
  bool draining_ = false;  // the decoder has been told the input has ended
  int64_t target_ = 0;
  int64_t latestPacket_ = 0;  // latest packet time sent since restart
  int64_t framesDecoded_ = 0;
};
