// The key reader of every screen: one turn of its loop is a key byte or a whole mouse event.
#pragma once

#include <cstdint>

#include "platform/terminal/console.h"
#include "platform/terminal/terminal.h"

namespace kova {

// One turn of a screen's key loop: a key byte, or a whole mouse event.
struct KeyTurn {
  std::uint8_t ch = 0;
  bool mouse = false;
  MouseEvent event;
};

// Reads the next byte of the key stream. A mouse event ("0, kMouse") is taken whole, so its zero
// byte never costs the loop a turn; any other extended key still takes two turns.
KeyTurn readKeyTurn(Console& crt);

// The answer to a Y/N question: mouse events are no answer and are passed over.
int readAnswerKey(Console& crt);

}  // namespace kova
