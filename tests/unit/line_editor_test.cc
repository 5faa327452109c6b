// The one-line field editor, driven by scripted key bytes on the in-memory screen.
#include <gtest/gtest.h>

#include <string>

#include "keybrd2/line_editor.h"
#include "test_app.h"
#include "video/video.h"

namespace kova {
namespace {

using testing::ext;
using testing::TestApp;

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
const std::string kCtrlHome = ext(119), kCtrlA = "\x01";

// The field stands at column 10 of row 5.
constexpr int kX = 10, kY = 5;

struct Edit {
  explicit Edit(bool insertOn = false, Keytype priorKey = Keytype::nullkey) {
    t.kbd.InsertOn = insertOn;
    t.kbd.Key = priorKey;
    t.crt->beginFullScreen();
  }
  // Runs one edit of `value` with l fill characters and returns the result.
  std::string run(const std::string& value, int l, const std::string& keys) {
    t.type(keys);
    Str255 s(value);
    InputString(*t.crt, *t.video, t.kbd, s, kX, kY, static_cast<std::uint8_t>(l), 15, 3,
                KeySetType{Keytype::CarriageReturn, Keytype::EscapeKey});
    return s.str();
  }
  // The editing position while the last key was awaited.
  int lastP() const { return t.term->lastPresented().cursorX - kX + 1; }
  TestApp t;
};

struct Case {
  const char* what;
  std::string value;
  int l;
  bool insertOn;
  std::string keys;
  std::string want;
  int wantP;  // editing position when the ending key was read
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class LineEditor : public ::testing::TestWithParam<Case> {};

TEST_P(LineEditor, EditsAsTheTableSays) {
  const Case& c = GetParam();
  Edit e(c.insertOn);
  EXPECT_EQ(e.run(c.value, c.l, c.keys), c.want);
  EXPECT_EQ(e.lastP(), c.wantP);
  EXPECT_TRUE(e.t.term->scriptDone()) << "keys left over: the edit ended too early";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineEditor,
    ::testing::Values(
        Case{"Enter at once", "Smith", 5, false, kEnter, "Smith", 1},
        Case{"End goes to the first fill", "Smith", 5, false, kEnd + kEnter, "Smith", 6},
        Case{"Right stops at the first fill", "Smith", 5, false, kEnd + kRight + kEnter, "Smith", 6},
        Case{"overwrite Jones", "Smith", 5, false, "Jones" + kEnter, "Jones", 5},
        Case{"sixth character replaces the fifth", "Smith", 5, false, "JonesX" + kEnter, "JoneX", 5},
        Case{"insert cuts to l", "Smith", 5, true, "A" + kEnter, "ASmit", 2},
        Case{"Right without fill stops at l", "Smith", 5, true, "A" + kRight + kRight + kRight + kRight + kEnter,
             "ASmit", 5},
        Case{"empty value, three letters", "", 61, false, "abc" + kEnter, "abc", 4},
        Case{"Backspace at 1", "Smith", 5, false, kBack + kEnter, "Smith", 1},
        Case{"Left at 1", "Smith", 5, false, kLeft + kEnter, "Smith", 1},
        Case{"Delete on a fill", "Smith", 5, false, kEnd + kDel + kEnter, "Smith", 6},
        Case{"Delete in the middle", "Smith", 5, false, kRight + kDel + kEnter, "Sith", 2},
        Case{"Backspace", "Smith", 5, false, kRight + kRight + kBack + kEnter, "Sith", 2},
        Case{"Home", "Smith", 5, false, kEnd + kHome + kEnter, "Smith", 1},
        Case{"l 0 overwrite replaces the first", "Smith", 0, false, "ab" + kEnter, "bmith", 1},
        Case{"l 0 insert empties", "Smith", 0, true, "a" + kEnter, "", 1},
        Case{"a value holding 176 is cut there", "ab" + kFill + "cd", 3, false, kEnter, "ab", 1},
        Case{"a typed 176 cuts the result", "", 5, false, "x" + kFill + "y" + kEnter, "x", 4},
        Case{"Escape ends like Enter", "Smith", 5, false, "J" + kEsc, "Jmith", 2},
        Case{"longer than l: overwrite at the first fill stays", "abcdefgh", 3, false, kEnd + "XY" + kEnter,
             "abcdefghY", 9},
        Case{"full string gets no fill", std::string(255, 'q'), 5, false, "a" + kEnter, std::string("a") + std::string(254, 'q'),
             2},
        // Keys the classification does not know do nothing, whatever the key before them did.
        Case{"Ctrl-Home after a letter", "", 10, false, "a" + kCtrlHome + "b" + kEnter, "ab", 3},
        Case{"Ctrl-A after a letter", "", 10, false, "a" + kCtrlA + "b" + kEnter, "ab", 3},
        Case{"Ctrl-A after a cursor key", "Smith", 5, false, kRight + kCtrlA + kCtrlA + kEnter, "Smith", 2}));

TEST(LineEditorKeys, AStrayFirstKeyDoesNotEndTheEdit) {
  // The previous edit ended with Enter; an unclassified key must not repeat it.
  Edit e(false, Keytype::CarriageReturn);
  EXPECT_EQ(e.run("Smith", 5, kCtrlHome + "J" + kEnter), "Jmith");
  EXPECT_TRUE(e.t.term->scriptDone());
}

TEST(LineEditorKeys, KeyHoldsTheEndingKey) {
  for (auto [keys, want] : {std::pair{kEnter, Keytype::CarriageReturn}, {kEsc, Keytype::EscapeKey}}) {
    Edit e;
    e.run("x", 3, keys);
    EXPECT_EQ(e.t.kbd.Key, want) << "ending byte " << static_cast<int>(keys[0]);
  }
}

TEST(LineEditorKeys, InsertModeIsToggledAndKeptAcrossEdits) {
  Edit e;
  EXPECT_EQ(e.run("Smith", 5, kIns + "A" + kEnter), "ASmit");
  EXPECT_TRUE(e.t.kbd.InsertOn);
  EXPECT_EQ(e.run("Jones", 5, "B" + kEnter), "BJone");  // the next edit starts in insert mode
  EXPECT_EQ(e.run("Jones", 5, kIns + "B" + kEnter), "Bones");
  EXPECT_FALSE(e.t.kbd.InsertOn);
}

TEST(LineEditorScreen, DrawsTextAndFillInTheFieldColours) {
  Edit e;
  e.run("Smith", 5, kEnter);
  EXPECT_EQ(e.t.text(kX, kY, 10), "Smith" + fills(5));
  for (int c = kX; c < kX + 10; ++c) EXPECT_EQ(e.t.attr(c, kY), 0x3F) << "column " << c;
  EXPECT_EQ(e.t.attr(kX + 10, kY), 0x07) << "only length(s) cells are drawn";
  EXPECT_EQ(e.t.attr(kX - 1, kY), 0x07);
}

TEST(LineEditorScreen, CellsBehindACutAreNotRedrawn) {
  Edit e(true);
  e.run("Smith", 5, "A" + kEnter);
  // The first draw showed ten cells; after the insertion only five are drawn again.
  EXPECT_EQ(e.t.text(kX, kY, 10), "ASmit" + fills(5));
}

TEST(LineEditorScreen, TheEndingKeyIsNotDrawn) {
  Edit e;
  e.run("Smith", 5, "X" + kEnter);
  EXPECT_EQ(e.t.text(kX, kY, 10), "Xmith" + fills(5));
}

TEST(LineEditorScreen, CursorShapeOnlyWhileAKeyIsAwaited) {
  for (bool insertOn : {false, true}) {
    Edit e(insertOn);
    e.run("Smith", 5, kEnter);
    EXPECT_EQ(e.t.term->lastPresented().shape, insertOn ? CursorShape::Big : CursorShape::Small)
        << "insert " << insertOn;
    EXPECT_EQ(e.t.screen.shape, CursorShape::Hidden) << "insert " << insertOn;
    EXPECT_EQ(e.t.term->lastPresented().cursorY, kY);
  }
}

}  // namespace
}  // namespace kova
