// The one-line field editor of the keyboard unit.
#include "keybrd2/line_editor.h"

#include "keybrd2/field_input.h"
#include "platform/scan_codes.h"

namespace kova {

namespace {

// The shaded block that marks the free part of a field. In the working text it also marks where
// the text ends: everything from the first one on is dropped when the edit ends.
constexpr std::uint8_t Fill = 176;

}  // namespace

void InputString(Console& crt, Video& video, Keyboard& kbd, BStr<255>& s, std::uint8_t x, std::uint8_t y,
                 std::uint8_t l, std::uint8_t fg, std::uint8_t bg, KeySetType KeySet) {
  for (unsigned i = 0; i < l; ++i) s.push_back(Fill);  // a full string drops the rest
  std::uint8_t p = 1;
  std::uint8_t ch = 0;
  bool fk = false;
  PasteAsText paste(crt);

  for (;;) {
    video.XYstring(x, y, s, fg, bg);
    crt.GotoXY(x + p - 1, y);  // beyond column 80 the console ignores it and the cursor stays put
    if (kbd.InsertOn) {
      video.CursorBig();
    } else {
      video.CursorSmall();
    }
    // InKey leaves a key it does not know unclassified; starting from no key makes such a key do
    // nothing here instead of repeating whatever the previous key did.
    kbd.Key = Keytype::nullkey;
    InKey(crt, ch, fk, kbd.Key);
    video.CursorOff();
    if (fk && ch == scan::kMouse && lineeditorclick(crt.takeMouse(), x, y, s, p)) kbd.Key = Keytype::CarriageReturn;

    switch (kbd.Key) {
      case Keytype::TextKey:
      case Keytype::NumberKey:
      case Keytype::SpaceKey:
        if (kbd.InsertOn) {
          s.insert(p, ch);
          // Cutting to l keeps the field's width; the cells behind the new end are not redrawn.
          s.truncate(l);
        } else if (p <= s.length()) {
          s.chars[p - 1] = ch;
        }
        if (p < l) ++p;
        break;
      case Keytype::InsertKey:
        kbd.InsertOn = !kbd.InsertOn;
        break;
      case Keytype::DelKey:
        s.erase(p, 1);
        s.push_back(Fill);
        break;
      case Keytype::BackSpaceKey:
        if (p > 1) {
          --p;
          s.erase(p, 1);
          s.push_back(Fill);
        }
        break;
      case Keytype::LeftArrow:
        if (p > 1) --p;
        break;
      case Keytype::RightArrow: {
        std::size_t f = s.find(static_cast<char>(Fill));
        if (f != 0) {
          if (p < f) ++p;
        } else if (p < l) {
          ++p;
        }
        break;
      }
      case Keytype::HomeKey:
        p = 1;
        break;
      case Keytype::EndKey: {
        std::size_t f = s.find(static_cast<char>(Fill));
        if (f != 0) p = static_cast<std::uint8_t>(f);
        break;
      }
      default:
        break;
    }

    if (KeySet.contains(kbd.Key)) break;
  }

  std::size_t f = s.find(static_cast<char>(Fill));
  if (f != 0) s.truncate(f - 1);
}

}  // namespace kova
