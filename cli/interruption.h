#pragma once
// Ctrl-C and kill during a batch. While an Interruption lives, SIGINT and
// SIGTERM do not end the program: the first one is noted (stopSignal() turns
// non-zero), so that the batch starts no more videos, stops the running ones
// at their next step and writes what is finished; a second one removes the
// temporary files of outputs being written and quits at once with 128 + the
// first signal's number.
#include <atomic>
#include <csignal>
#include <thread>

class Interruption {
 public:
  // resumable: the batch keeps a journal (a --csv FILE), so that the
  // message on quitting at once says how to go on.
  explicit Interruption(bool resumable = false);
  Interruption(const Interruption&) = delete;
  Interruption& operator=(const Interruption&) = delete;
  // Gives the signals their earlier handling back.
  ~Interruption();

  // The first signal received; 0 while there was none.
  const std::atomic<int>& stopSignal() const { return signal_; }

 private:
  void watch();

  std::atomic<int> signal_{0};
  bool resumable_ = false;
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
  std::thread watcher_;
};
