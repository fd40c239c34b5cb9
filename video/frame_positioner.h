#pragma once
// Positioning: which frame is shown at a stream time, and how to get there
// from where reading stands, over a PacketSource and a DecodingLoop.
//
// The positioner keeps the frame last shown and the first frame decoded
// after it. A time later than that decodes forward from there. It seeks
// only when the time lies before the frame shown, more than a second ahead,
// or past a keyframe known from the index or from the packets read, and
// never forward once the file has been read to its end. After a seek,
// packets are gathered from the last keyframe before the time (a seek may
// land a keyframe or more early) and decoding starts there; frames that no
// grab can show any more are left to the decoder to skip when nothing
// refers to them. While every packet read is a keyframe (always for
// intra-only codecs, and for others, such as FFV1, when each frame is coded
// as one) the same walk runs over packets and only the packet of the frame
// shown is decoded; the first packet or decoded frame that is not a
// keyframe switches the stream to decoding every frame. Every loop is
// bounded by a step budget per grab.
//
// Frames passed over. When the times asked for advance by a steady step,
// as a recording run's do, the decoder passes over the frames that no time
// of that step will show and that nothing refers to (see decoding_loop.h).
// Should a grab then ask for a time whose frame was passed over, the frames
// are read again from the keyframe before it, none passed over but those
// before the time asked for.
//
// Threads. Packets walked over are decoded with slice threads, one at a
// time. Decoding every frame uses frame threads until the decoder meets
// the first damage; from there on, to the end of the stream, one thread
// only, reading again from the last keyframe before the frame shown when
// the damage was met: a damaged file gives the same frames every time (see
// decoding_loop.h), and the decoder conceals the damage with the frames
// before it at hand, as when it reads on.
//
// Damage. From the first damage on (met with frame threads, or passed
// over by a decoder without them), no frame is passed over: a damaged
// frame is dropped, and the frame to show is then the good one before it,
// which passing over may have skipped. Skipped, it would be read again
// from the keyframe before it at every grab up to the next good frame, a
// keyframe interval's decoding per step; decoded, reading goes on forward.
// Internal to video/.

#include <cstdint>

#include "video/decoding_loop.h"
#include "video/ffmpeg_handles.h"
#include "video/packet_source.h"

class FramePositioner {
 public:
  explicit FramePositioner(PacketSource& source) : source_(source) {}
  FramePositioner(const FramePositioner&) = delete;
  FramePositioner& operator=(const FramePositioner&) = delete;

  // Allocates the frames and packets kept; false when memory runs out.
  bool init();

  // Opens the decoder for the source's current stream, unless it is open.
  int32_t open();
  // Closes the decoder and forgets the position (the file or the stream
  // changes).
  void close();
  const DecodingLoop& decoder() const { return loop_; }

  // Makes the frame shown at target (ticks) the one in shownFrame(): the
  // frame with the greatest time not after target, the first when target
  // lies before it. A result code.
  int32_t show(int64_t target);
  const AVFrame* shownFrame() const { return shownFrame_.get(); }
  int64_t shownTicks() const { return shownTicks_; }
  bool haveShown() const { return haveShown_; }
  // The frame shown is the last the stream could be read to.
  bool atLastFrame() const { return atEnd_ && !haveAhead_; }

 private:
  enum class Mode {
    kKeyframesOnly,  // every packet read so far is a keyframe: walk over packets
    kEveryFrame,     // decode every frame
    // Decode every frame; a packet marked as a keyframe decoded to a frame
    // that is none, so keyframe marks give no place to seek to but the start.
    kEveryFrameMarksWrong,
  };
  ReadStatus setMode(Mode mode);
  ReadStatus afterDamage();
  void resetPosition();
  int32_t position(int64_t target, int64_t step);
  int32_t seekBefore(int64_t target, StepBudget& budget);
  ReadStatus walkForward(int64_t target, StepBudget& budget);
  ReadStatus fetchAhead(StepBudget& budget);
  ReadStatus fetchAheadPacket(StepBudget& budget);
  void promoteAhead();
  ReadStatus decodeShownPacket();
  int64_t ticksOrNext(int64_t timestamp);

  PacketSource& source_;
  DecodingLoop loop_;
  Mode mode_ = Mode::kKeyframesOnly;
  bool damageSeen_ = false;  // the stream has met damage: one thread from now on
  // Where to read again from after damage: the frame shown when it was met,
  // so that the frames before the damage are decoded again as well.
  int64_t redecodeFrom_ = 0;
  bool redecode_ = false;
  AvFramePtr shownFrame_;   // the frame at or before the last time asked for
  AvFramePtr aheadFrame_;   // the first frame after it, already decoded
  AvPacketPtr shownPacket_; // keyframes only: the packet of the frame shown
  AvPacketPtr aheadPacket_; // keyframes only: the packet after it, read but not decoded
  bool haveShown_ = false;
  bool haveAhead_ = false;
  bool shownDecoded_ = false;  // keyframes only: shownFrame_ holds shownPacket_ decoded
  bool atEnd_ = false;         // nothing more to read after ahead
  bool positioned_ = false;    // the reading position is known (else seek first)
  int64_t shownTicks_ = 0;
  int64_t aheadTicks_ = 0;
  int64_t lastTicks_ = 0;      // time of the last frame or packet read, for untimed ones
  bool timedSinceReset_ = false;  // lastTicks_ holds a frame's or packet's time
  int64_t frameTicks_ = 0;     // duration of one frame in ticks
  int64_t lastTarget_ = 0;     // the time the last grab asked for
};
