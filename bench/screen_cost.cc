#include "screen_cost.h"

#include <algorithm>
#include <climits>

namespace kova::bench {

namespace {

int colorIndex(const VTermColor& c, bool isFg) {
  if (isFg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  // A direct colour: count it as the longest palette form.
  return 255;
}

int digits(int n) {
  int d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

int utf8Length(std::uint32_t c) {
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (c < 0x10000) return 3;
  return 4;
}

// Lengths of the SGR parameters for one component.
int fgParam(int fg) {
  if (fg < 0) return 2;            // 39
  if (fg < 16) return 2;           // 3N or 9N
  return 5 + digits(fg);           // 38;5;N
}
int bgParam(int bg) {
  if (bg < 0) return 2;            // 49
  if (bg < 8) return 2;            // 4N
  if (bg < 16) return 3;           // 10N
  return 5 + digits(bg);           // 48;5;N
}

// ESC [ params m, params joined by ';'.
int sgrBytes(int paramChars, int params) { return params == 0 ? 0 : 3 + paramChars + (params - 1); }

int penChange(const Pen& from, const Pen& to) {
  if (from == to) return 0;
  // Only what differs.
  int chars = 0, n = 0;
  auto add = [&](int len) {
    chars += len;
    ++n;
  };
  if (from.fg != to.fg) add(fgParam(to.fg));
  if (from.bg != to.bg) add(bgParam(to.bg));
  if (from.bold != to.bold) add(to.bold ? 1 : 2);
  if (from.underline != to.underline) add(to.underline ? 1 : 2);
  if (from.blink != to.blink) add(to.blink ? 1 : 2);
  if (from.reverse != to.reverse) add(to.reverse ? 1 : 2);
  int direct = sgrBytes(chars, n);
  // A reset, then everything that is not the default.
  chars = 0;
  n = 0;
  add(0);  // an empty first parameter is the reset: ESC [ ; 3 6 m
  if (to.fg >= 0) add(fgParam(to.fg));
  if (to.bg >= 0) add(bgParam(to.bg));
  if (to.bold) add(1);
  if (to.underline) add(1);
  if (to.blink) add(1);
  if (to.reverse) add(1);
  int reset = sgrBytes(chars, n);
  return std::min(direct, reset);
}

const ScreenCell& cellAt(const ScreenState& s, int row, int col) {
  return s.cells[static_cast<std::size_t>((row - 1) * ScreenState::kCols + (col - 1))];
}

// The cheapest way to move the cursor from (r0,c0) to (r,c); c0 may be kCols + 1 after the last
// column was written (the position is then uncertain and only absolute moves count). `gapCost`
// is the cost of writing the cells between again, INT_MAX when that is not possible.
int moveBytes(int r0, int c0, int r, int c, int gapCost) {
  if (r0 == r && c0 == c) return 0;
  int best = 4 + (r == 1 ? 0 : digits(r)) + (c == 1 ? 0 : digits(c));  // ESC [ r ; c H, parts omitted
  if (c == 1) best = std::min(best, 3 + (r == 1 ? 0 : digits(r)));      // ESC [ r H
  if (c0 <= ScreenState::kCols) {
    if (r0 == r) {
      int n = c > c0 ? c - c0 : c0 - c;
      best = std::min(best, 3 + (n == 1 ? 0 : digits(n)));  // CUF / CUB
      best = std::min(best, 3 + (c == 1 ? 0 : digits(c)));  // HPA ESC [ c G
      if (c == 1) best = std::min(best, 1);                 // CR
      if (c > c0 && gapCost != INT_MAX) best = std::min(best, gapCost);
    } else if (c0 == c) {
      int n = r > r0 ? r - r0 : r0 - r;
      best = std::min(best, 3 + (n == 1 ? 0 : digits(n)));  // CUD / CUU
      if (r == r0 + 1) best = std::min(best, 1);            // LF
      best = std::min(best, 3 + digits(r));                 // VPA ESC [ r d
    } else if (c == 1 && r == r0 + 1) {
      best = std::min(best, 2);  // CR LF
    }
  }
  return best;
}

}  // namespace

VirtualTerminal::VirtualTerminal() : vt_(vterm_new(ScreenState::kRows, ScreenState::kCols)) {
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  callbacks_.settermprop = &VirtualTerminal::onTermProp;
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

VirtualTerminal::~VirtualTerminal() { vterm_free(vt_); }

int VirtualTerminal::onTermProp(VTermProp prop, VTermValue* val, void* user) {
  auto* self = static_cast<VirtualTerminal*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = val->boolean != 0;
  return 1;
}

void VirtualTerminal::feed(std::string_view bytes) {
  if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
}

ScreenState VirtualTerminal::snapshot() const {
  ScreenState s;
  for (int r = 0; r < ScreenState::kRows; ++r) {
    for (int c = 0; c < ScreenState::kCols; ++c) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
      ScreenCell& out = s.cells[static_cast<std::size_t>(r * ScreenState::kCols + c)];
      out.ch = cell.chars[0] == 0 ? ' ' : cell.chars[0];
      out.pen.fg = colorIndex(cell.fg, true);
      out.pen.bg = colorIndex(cell.bg, false);
      out.pen.bold = cell.attrs.bold != 0;
      out.pen.underline = cell.attrs.underline != 0;
      out.pen.blink = cell.attrs.blink != 0;
      out.pen.reverse = cell.attrs.reverse != 0;
    }
  }
  VTermState* state = vterm_obtain_state(vt_);
  VTermPos pos{};
  vterm_state_get_cursorpos(state, &pos);
  s.row = pos.row + 1;
  s.col = pos.col + 1;
  s.cursorVisible = cursorVisible_;
  VTermValue v{};
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &v);
  s.pen.fg = colorIndex(v.color, true);
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &v);
  s.pen.bg = colorIndex(v.color, false);
  vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &v);
  s.pen.bold = v.boolean != 0;
  vterm_state_get_penattr(state, VTERM_ATTR_UNDERLINE, &v);
  s.pen.underline = v.number != 0;
  vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &v);
  s.pen.blink = v.boolean != 0;
  vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &v);
  s.pen.reverse = v.boolean != 0;
  return s;
}

int changedCells(const ScreenState& from, const ScreenState& to) {
  int n = 0;
  for (std::size_t i = 0; i < from.cells.size(); ++i) n += from.cells[i] == to.cells[i] ? 0 : 1;
  return n;
}

long minimalUpdateBytes(const ScreenState& from, const ScreenState& to) {
  long total = 0;
  int r0 = from.row, c0 = from.col;
  Pen pen = from.pen;
  for (int r = 1; r <= ScreenState::kRows; ++r) {
    for (int c = 1; c <= ScreenState::kCols; ++c) {
      const ScreenCell& want = cellAt(to, r, c);
      if (cellAt(from, r, c) == want) continue;
      // Writing the unchanged cells in between again, when they need no change of pen.
      int gap = INT_MAX;
      if (r0 == r && c0 < c) {
        gap = 0;
        for (int k = c0; k < c; ++k) {
          const ScreenCell& g = cellAt(to, r, k);
          if (!(g.pen == pen)) {
            gap = INT_MAX;
            break;
          }
          gap += utf8Length(g.ch);
        }
      }
      total += moveBytes(r0, c0, r, c, gap);
      total += penChange(pen, want.pen);
      pen = want.pen;
      total += utf8Length(want.ch);
      r0 = r;
      c0 = c + 1;
    }
  }
  total += moveBytes(r0, c0, to.row, to.col, INT_MAX);
  if (from.cursorVisible != to.cursorVisible) total += 6;  // ESC [ ? 25 h / l
  return total;
}

}  // namespace kova::bench
