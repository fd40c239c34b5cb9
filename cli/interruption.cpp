#include "cli/interruption.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/options.h"
#include "cli/safe_file.h"

namespace {

// The handler only writes the signal's number into a pipe; the watcher
// thread reads it and does the rest outside the handler.
int g_pipe[2] = {-1, -1};

void onSignal(int signal) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  if (write(g_pipe[1], &number, 1) < 0) {
    // The pipe is full of signals not read yet: one more changes nothing.
  }
  errno = saved;
}

void say(const char* text) {
  if (write(STDERR_FILENO, text, std::strlen(text)) < 0) {
    // Nowhere else to say it.
  }
}

}  // namespace

Interruption::Interruption(bool resumable) : resumable_(resumable) {
  if (pipe2(g_pipe, O_CLOEXEC) != 0) {
    std::perror("verdaxel-score: cannot watch for Ctrl-C");
    return;
  }
  fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);  // the handler never waits
  watcher_ = std::thread([this] { watch(); });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &oldInt_);
  sigaction(SIGTERM, &action, &oldTerm_);
}

Interruption::~Interruption() {
  if (!watcher_.joinable()) return;
  sigaction(SIGINT, &oldInt_, nullptr);
  sigaction(SIGTERM, &oldTerm_, nullptr);
  const unsigned char end = 0;  // no signal has number 0: the watcher ends
  while (write(g_pipe[1], &end, 1) < 0 && errno == EAGAIN) std::this_thread::yield();
  watcher_.join();
  close(g_pipe[0]);
  close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

void Interruption::watch() {
  for (;;) {
    unsigned char number = 0;
    const ssize_t got = read(g_pipe[0], &number, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || number == 0) return;
    if (signal_ == 0) {
      signal_ = number;
      say(number == SIGINT
              ? "verdaxel-score: interrupted: finishing what is scored (Ctrl-C again quits at once)\n"
              : "verdaxel-score: terminated: finishing what is scored\n");
    } else {
      say(resumable_ ? "verdaxel-score: quit at once: the summary is not written; run the same "
                       "command with --resume to keep the videos finished\n"
                     : "verdaxel-score: quit at once: the summary is not written\n");
      quitRemovingTemporaryFiles(kExitStopped + signal_);
    }
  }
}
