#include "video/show_ahead.h"

#include <sched.h>

#include <system_error>

#include "video/frame_positioner.h"
#include "video/result_codes.h"
#include "video/video_thread.h"

ShowAhead::~ShowAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

bool ShowAhead::worthwhile() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 &&
         CPU_COUNT(&set) >= 2 * videosReadAtOnce();
}

bool ShowAhead::onThread() {
  if (worthwhile_ < 0) worthwhile_ = worthwhile() ? 1 : 0;
  return worthwhile_ == 1;
}

bool ShowAhead::start(int64_t target) {
  settle();
  if (!onThread()) return false;
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread(&ShowAhead::run, this);
    } catch (const std::system_error&) {
      worthwhile_ = 0;  // no thread to be had: frames are found here from now on
      return false;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    target_ = target;
    busy_ = true;
  }
  wake_.notify_one();
  return true;
}

bool ShowAhead::finish(int64_t target, int32_t* result) {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return !busy_; });
  const bool hit = found_ && target_ == target;
  if (hit) *result = result_;
  found_ = false;
  return hit;
}

void ShowAhead::showHere(int64_t target) {
  settle();
  const int32_t result = positioner_.show(target);
  std::lock_guard<std::mutex> lock(mutex_);
  target_ = target;
  result_ = result;
  found_ = true;
}

void ShowAhead::settle() {
  int32_t ignored = 0;
  finish(-1, &ignored);
}

void ShowAhead::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stop_ || busy_; });
    if (stop_) return;
    const int64_t target = target_;
    lock.unlock();
    int32_t result = E_OUTOFMEMORY;
    try {
      result = positioner_.show(target);
    } catch (...) {  // nothing may leave the thread; the grab reports the failure
    }
    lock.lock();
    result_ = result;
    found_ = true;
    busy_ = false;
    done_.notify_one();
  }
}
