#pragma once
// What the parts of the frame source say about a step of reading or
// decoding, the bound on steps per grab, and where a decoder's packets come
// from. Internal to video/.

#include "video/ffmpeg_handles.h"

enum class ReadStatus {
  kOk,             // a packet or frame was delivered
  kEndOfStream,    // nothing more to read (end of file, or a file that cannot be read on)
  kOutOfSteps,     // the step budget of the grab is spent
  kNotKeyframes,   // the stream turned out not to be keyframes only
  kFailed,         // a single packet could not be decoded to a frame
  kDamaged,        // frame threads: the decoder met damage (see DecodingLoop)
};

// Upper bound on packets read and decoder calls in one grab, so that no
// damaged file can keep a grab going for ever.
class StepBudget {
 public:
  static constexpr int kPerGrab = 1 << 20;
  explicit StepBudget(int steps = kPerGrab) : left_(steps) {}
  // Uses up one step; false once none was left.
  bool take() { return --left_ >= 0; }

 private:
  int left_;
};

// A supply of the current stream's packets in decoding order.
class PacketFeed {
 public:
  virtual ~PacketFeed() = default;
  // Fills `into` (an empty packet) with the next packet: kOk, kEndOfStream or
  // kOutOfSteps.
  virtual ReadStatus read(AVPacket* into, StepBudget& budget) = 0;
};
