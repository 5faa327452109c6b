// What reaches the line editor besides keys: mouse clicks on and off the field, and pasted text.
#include "line_edit/line_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "editor/record_screen.h"
#include "test_files.h"
#include "record_builder.h"
#include "user_list_check.h"
#include "test_app.h"
#include "video/video.h"

namespace kova {
namespace {

using testing::TestApp;

MouseEvent click(int col, int row, int button = 0) { return MouseEvent{MouseEvent::Press, button, col, row}; }

TEST(LineEditorClick, MovesOnTheTextEndsOffTheField) {
  // "Smith" and five fill characters from column 14 of row 6: cells 14 to 23.
  struct Case {
    MouseEvent e;
    bool ends;
    int p;  // the position afterwards (it starts at 2)
  } cases[] = {
      {click(14, 6), false, 1},
      {click(16, 6), false, 3},
      {click(18, 6), false, 5},
      {click(19, 6), false, 6},   // the first fill character: the end of the text
      {click(23, 6), false, 6},   // the last fill character: still the end of the text
      {click(24, 6), true, 2},    // just past the field
      {click(13, 6), true, 2},    // just before it
      {click(16, 7), true, 2},    // the row below
      {click(0, 0), true, 2},     // outside the text screen
      {click(16, 6, 2), false, 2},  // the right button changes nothing
      {MouseEvent{MouseEvent::WheelDown, 0, 16, 6}, false, 2},
  };
  for (const Case& c : cases) {
    int p = 2;
    EXPECT_EQ(lineeditorclick(c.e, 14, 6, 10, 0, 5, p), c.ends) << "col " << c.e.col << " row " << c.e.row;
    EXPECT_EQ(p, c.p) << "col " << c.e.col << " row " << c.e.row;
  }
  // A field running past column 80 can only be clicked up to column 80.
  int p = 1;
  EXPECT_FALSE(lineeditorclick(click(80, 15), 20, 15, 70, 0, 70, p));
  EXPECT_EQ(p, 61);
  // A field scrolled sideways: the first cell shows text position 5.
  EXPECT_FALSE(lineeditorclick(click(20, 15), 20, 15, 57, 4, 60, p));
  EXPECT_EQ(p, 5);
}

struct Edit {
  Edit() { t.crt->beginFullScreen(); }
  // An edit of `value` at column 10 of row 5 with l fill characters, in overwrite mode.
  std::string run(const std::string& value, int l) {
    Str255 s(value);
    InputString(*t.crt, *t.video, t.kbd, s, {.x = 10, .y = 5, .l = l});
    return s.str();
  }
  TestApp t;
};

TEST(InputStringMouse, AClickMovesTheCursorAndAClickOffTheFieldEndsTheEdit) {
  Edit e;
  e.t.term->mouse(click(12, 5));  // on the "i" of Smith
  e.t.type("X");
  e.t.term->mouse(click(40, 9));  // elsewhere: ends as Enter does
  EXPECT_EQ(e.run("Smith", 5), "SmXth");
  EXPECT_TRUE(e.t.term->scriptDone());
  EXPECT_EQ(e.t.kbd.Key, Keytype::CarriageReturn);
}

TEST(InputStringPaste, PastedTextIsTypedLineEndsAndControlsEndNothing) {
  Edit e;
  // What a terminal paste of "New addr ←Sy" then a line end decodes to: ← is byte 27 in code
  // page 437, the line end 13; neither may end the edit.
  e.t.term->paste("New \x1b" "addr\r\n");
  e.t.type("\r");
  EXPECT_EQ(e.run("", 20), "New addr");
  EXPECT_FALSE(e.t.term->pasteAsText()) << "pasted text is thrown away again once the edit is over";
}

// One edit with the given mode and room; `script` queues its keys. The text and the screen the
// ending key was read on.
struct Outcome {
  std::string text;
  TextScreen screen;
};
template <class Script>
Outcome editWith(const std::string& value, int l, bool insertOn, int room, Script&& script) {
  TestApp t;
  t.crt->beginFullScreen();
  t.kbd.InsertOn = insertOn;
  script(t);
  t.type("\r");
  Str255 s(value);
  InputString(*t.crt, *t.video, t.kbd, s, {.x = 10, .y = 5, .l = l, .room = room});
  EXPECT_TRUE(t.term->scriptDone());
  return Outcome{s.str(), t.term->lastPresented()};
}

TEST(InputStringPaste, APasteEditsAsTheSameCharactersTypedOneByOne) {
  const std::string home = testing::ext(71), left = testing::ext(75);
  struct Case {
    const char* what;
    std::string value;
    int l;
    bool insertOn;
    int room;
    std::string before;  // keys typed ahead of the paste
    std::string pasted;
  } cases[] = {
      {"into an empty field", "", 20, false, 0, "", "New addr"},
      {"past the limit, overwrite", "", 8, false, 0, "", "0123456789abc"},
      {"past the limit, insert", "", 8, true, 0, "", "0123456789abc"},
      {"inside a text, insert", "Smith", 12, true, 0, home, "Dr "},
      {"inside a text, overwrite", "Smith", 12, false, 0, home + left, "JO"},
      {"into a full text, insert", "ABCDE", 5, true, 0, home, "xyz"},
      {"scrolling in a narrow room", "Lane", 40, true, 10, "", "Long Street 12345, Springfield"},
      {"spaces, digits and code page bytes", "", 30, false, 0, "", std::string("  7 \x82\xB0\xFF 9")},
  };
  for (const Case& c : cases) {
    const Outcome typed = editWith(c.value, c.l, c.insertOn, c.room, [&](TestApp& t) {
      if (!c.before.empty()) t.type(c.before);
      for (char ch : c.pasted) t.type(std::string(1, ch));
    });
    const Outcome pasted = editWith(c.value, c.l, c.insertOn, c.room, [&](TestApp& t) {
      if (!c.before.empty()) t.type(c.before);
      t.term->paste(c.pasted);
    });
    EXPECT_EQ(pasted.text, typed.text) << c.what;
    EXPECT_EQ(pasted.screen.cells(), typed.screen.cells()) << c.what;
    EXPECT_EQ(pasted.screen.cursorX, typed.screen.cursorX) << c.what;
  }
}

TEST(InputStringPaste, TenMegabytesAreTakenInAFewScreens) {
  std::string big(10u << 20, ' ');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('A' + i % 26);
  big.back() = '!';
  for (const bool insertOn : {false, true}) {
    TestApp t;
    t.crt->beginFullScreen();
    t.kbd.InsertOn = insertOn;
    t.term->paste(big);
    t.type("\r");
    Str255 s;
    InputString(*t.crt, *t.video, t.kbd, s, {.x = 10, .y = 5, .l = 30});
    // Overwrite stays on the last position and replaces it; insert stops at the limit.
    EXPECT_EQ(s.str(), insertOn ? big.substr(0, 30) : big.substr(0, 29) + "!");
    // A screen for every pasted byte would be ten million of them.
    EXPECT_LT(t.term->presents(), 1000) << (insertOn ? "insert" : "overwrite");
  }
}

TEST(InputStringPaste, AfterAnEditAPasteOnTheRecordScreenIsNoKeys) {
  testing::ScratchDir dir;
  TestApp t;
  testing::writeFile("KOVA.DAT", testing::namedUserFile({"Ann Lee", "Bob Ray"}));
  // An edit of the name, then "Sy" pasted: typed, S would ask to delete the user and y confirm.
  t.type("\r");
  t.type("\r");
  t.term->paste("Sy");
  t.type("\x1b");
  t.type("n");
  displayrecord(*t.app);
  EXPECT_TRUE(t.term->scriptDone());
  EXPECT_EQ(testing::listNames(t.users), (std::vector<std::string>{"Ann Lee", "Bob Ray"}));
}

}  // namespace
}  // namespace kova
