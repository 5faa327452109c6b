// The list of users (F3): layout and clipping, keys, the text typed to find users, Insert, Delete,
// the Alias, twins, and the way back to the record screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/hint_line.h"
#include "editor/list_screen.h"
#include "record_builder.h"
#include "platform/signals.h"
#include "screens/screens.h"
#include "store/user_file.h"
#include "test_app.h"
#include "user_list_check.h"
#include "pretend_signal.h"

namespace kova {
namespace {

using testing::ext;
using testing::FakeServices;
using testing::RecordBuilder;
using testing::statusRow;
using testing::listNames;

// Keeps every screen shown while the program waited for a key.
class RecordingTerminal : public MemoryTerminal {
 public:
  void present(const TextScreen& screen) override {
    MemoryTerminal::present(screen);
    frames.push_back(screen);
  }
  std::vector<TextScreen> frames;
};

const std::string kEsc = "\x1b", kEnter = "\r", kBack = "\b";
const std::string kUp = ext(72), kDown = ext(80), kPgUp = ext(73), kPgDn = ext(81), kHome = ext(71),
                  kEnd = ext(79), kCtrlHome = ext(119), kCtrlEnd = ext(117), kF1 = ext(59), kF2 = ext(60),
                  kF3 = ext(61), kF4 = ext(62), kF5 = ext(63), kIns = ext(82), kDel = ext(83), kUndo = "\x1a",
                  kRedo = "\x19", kF7 = ext(65), kF8 = ext(66), kF9 = ext(67), kMarkAll = "\x01", kAltA = ext(30);

std::string cells(const TextScreen& s, int col, int row, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r.push_back(static_cast<char>(s.ch(col + i, row)));
  return r;
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  std::size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

// The program with these users loaded from KOVA.DAT in a scratch directory, on a recording
// terminal, in full screen.
struct ListApp : harness::Program<RecordingTerminal, FakeServices> {
  explicit ListApp(const std::vector<usersrec>& records) : Program(harness::ProgramOptions{}) {
    std::string dat;
    for (const usersrec& u : records) dat.append(reinterpret_cast<const char*>(&u), sizeof u);
    testing::writeFile("KOVA.DAT", dat);
    assigndatatolist(users, systemFileSystem());
    crt->beginFullScreen();
  }
  ~ListApp() { crt->endFullScreen(); }

  // Runs the list on these batches of keys, which must leave it.
  ListExit run(const std::vector<std::string>& batches) {
    for (const std::string& b : batches) term->type(b);
    ListExit e = listscreen(*app, state);
    EXPECT_TRUE(term->scriptDone()) << "keys left over";
    return e;
  }
  const TextScreen& frame(std::size_t k) const {
    static const TextScreen kNone;
    EXPECT_LT(k, term->frames.size()) << "no frame " << k;
    return k < term->frames.size() ? term->frames[k] : kNone;
  }
  const TextScreen& last() const { return term->frames.back(); }
  std::string current() const { return users.current()->user.Name.str(); }
  // The Name shown on screen row r (from 0) of a frame.
  std::string nameAt(const TextScreen& s, int r) const {
    const ListLayout l = listlayout(users.count());
    return trimmed(cells(s, l.name.first, kListTop + r, l.name.width));
  }
  // The screen row (from 0) of the selection bar, -1 for none.
  int barRow(const TextScreen& s) const {
    int found = -1;
    for (int r = 0; r < kListRows; ++r) {
      if (s.attr(4, kListTop + r) >> 4 == 7) found = found < 0 ? r : -2;
    }
    return found;
  }

  testing::ScratchDir dir;  // first: KOVA.DAT is written there before the list is loaded
  ListState state;
};

std::vector<usersrec> numbered(int n) {
  std::vector<usersrec> v;
  for (int i = 1; i <= n; ++i) v.push_back(RecordBuilder::sample("User " + std::to_string(i)).index(i));
  return v;
}

// ---------------------------------------------------------------- layout

TEST(ListLayout, ColumnsFillThePanelAndThePlaceGrowsWithTheList) {
  struct Case {
    long count;
    int placeWidth, nameWidth;
  };
  for (const Case& c : {Case{3, 3, 17}, Case{999, 3, 17}, Case{1000, 4, 16}, Case{1000000, 7, 13}}) {
    SCOPED_TRACE(c.count);
    const ListLayout l = listlayout(c.count);
    EXPECT_EQ(l.place.first, 5);
    EXPECT_EQ(l.place.width, c.placeWidth);
    EXPECT_EQ(l.name.width, c.nameWidth);
    // One blank between columns, and the last one ends at the panel's last column.
    const ListColumn order[] = {l.place, l.name, l.alias, l.suburb, l.phone, l.date, l.mark};
    for (std::size_t i = 1; i < std::size(order); ++i) EXPECT_EQ(order[i].first, order[i - 1].last() + 2);
    EXPECT_EQ(l.mark.last(), 77);
    EXPECT_EQ(l.date.width, 11);
    EXPECT_EQ(l.phone.width, 14);
  }
}

TEST(ListScreen, FrameHeadingAndRowsInTheirColumns) {
  ListApp a({RecordBuilder()
                 .index(7)
                 .name("Alice Archer")
                 .alias("Ace")
                 .suburb("Sydney")
                 .phone("(02) 555-0101")
                 .date("24-Dec-2026")
                 .bbsName("none"),
             RecordBuilder().index(8).name("Bob Baker").bbsName("Bob's Board").kestro(1),
             RecordBuilder().index(9).name("Cid").bbsName("Other Board")});
  EXPECT_EQ(a.run({kEsc}), ListExit::Back);
  const TextScreen& s = a.frame(0);
  const ListLayout l = listlayout(3);
  // The program's frame: title, box, date line; rows 4 to 19 black inside the box.
  for (int col : {1, 2, 3, 58, 79, 80}) {
    for (int row : {2, 20, 21}) {
      if (row == 21 && col >= 3) continue;  // the place in the list and the date line
      EXPECT_EQ(s.ch(col, row), LIST[((row - 1) * 80 + col - 1) * 2]) << col << "," << row;
    }
  }
  EXPECT_EQ(cells(s, 3, 21, 12), "User 1 of 3 ");
  EXPECT_EQ(cells(s, 48, 21, 30), "Wednesday 21st September, 1994");
  EXPECT_EQ(s.ch(2, 3), 218);
  EXPECT_EQ(s.ch(79, 3), 191);
  // The headings in the box's top line, each over its column.
  EXPECT_EQ(cells(s, l.place.last() - 2, 3, 3), "No.");
  EXPECT_EQ(cells(s, l.name.first, 3, 4), "Name");
  EXPECT_EQ(cells(s, l.alias.first, 3, 5), "Alias");
  EXPECT_EQ(cells(s, l.suburb.first, 3, 6), "Suburb");
  EXPECT_EQ(cells(s, l.phone.first, 3, 5), "Phone");
  EXPECT_EQ(cells(s, l.date.first, 3, 4), "Date");
  EXPECT_EQ(cells(s, l.mark.first, 3, 1), "K");
  // The place in the list (not the index), right-aligned, then the values.
  EXPECT_EQ(cells(s, l.place.first, 4, l.place.width), "  1");
  EXPECT_EQ(trimmed(cells(s, l.name.first, 4, l.name.width)), "Alice Archer");
  EXPECT_EQ(trimmed(cells(s, l.alias.first, 4, l.alias.width)), "Ace");
  EXPECT_EQ(trimmed(cells(s, l.suburb.first, 4, l.suburb.width)), "Sydney");
  EXPECT_EQ(trimmed(cells(s, l.phone.first, 4, l.phone.width)), "(02) 555-0101");
  EXPECT_EQ(cells(s, l.date.first, 4, l.date.width), "24-Dec-2026");
  // The board marks: none, a Kestro board, another board.
  EXPECT_EQ(cells(s, l.mark.first, 4, 1), " ");
  EXPECT_EQ(cells(s, l.mark.first, 5, 1), "K");
  EXPECT_EQ(cells(s, l.mark.first, 6, 1), "b");
  EXPECT_EQ(cells(s, l.place.first, 6, 3), "  3");
  // The first user is selected: a light grey bar over the panel's width; the others on black.
  EXPECT_EQ(a.barRow(s), 0);
  EXPECT_EQ(s.attr(77, 4), 0x70);
  EXPECT_EQ(s.attr(l.name.first, 5), 0x03);
  // Rows without a user are blank black.
  EXPECT_EQ(cells(s, 4, 7, 74), std::string(74, ' '));
  EXPECT_EQ(s.attr(40, 19), 0x07);
  EXPECT_EQ(cells(s, 1, 25, 80).substr(0, 8), " Find:  ");
  EXPECT_EQ(cells(s, 68, 25, 13), "3 of 3 users ");
}

TEST(ListScreen, ValuesLongerThanTheirColumnEndInTheCutMark) {
  const std::string name40(40, 'n'), alias40(40, 'a'), suburb25(25, 's'), phone20(20, 'p');
  ListApp a({RecordBuilder().name(name40).alias(alias40).suburb(suburb25).phone(phone20).date("123456789012")});
  a.run({kEsc});
  const TextScreen& s = a.frame(0);
  const ListLayout l = listlayout(1);
  struct Case {
    ListColumn c;
    char fill;
  };
  for (const Case& c : {Case{l.name, 'n'}, Case{l.alias, 'a'}, Case{l.suburb, 's'}, Case{l.phone, 'p'}}) {
    SCOPED_TRACE(c.fill);
    EXPECT_EQ(cells(s, c.c.first, 4, c.c.width), std::string(static_cast<std::size_t>(c.c.width - 1), c.fill) + "\xAF");
    EXPECT_EQ(s.ch(c.c.last() + 1, 4), ' ');  // nothing spills into the blank after the column
  }
  EXPECT_EQ(cells(s, l.date.first, 4, l.date.width), "1234567890\xAF");
  // A value that just fits is not cut.
  ListApp b({RecordBuilder().name(std::string(static_cast<std::size_t>(l.name.width), 'x'))});
  b.run({kEsc});
  EXPECT_EQ(cells(b.frame(0), l.name.first, 4, l.name.width), std::string(static_cast<std::size_t>(l.name.width), 'x'));
}

// ---------------------------------------------------------------- keys

TEST(ListScreen, KeysMoveTheSelectionAndTheRowsFollow) {
  struct Case {
    std::string keys;
    std::string selected;  // the current user afterwards
    int bar;               // its screen row
    std::string top;       // the first row shown
  };
  const Case cases[] = {
      {kDown, "User 2", 1, "User 1"},
      {kUp, "User 1", 0, "User 1"},  // no wrap at the top
      {kDown + kDown + kUp, "User 2", 1, "User 1"},
      // PgDn and PgUp turn a whole page, the selection keeping its row; the last page ends at
      // the last user, and one more PgDn goes on to it.
      {kPgDn, "User 17", 0, "User 17"},
      {kDown + kDown + kDown + kPgDn, "User 20", 3, "User 17"},
      {kPgDn + kPgDn, "User 25", 0, "User 25"},
      {kPgDn + kPgDn + kPgDn, "User 40", 15, "User 25"},
      {kPgDn + kPgUp, "User 1", 0, "User 1"},
      {kCtrlEnd + kPgUp, "User 24", 15, "User 9"},
      {kCtrlEnd + kPgUp + kPgUp + kPgUp, "User 1", 0, "User 1"},
      {kCtrlEnd, "User 40", 15, "User 25"},
      {kCtrlEnd + kUp, "User 39", 14, "User 25"},
      {kCtrlEnd + kDown, "User 40", 15, "User 25"},  // no wrap at the end
      {kCtrlEnd + kCtrlHome, "User 1", 0, "User 1"},
      {kEnd + kHome, "User 1", 0, "User 1"},
      {kEnd, "User 40", 15, "User 25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected + " after " + std::to_string(c.keys.size()) + " bytes");
    ListApp a(numbered(40));
    EXPECT_EQ(a.run({c.keys + kEnter}), ListExit::Open);
    EXPECT_EQ(a.current(), c.selected);
    EXPECT_EQ(a.barRow(a.last()), c.bar);
    EXPECT_EQ(a.nameAt(a.last(), 0), c.top);
    EXPECT_EQ(a.nameAt(a.last(), c.bar), c.selected);
  }
}

TEST(ListScreen, TheMouseSelectsARowAndASecondClickOpensIt) {
  ListApp a(numbered(40));
  const ListLayout l = listlayout(40);
  a.term->mouse({MouseEvent::Press, 0, l.name.first, kListTop + 3});
  a.term->mouse({MouseEvent::WheelDown, 0, 40, 10});
  a.term->mouse({MouseEvent::WheelDown, 0, 40, 10});
  a.term->mouse({MouseEvent::WheelUp, 0, 40, 10});
  a.term->mouse({MouseEvent::Press, 0, 40, 25});                // no row there
  a.term->mouse({MouseEvent::Press, 2, 40, kListTop + 8});      // not the left button
  a.term->mouse({MouseEvent::Press, 0, 40, kListTop + 9});      // a row below: selects it
  a.term->mouse({MouseEvent::Press, 0, l.date.first, kListTop + 9});  // the same row: opens it
  EXPECT_EQ(listscreen(*a.app, a.state), ListExit::Open);
  // Frame k is the screen when event k was read: the screen after event k is frame k + 1.
  EXPECT_EQ(a.barRow(a.frame(1)), 3);
  EXPECT_EQ(a.barRow(a.frame(3)), 5);
  EXPECT_EQ(a.barRow(a.frame(4)), 4);
  EXPECT_EQ(a.barRow(a.frame(6)), 4);
  EXPECT_EQ(a.barRow(a.frame(7)), 9);
  EXPECT_EQ(a.current(), "User 10");
}

TEST(ListScreen, AClickBelowTheLastUserSelectsNobody) {
  ListApp a(numbered(3));
  // Rows 4 and 5 of the panel hold no user: clicking there twice neither moves nor opens.
  a.term->mouse({MouseEvent::Press, 0, 40, kListTop + 3});
  a.term->mouse({MouseEvent::Press, 0, 40, kListTop + 3});
  a.term->mouse({MouseEvent::Press, 0, 40, kListTop + 4});
  a.term->type(kEnter);
  EXPECT_EQ(listscreen(*a.app, a.state), ListExit::Open);
  EXPECT_EQ(a.current(), "User 1");
  EXPECT_EQ(a.barRow(a.frame(3)), 0);
}

TEST(ListScreen, EscapeGoesBackToTheUserCurrentBefore) {
  ListApp a(numbered(5));
  a.users.toNext();
  a.users.toNext();  // User 3
  EXPECT_EQ(a.run({kDown + kDown + kEsc}), ListExit::Back);
  EXPECT_EQ(a.current(), "User 3");
  EXPECT_EQ(a.barRow(a.frame(0)), 2);  // the list opens on the current user
  EXPECT_EQ(a.run({kUp + kEnter}), ListExit::Open);
  EXPECT_EQ(a.current(), "User 2");
}

TEST(ListScreen, TheListOpensOnTheCurrentUsersPageAndTheFrameShowsRowsBeyond) {
  struct Case {
    int current;       // from 1
    std::string top;   // the first row shown
    int bar;
    bool above, below;  // ▲ at the top of the frame's right edge, ▼ at its bottom
  };
  const Case cases[] = {
      {1, "User 1", 0, false, true},
      {20, "User 17", 3, true, true},
      {33, "User 25", 8, true, false},  // the last page ends at the last user
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    ListApp a(numbered(40));
    a.users.makeCurrent(a.users.at(c.current - 1));
    a.run({kEsc});
    const TextScreen& s = a.frame(0);
    EXPECT_EQ(a.nameAt(s, 0), c.top);
    EXPECT_EQ(a.barRow(s), c.bar);
    EXPECT_EQ(s.ch(79, kListTop), c.above ? 0x1E : 0xB3);
    EXPECT_EQ(s.ch(79, kListTop + kListRows - 1), c.below ? 0x1F : 0xB3);
  }
  ListApp few(numbered(3));
  few.run({kEsc});
  EXPECT_EQ(few.frame(0).ch(79, kListTop), 0xB3);
  EXPECT_EQ(few.frame(0).ch(79, kListTop + kListRows - 1), 0xB3);
}

TEST(ListScreen, F1ShowsTheListsOwnKeysThenPgDnTheRecordScreens) {
  ListApp a(numbered(3));
  a.run({kF1 + kPgDn + kPgDn + kPgUp + kPgUp + kPgUp, kEsc + kEsc});
  // In the help screen every byte of a key is a turn: an extended key shows two frames.
  struct Page {
    std::size_t frame;
    std::string title, hint;
  } pages[] = {
      {1, "Help \xFE List of Users", " Help page 1 of 3   PgDn Next page  Enter or Esc Return"},
      {3, "Help \xFE Edit Mode", " Help page 2 of 3   PgUp Previous page  PgDn Next page  Enter or Esc Return"},
      {5, "Help \xFE More Keys", " Help page 3 of 3   PgUp Previous page  Enter or Esc Return"},
      {7, "Help \xFE Edit Mode", ""},
      {11, "Help \xFE List of Users", ""},  // PgUp on the first page stays there
  };
  for (const Page& p : pages) {
    SCOPED_TRACE(p.frame);
    EXPECT_EQ(cells(a.frame(p.frame), 7, 5, static_cast<int>(p.title.size())), p.title);
  }
  // The list's keys and what its marks mean.
  const TextScreen& list = a.frame(1);
  EXPECT_EQ(cells(list, 9, 12, 2), "F7");
  EXPECT_EQ(cells(list, 9, 13, 12), "Ctrl-A/Alt-A");
  EXPECT_EQ(cells(list, 9, 14, 2), "F8");
  EXPECT_EQ(cells(list, 9, 15, 2), "F9");
  EXPECT_EQ(cells(list, 9, 17, 7), "K  b  \xFB");
  EXPECT_EQ(helphint(1, 3), pages[0].hint);
  EXPECT_EQ(helphint(2, 3), pages[1].hint);
  EXPECT_EQ(helphint(3, 3), pages[2].hint);
  EXPECT_EQ(helpstrip(2, 3), "PgDn: more keys");
  EXPECT_EQ(helpstrip(3, 3), "PgUp: back");
}

TEST(ListScreen, HelpSaveUndoAndTheHintLine) {
  ListApp a(numbered(3));
  a.run({kF1, kEsc + kF2 + kEsc});
  // Frame k is the screen when key k was read. The help screen, then the list again with its own
  // status line.
  EXPECT_EQ(cells(a.frame(1), 7, 5, 20), "Help \xFE List of Users");
  EXPECT_EQ(cells(a.frame(2), 1, 25, 7), " Find: ");
  // F2 saves and says so; the list stays.
  EXPECT_EQ(cells(a.frame(3), 1, 25, 80), statusRow("3 users saved to disk"));
  EXPECT_EQ(a.barRow(a.frame(3)), 0);
  EXPECT_EQ(a.term->hintLine(), " User 1 of 3   Enter Open  Ins Add  F4 Alias  F5 Twins  Del Delete  Esc Back");
  ListApp b(numbered(3));
  b.run({kUndo + kEsc});
  EXPECT_EQ(cells(b.frame(1), 1, 25, 80), statusRow("Nothing to undo"));
  // While the message stands the cursor is after it on the status line, not on the frame.
  EXPECT_EQ(b.frame(1).cursorY, 25);
  EXPECT_EQ(b.frame(1).cursorX, 2 + static_cast<int>(std::string("Nothing to undo").size()));
}

// ---------------------------------------------------------------- finding

TEST(ListFilter, EveryTextFieldIsSearchedLettersIgnoringCase) {
  // One user a field, each holding "Needle" in a different text; one holds none.
  auto with = [](auto set) {
    RecordBuilder b = RecordBuilder().name("x");
    set(b);
    return b.build();
  };
  std::vector<usersrec> users = {
      with([](RecordBuilder& b) { b.name("Needle Name"); }),
      with([](RecordBuilder& b) { b.alias("needle"); }),
      with([](RecordBuilder& b) { b.address("1 NEEDLE St"); }),
      with([](RecordBuilder& b) { b.suburb("Needleton"); }),
      with([](RecordBuilder& b) { b.phone("555 NeEdLe"); }),
      with([](RecordBuilder& b) { b.computer("needle"); }),
      with([](RecordBuilder& b) { b.modem("needle"); }),
      with([](RecordBuilder& b) { b.comms("needle"); }),
      with([](RecordBuilder& b) { b.languages("C, needle"); }),
      with([](RecordBuilder& b) { b.bbs("Needle BBS", "", "", "", ""); }),
      with([](RecordBuilder& b) { b.bbs("Board", "needle hours", "", "", ""); }),
      with([](RecordBuilder& b) { b.bbs("Board", "", "needle", "", ""); }),
      with([](RecordBuilder& b) { b.bbs("Board", "", "", "needle", ""); }),
      with([](RecordBuilder& b) { b.bbs("Board", "", "", "", "needle"); }),
      with([](RecordBuilder& b) { b.date("needle-1994"); }),
      with([](RecordBuilder& b) { b.address("ne edle"); }),  // not the text
      // Without a board the four other BBS fields are not his texts, whatever they hold.
      with([](RecordBuilder& b) { b.bbs("none", "needle", "needle", "needle", "needle"); }),
  };
  ListApp a(users);
  a.run({"nEEDLE", kEsc + kEsc});
  EXPECT_EQ(cells(a.frame(6), 1, 25, 13), " Find: nEEDLE");
  EXPECT_EQ(cells(a.frame(6), 66, 25, 14), "15 of 17 users");
  for (int r = 0; r < 15; ++r) EXPECT_EQ(a.nameAt(a.frame(6), r), r == 0 ? "Needle Name" : "x") << r;
  EXPECT_EQ(a.nameAt(a.frame(6), 15), "");
  // Escape clears the text and shows everyone again; a second one leaves.
  EXPECT_EQ(a.nameAt(a.frame(7), 15), "x");
  EXPECT_EQ(cells(a.frame(7), 1, 25, 8), " Find:  ");
}

TEST(ListFilter, TheTextHoldsThirtyCharactersWithTheCursorAfterIt) {
  const std::string thirty(kListFilterMax, 'a');
  ListApp a({RecordBuilder().name(thirty + "b"), RecordBuilder().name("other")});
  a.run({"ab" + std::string(kListFilterMax, 'a'), kEsc + kEsc});
  // The cursor stands after the text as it grows: at column 8 before any, 10 after "ab".
  for (std::size_t k : {0u, 1u, 2u}) {
    EXPECT_EQ(a.frame(k).cursorX, 8 + static_cast<int>(k)) << k;
    EXPECT_EQ(a.frame(k).cursorY, 25) << k;
  }
  // "ab" then thirty more: the text stops at thirty characters, and the last one typed
  // is dropped, not the first ones; a thirty-first "a" would have found nobody.
  const TextScreen& full = a.frame(kListFilterMax + 2);
  EXPECT_EQ(cells(full, 1, 25, 38), " Find: ab" + std::string(kListFilterMax - 2, 'a') + " ");
  EXPECT_EQ(full.cursorX, 8 + static_cast<int>(kListFilterMax));
  ListApp b({RecordBuilder().name(thirty + "b"), RecordBuilder().name("other")});
  b.run({std::string(kListFilterMax + 1, 'a'), kEsc + kEsc});
  const TextScreen& found = b.frame(kListFilterMax + 1);
  EXPECT_EQ(cells(found, 1, 25, 38), " Find: " + thirty + " ");
  EXPECT_EQ(cells(found, 68, 25, 12), "1 of 2 users");
}

TEST(ListFilter, TheNoBoardMarkerIsFoundByNoText) {
  // As the import leaves a caller without a board: "none" in all five fields.
  for (const std::string text : {"one", "on", "ne", "none"}) {
    SCOPED_TRACE(text);
    ListApp a({RecordBuilder().name("No Board").bbs("none", "none", "none", "none", "none"),
               RecordBuilder().name("Has Board").bbs("Phone Zone", "", "", "", "")});
    a.run({text, kEsc + kEsc});
    const TextScreen& found = a.frame(text.size());
    EXPECT_EQ(a.nameAt(found, 0), text == "none" ? "" : "Has Board");
    EXPECT_EQ(a.nameAt(found, 1), "");
  }
}

TEST(ListFilter, CaseIsFoldedForAToZOnly) {
  struct Case {
    std::string value, text;
    bool found;
  };
  const Case cases[] = {
      {"Sydney", "syd", true},   {"SYDNEY", "sYd", true},   {"sydney", "SYD", true},
      {"Syd ney", "dne", false}, {"\x82t\x82", "\x90T", false},  // é and É of code page 437 differ
      {"\x82t\x82", "\x82T", true}, {"a[b", "A{B", false},  // [ and { are no letters
      {"abc", "abcd", false},    {"", "a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value + " / " + c.text);
    ListApp a({RecordBuilder().name("#1").suburb(c.value), RecordBuilder().name("#2").suburb("zzz")});
    a.run({c.text, kEsc + kEsc});
    EXPECT_EQ(a.nameAt(a.frame(c.text.size()), 0), c.found ? "#1" : "");
  }
}

TEST(ListFilter, TheSelectionStaysOnItsUserWhileItMatchesAndBackspaceWidens) {
  ListApp a({RecordBuilder().name("Ann Sydney"), RecordBuilder().name("Bob Perth"), RecordBuilder().name("Cid Sydney"),
             RecordBuilder().name("Dan Sydenham"), RecordBuilder().name("Eve Sydney")});
  a.users.toLast();
  a.users.toPrevious();
  a.users.toPrevious();  // Cid
  a.run({"syd", "n", "e", kBack, kBack + kBack + kBack + kBack, kEsc});
  EXPECT_EQ(a.nameAt(a.frame(3), 0), "Ann Sydney");
  EXPECT_EQ(a.barRow(a.frame(3)), 1);  // still on Cid, now the second row
  EXPECT_EQ(cells(a.frame(3), 68, 25, 12), "4 of 5 users");
  // "sydn": Dan drops out; Cid still selected. "sydne": Cid stays.
  EXPECT_EQ(a.nameAt(a.frame(4), 2), "Eve Sydney");
  EXPECT_EQ(a.nameAt(a.frame(4), 3), "");
  EXPECT_EQ(a.barRow(a.frame(4)), 1);
  // Places stay those of the whole list.
  const ListLayout l = listlayout(5);
  EXPECT_EQ(cells(a.frame(4), l.place.first, kListTop + 2, 3), "  5");
  EXPECT_EQ(cells(a.frame(4), l.place.first, kListTop + 1, 3), "  3");
  // Backspace widens again ("syd" finds Dan again), and at last everyone, Cid still selected.
  EXPECT_EQ(a.nameAt(a.frame(7), 2), "Dan Sydenham");
  EXPECT_EQ(a.barRow(a.frame(10)), 2);
  EXPECT_EQ(a.current(), "Cid Sydney");
}

TEST(ListFilter, ASelectedUserThatStopsMatchingGivesWayToTheNextFound) {
  ListApp a({RecordBuilder().name("Ann Sydney"), RecordBuilder().name("Bob Sydenham"), RecordBuilder().name("Cid Perth"),
             RecordBuilder().name("Dan Sydney")});
  a.users.toNext();  // Bob
  a.run({"sydne", kEnter});
  EXPECT_EQ(a.current(), "Dan Sydney");
  // Nothing found: no rows, no selection, Enter does nothing, and the user current before stays.
  ListApp b(numbered(3));
  b.run({"qqq", kEnter + kDown + kF4 + kDel, kEsc + kEsc});
  EXPECT_EQ(b.barRow(b.frame(3)), -1);
  EXPECT_EQ(cells(b.frame(3), 68, 25, 12), "0 of 3 users");
  EXPECT_EQ(b.current(), "User 1");
}

// ---------------------------------------------------------------- Insert, Delete, Alias

TEST(ListChanges, InsertAddsAnEmptyUserAfterTheSelectedOne) {
  std::vector<usersrec> v = numbered(3);
  v[1].index.set(20);
  ListApp a(v);
  a.sys.date = DosDate{2026, 12, 24, 4};
  EXPECT_EQ(a.run({kDown + kIns}), ListExit::OpenNew);
  ListPointer added = a.users.current();
  ASSERT_EQ(a.users.count(), 4);
  EXPECT_EQ(added->prev()->user.Name.view(), "User 2");
  usersrec expect{};
  expect.index.set(21);
  expect.qcomplete.assign("24-Dec-2026");
  expect.bbs.name.assign("none");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&added->user), sizeof expect),
            std::string(reinterpret_cast<const char*>(&expect), sizeof expect));
  EXPECT_TRUE(a.users.modified());
  // Undo takes it back and names it; redo puts it back in its place.
  a.run({kUndo, kEsc});
  EXPECT_EQ(cells(a.last(), 1, 25, 80), statusRow("Undone: adding of user 21"));
  EXPECT_EQ(a.users.count(), 3);
  EXPECT_FALSE(a.users.modified());
  EXPECT_EQ(a.current(), "User 2");
  a.run({kRedo, kEsc});
  EXPECT_EQ(cells(a.last(), 1, 25, 80), statusRow("Redone: adding of user 21"));
  EXPECT_EQ(a.users.count(), 4);
  EXPECT_EQ(a.users.at(2), added);
}

TEST(ListChanges, QuestionnaireDates) {
  EXPECT_EQ(questionnairedate({2026, 12, 24, 4}), "24-Dec-2026");
  EXPECT_EQ(questionnairedate({1994, 1, 1, 6}), "01-Jan-1994");
  EXPECT_EQ(questionnairedate({2000, 5, 31, 3}), "31-May-2000");
}

TEST(ListChanges, DeleteAsksAsTheRecordScreenDoesAndUndoBringsTheUserBack) {
  ListApp a(numbered(4));
  a.run({kDown + kDel, "n", kDel, "y", kEsc});
  // The question on row 23 as on the record screen; "n" keeps the user.
  EXPECT_EQ(cells(a.frame(2), 5, 23, 21), "Delete User 2 (Y/N)? ");
  EXPECT_EQ(a.nameAt(a.frame(3), 1), "User 2");
  // "y" deletes it: the next user takes its row, the places close up.
  EXPECT_EQ(a.nameAt(a.frame(5), 1), "User 3");
  EXPECT_EQ(cells(a.frame(5), listlayout(3).place.first, kListTop + 1, 3), "  2");
  EXPECT_EQ(a.barRow(a.frame(5)), 1);
  EXPECT_EQ(cells(a.frame(5), 3, 21, 22), "User 2 of 3, modified ");
  EXPECT_EQ(a.users.count(), 3);
  a.run({kUndo, kEnter});
  EXPECT_EQ(cells(a.last(), 1, 25, 80), statusRow("Undone: delete of User 2"));
  EXPECT_EQ(a.nameAt(a.last(), 1), "User 2");
  EXPECT_EQ(a.current(), "User 2");
  a.run({kRedo, kEnter});
  EXPECT_EQ(cells(a.last(), 1, 25, 80), statusRow("Redone: delete of User 2"));
  EXPECT_EQ(a.nameAt(a.last(), 1), "User 3");
  EXPECT_EQ(a.users.count(), 3);
  EXPECT_EQ(a.current(), "User 3");
  // The only user is not deleted.
  ListApp one(numbered(1));
  one.run({kDel, kEsc});
  EXPECT_EQ(cells(one.frame(1), 1, 25, 80), statusRow("Cannot delete the only user"));
}

TEST(ListChanges, F4EditsTheAliasInItsColumnWithUndo) {
  ListApp a({RecordBuilder().name("Ann").alias("Old"), RecordBuilder().name("Bob")});
  const ListLayout l = listlayout(2);
  // Overwrite mode: "Ace" over "Old"; then Enter. A long alias scrolls within the column.
  a.run({kF4, "Ace", kEnter, kDown + kF4, std::string(45, 'z'), kEnter, kEsc});
  EXPECT_EQ(a.users.first()->user.Alias.view(), "Ace");
  EXPECT_EQ(a.users.last()->user.Alias.view(), std::string(40, 'z'));
  // While editing: white on cyan in the Alias column of the selected row, nothing past it.
  const TextScreen& editing = a.frame(2);
  EXPECT_EQ(editing.attr(l.alias.first, kListTop), 0x3F);
  EXPECT_EQ(cells(editing, l.alias.first, kListTop, 3), "Ald");
  EXPECT_EQ(editing.ch(l.alias.last() + 1, kListTop), ' ');
  // The second edit after 45 characters (40 of them kept): the column shows the last of them.
  const TextScreen& scrolled = a.frame(7 + 45);
  EXPECT_EQ(cells(scrolled, l.alias.first, kListTop + 1, l.alias.width - 1), std::string(9, 'z'));
  EXPECT_NE(scrolled.attr(l.alias.last() + 1, kListTop + 1), 0x3F);
  a.run({kUndo, kUndo, kEsc});
  EXPECT_EQ(cells(a.last(), 1, 25, 80), statusRow("Undone: edit of Alias"));
  EXPECT_EQ(a.users.first()->user.Alias.view(), "Old");
  EXPECT_EQ(a.users.last()->user.Alias.view(), "");
  a.run({kRedo, kEsc});
  EXPECT_EQ(a.users.first()->user.Alias.view(), "Ace");
}

TEST(ListChanges, TheRescueCopyAndTheCheckOfTheFileCoverThem) {
  // A user added in the list, then a hang-up at the next save: the rescue copy has it.
  {
    ListApp a(numbered(3));
    a.crt->endFullScreen();
    for (const std::string& b : {kF3 + kIns, std::string("Zed\r") + kF3 + kF2}) a.term->type(b);
    raiseForTest(SIGHUP);
    EXPECT_THROW(displayrecord(*a.app), Interrupted);
    raiseForTest(0);
    const std::string copy = testing::readFile("KOVA.SAV");
    ASSERT_EQ(copy.size(), 4 * kRecordSize);
    usersrec added;
    std::memcpy(&added, copy.data() + kRecordSize, kRecordSize);
    EXPECT_EQ(added.Name.view(), "Zed");
  }
  // KOVA.DAT changed by another program: F2 in the list asks before writing over it.
  ListApp a(numbered(3));
  a.term->type(kF4 + "Q\r");
  testing::writeFile("KOVA.DAT", testing::namedUserFile({"Other", "Program"}));
  a.run({kF2, "n", kEsc});
  EXPECT_EQ(cells(a.frame(4), 1, 25, 80), statusRow("KOVA.DAT changed since it was loaded - overwrite (Y/N)? "));
  EXPECT_EQ(cells(a.frame(5), 1, 25, 80), statusRow("Not saved - edits kept"));
  EXPECT_EQ(testing::readFile("KOVA.DAT"), testing::namedUserFile({"Other", "Program"}));
  EXPECT_TRUE(a.users.modified());
}

// ---------------------------------------------------------------- marks

TEST(ListMarks, F7AndCtrlAMarkTheRowsShownAndTheStatusLineCountsThem) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;  // the last batch leaves
    std::vector<int> marked;        // users, from 1
  } cases[] = {
      {"F7 marks and moves on", {kF7 + kF7, kEnter}, {1, 2}},
      {"F7 again unmarks", {kF7 + kUp + kF7, kEnter}, {}},
      {"Ctrl-A marks everyone", {kMarkAll, kEnter}, {1, 2, 3, 4, 5}},
      {"Alt-A as Ctrl-A", {kAltA, kEnter}, {1, 2, 3, 4, 5}},
      {"a second Ctrl-A unmarks everyone", {kMarkAll + kMarkAll, kEnter}, {}},
      {"Ctrl-A marks only the users a text finds", {"User 4", kMarkAll, kEsc + kEnter}, {4}},
      {"marked users besides those found: Ctrl-A marks the rest",
       {kF7, "User 4", kMarkAll, kEsc + kEnter}, {1, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ListApp a(numbered(5));
    a.run(c.keys);
    std::vector<int> marked;
    for (int i = 0; i < 5; ++i)
      if (a.state.marks.marked(a.users.at(i))) marked.push_back(i + 1);
    EXPECT_EQ(marked, c.marked);
    // The mark in the panel's first column, and the count on the status line.
    const TextScreen& s = a.last();
    for (int r = 0; r < 5; ++r)
      EXPECT_EQ(s.ch(4, kListTop + r), std::count(marked.begin(), marked.end(), r + 1) ? 0xFB : ' ') << r;
    const std::string count = "5 of 5 users" + (marked.empty() ? "" : ", " + std::to_string(marked.size()) + " marked");
    EXPECT_EQ(trimmed(cells(s, 1, 25, 80)).substr(trimmed(cells(s, 1, 25, 80)).size() - count.size()), count);
  }
}

TEST(ListMarks, DeleteTakesEveryMarkedUserInOneStepAndOneUndoBringsThemBack) {
  ListApp a(numbered(6));
  a.run({kDown + kF7 + kDown + kF7 + kCtrlEnd + kF7 + kDel, "n", kDel, "y", kEnter});
  // Users 2, 4 and 6 marked. "n" keeps them all; the question asked again, "y" deletes them.
  EXPECT_EQ(cells(a.frame(7), 5, 23, 29), "Delete 3 marked users (Y/N)? ");
  EXPECT_EQ(a.nameAt(a.frame(8), 5), "User 6");
  EXPECT_EQ(listNames(a.users), (std::vector<std::string>{"User 1", "User 3", "User 5"}));
  EXPECT_EQ(cells(a.last(), 1, 25, 80).substr(0, 45), " Deleted 3 users - Ctrl-Z brings them back   ");
  EXPECT_EQ(a.state.marks.count(), 0);
  a.run({kUndo, kEnter});
  EXPECT_EQ(cells(a.last(), 1, 25, 80), statusRow("Undone: delete of 3 users"));
  EXPECT_EQ(a.users.count(), 6);
  EXPECT_EQ(a.nameAt(a.last(), 5), "User 6");
  EXPECT_FALSE(a.users.modified());
  a.run({kRedo, kEnter});
  EXPECT_EQ(a.users.count(), 3);
}

TEST(ListMarks, DeleteAlsoTakesMarkedUsersTheFilterHidesAndNeverEveryUser) {
  ListApp a(numbered(5));
  // Users 1 and 2 marked, then a text that shows only user 2; Delete names the hidden one too.
  a.run({kF7 + kF7, kEnter});
  a.run({"User 2", kDel, "y", kEsc + kEnter});
  const std::string question = "Delete 2 marked users, 1 not shown (Y/N)? ";
  EXPECT_TRUE(std::any_of(a.term->frames.begin(), a.term->frames.end(),
                          [&](const TextScreen& f) { return cells(f, 5, 23, 42) == question; }));
  EXPECT_EQ(listNames(a.users), (std::vector<std::string>{"User 3", "User 4", "User 5"}));
  ListApp b(numbered(3));
  b.run({kMarkAll + kDel, kEnter});
  EXPECT_EQ(cells(b.frame(2), 1, 25, 80), statusRow("Cannot delete every user"));
  EXPECT_EQ(b.users.count(), 3);
  // Without marks Delete is the selected user's, as before.
  ListApp c(numbered(3));
  c.run({kDel, "y", kEnter});
  EXPECT_EQ(listNames(c.users), (std::vector<std::string>{"User 2", "User 3"}));
}

TEST(ListMarks, AnUndoWhoseUserTheFilterHidesClearsTheFilter) {
  ListApp a(numbered(5));
  a.run({kDown + kDel, "y", "User 4", kUndo, kEnter});
  EXPECT_EQ(a.current(), "User 2");
  EXPECT_EQ(a.state.filter, "");
  EXPECT_EQ(cells(a.last(), 1, 25, 80), statusRow("Undone: delete of User 2 - filter cleared to show it"));
  EXPECT_EQ(a.nameAt(a.last(), a.barRow(a.last())), "User 2");
  // A user the filter shows keeps it.
  ListApp b(numbered(5));
  b.run({kDown + kF4, "X", kEnter, "User 2", kUndo, kEsc + kEnter});
  EXPECT_EQ(cells(b.frame(b.term->frames.size() - 2), 1, 25, 80), statusRow("Undone: edit of Alias"));
}

// ---------------------------------------------------------------- sort

TEST(ListSort, F8SortsByEachColumnInTurnWithItsTriangleAndOneUndo) {
  ListApp a({RecordBuilder().name("Cy Best").alias("a").suburb("Perth").phone("3").date("02-Feb-1994"),
             RecordBuilder().name("Al Adams").alias("c").suburb("Albany").phone("1").date("bad"),
             RecordBuilder().name("Bo Cole").alias("b").suburb("Hobart").phone("2").date("01-Mar-1993")});
  const ListLayout l = listlayout(3);
  a.run({kF8, kF8, kF8, kF8, kF8, kF8, kEnter});
  struct Step {
    ListColumn column;
    int captionWidth;
    std::vector<std::string> names;
  } steps[] = {
      {l.date, 4, {"Bo Cole", "Cy Best", "Al Adams"}},    // the date in calendar order, "bad" last
      {l.suburb, 6, {"Al Adams", "Bo Cole", "Cy Best"}},
      {l.alias, 5, {"Cy Best", "Bo Cole", "Al Adams"}},
      {l.phone, 5, {"Al Adams", "Bo Cole", "Cy Best"}},
      {l.name, 4, {"Al Adams", "Cy Best", "Bo Cole"}},   // by surname
      {l.date, 4, {"Bo Cole", "Cy Best", "Al Adams"}},
  };
  for (std::size_t k = 0; k < std::size(steps); ++k) {
    SCOPED_TRACE(k);
    const TextScreen& f = a.frame(k + 1);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(a.nameAt(f, r), steps[k].names[static_cast<std::size_t>(r)]);
    // The triangle after the caption of the column sorted by, and no other.
    int triangles = 0;
    for (int col = 4; col <= 77; ++col) triangles += f.ch(col, 3) == 0x1E ? 1 : 0;
    EXPECT_EQ(triangles, 1);
    EXPECT_EQ(f.ch(steps[k].column.first + steps[k].captionWidth, 3), 0x1E);
  }
  // The selection stays on its user; the strip says what the order is.
  EXPECT_EQ(a.current(), "Cy Best");
  EXPECT_NE(cells(a.frame(1), 3, 21, 40).find("sorted by date"), std::string::npos) << cells(a.frame(1), 3, 21, 40);
  a.run({kUndo, kEnter});
  EXPECT_EQ(cells(a.last(), 1, 25, 80), statusRow("Undone: sort by date"));
  EXPECT_EQ(a.nameAt(a.last(), 0), "Al Adams");
  EXPECT_EQ(a.last().ch(l.date.first + 4, 3), ' ') << "no triangle once the sort is undone";
}

// ---------------------------------------------------------------- twins

TEST(ListTwins, F5ShowsTwinsTogetherWithWhatTheyShare) {
  ListApp a({RecordBuilder().name("Ann Lee").phone("111"), RecordBuilder().name("Bob Roe").phone("(02) 9555 1234"),
             RecordBuilder().name("Cid Poe").phone("777"), RecordBuilder().name("ann  LEE").phone("222"),
             RecordBuilder().name("Dan Moe").phone("02 9555-1234"), RecordBuilder().name("Eve Doe").phone("123")});
  a.run({kF5, kCtrlEnd, kF5, kEnter});
  const TextScreen& s = a.frame(1);
  const ListLayout l = listlayout(6);
  EXPECT_EQ(cells(s, l.alias.first, 3, 4), "Same");
  const std::string names[] = {"Ann Lee", "ann  LEE", "Bob Roe", "Dan Moe"};
  const std::string same[] = {"Name", "Name", "Phone", "Phone"};
  const std::string places[] = {"  1", "  4", "  2", "  5"};
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(a.nameAt(s, r), names[r]) << r;
    EXPECT_EQ(trimmed(cells(s, l.alias.first, kListTop + r, l.alias.width)), same[r]) << r;
    EXPECT_EQ(cells(s, l.place.first, kListTop + r, 3), places[r]) << r;
  }
  EXPECT_EQ(a.nameAt(s, 4), "");
  // The shared field in yellow (red on the bar); the other in the row's colour.
  EXPECT_EQ(s.attr(l.name.first, kListTop + 1), 0x0E);
  EXPECT_EQ(s.attr(l.phone.first, kListTop + 1), 0x03);
  EXPECT_EQ(s.attr(l.phone.first, kListTop + 2), 0x0E);
  EXPECT_EQ(s.attr(l.name.first, kListTop), 0x74);
  EXPECT_NE(trimmed(cells(s, 1, 25, 80)).find("4 of 6 users, twins only"), std::string::npos);
  EXPECT_EQ(a.barRow(a.frame(2)), 3);
  // F5 again: everyone, the selection on the same user.
  EXPECT_EQ(a.nameAt(a.frame(3), 5), "Eve Doe");
  EXPECT_EQ(a.barRow(a.frame(3)), 4);
  EXPECT_EQ(a.current(), "Dan Moe");
}

TEST(ListTwins, F5KeepsTheSelectionOnTheCurrentTwin) {
  ListApp a({RecordBuilder().name("Ann Lee").phone("111"), RecordBuilder().name("Bob Roe").phone("(02) 9555 1234"),
             RecordBuilder().name("Cid Poe").phone("777"), RecordBuilder().name("ann  LEE").phone("222"),
             RecordBuilder().name("Dan Moe").phone("02 9555-1234")});
  for (int i = 0; i < 4; ++i) a.users.toNext();  // Dan Moe, the fourth of the twins
  EXPECT_EQ(a.run({kF5, kEnter}), ListExit::Open);
  EXPECT_EQ(a.barRow(a.frame(1)), 3);
  EXPECT_EQ(a.nameAt(a.frame(1), 3), "Dan Moe");
  EXPECT_EQ(a.current(), "Dan Moe");
}

TEST(ListTwins, TheTextFindsAmongTheTwinsOnly) {
  // Of the twins, Ann Lee and Bob Roe live in Perth; Cid Poe does too but has no twin. However
  // the text and the twins come together (text first, twins first, a text shortened again), the
  // list holds those two.
  struct Case {
    const char* what;
    std::vector<std::string> keys;  // the last batch leaves the screen
    std::size_t shown;              // the frame to look at
  } cases[] = {
      {"twins, then the text", {kF5, "perth", kEsc + kEsc}, 6},
      {"the text, then twins", {"perth", kF5, kEsc + kEsc}, 6},
      {"twins, a longer text, then Backspace", {kF5, "perths", kBack, kEsc + kEsc}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ListApp a({RecordBuilder().name("Ann Lee").phone("111").suburb("Perth"),
               RecordBuilder().name("Bob Roe").phone("(02) 9555 1234").suburb("Perth"),
               RecordBuilder().name("Cid Poe").phone("777").suburb("Perth"), RecordBuilder().name("ann  LEE").phone("222"),
               RecordBuilder().name("Dan Moe").phone("02 9555-1234")});
    a.run(c.keys);
    const TextScreen& s = a.frame(c.shown);
    EXPECT_EQ(a.nameAt(s, 0), "Ann Lee");
    EXPECT_EQ(a.nameAt(s, 1), "Bob Roe");
    EXPECT_EQ(a.nameAt(s, 2), "");
    EXPECT_NE(trimmed(cells(s, 1, 25, 80)).find("2 of 5 users, twins only"), std::string::npos);
  }
}

TEST(ListTwins, TwinsSharingNameAndPhoneShowBothInYellow) {
  ListApp a({RecordBuilder().name("Eve Doe").phone("123"), RecordBuilder().name("Ann Lee").phone("555 0101"),
             RecordBuilder().name("ann lee").phone("5550101")});
  a.run({kF5, kEsc});
  const TextScreen& s = a.frame(1);
  const ListLayout l = listlayout(3);
  EXPECT_EQ(trimmed(cells(s, l.alias.first, kListTop + 1, l.alias.width)), "Name+Phone");
  EXPECT_EQ(s.attr(l.name.first, kListTop + 1), 0x0E);
  EXPECT_EQ(s.attr(l.phone.first, kListTop + 1), 0x0E);
  EXPECT_EQ(s.attr(l.suburb.first, kListTop + 1), 0x03);
}

TEST(ListTwins, F9MergesTheSelectedTwinWithTheNextOfItsGroupInOneUndoStep) {
  ListApp a({RecordBuilder().index(1).name("Tess Twin").date("02-Jan-1994").alias("T"),
             RecordBuilder().index(2).name("Bob").phone("555"),
             RecordBuilder().index(3).name("TESS  twin").date("01-Jan-1994").suburb("Perth"),
             RecordBuilder().index(4).name("Cid")});
  a.run({kF5 + kF9, "n", kF9, "y", kEsc});
  // Frame k is the screen when key k was read: the question, then "n" merges nothing.
  EXPECT_EQ(cells(a.frame(2), 5, 23, 38), "Merge Tess Twin and TESS  twin (Y/N)? ");
  EXPECT_EQ(a.nameAt(a.frame(3), 0), "Tess Twin");
  EXPECT_EQ(a.nameAt(a.frame(3), 1), "TESS  twin");
  // The one with the earlier date stays, with what it lacked; the other is gone.
  EXPECT_EQ(listNames(a.users), (std::vector<std::string>{"Bob", "TESS  twin", "Cid"}));
  const usersrec& stays = a.users.at(1)->user;
  EXPECT_EQ(stays.Alias.view(), "T");
  EXPECT_EQ(stays.Suburb.view(), "Perth");
  EXPECT_EQ(stays.index.get(), 3);
  EXPECT_EQ(a.current(), "TESS  twin");
  a.run({kUndo, kEnter});
  EXPECT_EQ(cells(a.last(), 1, 25, 80), statusRow("Undone: merge of Tess Twin and TESS  twin"));
  EXPECT_EQ(listNames(a.users), (std::vector<std::string>{"Tess Twin", "Bob", "TESS  twin", "Cid"}));
  EXPECT_EQ(a.users.at(2)->user.Alias.view(), "");
  EXPECT_FALSE(a.users.modified());
  // Outside the twins view F9 does nothing.
  ListApp b(numbered(2));
  b.run({kF9, kEnter});
  EXPECT_EQ(b.users.count(), 2);
}

TEST(ListTwins, F4ShowsTheAliasColumnWhileTheAliasIsEdited) {
  ListApp a({RecordBuilder().name("Ann Lee").alias("A1"), RecordBuilder().name("ann lee").alias("A2"),
             RecordBuilder().name("Bob")});
  const ListLayout l = listlayout(3);
  a.run({kF5 + kF4, "Z", kEnter, kEsc});
  // Frame 2: the line editor waits for "Z", the column headed Alias and every row's alias in it.
  const TextScreen& editing = a.frame(2);
  EXPECT_EQ(cells(editing, l.alias.first, 3, 5), "Alias");
  EXPECT_EQ(cells(editing, l.alias.first, kListTop, 2), "A1");  // in the line editor
  EXPECT_EQ(trimmed(cells(editing, l.alias.first, kListTop + 1, l.alias.width)), "A2");
  EXPECT_EQ(a.users.first()->user.Alias.view(), "Z1");
  // Once edited, the twins view as it was.
  EXPECT_EQ(cells(a.frame(4), l.alias.first, 3, 4), "Same");
  EXPECT_EQ(trimmed(cells(a.frame(4), l.alias.first, kListTop, l.alias.width)), "Name");
}

TEST(ListTwins, ADeleteKeepsTheSelectionOnTheRowAfterIt) {
  // Deleting Bob leaves "bob" without a twin: both rows go, and Cid, who followed them, is selected.
  ListApp a({RecordBuilder().name("Ann"), RecordBuilder().name("ann"), RecordBuilder().name("Bob"),
             RecordBuilder().name("bob"), RecordBuilder().name("Cid"), RecordBuilder().name("cid"),
             RecordBuilder().name("Dan")});
  a.run({kF5 + kDown + kDown + kDel, "y", kEnter});
  EXPECT_EQ(a.current(), "Cid");
  EXPECT_EQ(a.nameAt(a.last(), 2), "Cid");
  EXPECT_EQ(a.barRow(a.last()), 2);
}

TEST(ListChanges, InsertUnderAFilterClearsItAndSaysSo) {
  ListApp a(numbered(3));
  EXPECT_EQ(a.run({"qqq", kIns}), ListExit::OpenNew);
  EXPECT_EQ(a.state.filter, "");
  EXPECT_EQ(cells(a.crt->screen(), 1, 25, 80), statusRow("Filter cleared to show the added user"));
  // The next visit shows everyone, the added user selected.
  a.run({kEnter});
  EXPECT_EQ(cells(a.last(), 68, 25, 12), "4 of 4 users");
  EXPECT_EQ(a.barRow(a.last()), 1);
}

// ---------------------------------------------------------------- the record screen

TEST(ListFromRecordScreen, F3OrItsByteOpensTheListAndEnterShowsTheUser) {
  for (const std::string& f3 : {kF3, std::string("=")}) {
    ListApp a({RecordBuilder().name("Ann"), RecordBuilder().name("Bob"), RecordBuilder().name("Cid")});
    a.crt->endFullScreen();
    for (const std::string& b : {f3 + kDown + kDown + kEnter, kEsc, std::string("n")}) a.term->type(b);
    displayrecord(*a.app);
    EXPECT_TRUE(a.term->scriptDone());
    // The list, then the record screen on the user chosen, with a status line of its own.
    const TextScreen& list = a.frame(f3.size() == 1 ? 1 : 2);
    EXPECT_EQ(cells(list, listlayout(3).name.first, 3, 4), "Name");
    EXPECT_EQ(cells(a.last(), 14, 6, 3), "Cid");
    EXPECT_EQ(cells(a.last(), 1, 25, 6), " Save ");  // the exit question, not the find line
    EXPECT_EQ(cells(a.frame(a.term->frames.size() - 2), 1, 25, 80).find("Find"), std::string::npos);
  }
}

TEST(ListFromRecordScreen, InsertOpensTheAddedUserWithItsNameInTheLineEditor) {
  ListApp a({RecordBuilder().index(1).name("Ann").bbsName("none"), RecordBuilder().index(2).name("Bob")});
  a.crt->endFullScreen();
  for (const std::string& b : {kF3 + kIns, std::string("Zed"), kEnter + kF2, kEsc, std::string("n")}) a.term->type(b);
  displayrecord(*a.app);
  EXPECT_TRUE(a.term->scriptDone());
  // The line editor on the Name of the new user, then the user saved with the others.
  const TextScreen& editing = a.frame(6);  // two turns for F3 on the record screen, one a key in the list
  EXPECT_EQ(editing.attr(14, 6), 0x3F);
  EXPECT_EQ(cells(editing, 14, 6, 3), "Zed");
  const std::string dat = testing::readFile("KOVA.DAT");
  ASSERT_EQ(dat.size(), 3 * kRecordSize);
  usersrec added;
  std::memcpy(&added, dat.data() + kRecordSize, kRecordSize);
  EXPECT_EQ(added.Name.view(), "Zed");
  EXPECT_EQ(added.index.get(), 3);
  EXPECT_EQ(added.bbs.name.view(), "none");
  EXPECT_EQ(added.qcomplete.view(), "21-Sep-1994");
}

}  // namespace
}  // namespace kova
