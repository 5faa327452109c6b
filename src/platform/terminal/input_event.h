// What the keyboard, the mouse and the window tell a screen: one event type from the key reader up.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace kova {

// A mouse press or wheel turn, where it happened on the 80x25 text screen. Columns and rows
// count from 1; a place outside the text screen (the hint row, the margins of a large window)
// gives column and row 0. Releases and motion are never reported.
struct MouseEvent {
  enum Kind { Press, WheelUp, WheelDown } kind = Press;
  int button = 0;  // Press: 0 left, 1 middle, 2 right
  int col = 0, row = 0;
};

// One thing that happened at the terminal. A key is its character (a code page 437 byte) or, for
// a key that has none (function, cursor and editing keys, Alt with a letter), its PC scan code
// (scan_codes.h) with `extended` set. Pasted text is one event, never keys. The terminal acts on
// a resize, a stop or continue and a hang-up itself; the screens see keys, mouse events and pastes.
struct InputEvent {
  enum Kind : std::uint8_t {
    None,      // nothing yet (a poll)
    Key,       // `code`, `extended`
    Paste,     // `text`: pasted text as setPasteAsText(true) keeps it (more may follow)
    Mouse,     // `mouse`
    Resize,    // the window may have changed size
    Stop,      // SIGTSTP: hand the terminal back and stop
    Continue,  // SIGCONT without a stop seen: take the terminal again
    HangUp,    // nobody is left to type
  } kind = None;
  std::uint8_t code = 0;
  bool extended = false;
  std::string text;
  MouseEvent mouse;

  static InputEvent key(std::uint8_t code, bool extended = false) {
    InputEvent e;
    e.kind = Key;
    e.code = code;
    e.extended = extended;
    return e;
  }
  static InputEvent pointer(const MouseEvent& m) {
    InputEvent e;
    e.kind = Mouse;
    e.mouse = m;
    return e;
  }
  static InputEvent pasted(std::string text) {
    InputEvent e;
    e.kind = Paste;
    e.text = std::move(text);
    return e;
  }
  bool isKey(std::uint8_t c) const { return kind == Key && !extended && code == c; }
  bool isExtended(std::uint8_t scan) const { return kind == Key && extended && code == scan; }
};

}  // namespace kova
