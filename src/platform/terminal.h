// The terminal back end interface: presents the text screen and delivers DOS key bytes.
#pragma once

#include "platform/text_screen.h"

namespace kova {

// A place where the text screen is shown and keys come from: the real terminal (curses) or an
// in-memory stand-in for tests.
class Terminal {
 public:
  virtual ~Terminal() = default;
  // Enter the terminal's full-screen mode; leave it again so later text lands in the scrollback.
  virtual void enter() = 0;
  virtual void leave() = 0;
  virtual bool active() const = 0;
  // Show the screen: only the cells that changed since the last call need to reach the terminal.
  virtual void present(const TextScreen& screen) = 0;
  // The next byte of the DOS key stream (0 then the scan code for an extended key). Blocks.
  virtual int readKey() = 0;
  // Whether a key byte is waiting, without blocking.
  virtual bool keyWaiting() = 0;
};

}  // namespace kova
