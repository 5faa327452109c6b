/*
 * Reads one key from the console and sorts it into a character or scan code plus a key kind; a
 * code outside the tables leaves the kind as passed in, so callers set nullkey first.
 */
#include "keybrd2/keybrd2.h"

namespace kova {

void InKey(Console& crt, std::uint8_t& ch, bool& fk, Keytype& key) {
  ch = static_cast<std::uint8_t>(crt.ReadKey());
  fk = false;
  // A zero byte announces an extended key; without the second read its scan code would later pass
  // for a character.
  if (ch == 0) {
    fk = true;
    ch = static_cast<std::uint8_t>(crt.ReadKey());
  }
  if (fk) {
    if (ch >= 59 && ch <= 68) {
      // Code 61 gives F1 + 2, which is F3.
      key = static_cast<Keytype>(static_cast<unsigned>(Keytype::F1) + (ch - 59));
      return;
    }
    switch (ch) {
      case 71: key = Keytype::HomeKey; break;
      case 72: key = Keytype::UpArrow; break;
      case 73: key = Keytype::PgUp; break;
      case 75: key = Keytype::LeftArrow; break;
      case 77: key = Keytype::RightArrow; break;
      case 79: key = Keytype::EndKey; break;
      case 80: key = Keytype::DownArrow; break;
      case 81: key = Keytype::PgDn; break;
      case 82: key = Keytype::InsertKey; break;
      case 83: key = Keytype::DelKey; break;
      default: break;
    }
    return;
  }
  switch (ch) {
    case 8: key = Keytype::BackSpaceKey; return;
    case 9: key = Keytype::TabKey; return;
    case 13: key = Keytype::CarriageReturn; return;
    case 27: key = Keytype::EscapeKey; return;
    case 32: key = Keytype::SpaceKey; return;
    default: break;
  }
  if (ch >= 48 && ch <= 57) {
    key = Keytype::NumberKey;
  } else if (ch >= 33) {
    key = Keytype::TextKey;
  }
}

}  // namespace kova
