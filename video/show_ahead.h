#pragma once
// Showing ahead: when the grabs advance by a steady step (a recording run's
// do), the frame of the next step is found as soon as one grab is done,
// before the next asks for it. With a core to spare that happens on a
// thread of its own while the caller converts and analyses the frame just
// grabbed; without one (one core, a process pinned to one, or a batch
// reading a video per core: video_thread.h) right there, on the caller's
// thread. Either way the positioner gets the same calls in the same order,
// so what is shown never depends on the cores or the timing: even the
// frames of a damaged file, which depend on what was read before. The
// positioner is only ever used by one thread at a time: whoever calls
// finish() or settle() waits for the thread first. Internal to video/.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class FramePositioner;

class ShowAhead {
 public:
  explicit ShowAhead(FramePositioner& positioner) : positioner_(positioner) {}
  ShowAhead(const ShowAhead&) = delete;
  ShowAhead& operator=(const ShowAhead&) = delete;
  ~ShowAhead();  // waits for the frame being found, then ends the thread

  // Whether the cores the process may use leave one over for the thread of
  // each video read at once.
  static bool worthwhile();
  // Whether start() runs on the thread (asked once, at the first call).
  bool onThread();
  // Starts finding the frame shown at target (ticks) on the thread; false
  // when it could not be started (no core to spare, no thread to be had).
  bool start(int64_t target);
  // Finds the frame shown at target here and now, for finish() to give.
  void showHere(int64_t target);
  // Waits for the thread. True when it found the frame at target, with the
  // positioner's result code in *result; false when it was finding none or
  // another (the positioner then stands wherever that left it).
  bool finish(int64_t target, int32_t* result);
  // Waits for the thread and forgets what it found.
  void settle();

 private:
  void run();

  FramePositioner& positioner_;
  std::mutex mutex_;
  std::condition_variable wake_;  // a target to find, or the end
  std::condition_variable done_;  // the frame is found
  std::thread thread_;            // made at the first start()
  bool busy_ = false;    // a target is being found (or waits to be)
  bool found_ = false;   // result_ holds what was found at target_
  bool stop_ = false;
  int worthwhile_ = -1;  // worthwhile(), asked at the first start(); -1 before
  int64_t target_ = 0;
  int32_t result_ = 0;
};
