#include "platform/terminal/direct_paint.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

// Last, since curses.h and term.h define lower-case macros.
#include <curses.h>
#include <term.h>

namespace kova {
namespace {

// Capabilities as xterm's terminfo has them for the moves; markers for the rest, so that an
// expected string shows which colour index went out.
DirectCaps markerCaps() {
  DirectCaps c;
  c.cup = "\x1b[%i%p1%d;%p2%dH";
  c.cuf = "\x1b[%p1%dC";
  c.cub = "\x1b[%p1%dD";
  c.sgr0 = "<0>";
  c.blink = "<B>";
  c.clear = "<C>";
  for (int i = 0; i < 16; ++i) c.setaf[static_cast<std::size_t>(i)] = "<F" + std::to_string(i) + ">";
  for (int i = 0; i < 8; ++i) c.setab[static_cast<std::size_t>(i)] = "<b" + std::to_string(i) + ">";
  return c;
}

std::string cup(int row, int col) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H"; }


struct Put {
  int col, row;
  char ch;
  std::uint8_t attr;
};

struct ChangeCase {
  std::string name;
  std::vector<Put> puts;
  DirectState state;
  std::string want;
};

TEST(DirectPaint, SendsOnlyTheChangedCellsByTheCheapestMove) {
  const DirectState at5x30{5, 30, 7, 0, false};
  const DirectState unknown{};
  const std::vector<ChangeCase> cases = {
      {"nothing changed", {}, at5x30, ""},
      {"one cell, place and colours unknown", {{10, 5, 'X', 0x1E}}, unknown, cup(5, 10) + "<F11><b4>X"},
      {"a run needs one move", {{10, 5, 'X', 0x07}, {11, 5, 'Y', 0x07}}, at5x30, "\x1b[20DXY"},
      {"the cell under the cursor", {{30, 5, 'X', 0x07}}, at5x30, "X"},
      {"column 1 of the cursor's row", {{1, 5, 'X', 0x07}}, at5x30, "\rX"},
      {"far along the row: forward move", {{60, 5, 'X', 0x07}}, at5x30, "\x1b[30CX"},
      {"back along the row: backward move", {{20, 5, 'X', 0x07}}, at5x30, "\x1b[10DX"},
      {"two unchanged cells written again", {{30, 5, 'X', 0x07}, {33, 5, 'Y', 0x07}}, at5x30, "X  Y"},
      {"unchanged cells in other colours are not", {{40, 5, 'X', 0x07}, {43, 5, 'Y', 0x07}}, at5x30,
       "\x1b[10CX\x1b[2CY"},
      {"only the colour that differs", {{30, 5, 'X', 0x01}}, at5x30, "<F4>X"},
      {"blinking on, then off again", {{30, 5, 'X', 0x87}, {31, 5, 'Y', 0x07}}, at5x30, "<B>X<0><F7><b0>Y"},
      {"after the last column the place is unknown", {{80, 5, 'X', 0x07}, {1, 6, 'Y', 0x07}}, at5x30,
       "\x1b[50CX" + cup(6, 1) + "Y"},
  };
  for (const ChangeCase& c : cases) {
    TextScreen before, after;
    // A cell of another colour, which cannot be written again on the way past it.
    before.put(42, 5, ' ', 0x17);
    after = before;
    for (const Put& p : c.puts) after.put(p.col, p.row, static_cast<std::uint8_t>(p.ch), p.attr);
    DirectState st = c.state;
    std::string out;
    paintCells(markerCaps(), &before.cells(), after, View::forWindow(80, 25), st, out);
    EXPECT_EQ(out, c.want) << c.name;
  }
}

TEST(DirectPaint, EachDosColourGoesOutAsItsTerminalIndex) {
  // DOS counts blue as 1 and red as 4, the terminal the other way round; bright stays bright.
  const int ansiOf[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int dos = 0; dos < 16; ++dos) {
    TextScreen before, after;
    const int bg = 7 - (dos & 7);  // never the same as the foreground, which would blank the cell
    const auto attr = static_cast<std::uint8_t>((bg << 4) | dos);
    after.put(1, 1, 'X', attr);
    DirectState st{1, 1, -1, -1, false};
    std::string out;
    paintCells(markerCaps(), &before.cells(), after, View::forWindow(80, 25), st, out);
    EXPECT_EQ(out, "<F" + std::to_string(ansiOf[dos]) + "><b" + std::to_string(ansiOf[bg]) + ">X")
        << "DOS colour " << dos;
  }
}

TEST(DirectPaint, UnknownContentsAreClearedAndDrawnWhole) {
  TextScreen blank;
  DirectState st{};
  std::string out;
  paintCells(markerCaps(), nullptr, blank, View::forWindow(80, 25), st, out);
  std::string want = "<0><F7><b0><C>";
  for (int row = 1; row <= 25; ++row) {
    if (row > 1) want += cup(row, 1);
    want += std::string(80, ' ');
  }
  EXPECT_EQ(out, want);
  EXPECT_EQ(st.row, 0);  // at the margin after the last cell
}

TEST(DirectPaint, TheViewPlacesCellsAndTheCursor) {
  TextScreen before, after;
  after.put(1, 1, 'A', 0x07);
  after.put(1, 2, 'B', 0x07);
  struct ViewCase {
    const char* name;
    View view;
    std::string cells, cursor;
  };
  const ViewCase cases[] = {
      {"100x40: centred", View::forWindow(100, 40), cup(8, 11) + "A" + cup(9, 11) + "B", cup(10, 20)},
      {"80x24: row 1 left out", View::forWindow(80, 24), cup(1, 1) + "B", cup(2, 10)},
  };
  for (const ViewCase& c : cases) {
    DirectState st{0, 0, 7, 0, false};  // place unknown, grey on black
    std::string out;
    paintCells(markerCaps(), &before.cells(), after, c.view, st, out);
    EXPECT_EQ(out, c.cells) << c.name;
    out.clear();
    moveCursor(markerCaps(), 10, 3, c.view, st, out);
    EXPECT_EQ(out, c.cursor) << c.name;
    out.clear();
    moveCursor(markerCaps(), 10, 3, c.view, st, out);
    EXPECT_EQ(out, "") << c.name << ": already there";
  }
}

TEST(DirectPaint, TheHintRowSpansTheScreenBelowItInItsColours) {
  struct HintCase {
    const char* name;
    View view;
    std::string text, want;
  };
  const std::string longText(90, 'x');
  const HintCase cases[] = {
      {"100x40: row 33 from column 11", View::forWindow(100, 40), "User 1 of 3",
       cup(33, 11) + "<F11><b5>User 1 of 3" + std::string(69, ' ')},
      {"cut at 80 columns", View::forWindow(80, 26), longText, cup(26, 1) + "<F11><b5>" + std::string(80, 'x')},
      {"80x25: no row for it", View::forWindow(80, 25), "User 1 of 3", ""},
      {"80x24: none either", View::forWindow(80, 24), "User 1 of 3", ""},
  };
  for (const HintCase& c : cases) {
    DirectState st{5, 30, 7, 0, false};
    std::string out;
    paintHint(markerCaps(), c.text, 0x5E, c.view, st, out);
    EXPECT_EQ(out, c.want) << c.name;
  }
}

// A move costs no run of terminfo's interpreter, and its bytes are still terminfo's: against
// tiparm, the moves of the entries installed here and strings that use more of the language.
TEST(DirectPaint, CursorMovesAreTheBytesTerminfoGives) {
  auto expand = [](const MoveString& m, int p1, int p2) {
    std::string s;
    m.append(s, p1, p2);
    return s;
  };
  auto check = [&](const std::string& cap, int most1, int most2) {
    const MoveString m(cap);
    for (int p1 = 0; p1 <= most1; ++p1)
      for (int p2 = 0; p2 <= most2; ++p2) {
        const char* want = tiparm(cap.c_str(), p1, p2);
        ASSERT_EQ(expand(m, p1, p2), want ? want : "") << cap << " " << p1 << " " << p2;
      }
  };
  int entries = 0;
  for (const char* term : {"xterm-256color", "linux", "screen", "tmux-256color", "vt100", "rxvt-unicode", "ansi"}) {
    int err = 0;
    if (setupterm(term, -1, &err) != OK) continue;
    ++entries;
    for (const char* name : {"cup", "cuf", "cub"}) {
      const char* cap = tigetstr(name);
      if (cap == nullptr || cap == reinterpret_cast<const char*>(-1)) continue;
      SCOPED_TRACE(std::string(term) + " " + name);
      check(cap, 120, std::string(name) == "cup" ? 300 : 0);
    }
    del_curterm(cur_term);
  }
  EXPECT_GT(entries, 0) << "no terminal description to compare with";
  // Parameters the other way round, a literal percent, padding; and, expanded by terminfo itself,
  // an increment after a parameter, a character parameter, arithmetic.
  for (const char* cap : {"\x1b[%p2%d;%p1%dH", "%%%p1%d%%", "\x1b[%i%p1%d;%p2%dH$<5>", "\x1b[%p1%d%i;%p2%dH",
                          "\x1b=%p1%' '%+%c%p2%' '%+%c", "\x1b[%p1%{1}%+%dG", "plain"}) {
    SCOPED_TRACE(cap);
    check(cap, 40, 90);
  }
}

}  // namespace
}  // namespace kova
