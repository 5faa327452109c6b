// Window-size changes seen by the wait for a key, and by nothing else.
#pragma once

#include <csignal>

namespace kova {

// While caught, SIGWINCH is blocked except inside the wait for a key (waitMask()), so a resize is
// never missed between a look at the size and the wait, and cuts no other system call short. The
// handler goes in before ncurses starts, so ncurses leaves the signal alone; the size itself is
// read with TIOCGWINSZ.
class WindowChanges {
 public:
  void catchThem();
  void release();
  // The signal mask for the wait: the one in force before, with SIGWINCH let in.
  const sigset_t* waitMask() const { return &waitMask_; }

 private:
  struct sigaction old_ {};
  sigset_t oldMask_{};
  sigset_t waitMask_{};
};

}  // namespace kova
