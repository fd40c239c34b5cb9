#include "video/stream_clock.h"

#include <algorithm>
#include <limits>

extern "C" {
#include <libavutil/mathematics.h>
}

int64_t shownTimestamp(const AVPacket* packet) {
  return packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
}

int64_t decodedTimestamp(const AVPacket* packet) {
  return packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
}

AVRational streamFrameRate(const AVStream* stream) {
  AVRational rate = stream->avg_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
  return rate.num > 0 && rate.den > 0 ? rate : AVRational{0, 1};
}

int64_t StreamClock::ticksOf(int64_t timestamp) const {
  const int64_t start = stream_->start_time == AV_NOPTS_VALUE ? 0 : stream_->start_time;
  int64_t sinceStart = 0;
  if (__builtin_sub_overflow(timestamp, start, &sinceStart)) {
    return timestamp < start ? -kFarTicks : kFarTicks;
  }
  const int64_t ticks = av_rescale_q_rnd(sinceStart, stream_->time_base, kTickBase,
                                         static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
  return std::clamp(ticks, -kFarTicks, kFarTicks);
}

int64_t StreamClock::timestampOf(int64_t ticks) const {
  const int64_t start = stream_->start_time == AV_NOPTS_VALUE ? 0 : stream_->start_time;
  int64_t timestamp = 0;
  if (__builtin_add_overflow(start, av_rescale_q(ticks, kTickBase, stream_->time_base), &timestamp)) {
    return start < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  }
  return timestamp;
}

int64_t StreamClock::frameTicks() const {
  const AVRational rate = streamFrameRate(stream_);
  const int64_t ticks = rate.num > 0 ? av_rescale_q(1, av_inv_q(rate), kTickBase) : 0;
  return ticks > 0 ? ticks : kTicksPerSecond / 30;
}
