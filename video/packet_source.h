#pragma once
// Demuxing: a file opened with libavformat, the packets of one stream read in
// file order, the keyframes seen so far, seeks, and the packets gathered from
// a keyframe after a seek. Internal to video/.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "video/ffmpeg_handles.h"
#include "video/packet_feed.h"
#include "video/stream_clock.h"

class PacketSource final : public PacketFeed {
 public:
  PacketSource() = default;
  PacketSource(const PacketSource&) = delete;
  PacketSource& operator=(const PacketSource&) = delete;

  // Opens a local file (never another protocol) and reads its stream
  // information; selects stream 0. A result code: E_FILE_NOT_FOUND,
  // E_ACCESSDENIED, VFW_E_INVALID_FILE_FORMAT...
  int32_t open(const char* fileName);
  // Why the last open failed, in words; empty after one that succeeded.
  const std::string& failure() const { return failure_; }
  bool isOpen() const { return format_ != nullptr; }
  const AVFormatContext* format() const { return format_.get(); }
  unsigned streamCount() const { return format_->nb_streams; }
  AVStream* stream() const { return format_->streams[current_]; }
  int streamIndex() const { return current_; }
  const StreamClock& clock() const { return clock_; }
  // The frame size the container states for the current stream, as read
  // before any decoder looked at it (which clears a size it will not take).
  int statedWidth() const { return statedSizes_[static_cast<size_t>(current_)].first; }
  int statedHeight() const { return statedSizes_[static_cast<size_t>(current_)].second; }

  // Makes stream `index` (checked by the caller) the one read; forgets the
  // keyframes seen and the packets gathered.
  void select(int index);

  // Whether keyframe packets read from now on are remembered for
  // keyframeBefore (not while every packet is a keyframe, nor once the
  // marks are known to be wrong).
  void rememberKeyframes(bool on) { rememberKeyframes_ = on; }
  // The time in ticks of the last keyframe at or before target known from
  // the stream's index or from the packets read so far; INT64_MIN if none.
  int64_t keyframeBefore(int64_t target) const;

  // Seeks to a keyframe at or before `ticks` (fromStart: to the start,
  // falling back to byte 0). False when the file cannot be positioned there.
  // The caller then calls restart().
  bool seek(int64_t ticks, bool fromStart);
  // Forgets the packets gathered and whether reading reached the end.
  void restart();

  // The next packet: first those gathered, then from the file.
  ReadStatus read(AVPacket* into, StepBudget& budget) override;
  // The next packet of the stream from the file.
  ReadStatus readFromFile(AVPacket* into, StepBudget& budget);
  // Reads packets ahead until no later one can be shown at target (its
  // decoding time is after target), keeping, when fromLastKeyframe, only
  // those from the last keyframe at or before target; read() then hands them
  // out first. kOk or what reading the file said.
  ReadStatus gatherFromKeyframe(int64_t target, bool fromLastKeyframe, StepBudget& budget);

  // Reading stopped at the end of the file, not at an error.
  bool fileEnded() const { return fileEnded_; }
  // Nothing has been read since the file was opened.
  bool freshFile() const { return freshFile_; }

 private:
  struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
  };
  void noteKeyframe(const AVPacket* packet);

  std::unique_ptr<AVFormatContext, FormatCloser> format_;
  std::string failure_;
  std::vector<std::pair<int, int>> statedSizes_;  // per stream: width, height
  int current_ = 0;
  StreamClock clock_;
  bool rememberKeyframes_ = false;
  bool fileEnded_ = false;
  bool freshFile_ = false;
  std::vector<int64_t> keyframes_;  // ticks of the keyframes read, ascending
  // Packets gathered after a seek; the first backlogCount_ are used, from
  // backlogNext_ on not yet handed out.
  std::vector<AvPacketPtr> backlog_;
  size_t backlogCount_ = 0;
  size_t backlogNext_ = 0;
};
