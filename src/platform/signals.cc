/*
 * Two recorders feed the flags that the rest of the program polls: the handlers only store a
 * signal number, and ordinary code later throws, stops the process or clears the flag. Worker
 * threads start with signals blocked, and a stop briefly swaps the recording handler for the
 * default action.
 */
#include "platform/signals.h"

#include <pthread.h>

#include <csignal>

namespace kova {

namespace {
using detail::gSignal;

extern "C" void onTerminationSignal(int sig) {
  // The first signal wins: SIGTERM followed by SIGINT still ends the run as SIGTERM, exit code
  // 143.
  if (gSignal == 0) gSignal = sig;
}

extern "C" void onJobControlSignal(int sig) {
  // SIGTSTP overwrites a pending SIGCONT, but not the other way round.
  if (sig == SIGTSTP || detail::gJobSignal == 0) detail::gJobSignal = sig;
}
}  // namespace

void detail::throwInterrupted() { throw Interrupted(gSignal); }

std::jthread startSignalFreeThread(std::function<void()> work) {
  // A new thread starts with its creator's mask: block everything for the moment of its creation.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  try {
    std::jthread t(std::move(work));
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return t;
  } catch (...) {
    // Thread creation can throw; without this the caller would stay deaf to signals.
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    throw;
  }
}

void installTerminationHandlers() {
  struct sigaction sa {};
  sa.sa_handler = onTerminationSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaction(sig, &sa, nullptr);
}

int pendingSignal() { return gSignal; }

void installJobControlHandlers() {
  struct sigaction sa {};
  sa.sa_handler = onJobControlSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  for (int sig : {SIGTSTP, SIGCONT}) sigaction(sig, &sa, nullptr);
}

void clearJobSignal() { detail::gJobSignal = 0; }

void stopProcess() {
  struct sigaction dfl {}, old {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &old);
  sigset_t tstp, before;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  // Were SIGTSTP blocked, raise() would only leave it pending and return without stopping.
  sigprocmask(SIG_UNBLOCK, &tstp, &before);
  raise(SIGTSTP);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGTSTP, &old, nullptr);
  // The SIGCONT that woke the process says nothing more.
  detail::gJobSignal = 0;
}

}  // namespace kova
