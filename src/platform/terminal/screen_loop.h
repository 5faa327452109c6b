// The loop every screen runs on: the record, BBS, help and list screens, the line editor and the
// questions.
#pragma once

#include "platform/terminal/console.h"
#include "platform/terminal/input_event.h"

namespace kova {

// A screen: what it shows while it waits, and what an event does to it.
class Screen {
 public:
  virtual ~Screen() = default;
  // Brings the text screen up to date before the loop waits for the next event.
  virtual void paint() = 0;
  // Acts on one key, paste or mouse event. False when the screen is done.
  virtual bool handle(const InputEvent& e) = 0;
};

// Paints the screen, shows it and waits for the next event, hands the event over; until the
// screen is done. A screen that takes less than a whole event (a byte of an extended key) puts
// the rest back with Console::putBack, and the next turn gets it.
void runScreen(Console& crt, Screen& screen);

}  // namespace kova
