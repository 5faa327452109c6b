#include "platform/terminal/key_turn.h"

#include "platform/terminal/scan_codes.h"

namespace kova {

KeyTurn readKeyTurn(Console& crt) {
  KeyTurn t;
  t.ch = static_cast<std::uint8_t>(crt.ReadKey());
  // The platform delivers the zero byte and the code after it together: what is not there at
  // once belongs to a later turn.
  if (t.ch == 0 && crt.peekKey() == scan::kMouse) {
    crt.ReadKey();
    t.mouse = true;
    t.event = crt.takeMouse();
  }
  return t;
}

int readAnswerKey(Console& crt) {
  for (;;) {
    KeyTurn t = readKeyTurn(crt);
    if (!t.mouse) return t.ch;
  }
}

}  // namespace kova
