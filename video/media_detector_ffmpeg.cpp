// The media detector over FFmpeg: a PacketSource demuxes the file
// (packet_source.h), a FramePositioner finds the frame shown at a stream
// time (frame_positioner.h) with a DecodingLoop decoding it
// (decoding_loop.h), and a BitmapWriter converts it to bottom-up BGR at the
// requested size (frame_conversion.h). While a grab's frame is converted,
// and the caller analyses it, ShowAhead finds the next one (show_ahead.h).

#include "video/media_detector.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "video/ffmpeg_handles.h"
#include "video/frame_conversion.h"
#include "video/frame_positioner.h"
#include "video/packet_source.h"
#include "video/show_ahead.h"
#include "video/stream_clock.h"

bool operator==(const MediaGuid& a, const MediaGuid& b) {
  return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}
const MediaGuid MEDIATYPE_Video = {{0x76, 0x69, 0x64, 0x73, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71}};
const MediaGuid MEDIATYPE_Audio = {{0x61, 0x75, 0x64, 0x73, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71}};
const MediaGuid MEDIATYPE_Other = {{0x6f, 0x74, 0x68, 0x72, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71}};
const MediaGuid FORMAT_VideoInfo = {{0xa0, 0x76, 0x2a, 0xf7, 0x0a, 0xeb, 0xd0, 0x11, 0xac, 0xe4, 0, 0, 0xc0, 0xcc, 0x16, 0xba}};
const MediaGuid FORMAT_None = {{0x0f, 0x64, 0x35, 0x0f, 0x1c, 0xab, 0xd3, 0x11, 0x9a, 0x45, 0, 0xc0, 0x4f, 0xd9, 0x15, 0x30}};

void mediaFree(void* block) { std::free(block); }

namespace {

// Largest time accepted as it is; later times mean "the last frame".
constexpr double kLatestSeconds = 1e9;

// 40 + 3 * width * height, or -1 when it does not fit a 32-bit size.
int64_t frameBytes(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return -1;
  const int64_t bytes = int64_t{40} + int64_t{3} * width * height;
  return bytes > std::numeric_limits<int32_t>::max() ? -1 : bytes;
}

class FfmpegMediaDetector final : public MediaDetector {
 public:
  FfmpegMediaDetector() = default;
  FfmpegMediaDetector(const FfmpegMediaDetector&) = delete;
  FfmpegMediaDetector& operator=(const FfmpegMediaDetector&) = delete;

  bool init() {
    grabbedFrame_.reset(av_frame_alloc());
    return positioner_.init() && grabbedFrame_;
  }

  int32_t putFilename(const char* fileName) override;
  int32_t getOutputStreams(int32_t* count) override;
  int32_t putCurrentStream(int32_t index) override;
  int32_t getStreamType(MediaGuid* type) override;
  int32_t getFrameRate(double* framesPerSecond) override;
  int32_t getStreamLength(double* seconds) override;
  int32_t getStreamMediaType(MediaType* type) override;
  int32_t getBitmapBits(double streamTime, int32_t* size, uint8_t* buffer, int32_t width,
                        int32_t height) override;
  int32_t getGrabbedFrame(double* presentationTime, bool* lastFrame) override;
  int32_t getPixelAspect(int32_t* num, int32_t* den) override;
  int64_t framesDecoded() const override {
    ahead_.settle();
    return positioner_.decoder().framesDecoded();
  }
  const char* failureReason() const override { return failure_.c_str(); }

 private:
  AVStream* stream() const { return source_.stream(); }
  bool currentIsVideo() const;
  // Returns code, noting why the call failed.
  int32_t failed(int32_t code, const std::string& why) {
    failure_ = why;
    return code;
  }
  // The stream's decoder, opened unless it is; a result code.
  int32_t openDecoder();

  // Converts the frame shown at target into buffer, while the next frame,
  // when the grabs advance by a steady step, is found on ShowAhead's thread.
  int32_t write(int64_t target, uint8_t* buffer, int32_t width, int32_t height);

  PacketSource source_;
  FramePositioner positioner_{source_};
  // Declared after what its thread uses, so that it ends first.
  mutable ShowAhead ahead_{positioner_};
  bool grabbed_ = false;  // the last grab delivered the frame shown
  int64_t grabbedTicks_ = 0;     // the time of the frame it delivered
  bool grabbedLast_ = false;     // and whether that frame was the last
  int64_t lastTarget_ = -1;      // the time the last grab asked for
  int64_t lastStep_ = 0;         // and how far it lay after the one before
  AvFramePtr grabbedFrame_;      // the frame being converted while the next is found
  BitmapWriter writer_;
  std::string failure_;   // why the last call that failed failed
};

int32_t FfmpegMediaDetector::putFilename(const char* fileName) {
  ahead_.settle();
  if (fileName == nullptr) return failed(E_POINTER, "no file name");
  positioner_.close();
  grabbed_ = false;
  lastTarget_ = -1;
  const int32_t opened = source_.open(fileName);
  return opened < 0 ? failed(opened, source_.failure()) : opened;
}

int32_t FfmpegMediaDetector::openDecoder() {
  const int32_t opened = positioner_.open();
  return opened < 0 ? failed(opened, positioner_.decoder().failure()) : opened;
}

int32_t FfmpegMediaDetector::getOutputStreams(int32_t* count) {
  ahead_.settle();
  if (count == nullptr) return E_POINTER;
  if (!source_.isOpen()) return failed(E_FAIL, "no file is open");
  *count = static_cast<int32_t>(source_.streamCount());
  return S_OK;
}

int32_t FfmpegMediaDetector::putCurrentStream(int32_t index) {
  ahead_.settle();
  if (!source_.isOpen()) return failed(E_FAIL, "no file is open");
  if (index < 0 || static_cast<unsigned>(index) >= source_.streamCount()) {
    return failed(E_INVALIDARG, "no stream " + std::to_string(index));
  }
  if (index != source_.streamIndex()) {
    positioner_.close();
    grabbed_ = false;
    lastTarget_ = -1;
    source_.select(index);
  }
  return S_OK;
}

bool FfmpegMediaDetector::currentIsVideo() const {
  const AVStream* st = stream();
  // A cover picture is stored as a one-frame video stream; it is no video.
  return st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
         (st->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
}

int32_t FfmpegMediaDetector::getStreamType(MediaGuid* type) {
  ahead_.settle();
  if (type == nullptr) return E_POINTER;
  if (!source_.isOpen()) return failed(E_FAIL, "no file is open");
  if (currentIsVideo()) {
    *type = MEDIATYPE_Video;
  } else if (stream()->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
    *type = MEDIATYPE_Audio;
  } else {
    *type = MEDIATYPE_Other;
  }
  return S_OK;
}

int32_t FfmpegMediaDetector::getFrameRate(double* framesPerSecond) {
  ahead_.settle();
  if (framesPerSecond == nullptr) return E_POINTER;
  if (!source_.isOpen()) return failed(E_FAIL, "no file is open");
  if (!currentIsVideo()) return failed(VX_E_NOT_VIDEO, "the file holds no video stream");
  const AVRational rate = streamFrameRate(stream());
  *framesPerSecond = rate.num > 0 ? av_q2d(rate) : 0.0;
  return S_OK;
}

int32_t FfmpegMediaDetector::getStreamLength(double* seconds) {
  ahead_.settle();
  if (seconds == nullptr) return E_POINTER;
  if (!source_.isOpen()) return failed(E_FAIL, "no file is open");
  const AVStream* st = stream();
  const AVFormatContext* format = source_.format();
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
    *seconds = static_cast<double>(st->duration) * av_q2d(st->time_base);
  } else if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
    *seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
  } else {
    *seconds = 0.0;
  }
  // An AVI states its length as a count of frames in its header. Without
  // the index at its end (a copy cut short) FFmpeg takes the length from
  // the frames it finds, so the count is the length the file states.
  const AVRational rate = streamFrameRate(st);
  if (std::strcmp(format->iformat->name, "avi") == 0 && st->nb_frames > 0 && rate.num > 0) {
    const double stated = static_cast<double>(st->nb_frames) / av_q2d(rate);
    if (stated > *seconds + 1.0 / av_q2d(rate)) *seconds = stated;
  }
  return S_OK;
}

int32_t FfmpegMediaDetector::getStreamMediaType(MediaType* type) {
  ahead_.settle();
  if (type == nullptr) return E_POINTER;
  if (!source_.isOpen()) return failed(E_FAIL, "no file is open");
  *type = MediaType{};
  if (!currentIsVideo()) {
    type->majortype =
        stream()->codecpar->codec_type == AVMEDIA_TYPE_AUDIO ? MEDIATYPE_Audio : MEDIATYPE_Other;
    type->formattype = FORMAT_None;
    return S_OK;
  }
  const int32_t opened = openDecoder();
  if (opened < 0) return opened;

  auto* info = static_cast<VideoInfoHeader*>(std::calloc(1, sizeof(VideoInfoHeader)));
  if (info == nullptr) return failed(E_OUTOFMEMORY, "no memory for the format block");
  int32_t width = positioner_.decoder().width();
  int32_t height = positioner_.decoder().height();
  if (width <= 0 || height <= 0) {
    // The decoder opens at 0 x 0 when it will not take the size the stream
    // states; the caller is told that size, so that it can refuse it in
    // its own words.
    width = source_.statedWidth();
    height = source_.statedHeight();
  }
  info->rcSource[2] = info->rcTarget[2] = width;
  info->rcSource[3] = info->rcTarget[3] = height;
  double rate = 0.0;
  getFrameRate(&rate);
  info->AvgTimePerFrame = rate > 0.0 ? std::llround(kTicksPerSecond / rate) : 0;
  info->bmiHeader = grabbedFrameHeader(width, height);
  type->majortype = MEDIATYPE_Video;
  type->formattype = FORMAT_VideoInfo;
  type->cbFormat = sizeof(VideoInfoHeader);
  type->pbFormat = reinterpret_cast<uint8_t*>(info);
  return S_OK;
}

int32_t FfmpegMediaDetector::getPixelAspect(int32_t* num, int32_t* den) {
  ahead_.settle();
  if (num == nullptr || den == nullptr) return E_POINTER;
  if (!source_.isOpen()) return failed(E_FAIL, "no file is open");
  if (!currentIsVideo()) return failed(VX_E_NOT_VIDEO, "the file holds no video stream");
  // The container's ratio where it states one, else the codec's.
  AVRational aspect = stream()->sample_aspect_ratio;
  if (aspect.num <= 0 || aspect.den <= 0) aspect = stream()->codecpar->sample_aspect_ratio;
  *num = *den = 1;
  if (aspect.num > 0 && aspect.den > 0) {
    av_reduce(num, den, aspect.num, aspect.den, std::numeric_limits<int32_t>::max());
  }
  return S_OK;
}

int32_t FfmpegMediaDetector::getBitmapBits(double streamTime, int32_t* size, uint8_t* buffer,
                                           int32_t width, int32_t height) {
  // The time in ticks; -1 for a negative time or none.
  const int64_t target = !(streamTime >= 0.0)          ? -1
                         : streamTime < kLatestSeconds ? std::llround(streamTime * kTicksPerSecond)
                                                       : static_cast<int64_t>(kLatestSeconds) * kTicksPerSecond;
  // The frame found ahead, when it is this grab's; from here on nothing
  // runs beside the thread.
  int32_t found = 0;
  const bool foundAhead = buffer != nullptr && target >= 0 && ahead_.finish(target, &found);
  if (!foundAhead) ahead_.settle();
  if (buffer == nullptr && size == nullptr) return failed(E_POINTER, "no buffer and no size");
  if (!source_.isOpen()) return failed(E_FAIL, "no file is open");
  if (!currentIsVideo()) return failed(VX_E_NOT_VIDEO, "the current stream is not video");
  const int64_t bytes = frameBytes(width, height);
  if (bytes < 0) {
    return failed(E_INVALIDARG, "no frame of " + std::to_string(width) + "x" +
                                    std::to_string(height) + " fits a 32-bit size");
  }
  if (buffer == nullptr) {
    *size = static_cast<int32_t>(bytes);
    return S_OK;
  }
  grabbed_ = false;
  if (target < 0) return failed(E_INVALIDARG, "the time is negative or not a number");
  if (!foundAhead) {
    found = openDecoder();
    if (found >= 0) found = positioner_.show(target);
  }
  if (found < 0) return failed(found, "no frame could be decoded there");
  const int32_t written = write(target, buffer, width, height);
  grabbed_ = written >= 0;
  return written < 0 ? failed(written, "cannot convert the frame") : written;
}

int32_t FfmpegMediaDetector::write(int64_t target, uint8_t* buffer, int32_t width, int32_t height) {
  grabbedTicks_ = positioner_.shownTicks();
  grabbedLast_ = positioner_.atLastFrame();
  const int64_t step = lastTarget_ >= 0 ? target - lastTarget_ : 0;
  const bool steady = step > 0 && step == lastStep_;
  lastStep_ = step;
  lastTarget_ = target;
  // Past the last frame there is nothing to find ahead.
  if (!steady || grabbedLast_) return writer_.write(positioner_.shownFrame(), buffer, width, height);
  if (ahead_.onThread() && av_frame_ref(grabbedFrame_.get(), positioner_.shownFrame()) >= 0) {
    if (ahead_.start(target + step)) {
      const int32_t written = writer_.write(grabbedFrame_.get(), buffer, width, height);
      av_frame_unref(grabbedFrame_.get());
      return written;
    }
    av_frame_unref(grabbedFrame_.get());
  }
  const int32_t written = writer_.write(positioner_.shownFrame(), buffer, width, height);
  ahead_.showHere(target + step);
  return written;
}

int32_t FfmpegMediaDetector::getGrabbedFrame(double* presentationTime, bool* lastFrame) {
  if (presentationTime == nullptr || lastFrame == nullptr) return E_POINTER;
  if (!grabbed_) return E_FAIL;
  *presentationTime = static_cast<double>(grabbedTicks_) / kTicksPerSecond;
  *lastFrame = grabbedLast_;
  return S_OK;
}

MediaDetectorFactory& installedFactory() {
  static MediaDetectorFactory factory;
  return factory;
}

}  // namespace

int32_t createFfmpegMediaDetector(std::unique_ptr<MediaDetector>* out) {
  if (out == nullptr) return E_POINTER;
  auto detector = std::make_unique<FfmpegMediaDetector>();
  if (!detector->init()) return E_OUTOFMEMORY;
  *out = std::move(detector);
  return S_OK;
}

int32_t createMediaDetector(std::unique_ptr<MediaDetector>* out) {
  if (out == nullptr) return E_POINTER;
  const MediaDetectorFactory& factory = installedFactory();
  return factory ? factory(out) : createFfmpegMediaDetector(out);
}

MediaDetectorFactory setMediaDetectorFactory(MediaDetectorFactory factory) {
  MediaDetectorFactory previous = std::move(installedFactory());
  installedFactory() = std::move(factory);
  return previous;
}
