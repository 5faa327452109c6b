// The keyboard unit's one-line field editor.
#pragma once

#include <cstdint>

#include "platform/bstring.h"
#include "line_edit/keyboard.h"
#include "platform/terminal/console.h"
#include "video/video.h"

namespace kova {

// How a field is edited, by name: where it stands, how long its text may grow, its colours and
// the keys that end the edit.
struct LineEditOptions {
  int x = 1, y = 1;  // the field's first cell
  // The limit: the most characters the text may hold, shown as the text followed by fill
  // characters (176) up to it.
  int l = 0;
  int fg = 15, bg = 3;
  KeySetType KeySet{Keytype::CarriageReturn, Keytype::EscapeKey};
  // The cells from x the field may cover: narrower than the text and fill, the field scrolls
  // sideways within them. 0 means no bound.
  int room = 0;
};

// Edits `s` in place until a key of o.KeySet; kbd.Key then holds that key. No key drops a
// character of the text: an insertion at the limit does nothing, and overwrite at the last
// position replaces it. Runs a line-editor screen on the screen loop.
void InputString(Console& crt, Video& video, Keyboard& kbd, BStr<255>& s, const LineEditOptions& o);

// Where a mouse event during an edit leaves the editing position p (from 1): the text of `len`
// characters is shown in `cells` cells from column x of row y, from position offset + 1 (a field
// scrolled sideways). A left click on the field moves p there, and on the fill characters after
// the text to just after its end; a left click anywhere else ends the edit as Enter does (the
// result is true). The wheel and the other buttons change nothing.
bool lineeditorclick(const MouseEvent& e, int x, int y, int cells, int offset, int len, int& p);

}  // namespace kova
