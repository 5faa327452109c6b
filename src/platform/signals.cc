#include "platform/signals.h"

#include <csignal>

namespace kova {

namespace {
using detail::gSignal;

extern "C" void onTerminationSignal(int sig) {
  if (gSignal == 0) gSignal = sig;
}
}  // namespace

void detail::throwInterrupted() { throw Interrupted(gSignal); }

void installTerminationHandlers() {
  struct sigaction sa {};
  sa.sa_handler = onTerminationSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaction(sig, &sa, nullptr);
}

int pendingSignal() { return gSignal; }

void raiseForTest(int sig) { gSignal = sig; }

}  // namespace kova
