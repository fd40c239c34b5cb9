#include "video/packet_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "video/result_codes.h"

namespace {

// Keyframe times remembered per stream at the most.
constexpr size_t kKeyframesKept = 1 << 16;
// Packets gathered after a seek at the most (the frames of a long keyframe
// interval); beyond it the rest are decoded as they come.
constexpr size_t kBacklogLimit = 1024;

}  // namespace

int32_t PacketSource::open(const char* fileName) {
  format_.reset();
  select(0);
  failure_.clear();
  auto failed = [this](int32_t code, std::string why) {
    failure_ = std::move(why);
    return code;
  };
  struct stat info {};
  if (stat(fileName, &info) != 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG) {
      return failed(E_FILE_NOT_FOUND, std::strerror(error));
    }
    return failed(error == EACCES ? E_ACCESSDENIED : E_FAIL, std::strerror(error));
  }
  if (!S_ISREG(info.st_mode)) return failed(VFW_E_INVALID_FILE_FORMAT, "not a regular file");
  if (info.st_size == 0) return failed(VFW_E_INVALID_FILE_FORMAT, "the file is empty");

  // "file:" keeps a name such as "http:x.avi" a local file; the whitelist
  // keeps playlists inside a file from opening anything but local files.
  const std::string url = std::string("file:") + fileName;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  AVFormatContext* opened = nullptr;
  int r = avformat_open_input(&opened, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (r < 0) {
    // The container is not known: FFmpeg's words say all there is.
    if (r == AVERROR(ENOENT)) return failed(E_FILE_NOT_FOUND, ffmpegMessage(r));
    if (r == AVERROR(EACCES)) return failed(E_ACCESSDENIED, ffmpegMessage(r));
    if (r == AVERROR(ENOMEM)) return failed(E_OUTOFMEMORY, ffmpegMessage(r));
    return failed(VFW_E_INVALID_FILE_FORMAT, ffmpegMessage(r));
  }
  std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
  statedSizes_.clear();
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVCodecParameters* parameters = format->streams[i]->codecpar;
    statedSizes_.emplace_back(parameters->width, parameters->height);
  }
  r = avformat_find_stream_info(format.get(), nullptr);
  if (r < 0) {
    return failed(VFW_E_INVALID_FILE_FORMAT, "cannot read the streams: " + ffmpegMessage(r));
  }
  if (format->nb_streams == 0) return failed(VFW_E_INVALID_FILE_FORMAT, "the file holds no stream");
  if (format->nb_streams > static_cast<unsigned>(std::numeric_limits<int32_t>::max())) {
    return failed(VFW_E_INVALID_FILE_FORMAT, "the file holds too many streams");
  }
  // Streams found while reading the stream information state their size there.
  for (unsigned i = static_cast<unsigned>(statedSizes_.size()); i < format->nb_streams; ++i) {
    const AVCodecParameters* parameters = format->streams[i]->codecpar;
    statedSizes_.emplace_back(parameters->width, parameters->height);
  }
  format_ = std::move(format);
  select(0);
  freshFile_ = true;
  return S_OK;
}

void PacketSource::select(int index) {
  current_ = index;
  clock_ = format_ ? StreamClock(format_->streams[index]) : StreamClock();
  keyframes_.clear();
  restart();
}

void PacketSource::restart() {
  for (size_t i = backlogNext_; i < backlogCount_; ++i) av_packet_unref(backlog_[i].get());
  backlogCount_ = backlogNext_ = 0;
  fileEnded_ = false;
}

int64_t PacketSource::keyframeBefore(int64_t target) const {
  int64_t latest = std::numeric_limits<int64_t>::min();
  const AVIndexEntry* entry = avformat_index_get_entry_from_timestamp(
      stream(), clock_.timestampOf(target), AVSEEK_FLAG_BACKWARD);
  if (entry != nullptr && clock_.ticksOf(entry->timestamp) <= target) {
    latest = clock_.ticksOf(entry->timestamp);
  }
  auto after = std::upper_bound(keyframes_.begin(), keyframes_.end(), target);
  if (after != keyframes_.begin()) latest = std::max(latest, *(after - 1));
  return latest;
}

void PacketSource::noteKeyframe(const AVPacket* packet) {
  const int64_t ts = shownTimestamp(packet);
  if (!rememberKeyframes_ || (packet->flags & AV_PKT_FLAG_KEY) == 0 || ts == AV_NOPTS_VALUE ||
      keyframes_.size() >= kKeyframesKept) {
    return;
  }
  const int64_t ticks = clock_.ticksOf(ts);
  auto at = std::lower_bound(keyframes_.begin(), keyframes_.end(), ticks);
  if (at == keyframes_.end() || *at != ticks) keyframes_.insert(at, ticks);
}

bool PacketSource::seek(int64_t ticks, bool fromStart) {
  const int64_t timestamp = clock_.timestampOf(fromStart ? 0 : ticks);
  int r = av_seek_frame(format_.get(), current_, timestamp, AVSEEK_FLAG_BACKWARD);
  if (r < 0) {
    r = avformat_seek_file(format_.get(), current_, std::numeric_limits<int64_t>::min(), timestamp,
                           timestamp, 0);
  }
  if (r < 0 && fromStart) {
    r = avformat_seek_file(format_.get(), -1, std::numeric_limits<int64_t>::min(), 0, 0,
                           AVSEEK_FLAG_BYTE);
  }
  return r >= 0;
}

ReadStatus PacketSource::read(AVPacket* into, StepBudget& budget) {
  if (backlogNext_ < backlogCount_) {
    av_packet_move_ref(into, backlog_[backlogNext_++].get());
    return ReadStatus::kOk;
  }
  return readFromFile(into, budget);
}

ReadStatus PacketSource::readFromFile(AVPacket* into, StepBudget& budget) {
  while (true) {
    if (!budget.take()) return ReadStatus::kOutOfSteps;
    const int r = av_read_frame(format_.get(), into);
    if (r == AVERROR(EAGAIN)) continue;
    if (r < 0) {  // end of file, or a file that cannot be read on
      fileEnded_ = r == AVERROR_EOF || (format_->pb != nullptr && avio_feof(format_->pb) != 0);
      return ReadStatus::kEndOfStream;
    }
    freshFile_ = false;
    if (into->stream_index == current_ && into->size > 0) {
      noteKeyframe(into);
      return ReadStatus::kOk;
    }
    av_packet_unref(into);
  }
}

ReadStatus PacketSource::gatherFromKeyframe(int64_t target, bool fromLastKeyframe,
                                            StepBudget& budget) {
  backlogCount_ = backlogNext_ = 0;
  while (backlogCount_ < kBacklogLimit) {
    if (backlogCount_ == backlog_.size()) {
      backlog_.emplace_back(av_packet_alloc());
      if (!backlog_.back()) {
        backlog_.pop_back();
        return ReadStatus::kOk;  // decode from what there is
      }
    }
    AVPacket* packet = backlog_[backlogCount_].get();
    const ReadStatus r = readFromFile(packet, budget);
    if (r != ReadStatus::kOk) return r;
    const int64_t shown = shownTimestamp(packet);
    const int64_t decoded = decodedTimestamp(packet);
    if (fromLastKeyframe && (packet->flags & AV_PKT_FLAG_KEY) != 0 && shown != AV_NOPTS_VALUE &&
        clock_.ticksOf(shown) <= target && backlogCount_ > 0) {
      // A later keyframe, still not after target: decoding starts there.
      for (size_t i = 0; i < backlogCount_; ++i) av_packet_unref(backlog_[i].get());
      std::swap(backlog_[0], backlog_[backlogCount_]);
      backlogCount_ = 1;
    } else {
      ++backlogCount_;
    }
    if (decoded != AV_NOPTS_VALUE && clock_.ticksOf(decoded) > target) return ReadStatus::kOk;
  }
  return ReadStatus::kOk;
}
