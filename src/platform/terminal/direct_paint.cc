#include "platform/terminal/direct_paint.h"

#include <charconv>
#include <string_view>

#include "platform/terminal/cell_diff.h"
#include "platform/terminal/cp437.h"

// Last, since curses.h and term.h define lower-case macros.
#include <curses.h>
#include <term.h>

namespace kova {
namespace {

// Leaving the cursor where it is and writing the cells in between again pays only for a few.
constexpr int kMaxGap = 4;

void appendGlyph(std::string& out, std::uint8_t ch) {
  const Utf8Glyph& g = cp437Utf8(ch);
  out.append(g.bytes.data(), g.size);
}

int ansiFg(std::uint8_t attr) { return dosToAnsi(attr & 0x0F); }
int ansiBg(std::uint8_t attr) { return dosToAnsi((attr >> 4) & 0x07); }
bool blinks(std::uint8_t attr) { return (attr & 0x80) != 0; }

bool writesAsNow(std::uint8_t attr, const DirectState& st) {
  return ansiFg(attr) == st.fg && ansiBg(attr) == st.bg && blinks(attr) == st.blink;
}

// The colours of `attr`, from what the terminal writes in now.
void setLook(const DirectCaps& caps, std::uint8_t attr, DirectState& st, std::string& out) {
  const int fg = ansiFg(attr);
  const int bg = ansiBg(attr);
  const bool blink = blinks(attr);
  if (st.blink && !blink) {  // only a full reset ends blinking
    out += caps.sgr0;
    st.blink = false;
    st.fg = st.bg = -1;
  }
  if (blink && !st.blink && !caps.blink.empty()) {
    out += caps.blink;
    st.blink = true;
  }
  if (fg != st.fg) {
    out += caps.setaf[static_cast<std::size_t>(fg)];
    st.fg = fg;
  }
  if (bg != st.bg) {
    out += caps.setab[static_cast<std::size_t>(bg)];
    st.bg = bg;
  }
}

// The cost of writing the unchanged cells between the cursor and window column `wcol` of the
// cursor's row again, when they are few and look as the terminal writes now; -1 when that is no
// way to get there.
int gapCost(const TextScreen& s, int row, int wrow, int wcol, const View& view, const DirectState& st) {
  if (st.row != wrow || st.col <= 0 || st.col >= wcol || wcol - st.col > kMaxGap) return -1;
  if (view.textCol(st.col) == 0) return -1;
  int cost = 0;
  for (int c = view.textCol(st.col); c < view.textCol(wcol); ++c) {
    const std::uint8_t a = s.attr(c, row);
    if (!writesAsNow(a, st)) return -1;
    cost += cp437Utf8(shownChar(s.ch(c, row), a)).size;
  }
  return cost;
}

// Moves to window cell (wcol, wrow) by the cheapest way; `gap` is gapCost() for it.
void moveTo(const DirectCaps& caps, const TextScreen* s, int row, int wrow, int wcol, int gap, const View& view,
            DirectState& st, std::string& out) {
  if (st.row == wrow && st.col == wcol) return;
  // Short enough for the strings' own room: no allocation for a move.
  std::string cup;
  caps.cup.append(cup, wrow - 1, wcol - 1);
  std::string_view best = cup;
  std::string alt;
  if (st.row == wrow && st.col > 0) {
    if (wcol == 1) {
      alt = "\r";
    } else if (wcol > st.col && !caps.cuf.empty()) {
      caps.cuf.append(alt, wcol - st.col);
    } else if (wcol < st.col && !caps.cub.empty()) {
      caps.cub.append(alt, st.col - wcol);
    }
    if (!alt.empty() && alt.size() < best.size()) best = alt;
  }
  if (s != nullptr && gap >= 0 && static_cast<std::size_t>(gap) <= best.size()) {
    for (int c = view.textCol(st.col); c < view.textCol(wcol); ++c) appendGlyph(out, shownChar(s->ch(c, row), s->attr(c, row)));
  } else {
    out.append(best);
  }
  st.row = wrow;
  st.col = wcol;
}

}  // namespace

MoveString::MoveString(std::string cap) : cap_(std::move(cap)) {
  Piece piece;
  for (std::size_t i = 0; i < cap_.size(); ++i) {
    if (cap_[i] != '%') {
      piece.text.push_back(cap_[i]);
      continue;
    }
    const std::string_view rest = std::string_view(cap_).substr(i + 1);
    if (rest.substr(0, 1) == "%") {
      piece.text.push_back('%');
      i += 1;
    } else if (rest.substr(0, 1) == "i" && pieces_.empty()) {  // after a parameter it would not count for it
      increment_ = true;
      i += 1;
    } else if (rest.substr(0, 4) == "p1%d" || rest.substr(0, 4) == "p2%d") {
      piece.param = rest[1] - '0';
      pieces_.push_back(std::move(piece));
      piece = Piece{};
      i += 4;
    } else {
      return;  // more of the language: tiparm's
    }
  }
  if (!piece.text.empty()) pieces_.push_back(std::move(piece));
  compiled_ = true;
}

void MoveString::append(std::string& out, int p1, int p2) const {
  if (!compiled_) {
    if (const char* s = tiparm(cap_.c_str(), p1, p2)) out += s;
    return;
  }
  if (increment_) {
    ++p1;
    ++p2;
  }
  for (const Piece& p : pieces_) {
    out += p.text;
    if (p.param == 0) continue;
    char digits[12];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, p.param == 1 ? p1 : p2);
    (void)ec;
    out.append(digits, end);
  }
}

void paintCells(const DirectCaps& caps, const TextScreen::Cells* before, const TextScreen& after, const View& view,
                DirectState& st, std::string& out) {
  if (before == nullptr) {
    // Everything anew: normal attributes, the whole window cleared, then every cell.
    out += caps.sgr0;
    out += caps.setaf[7];
    out += caps.setab[0];
    out += caps.clear;
    st.row = st.col = 1;
    st.fg = dosToAnsi(7);
    st.bg = 0;
    st.blink = false;
  }
  forEachChangedRun(before, after.cells(), [&](int row, int first, int last) {
    const int wrow = view.windowRow(row);
    if (wrow == 0) return;
    for (int col = first; col <= last; ++col) {
      const std::uint8_t ch = after.ch(col, row), attr = after.attr(col, row);
      const int wcol = view.windowCol(col);
      moveTo(caps, &after, row, wrow, wcol, gapCost(after, row, wrow, wcol, view, st), view, st, out);
      setLook(caps, attr, st, out);
      appendGlyph(out, shownChar(ch, attr));
      // After the screen's last column the cursor may wait at the margin: its place is not to be
      // relied on.
      if (col == TextScreen::kCols) {
        st.row = st.col = 0;
      } else {
        st.col = wcol + 1;
      }
    }
  });
}

void paintHint(const DirectCaps& caps, std::string_view text, std::uint8_t attr, const View& view, DirectState& st,
               std::string& out) {
  const int wrow = view.hintRow();
  if (wrow == 0) return;
  moveTo(caps, nullptr, 0, wrow, view.windowCol(1), -1, view, st, out);
  setLook(caps, attr, st, out);
  for (int col = 1; col <= TextScreen::kCols; ++col) {
    const auto ch = static_cast<std::uint8_t>(static_cast<std::size_t>(col) <= text.size() ? text[col - 1] : ' ');
    appendGlyph(out, shownChar(ch, attr));
  }
  st.row = st.col = 0;  // at the margin, or past the screen's last column
}

void moveCursor(const DirectCaps& caps, int col, int row, const View& view, DirectState& st, std::string& out) {
  const int wrow = view.windowRow(row);
  if (wrow == 0) return;  // on the row the view leaves out: the cursor stays where it is
  moveTo(caps, nullptr, row, wrow, view.windowCol(col), -1, view, st, out);
}

}  // namespace kova
