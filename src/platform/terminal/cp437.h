// Code page 437: its glyphs in Unicode, the way back, and stand-ins for terminals without UTF-8.
#pragma once

#include <array>
#include <cstdint>

namespace kova {

// The glyph a text-mode screen shows for byte `b`. Code 0 is shown blank (U+0020); 1-31 and 127
// are the picture glyphs (☺ ... ▼, ⌂) rather than control characters, since screen cells hold
// glyphs, not commands; 255 is the no-break space.
char32_t cp437ToUnicode(std::uint8_t b);

// That glyph in UTF-8, one to three bytes (the fourth is 0): the one encoder of the screens, the
// lines and the users' text. Looked up in a table, since the painter and /CSV take it per byte.
struct Utf8Glyph {
  std::array<char, 4> bytes;
  std::uint8_t size;
};
const Utf8Glyph& cp437Utf8(std::uint8_t b);

// The byte for Unicode character `c`, or -1 when code page 437 has no such character. 0-127 map
// to themselves, so a typed control character stays a control character; the picture glyphs of
// 1-31 and 127 map to their codes as well, and a few look-alikes (β for ß, μ for µ, Ω as the ohm
// sign, ∑, ∈, ϕ, ∅) map to the byte whose glyph they resemble.
int unicodeToCp437(char32_t c);

// A printable ASCII character (32-126) that stands in for byte `b` on a terminal that cannot show
// Unicode: accented letters become their base letter, shades and blocks '#', box lines '-', '|'
// and '+', middle dots '.', 254 '*', the picture glyphs something close in shape, 0 and 255 ' '.
char cp437Ascii(std::uint8_t b);

// Whether `b` is one of the box-drawing characters (179-218).
bool cp437IsLineDrawing(std::uint8_t b);

// The VT100 alternate-character-set letter that draws `b` (as used by curses' ACS_* values): 'q'
// horizontal, 'x' vertical, 'l' 'k' 'm' 'j' corners, 't' 'u' 'v' 'w' tees, 'n' cross, 'a'
// checkerboard for the shades, '0' full block, '~' bullet, 'f' degree, 'g' plus-minus, 'y' 'z'
// less/greater-or-equal, '{' pi, '}' pound, '`' diamond, '+' ',' '-' '.' arrows. Double and mixed
// box lines use the single-line letter. 0 when the alternate set has nothing for `b`.
int cp437AcsChar(std::uint8_t b);

}  // namespace kova
