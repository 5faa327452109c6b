#include "platform/signals.h"

#include <csignal>

namespace kova {

namespace {
// The one piece of process-wide mutable state: a signal handler can reach nothing else, and may do
// nothing but store a number.
volatile std::sig_atomic_t gSignal = 0;

extern "C" void onTerminationSignal(int sig) {
  if (gSignal == 0) gSignal = sig;
}
}  // namespace

void installTerminationHandlers() {
  struct sigaction sa {};
  sa.sa_handler = onTerminationSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaction(sig, &sa, nullptr);
}

int pendingSignal() { return gSignal; }

void checkInterrupted() {
  if (gSignal != 0) throw Interrupted(gSignal);
}

void raiseForTest(int sig) { gSignal = sig; }

}  // namespace kova
