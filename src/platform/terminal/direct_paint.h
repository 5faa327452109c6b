// The direct paint path: the bytes that take a terminal from one text screen to the next.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/text_screen.h"
#include "platform/terminal/view.h"

namespace kova {

// DOS colour numbers have blue in bit 0 and red in bit 2, ANSI (and terminfo) the other way
// round; the bright bit 3 is the same on both sides.
constexpr int dosToAnsi(int c) { return (c & 0x0A) | ((c & 1) << 2) | ((c & 4) >> 2); }

// The character a cell shows: a blank where the foreground is the background, so that text meant
// to be hidden stays hidden on terminals whose colours differ a little, and in a copy of the
// screen's text.
constexpr std::uint8_t shownChar(std::uint8_t ch, std::uint8_t attr) {
  return (attr & 0x0F) == ((attr >> 4) & 0x07) ? ' ' : ch;
}

// A parameterised string of terminfo that moves the cursor (cup, cuf, cub), taken apart once into
// its literal text and its parameters, so that a move costs a few appends rather than a run of
// terminfo's interpreter: the bytes are those tiparm would give. A string that uses more of the
// language than %i, %p1, %p2, %d and %% (most entries use no more) is expanded by tiparm.
class MoveString {
 public:
  MoveString() = default;
  MoveString(std::string cap);  // NOLINT: set from terminfo's text, as the other strings are
  MoveString(const char* cap) : MoveString(std::string(cap)) {}  // NOLINT
  bool empty() const { return cap_.empty(); }
  // Appends the string with parameters `p1` and `p2` (for cup: row and column from 0).
  void append(std::string& out, int p1, int p2 = 0) const;

 private:
  struct Piece {
    std::string text;  // written as it is
    int param = 0;     // then this parameter (1 or 2) as a decimal number; 0 for none
  };
  std::string cap_;
  std::vector<Piece> pieces_;
  bool compiled_ = false;  // false: tiparm expands cap_
  bool increment_ = false; // %i: both parameters count from 1
};

// The terminal's strings the direct path writes with: terminfo's, with the colours already
// expanded (setaf and setab by ANSI number). `cup` (row, column from 0) and `cuf` and `cub` (a
// count) are still parameterised.
struct DirectCaps {
  MoveString cup, cuf, cub;
  std::string sgr0, blink, clear;
  std::array<std::string, 16> setaf;
  std::array<std::string, 8> setab;
};

// What the terminal is known to be doing: where its cursor is and which colours it writes in.
struct DirectState {
  int row = 0, col = 0;  // the cursor in window cells from 1; 0 when unknown
  int fg = -1, bg = -1;  // ANSI colour numbers; -1 when unknown
  bool blink = false;
};

// Appends to `out` the bytes that turn the window showing `before` into one showing `after`,
// where `view` puts the screen: only the cells that differ, each run reached by the cheapest of an
// absolute move, a carriage return, a forward or backward move or writing up to four unchanged
// cells again.
// With `before` null the terminal's contents are unknown: normal colours, a cleared window, then
// every cell. `state` is what the terminal does before and after the bytes.
void paintCells(const DirectCaps& caps, const TextScreen::Cells* before, const TextScreen& after, const View& view,
                DirectState& state, std::string& out);

// Appends the bytes that put the terminal's cursor on text cell (col, row), nothing when it is
// there already.
void moveCursor(const DirectCaps& caps, int col, int row, const View& view, DirectState& state, std::string& out);

// Appends the bytes that write the hint row below the screen: `text` (code page 437) cut or
// filled with blanks to the screen's 80 columns, in `attr`. Nothing when the view has no such row.
void paintHint(const DirectCaps& caps, std::string_view text, std::uint8_t attr, const View& view, DirectState& state,
               std::string& out);

}  // namespace kova
