#include "platform/terminal/window_changes.h"

namespace kova {
namespace {

// The handler only has to exist: with it, SIGWINCH interrupts ppoll().
extern "C" void onWindowChange(int) {}

}  // namespace

void WindowChanges::catchThem() {
  struct sigaction sa {};
  sa.sa_handler = onWindowChange;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction(SIGWINCH, &sa, &old_);
  sigset_t winch;
  sigemptyset(&winch);
  sigaddset(&winch, SIGWINCH);
  sigprocmask(SIG_BLOCK, &winch, &oldMask_);
  waitMask_ = oldMask_;
  sigdelset(&waitMask_, SIGWINCH);
}

void WindowChanges::release() {
  sigprocmask(SIG_SETMASK, &oldMask_, nullptr);
  sigaction(SIGWINCH, &old_, nullptr);
}

}  // namespace kova
