// The keyboard unit's one-line field editor.
#pragma once

#include <cstdint>

#include "platform/bstring.h"
#include "line_edit/keyboard.h"
#include "platform/terminal/console.h"
#include "video/video.h"

namespace kova {

// Edits `s` in place at column x, row y until a key of KeySet; kbd.Key then holds that key. `l` is
// the limit: the most characters the text may hold, shown as the text followed by fill characters
// (176) up to it. No key drops a character of the text: an insertion at the limit does nothing,
// and overwrite at the last position replaces it. With `room` (cells from x) narrower than the
// text and fill, the field scrolls sideways within the room; 0 means no bound.
void InputString(Console& crt, Video& video, Keyboard& kbd, BStr<255>& s, std::uint8_t x, std::uint8_t y,
                 std::uint8_t l, std::uint8_t fg, std::uint8_t bg, KeySetType KeySet, std::uint8_t room = 0);

// Where a mouse event during an edit leaves the editing position p (from 1): the text of `len`
// characters is shown in `cells` cells from column x of row y, from position offset + 1 (a field
// scrolled sideways). A left click on the field moves p there, and on the fill characters after
// the text to just after its end; a left click anywhere else ends the edit as Enter does (the
// result is true). The wheel and the other buttons change nothing.
bool lineeditorclick(const MouseEvent& e, int x, int y, int cells, int offset, int len, int& p);

}  // namespace kova
