// The one-line field editor, driven by scripted key bytes on the in-memory screen.
#include <gtest/gtest.h>

#include <string>

#include "line_edit/line_editor.h"
#include "test_app.h"
#include "video/video.h"

namespace kova {
namespace {

using testing::ext;
using testing::TestApp;

// What the editor draws after the text, up to the limit. The same byte may also stand in a value,
// so the screen alone cannot tell the two apart.
const std::string kFill = "\xB0";
std::string fills(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += kFill;
  return s;
}

const std::string kEnter = "\r";
const std::string kEsc = "\x1b";
const std::string kLeft = ext(75), kRight = ext(77), kHome = ext(71), kEnd = ext(79);
const std::string kDel = ext(83), kIns = ext(82), kBack = "\x08";
// Two keys the classification has no kind for: they leave the previous key's kind in place.
const std::string kCtrlHome = ext(119), kCtrlA = "\x01";

// The field stands at column 10 of row 5.
constexpr int kX = 10, kY = 5;

// One application for one or more edits. Insert mode and the last key's kind live in t.kbd and
// carry over from one run to the next, so a test that needs a known start makes a new Edit.
struct Edit {
  explicit Edit(bool insertOn = false, Keytype priorKey = Keytype::nullkey) {
    t.kbd.InsertOn = insertOn;
    t.kbd.Key = priorKey;
    t.crt->beginFullScreen();
  }
  // Runs one edit of `value` with the limit l (and a room of that many cells, 0 for no bound)
  // and returns the result.
  std::string run(const std::string& value, int l, const std::string& keys, int room = 0) {
    // The whole script is queued before the editor starts, so it has to contain the ending key.
    // InputString changes s in place, and the result is read from it after the edit.
    t.type(keys);
    Str255 s(value);
    InputString(*t.crt, *t.video, t.kbd, s, {.x = kX, .y = kY, .l = l, .room = room});
    return s.str();
  }
  // The editing position while the last key was awaited.
  int lastP() const { return t.term->lastPresented().cursorX - kX + 1; }
  TestApp t;
};

// One row of the table: insertOn is the mode the edit starts in, and positions count from 1, so
// the place after a five-character text is 6.
struct Case {
  const char* what;
  std::string value;
  int l;
  bool insertOn;
  std::string keys;
  std::string want;
  int wantP;  // editing position when the ending key was read
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a case; without it
// the struct would be shown as raw bytes. It has to stay in Case's namespace.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class LineEditor : public ::testing::TestWithParam<Case> {};

TEST_P(LineEditor, EditsAsTheTableSays) {
  const Case& c = GetParam();
  Edit e(c.insertOn);
  EXPECT_EQ(e.run(c.value, c.l, c.keys), c.want);
  // The position is derived from the cursor's column: column 15 gives 15 - 10 + 1 = 6. That works
  // because these cases set no room, so the text is not scrolled sideways.
  EXPECT_EQ(e.lastP(), c.wantP);
  EXPECT_TRUE(e.t.term->scriptDone()) << "keys left over: the edit ended too early";
}

// Values of a given length, every character different enough to tell a lost one.
std::string letters(int n) {
  std::string v;
  // Runs through A to Z again and again: letters(40) ends in N, since 39 % 26 is 13. Neighbours
  // differ, so a dropped or shifted character changes the result.
  for (int i = 0; i < n; ++i) v.push_back(static_cast<char>('A' + i % 26));
  return v;
}

// Repeats a whole key, since a cursor key takes more than one byte.
std::string times(const std::string& key, int n) {
  std::string k;
  for (int i = 0; i < n; ++i) k += key;
  return k;
}

// The limit acts differently in the two modes. Overwriting "abcdefg" with l 5 fills positions 1 to
// 5, then f and g each replace the last character: "abcdg". Inserting the same keys drops f and g:
// "abcde". A value already longer than l is not cut: with "abcdefgh" and l 3, End goes to 8, where
// X and then Y replace the h. With l 0 the position stays at 1, so "ab" typed over "Smith" gives
// "bmith".
INSTANTIATE_TEST_SUITE_P(
    Cases, LineEditor,
    ::testing::Values(
        Case{"Enter at once", "Smith", 5, false, kEnter, "Smith", 1},
        Case{"End goes after the text", "Smith", 8, false, kEnd + kEnter, "Smith", 6},
        Case{"Right stops after the text", "Smith", 8, false, kEnd + kRight + kEnter, "Smith", 6},
        // A full field has no place after its text: End and Right stop on the last character,
        // where typing still does something.
        Case{"End on a full field", "Smith", 5, false, kEnd + kEnter, "Smith", 5},
        Case{"Right stops on a full field's last character", "Smith", 5, false, times(kRight, 7) + kEnter, "Smith", 5},
        Case{"End on a full field, overwrite", letters(40), 40, false, kEnd + "x" + kEnter, letters(39) + "x", 40},
        Case{"End on a full field, insert does nothing", letters(40), 40, true, kEnd + "x" + kEnter, letters(40), 40},
        Case{"Backspace at the end of a full field", "Smith", 5, false, kEnd + kBack + kEnter, "Smih", 4},
        Case{"a field filled by typing, then End", "", 3, false, "abc" + kHome + kEnd + kEnter, "abc", 3},
        Case{"overwrite Jones", "Smith", 5, false, "Jones" + kEnter, "Jones", 5},
        Case{"sixth character replaces the fifth", "Smith", 5, false, "JonesX" + kEnter, "JoneX", 5},
        Case{"insertion at the limit does nothing", "Smith", 5, true, "A" + kEnter, "Smith", 1},
        Case{"insertion below the limit", "Smith", 8, true, "A" + kEnd + "B" + kEnter, "ASmithB", 8},
        Case{"overwrite typing past the limit stays on the last", "", 5, false, "abcdefg" + kEnter, "abcdg", 5},
        Case{"insert typing past the limit keeps the first", "", 5, true, "abcdefg" + kEnter, "abcde", 5},
        Case{"a full 40-character name keeps all 40", letters(40), 40, true, "x" + kEnter, letters(40), 1},
        Case{"a 39-character name takes one more", letters(39), 40, true, "x" + kEnter, "x" + letters(39), 2},
        Case{"56-character Languages, insertion", letters(56), 80, true, "x" + kEnter, "x" + letters(56), 2},
        Case{"56-character Languages, End and typing", letters(56), 80, false, kEnd + "yz" + kEnter,
             letters(56) + "yz", 59},
        Case{"60-character Languages, End", letters(60), 80, true, kEnd + kEnter, letters(60), 61},
        Case{"60-character Languages, insertion", letters(60), 80, true, "x" + kEnter, "x" + letters(60), 2},
        Case{"empty value, three letters", "", 61, false, "abc" + kEnter, "abc", 4},
        Case{"Backspace at 1", "Smith", 5, false, kBack + kEnter, "Smith", 1},
        Case{"Left at 1", "Smith", 5, false, kLeft + kEnter, "Smith", 1},
        Case{"Delete after the text", "Smith", 8, false, kEnd + kDel + kEnter, "Smith", 6},
        Case{"Delete in the middle", "Smith", 5, false, kRight + kDel + kEnter, "Sith", 2},
        Case{"Backspace", "Smith", 5, false, kRight + kRight + kBack + kEnter, "Sith", 2},
        Case{"Home", "Smith", 5, false, kEnd + kHome + kEnter, "Smith", 1},
        Case{"l 0 overwrite replaces the first", "Smith", 0, false, "ab" + kEnter, "bmith", 1},
        Case{"l 0 insert does nothing", "Smith", 0, true, "a" + kEnter, "Smith", 1},
        Case{"a value holding 176 keeps it", "ab" + kFill + "cd", 6, false, kEnd + kEnter, "ab" + kFill + "cd", 6},
        Case{"a typed 176 is a character", "", 5, false, "x" + kFill + "y" + kEnter, "x" + kFill + "y", 4},
        Case{"Escape ends like Enter", "Smith", 5, false, "J" + kEsc, "Jmith", 2},
        Case{"longer than l: End stops on the last character", "abcdefgh", 3, false, kEnd + "XY" + kEnter,
             "abcdefgY", 8},
        Case{"full string, overwrite", std::string(255, 'q'), 5, false, "a" + kEnter,
             std::string("a") + std::string(254, 'q'), 2},
        // Keys the classification does not know do nothing, whatever the key before them did.
        Case{"Ctrl-Home after a letter", "", 10, false, "a" + kCtrlHome + "b" + kEnter, "ab", 3},
        Case{"Ctrl-A after a letter", "", 10, false, "a" + kCtrlA + "b" + kEnter, "ab", 3},
        Case{"Ctrl-A after a cursor key", "Smith", 5, false, kRight + kCtrlA + kCtrlA + kEnter, "Smith", 2}));

TEST(LineEditorKeys, AStrayFirstKeyDoesNotEndTheEdit) {
  // The previous edit ended with Enter; an unclassified key must not repeat it.
  Edit e(false, Keytype::CarriageReturn);
  // Ctrl-Home leaves the kind as it was, which here is CarriageReturn. An editor that looked at
  // the kind without resetting it would stop there and return "Smith" with two keys unread;
  // "Jmith" shows that the J still reached position 1.
  EXPECT_EQ(e.run("Smith", 5, kCtrlHome + "J" + kEnter), "Jmith");
  EXPECT_TRUE(e.t.term->scriptDone());
}

TEST(LineEditorKeys, KeyHoldsTheEndingKey) {
  for (auto [keys, want] : {std::pair{kEnter, Keytype::CarriageReturn}, {kEsc, Keytype::EscapeKey}}) {
    // A new Edit starts with Key at nullkey, so the expected kind can only come from this edit.
    // The caller needs it to tell Enter from Escape, since the changed text is kept either way.
    Edit e;
    e.run("x", 3, keys);
    EXPECT_EQ(e.t.kbd.Key, want) << "ending byte " << static_cast<int>(keys[0]);
  }
}

TEST(LineEditorKeys, InsertModeIsToggledAndKeptAcrossEdits) {
  // One Edit serves all three runs, because the mode under test is kept in its kbd. The last run
  // switches insertion off again, so B replaces the J instead of going before it.
  Edit e;
  EXPECT_EQ(e.run("Smith", 10, kIns + "A" + kEnter), "ASmith");
  EXPECT_TRUE(e.t.kbd.InsertOn);
  EXPECT_EQ(e.run("Jones", 10, "B" + kEnter), "BJones");  // the next edit starts in insert mode
  EXPECT_EQ(e.run("Jones", 10, kIns + "B" + kEnter), "Bones");
  EXPECT_FALSE(e.t.kbd.InsertOn);
}

TEST(LineEditorScreen, DrawsTextAndFillUpToTheLimit) {
  Edit e;
  e.run("Smith", 10, kEnter);
  EXPECT_EQ(e.t.text(kX, kY, 10), "Smith" + fills(5));
  // The fill cells carry the same attribute as the text, so the field's full width of ten shows,
  // columns 10 to 19. Columns 9 and 20 must keep 0x07.
  for (int c = kX; c < kX + 10; ++c) EXPECT_EQ(e.t.attr(c, kY), 0x3F) << "column " << c;
  EXPECT_EQ(e.t.attr(kX + 10, kY), 0x07) << "only the limit's cells are drawn";
  EXPECT_EQ(e.t.attr(kX - 1, kY), 0x07);
}

TEST(LineEditorScreen, ShowsTheStoredCharacter176AsItsGlyph) {
  Edit e;
  e.run("a" + kFill + "b", 4, kEnter);
  EXPECT_EQ(e.t.text(kX, kY, 4), "a" + kFill + "b" + kFill);
}

// A 60-character value with the limit 80 in a room of 57 cells (Languages from column 20).
TEST(LineEditorScreen, ScrollsSidewaysInsideItsRoom) {
  // End puts the cursor at position 61, after the 60 characters. To stand in cell 57 the window
  // must begin at 61 - 57 + 1 = 5. Ten steps left reach position 51, still inside, so the window
  // stays and the cursor is in cell 51 - 5 + 1 = 47. Fifty-eight steps reach position 3, before
  // the window, which then moves to begin there.
  struct Case {
    const char* what;
    std::string keys;
    int firstShown;  // the text position (from 1) in the room's first cell
    int cursorCell;  // the cursor's cell in the room, from 1
  } cases[] = {
      {"at the start", kEnter, 1, 1},
      {"End: the cursor after the text in the last cell", kEnd + kEnter, 5, 57},
      {"End, Home", kEnd + kHome + kEnter, 1, 1},
      {"End, then left past the window's first cell", kEnd + times(kLeft, 58) + kEnter, 3, 1},
      {"End, then left inside the window", kEnd + times(kLeft, 10) + kEnter, 5, 47},
  };
  const std::string value = letters(60);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Edit e;
    EXPECT_EQ(e.run(value, 80, c.keys, 57), value);
    const TextScreen& s = e.t.term->lastPresented();
    std::string want, shown;
    for (int i = 0; i < 57; ++i) {
      int pos = c.firstShown + i;  // text position of this cell
      // Up to 60 a cell shows the value, then fill up to the limit of 80. With the window at 5 the
      // last cell is position 61, so it holds fill under the cursor.
      want += pos <= 60 ? value.substr(static_cast<std::size_t>(pos - 1), 1) : (pos <= 80 ? kFill : " ");
      shown.push_back(static_cast<char>(s.ch(kX + i, kY)));
    }
    EXPECT_EQ(shown, want);
    EXPECT_EQ(s.attr(kX + 57, kY), 0x07) << "nothing is drawn past the room";
    EXPECT_EQ(s.cursorX, kX + c.cursorCell - 1);
  }
}

TEST(LineEditorScreen, TheEndingKeyIsNotDrawn) {
  Edit e;
  e.run("Smith", 10, "X" + kEnter);
  // After the X the position is 2, so an Enter treated as text would have replaced the m.
  EXPECT_EQ(e.t.text(kX, kY, 10), "Xmith" + fills(5));
}

TEST(LineEditorScreen, CursorShapeOnlyWhileAKeyIsAwaited) {
  for (bool insertOn : {false, true}) {
    Edit e(insertOn);
    e.run("Smith", 5, kEnter);
    // Two screens are compared: the one last presented, which is what stood there while the ending
    // key was awaited, and the application's own screen after the edit has returned. The cursor
    // must be visible in the first and hidden in the second.
    EXPECT_EQ(e.t.term->lastPresented().shape, insertOn ? CursorShape::Big : CursorShape::Small)
        << "insert " << insertOn;
    EXPECT_EQ(e.t.screen.shape, CursorShape::Hidden) << "insert " << insertOn;
    EXPECT_EQ(e.t.term->lastPresented().cursorY, kY);
  }
}

}  // namespace
}  // namespace kova
