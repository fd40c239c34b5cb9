#include "video/frame_positioner.h"

#include <algorithm>

#include "video/result_codes.h"

namespace {

// A grab ahead of the last frame read decodes forward, unless it is this
// far ahead...
constexpr int64_t kBlindForward = kTicksPerSecond;
// ...or a keyframe is known that lies this much after that frame.
constexpr int64_t kSeekSaving = 3 * kTicksPerSecond / 10;
// Seeks that land after the wanted time are repeated this many times, each
// further back, the last one from the start of the stream.
constexpr int kSeekAttempts = 6;

}  // namespace

bool FramePositioner::init() {
  shownFrame_.reset(av_frame_alloc());
  aheadFrame_.reset(av_frame_alloc());
  shownPacket_.reset(av_packet_alloc());
  aheadPacket_.reset(av_packet_alloc());
  return loop_.init() && shownFrame_ && aheadFrame_ && shownPacket_ && aheadPacket_;
}

int32_t FramePositioner::open() {
  if (loop_.isOpen()) return S_OK;
  const int32_t opened = loop_.open(source_.stream(), &source_.clock(), Threading::kSlices);
  if (opened < 0) return opened;
  damageSeen_ = redecode_ = false;
  mode_ = Mode::kKeyframesOnly;  // until a packet or a frame says otherwise
  source_.rememberKeyframes(false);
  frameTicks_ = source_.clock().frameTicks();
  resetPosition();
  lastTarget_ = -2 * kFarTicks;
  // Nothing read yet: the stream is read from its start without a seek.
  positioned_ = source_.freshFile();
  return S_OK;
}

void FramePositioner::close() {
  resetPosition();
  loop_.close();
  positioned_ = false;
}

// Leaving the walk over packets: every frame is decoded from now on, with
// frame threads unless damage has been met. The reading position is lost.
ReadStatus FramePositioner::setMode(Mode mode) {
  mode_ = mode;
  source_.rememberKeyframes(mode == Mode::kEveryFrame);
  positioned_ = false;
  const Threading threading = damageSeen_ ? Threading::kOne : Threading::kFrames;
  if (loop_.threading() != threading &&
      loop_.open(source_.stream(), &source_.clock(), threading) < 0) {
    return ReadStatus::kFailed;
  }
  return ReadStatus::kNotKeyframes;
}

// The decoder met damage with frame threads: one thread from now on, and
// the frames are read again from a keyframe.
ReadStatus FramePositioner::afterDamage() {
  damageSeen_ = true;
  positioned_ = false;
  redecode_ = haveShown_;
  redecodeFrom_ = shownTicks_;
  if (loop_.open(source_.stream(), &source_.clock(), Threading::kOne) < 0) {
    return ReadStatus::kFailed;
  }
  return ReadStatus::kNotKeyframes;
}

void FramePositioner::resetPosition() {
  source_.restart();
  loop_.restart();
  haveShown_ = haveAhead_ = shownDecoded_ = atEnd_ = false;
  av_frame_unref(shownFrame_.get());
  av_frame_unref(aheadFrame_.get());
  av_packet_unref(shownPacket_.get());
  av_packet_unref(aheadPacket_.get());
  lastTicks_ = 0;
  timedSinceReset_ = false;
}

int32_t FramePositioner::show(int64_t target) {
  const int64_t step =
      target > lastTarget_ && target - lastTarget_ <= kBlindForward ? target - lastTarget_ : 0;
  lastTarget_ = target;
  int32_t found = position(target, step);
  if (found >= 0 && mode_ == Mode::kKeyframesOnly) {
    const ReadStatus decoded = decodeShownPacket();
    if (decoded == ReadStatus::kOk) return S_OK;
    if (decoded != ReadStatus::kNotKeyframes) return VX_E_DECODE;
    found = position(target, step);  // again, decoding every frame
  }
  if (found >= 0 && loop_.passedOverBetween(shownTicks_, target)) {
    // The time did not follow the step: its frame was passed over.
    positioned_ = false;
    found = position(target, 0);
  }
  return found;
}

// Leaves the frame shown at target in shownFrame_ (keyframes only: its
// packet in shownPacket_), or the first frame when target lies before it.
int32_t FramePositioner::position(int64_t target, int64_t step) {
  StepBudget budget;
  loop_.setTarget(target, step);
  loop_.allowPassingOver(!damageSeen_ && !loop_.metDamage());
  bool seek = !positioned_ || (haveShown_ && target < shownTicks_);
  // Once the file has been read to its end, a later time shows the last
  // frame: a seek would only decode it again (a stated length far beyond
  // the data would cost a seek and a keyframe interval every grab). Reading
  // stopped by an error may go on after a seek past the damage.
  // Keyframe marks that are known to be wrong give no place to seek to but
  // the start: forward, reading on is the only way.
  if (!seek && !(atEnd_ && source_.fileEnded()) && mode_ != Mode::kEveryFrameMarksWrong) {
    // Decode forward from the last frame read, unless the time is more than
    // a second ahead, or a keyframe lies well between (a seek would then
    // start decoding further on).
    const int64_t reached = haveAhead_ ? aheadTicks_ : (haveShown_ ? shownTicks_ : 0);
    if (target - reached > kBlindForward) {
      seek = true;
    } else if (target - reached >= kSeekSaving) {
      seek = source_.keyframeBefore(target) >= reached + kSeekSaving;
    }
  }
  // Walking over packets may turn into decoding every frame, and frame
  // threads into one thread, once each.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (seek) {
      const int64_t from = redecode_ ? std::min(target, redecodeFrom_) : target;
      redecode_ = false;
      const int32_t sought = seekBefore(from, budget);
      if (sought < 0) {
        positioned_ = false;  // where reading stands is not known any more
        return sought;
      }
    }
    const ReadStatus r = walkForward(target, budget);
    if (r == ReadStatus::kNotKeyframes) {  // decode again from a keyframe
      seek = true;
      continue;
    }
    if (r != ReadStatus::kOk && r != ReadStatus::kEndOfStream) {
      positioned_ = false;
      return VX_E_DECODE;
    }
    break;
  }
  if (!haveShown_) {
    if (!haveAhead_) {
      positioned_ = false;
      return VX_E_DECODE;  // no frame at all could be read
    }
    promoteAhead();  // the time lies before the first frame: show the first frame
  }
  return S_OK;
}

// Seeks to a keyframe before target and reads the first frame (or packet)
// there. Seeks may land a keyframe or more early: for inter-coded video the
// packets are first gathered from the last keyframe before target on, so
// that the earlier ones are never decoded.
int32_t FramePositioner::seekBefore(int64_t target, StepBudget& budget) {
  int64_t back = 0;
  for (int attempt = 0; attempt < kSeekAttempts; ++attempt) {
    const bool fromStart =
        mode_ == Mode::kEveryFrameMarksWrong || attempt == kSeekAttempts - 1 || target - back <= 0;
    if (!source_.seek(target - back, fromStart)) {
      if (fromStart) return VX_E_DECODE;
      back = back == 0 ? kTicksPerSecond : 2 * back;
      continue;
    }
    loop_.flush();
    resetPosition();
    positioned_ = true;
    // A later attempt decodes all it gathers: the frame at the last
    // keyframe may be a damaged one that is passed over, and then the frame
    // shown lies before that keyframe.
    if (mode_ == Mode::kEveryFrame &&
        source_.gatherFromKeyframe(target, back == 0, budget) == ReadStatus::kOutOfSteps) {
      return VX_E_DECODE;
    }
    const ReadStatus got = fetchAhead(budget);
    if (got == ReadStatus::kNotKeyframes) continue;  // read again, decoding otherwise
    if (got != ReadStatus::kOk && got != ReadStatus::kEndOfStream) return VX_E_DECODE;
    if (fromStart || (haveAhead_ && aheadTicks_ <= target)) return S_OK;
    back = back == 0 ? kTicksPerSecond : 2 * back;
  }
  return VX_E_DECODE;
}

// The frame (or packet) ahead becomes the one shown.
void FramePositioner::promoteAhead() {
  if (mode_ == Mode::kKeyframesOnly) {
    av_packet_unref(shownPacket_.get());
    av_packet_move_ref(shownPacket_.get(), aheadPacket_.get());
    shownDecoded_ = false;
  } else {
    av_frame_unref(shownFrame_.get());
    av_frame_move_ref(shownFrame_.get(), aheadFrame_.get());
  }
  shownTicks_ = aheadTicks_;
  haveShown_ = true;
  haveAhead_ = false;
}

// Reads forward until the next frame (or packet) lies after target.
ReadStatus FramePositioner::walkForward(int64_t target, StepBudget& budget) {
  while (true) {
    if (haveAhead_) {
      if (aheadTicks_ > target) return ReadStatus::kOk;
      promoteAhead();
    }
    if (atEnd_) return ReadStatus::kOk;
    const ReadStatus r = fetchAhead(budget);
    if (r == ReadStatus::kEndOfStream) return ReadStatus::kOk;
    if (r != ReadStatus::kOk) return r;
  }
}

// The time of a frame or packet; one frame after the last one read when it
// has none. An untimed frame that is the first read since the position was
// reset lies where decoding began: at the first packet sent to the decoder
// (the keyframe a seek landed on), or at the stream's start. Timed from the
// start instead, the last frame of an AVI whose reference frames carry no
// time (MPEG-4 with B-frames), read after a seek near the end, would pass
// for a frame at 0 s, and every later grab would show it.
int64_t FramePositioner::ticksOrNext(int64_t timestamp) {
  if (timestamp != AV_NOPTS_VALUE) {
    lastTicks_ = source_.clock().ticksOf(timestamp);
  } else if (!timedSinceReset_) {
    int64_t first = 0;
    lastTicks_ = mode_ != Mode::kKeyframesOnly && loop_.firstSentTicks(&first) ? first : 0;
  } else {
    lastTicks_ += frameTicks_;
  }
  timedSinceReset_ = true;
  return lastTicks_;
}

// Reads the next frame (keyframes only: the next packet) into the ahead slot.
ReadStatus FramePositioner::fetchAhead(StepBudget& budget) {
  if (mode_ == Mode::kKeyframesOnly) return fetchAheadPacket(budget);
  const ReadStatus r = loop_.next(source_, budget);
  if (r == ReadStatus::kEndOfStream) atEnd_ = true;
  if (r == ReadStatus::kDamaged) return afterDamage();
  if (r != ReadStatus::kOk) return r;
  av_frame_unref(aheadFrame_.get());
  av_frame_move_ref(aheadFrame_.get(), loop_.frame());
  aheadTicks_ = ticksOrNext(aheadFrame_->best_effort_timestamp);
  haveAhead_ = true;
  return ReadStatus::kOk;
}

ReadStatus FramePositioner::fetchAheadPacket(StepBudget& budget) {
  ReadStatus r = ReadStatus::kOk;
  // A packet the demuxer found damaged (the cut-off last one of a truncated
  // file) is passed over, so that the frame before it is shown.
  do {
    av_packet_unref(aheadPacket_.get());
    r = source_.read(aheadPacket_.get(), budget);
  } while (r == ReadStatus::kOk &&
           (aheadPacket_->flags & (AV_PKT_FLAG_CORRUPT | AV_PKT_FLAG_DISCARD)) != 0);
  if (r == ReadStatus::kEndOfStream) atEnd_ = true;
  if (r != ReadStatus::kOk) return r;
  if ((aheadPacket_->flags & AV_PKT_FLAG_KEY) == 0) {
    av_packet_unref(aheadPacket_.get());
    return setMode(Mode::kEveryFrame);
  }
  aheadTicks_ = ticksOrNext(shownTimestamp(aheadPacket_.get()));
  haveAhead_ = true;
  return ReadStatus::kOk;
}

// Keyframes only: decodes the packet of the frame shown, once.
// kNotKeyframes when the decoder says the frame is no keyframe after all (a
// file whose packets are all marked as keyframes, some wrongly).
ReadStatus FramePositioner::decodeShownPacket() {
  if (shownDecoded_) return ReadStatus::kOk;
  av_frame_unref(shownFrame_.get());
  if (loop_.decodeOne(shownPacket_.get(), !loop_.intraOnly()) != ReadStatus::kOk) {
    loop_.flush();
    if (loop_.intraOnly()) return ReadStatus::kFailed;
    // A codec that also codes frames from others: the packet may be marked
    // as a keyframe wrongly (a damaged one cannot be told from that). The
    // marks are not trusted any more, and every frame is decoded from the
    // start of the stream on, so that a damaged frame is passed over as
    // frames are when every one is decoded.
    return setMode(Mode::kEveryFrameMarksWrong);
  }
  av_frame_move_ref(shownFrame_.get(), loop_.frame());
  shownDecoded_ = true;
  return ReadStatus::kOk;
}
