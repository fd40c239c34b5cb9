#include "video/video_thread.h"

extern "C" {
#include <libavutil/log.h>
}

#include <atomic>

namespace {
std::atomic<int> videosAtOnce{1};
}  // namespace

void setVideosReadAtOnce(int count) { videosAtOnce = count > 1 ? count : 1; }
int videosReadAtOnce() { return videosAtOnce; }

void prepareVideoThread() { av_log_set_level(AV_LOG_QUIET); }
void releaseVideoThread() {}
