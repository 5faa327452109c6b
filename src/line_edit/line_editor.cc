// The one-line field editor of the keyboard unit.
#include "line_edit/line_editor.h"

#include <algorithm>

#include "platform/terminal/scan_codes.h"
#include "platform/terminal/screen_loop.h"
#include "video/video.h"

namespace kova {

namespace {

// While it lives, pasted text arrives as typed characters: the line editor is editing a field.
// Anywhere else the platform throws a paste away whole.
class PasteAsText {
 public:
  explicit PasteAsText(Console& crt) : crt_(crt) { crt_.setPasteAsText(true); }
  ~PasteAsText() { crt_.setPasteAsText(false); }
  PasteAsText(const PasteAsText&) = delete;
  PasteAsText& operator=(const PasteAsText&) = delete;

 private:
  Console& crt_;
};

// The shaded block that shows the room left in a field. It only shows: the text itself is kept
// apart from it, so a typed or stored 176 is an ordinary character.
constexpr std::uint8_t Fill = 176;

// What the field shows: the text, then fill characters up to the limit. With a room narrower than
// text and fill (and the cursor after them), the cells from `offset` on, blanks past the end, so
// the whole room is drawn.
Str255 shown(const Str255& s, int limit, int offset, int cells) {
  const int len = static_cast<int>(s.length());
  Str255 out;
  for (int i = offset; i < offset + cells; ++i) {
    if (i < len) {
      out.push_back(s.at(static_cast<std::size_t>(i)));
    } else {
      out.push_back(i < limit ? Fill : ' ');
    }
  }
  return out;
}

// The furthest place End, Right or a click takes the cursor to: just after the text, where typing
// goes on, or on the last character once the text has reached the limit and typing there would do
// nothing.
int lastPlace(int len, int limit) { return len < limit ? len + 1 : std::max(len, 1); }

// The text, the editing position and how the field is shown, between keys.
struct FieldEdit {
  BStr<255>& s;
  int limit;
  int room;
  // The position runs from the first character to just after the last one; typing moves it on
  // only up to the limit.
  int p = 1;
  int offset = 0;  // text positions scrolled out on the left
  int cells = 0;   // cells the field covers now
  int drawn = 0;   // cells the field has covered so far, so a shorter text leaves nothing behind

  // Where the text stands in the field: the cells it covers and the part of it in sight.
  void layOut() {
    const int len = static_cast<int>(s.length());
    const int box = std::max(len, limit);  // text and fill
    cells = std::max(box, drawn);
    if (room != 0 && box + 1 > room) {
      // Wider than the room: the room shows a window that always holds the cursor.
      cells = room;
      if (p - 1 < offset) offset = p - 1;
      if (p - 1 >= offset + cells) offset = p - cells;
    } else {
      offset = 0;
    }
    drawn = cells;
  }

  // A character typed. Nothing typed ever pushes a character out: at the limit an insertion does
  // nothing, and overwrite at the last position replaces it.
  void type(std::uint8_t ch, bool insertOn) {
    const int len = static_cast<int>(s.length());
    bool typed = true;
    if (insertOn) {
      typed = len < limit;
      if (typed) s.insert(static_cast<std::size_t>(p), ch);
    } else if (p <= len) {
      s.chars[p - 1] = ch;
    } else {
      typed = len < limit;
      if (typed) s.push_back(ch);  // over the first fill character
    }
    if (typed && p < limit) ++p;
  }

  // Every other key of the editor.
  void edit(Keytype key, Keyboard& kbd) {
    const int len = static_cast<int>(s.length());
    switch (key) {
      case Keytype::InsertKey:
        kbd.InsertOn = !kbd.InsertOn;
        break;
      case Keytype::DelKey:
        s.erase(static_cast<std::size_t>(p), 1);
        break;
      case Keytype::BackSpaceKey:
        if (p > 1) {
          --p;
          s.erase(static_cast<std::size_t>(p), 1);
        }
        break;
      case Keytype::LeftArrow:
        if (p > 1) --p;
        break;
      case Keytype::RightArrow:
        if (p < lastPlace(len, limit)) ++p;
        break;
      case Keytype::HomeKey:
        p = 1;
        break;
      case Keytype::EndKey:
        p = lastPlace(len, limit);
        break;
      default:
        break;
    }
  }
};

bool isCharacter(Keytype k) { return k == Keytype::TextKey || k == Keytype::NumberKey || k == Keytype::SpaceKey; }

// How much of a paste is taken at once. Each byte does what the key of that character would do;
// the field is drawn again only between batches, so a paste of any length costs a few screens.
constexpr std::size_t kTextBatch = 64 * 1024;

}  // namespace

bool lineeditorclick(const MouseEvent& e, int x, int y, int cells, int offset, int len, int& p) {
  if (e.kind != MouseEvent::Press || e.button != 0) return false;
  // The cells the field covers; the console does not draw past column 80.
  int last = x + cells - 1;
  if (last > 80) last = 80;
  if (e.row != y || e.col < x || e.col > last) return true;
  int q = offset + e.col - x + 1;
  if (q > len + 1) q = len + 1;
  p = q;
  return false;
}

namespace {

// The line editor on the screen loop: the field drawn with the cursor on the editing position,
// then one key, paste or mouse event a turn.
class LineEditor final : public Screen {
 public:
  LineEditor(Console& crt, Video& video, Keyboard& kbd, BStr<255>& s, const LineEditOptions& o)
      : crt_(crt),
        video_(video),
        kbd_(kbd),
        o_(o),
        f_{s, o.l, o.room},
        // Characters that end the edit are read one by one.
        textInBulk_(!o.KeySet.contains(Keytype::TextKey) && !o.KeySet.contains(Keytype::NumberKey) &&
                    !o.KeySet.contains(Keytype::SpaceKey)) {}

  void paint() override {
    f_.layOut();
    video_.XYstring(static_cast<std::uint8_t>(o_.x), static_cast<std::uint8_t>(o_.y),
                    shown(f_.s, f_.limit, f_.offset, f_.cells), static_cast<std::uint8_t>(o_.fg),
                    static_cast<std::uint8_t>(o_.bg));
    crt_.GotoXY(o_.x + f_.p - 1 - f_.offset, o_.y);  // beyond column 80 the console ignores it
    if (kbd_.InsertOn) {
      video_.CursorBig();
    } else {
      video_.CursorSmall();
    }
    // InKey leaves a key it does not know unclassified; starting from no key makes such a key do
    // nothing here instead of repeating whatever the previous key did.
    kbd_.Key = Keytype::nullkey;
  }

  bool handle(const InputEvent& event) override {
    InputEvent e = event;
    bool batched = false;  // the rest of the batch taken already
    if (e.kind == InputEvent::Paste && e.text.size() > 1) {
      // Each pasted character does what its key would. A character that ends the edit leaves the
      // rest of the paste for whoever reads next; otherwise the rest follows at once, in batches
      // with the field drawn between them.
      if (textInBulk_) {
        text_.assign(e.text, 1, kTextBatch);
        if (e.text.size() - 1 > kTextBatch) {
          crt_.putBack(InputEvent::pasted(e.text.substr(1 + kTextBatch)));
        } else {
          crt_.takePaste(text_, kTextBatch - text_.size());
        }
        batched = true;
      } else {
        crt_.putBack(InputEvent::pasted(e.text.substr(1)));
      }
      e.text.resize(1);
    } else {
      text_.clear();
    }
    std::uint8_t ch = 0;
    bool fk = false;
    InKey(e, ch, fk, kbd_.Key);
    video_.CursorOff();
    if (e.kind == InputEvent::Mouse) {
      const int len = static_cast<int>(f_.s.length());
      if (lineeditorclick(e.mouse, o_.x, o_.y, f_.cells, f_.offset, len, f_.p)) kbd_.Key = Keytype::CarriageReturn;
      f_.p = std::min(f_.p, lastPlace(len, f_.limit));
    }

    if (isCharacter(kbd_.Key)) {
      f_.type(ch, kbd_.InsertOn);
      if (textInBulk_) {
        if (!batched) crt_.takePaste(text_, kTextBatch);
        for (char c : text_) f_.type(static_cast<std::uint8_t>(c), kbd_.InsertOn);
      }
    } else {
      f_.edit(kbd_.Key, kbd_);
    }
    return !o_.KeySet.contains(kbd_.Key);
  }

 private:
  Console& crt_;
  Video& video_;
  Keyboard& kbd_;
  LineEditOptions o_;
  FieldEdit f_;
  bool textInBulk_;
  std::string text_;  // pasted text taken in one batch
};

}  // namespace

void InputString(Console& crt, Video& video, Keyboard& kbd, BStr<255>& s, const LineEditOptions& o) {
  PasteAsText paste(crt);
  LineEditor editor(crt, video, kbd, s, o);
  runScreen(crt, editor);
}

}  // namespace kova
