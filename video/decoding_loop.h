#pragma once
// Decoding: one decoder for one stream, fed from a PacketFeed, handing out
// frames in presentation order through one reused frame. Internal to video/.
//
// Threads. With frame threads the decoder works on several frames at once;
// what it hands out is the same as with one thread while the stream is
// clean, but whether a frame it had to conceal comes out marked as damaged
// depends on the threads' timing. So frame threads are used with the
// decoder told to fail at any damage instead of concealing it: its errors
// come back in the order of the packets, the same every run, and the first
// one (or a frame marked damaged) ends the loop with kDamaged. The caller
// then decodes again on one thread, which conceals damage the same way
// every time, and damaged frames are passed over. (Slice threads do not:
// damage can pass for slices the frame does not have, decoded at once.)
//
// MPEG-4 Part 2 never gets frame threads: with them FFmpeg's decoder either
// stops the process at damage (told to fail) or conceals it differently from
// run to run (left to conceal).

#include <cstdint>
#include <string>

#include "video/ffmpeg_handles.h"
#include "video/packet_feed.h"
#include "video/stream_clock.h"

enum class Threading {
  kFrames,  // frame and slice threads, stopping at the first damage
  kSlices,  // slice threads only, passing over damaged frames
  // One thread, passing over damaged frames: for a stream that has met
  // damage, whose concealment with slice threads differs from run to run
  // (damage can pass for more slices than the frame has).
  kOne,
};

class DecodingLoop {
 public:
  DecodingLoop() = default;
  DecodingLoop(const DecodingLoop&) = delete;
  DecodingLoop& operator=(const DecodingLoop&) = delete;

  // Allocates the packet and the frame; false when memory runs out.
  bool init();

  // Opens a decoder for the stream, whose times `clock` converts (both must
  // outlive the decoder). Intra-only codecs get one thread whatever is
  // asked. A result code: VFW_E_INVALID_FILE_FORMAT when no decoder takes
  // the stream.
  int32_t open(const AVStream* stream, const StreamClock* clock, Threading threading);
  // Why the last open failed, in words: "no decoder for codec ZZZZ", or the
  // step and FFmpeg's own message.
  const std::string& failure() const { return failure_; }
  void close();
  bool isOpen() const { return codec_ != nullptr; }
  // The codec codes every frame by itself.
  bool intraOnly() const { return intraOnly_; }
  Threading threading() const { return threading_; }
  // The decoded size, as the stream's parameters give it.
  int width() const { return codec_->width; }
  int height() const { return codec_->height; }

  // The frame decoded last; the caller may move it out.
  AVFrame* frame() { return frame_.get(); }
  // Frames the decoder has delivered since init: what grabs cost.
  int64_t framesDecoded() const { return framesDecoded_; }

  // The time asked for, and the step by which the times asked for advance
  // (0: not known). A frame shown before another frame already sent to the
  // decoder, that one itself not after the time asked for, is shown by no
  // grab from then on: the decoder passes it over when nothing refers to
  // it. With a step, the times asked for next are taken to be target +
  // step, + 2 step...: a frame is passed over when it lies before another
  // frame sent that is not after the first of those times at or after its
  // own. Frame threads send packets well before their frames are due, so
  // without that most could not be passed over. Whether the step held is
  // told by passedOverBetween.
  void setTarget(int64_t ticks, int64_t step) {
    target_ = ticks;
    step_ = step;
  }
  // Whether frames may be passed over at all. Where frames are damaged, a
  // frame passed over may be the one a damaged frame after it leaves to be
  // shown: passing over would then make every grab read again from a
  // keyframe.
  void allowPassingOver(bool allowed) { passOver_ = allowed; }
  // A frame shown in (after, upTo] was passed over since restart().
  bool passedOverBetween(int64_t after, int64_t upTo) const;
  // The time (shown, else decoded) of the first timed packet sent since
  // restart(), in ticks; false when none has been.
  bool firstSentTicks(int64_t* ticks) const {
    *ticks = firstSent_;
    return haveFirstSent_;
  }

  // Decodes the next frame in presentation order into frame(), reading
  // packets from feed as the decoder needs them; at the feed's end the
  // decoder is drained. kOk, kEndOfStream or kOutOfSteps; with frame
  // threads kDamaged at the first damage, otherwise frames the decoder
  // marks as damaged, and packets it refuses, are passed over.
  ReadStatus next(PacketFeed& feed, StepBudget& budget);
  // A damaged frame or packet was passed over since the decoder was opened.
  bool metDamage() const { return metDamage_; }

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
  bool mayPassOver(int64_t packetTicks) const;
  bool passOver_ = true;
  bool metDamage_ = false;

  // Shown times of the last packets sent since restart, and of those sent
  // to be passed over: two rings.
  static constexpr int kKept = 64;
  struct Ring {
    int64_t ticks[kKept] = {};
    int count = 0;
    int next = 0;
    void add(int64_t t) {
      ticks[next] = t;
      next = (next + 1) % kKept;
      if (count < kKept) ++count;
    }
  };
  Ring sent_;
  Ring passedOver_;
  int64_t firstSent_ = 0;
  bool haveFirstSent_ = false;

  bool intraOnly_ = false;
  Threading threading_ = Threading::kSlices;
  bool draining_ = false;  // the decoder has been told the input has ended
  int64_t target_ = 0;
  int64_t step_ = 0;
  int64_t framesDecoded_ = 0;
};
