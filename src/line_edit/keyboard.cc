/*
 * Turns one input event into a character or scan code plus a key kind, so that keys, pasted text
 * and mouse events go through the same tables; the console overload fetches the event and hands it
 * to the other.
 */
#include "line_edit/keyboard.h"

#include "platform/terminal/scan_codes.h"

namespace kova {

void InKey(Console& crt, std::uint8_t& ch, bool& fk, Keytype& key) {
  const InputEvent e = crt.nextEvent();
  // Pasted "abc" yields "a" now and puts "bc" back; a single character puts nothing back, so no
  // empty paste is queued.
  if (e.kind == InputEvent::Paste && e.text.size() > 1) crt.putBack(InputEvent::pasted(e.text.substr(1)));
  InKey(e, ch, fk, key);
}

void InKey(const InputEvent& e, std::uint8_t& ch, bool& fk, Keytype& key) {
  // An empty paste keeps these values, matches no table and leaves key alone.
  ch = 0;
  fk = false;
  if (e.kind == InputEvent::Key) {
    ch = e.code;
    fk = e.extended;
  } else if (e.kind == InputEvent::Paste && !e.text.empty()) {
    ch = static_cast<std::uint8_t>(e.text.front());
  } else if (e.kind == InputEvent::Mouse) {
    ch = scan::kMouse;
    fk = true;
  }
  if (fk) {
    if (ch >= scan::kF1 && ch <= scan::kF10) {
      key = static_cast<Keytype>(static_cast<unsigned>(Keytype::F1) + (ch - scan::kF1));
      return;
    }
    switch (ch) {
      case scan::kHome: key = Keytype::HomeKey; break;
      case scan::kUp: key = Keytype::UpArrow; break;
      case scan::kPgUp: key = Keytype::PgUp; break;
      case scan::kLeft: key = Keytype::LeftArrow; break;
      case scan::kRight: key = Keytype::RightArrow; break;
      case scan::kEnd: key = Keytype::EndKey; break;
      case scan::kDown: key = Keytype::DownArrow; break;
      case scan::kPgDn: key = Keytype::PgDn; break;
      case scan::kInsert: key = Keytype::InsertKey; break;
      case scan::kDelete: key = Keytype::DelKey; break;
      default: break;
    }
    return;
  }
  // A pasted byte 13 comes through here too and counts as CarriageReturn.
  switch (ch) {
    case 8: key = Keytype::BackSpaceKey; return;
    case 9: key = Keytype::TabKey; return;
    case 13: key = Keytype::CarriageReturn; return;
    case 27: key = Keytype::EscapeKey; return;
    case 32: key = Keytype::SpaceKey; return;
    default: break;
  }
  // Digits go first, since the next test would take them too.
  if (ch >= 48 && ch <= 57) {
    key = Keytype::NumberKey;
  } else if (ch >= 33) {
    key = Keytype::TextKey;
  }
}

}  // namespace kova
