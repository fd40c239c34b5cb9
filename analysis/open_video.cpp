// Opening a video and grabbing its frames through the media detector.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "analysis/frame_tracker.h"

namespace {

// The frame rows at the height a format block gives: a negative height marks
// a top-down picture of that many rows.
int64_t rowsOf(int32_t formatHeight) {
  return formatHeight < 0 ? -int64_t{formatHeight} : int64_t{formatHeight};
}

// Owns the contents of a media type while the open runs: the format block is
// released with mediaFree, the extra reference with its Release.
class MediaTypeContents {
 public:
  MediaTypeContents() = default;
  MediaTypeContents(const MediaTypeContents&) = delete;
  MediaTypeContents& operator=(const MediaTypeContents&) = delete;
  ~MediaTypeContents() { release(); }

  MediaType* get() { return &type_; }
  const MediaType& type() const { return type_; }

  void release() {
    // Released whenever set, so that a block with a size of 0 is not lost.
    if (type_.cbFormat != 0 || type_.pbFormat != nullptr) {
      mediaFree(type_.pbFormat);
      type_.cbFormat = 0;
      type_.pbFormat = nullptr;
    }
    if (type_.pUnk != nullptr) {
      type_.pUnk->Release();
      type_.pUnk = nullptr;
    }
  }

 private:
  MediaType type_;
};

}  // namespace

void FrameTracker::openVideo(const char* fileName, const ExcludeBox& box) {
  // The previous video goes first, whatever becomes of this open.
  mediaDet.reset();
  failureReason.clear();

  hr = createMediaDetector(&mediaDet);
  if (hr < 0 || mediaDet == nullptr) {
    fail(hr >= 0 ? E_FAIL : hr, "cannot create the media detector");
    mediaDet.reset();
    return;
  }

  hr = mediaDet->putFilename(fileName);
  if (hr < 0) {
    fail(hr);
    mediaDet.reset();
    return;
  }

  hr = mediaDet->getOutputStreams(&streamCount);
  if (hr < 0) {
    fail(hr);
    return;
  }

  // The first video stream becomes current; without one, the last stream
  // scanned stays current. A stream whose type cannot be read is not video.
  for (int32_t i = 0; i < streamCount; ++i) {
    MediaGuid type{};
    hr = mediaDet->putCurrentStream(i);
    hr = mediaDet->getStreamType(&type);
    if (hr >= 0 && type == MEDIATYPE_Video) break;
  }

  hr = mediaDet->getFrameRate(&frameRate);
  if (hr < 0) {
    fail(hr);
    return;
  }
  hr = mediaDet->getStreamLength(&streamLength);
  if (hr < 0) {
    fail(hr);
    return;
  }

  MediaTypeContents mediaType;
  hr = mediaDet->getStreamMediaType(mediaType.get());
  if (hr < 0) {
    fail(hr);
    return;
  }

  // A video-info format gives the frame size; any other keeps the current one.
  int32_t newWidth = width;
  int32_t newHeight = height;
  const MediaType& type = mediaType.type();
  if (type.formattype == FORMAT_VideoInfo) {
    if (type.pbFormat == nullptr || type.cbFormat < sizeof(VideoInfoHeader)) {
      fail(VX_E_FRAME_SIZE, "the stream's format block is too short for a frame size");
      return;
    }
    VideoInfoHeader info;
    std::memcpy(&info, type.pbFormat, sizeof info);
    const int64_t rows = rowsOf(info.bmiHeader.biHeight);
    if (!frameSizeAllowed(info.bmiHeader.biWidth, rows)) {
      fail(VX_E_FRAME_SIZE, frameSizeRefusal(info.bmiHeader.biWidth, rows));
      return;
    }
    newWidth = info.bmiHeader.biWidth;
    newHeight = static_cast<int32_t>(rows);
  }
  mediaType.release();

  // The pixel aspect, when the detector tells it; stretched to square pixels
  // where asked, within a quarter to four times the stored width (beyond
  // that, a file's ratio is taken for a mistake).
  int32_t aspectNum = 1;
  int32_t aspectDen = 1;
  if (mediaDet->getPixelAspect(&aspectNum, &aspectDen) < 0 || aspectNum <= 0 || aspectDen <= 0)
    aspectNum = aspectDen = 1;
  const int32_t newStoredWidth = newWidth;
  if (squarePixels && aspectNum != aspectDen && 4 * int64_t{aspectNum} >= aspectDen &&
      int64_t{aspectNum} <= 4 * int64_t{aspectDen}) {
    const int64_t stretched = std::max<int64_t>(
        1, std::llround(static_cast<double>(newWidth) * aspectNum / aspectDen));
    if (!frameSizeAllowed(stretched, newHeight)) {
      fail(VX_E_FRAME_SIZE, frameSizeRefusal(stretched, newHeight));
      return;
    }
    newWidth = static_cast<int32_t>(stretched);
  }

  // The size query; its stream time does not matter.
  int32_t frameSize = 0;
  hr = mediaDet->getBitmapBits(24.0, &frameSize, nullptr, newWidth, newHeight);
  if (hr < 0) {
    fail(hr);
    return;  // width and height still agree with every buffer
  }
  const int64_t needed = int64_t{40} + int64_t{3} * newWidth * newHeight;
  if (frameSize < needed) {
    fail(E_FAIL, "the detector's frame size would not hold the picture");
    return;
  }

  // The new frame buffer is made before any buffer is replaced, so that a
  // refused allocation leaves the tracker as it was.
  std::unique_ptr<uint8_t[]> newFrame(new (std::nothrow) uint8_t[static_cast<size_t>(frameSize)]);
  if (!newFrame) {
    fail(E_OUTOFMEMORY, "no memory for a frame of " + std::to_string(frameSize) + " bytes");
    return;
  }
  const int32_t oldWidth = width;
  const int32_t oldHeight = height;
  width = newWidth;
  height = newHeight;
  if (!allocateBuffers()) {
    width = oldWidth;  // allocateBuffers has already put them back
    height = oldHeight;
    fail(E_OUTOFMEMORY, "no memory for the buffers of a " + std::to_string(newWidth) + "x" +
                            std::to_string(newHeight) + " frame");
    return;
  }

  storedWidth = newStoredWidth;
  pixelAspectNum = aspectNum;
  pixelAspectDen = aspectDen;
  frameBuffer = std::move(newFrame);
  frameBufferSize = frameSize;
  frameBits = frameBuffer.get() + 40;
  std::memset(backgroundBuf.get(), 0, static_cast<size_t>(pixelCount));
  buildExclusionMask(box);
}

bool FrameTracker::grabFrame(double streamTime) {
  if (mediaDet == nullptr) {
    fail(E_POINTER, "no video is open");
    return false;
  }
  // A frame buffer that does not hold a frame of the current size is not
  // handed over; without one the detector itself refuses the grab.
  uint8_t* buffer = frameBuffer.get();
  if (buffer != nullptr && frameBufferSize < int64_t{40} + byteCount) buffer = nullptr;
  hr = mediaDet->getBitmapBits(streamTime, nullptr, buffer, width, height);
  if (hr < 0) {
    fail(hr);
    return false;
  }
  return true;
}
