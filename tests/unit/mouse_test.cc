// The mouse on the editor's screens: where a click lands, what it does on each screen, and the
// questions that pass mouse events over.
#include "editor/mouse.h"

#include <gtest/gtest.h>

#include <string>

#include "editor/editor.h"
#include "editor/fields.h"
#include "editor/user_actions.h"
#include "platform/terminal/scan_codes.h"
#include "test_app.h"
#include "test_files.h"
#include "record_builder.h"
#include "user_list_check.h"

namespace kova {
namespace {

using testing::buildList;
using testing::ext;
using testing::TestApp;

MouseEvent click(int col, int row, int button = 0) { return MouseEvent{MouseEvent::Press, button, col, row}; }
MouseEvent wheel(MouseEvent::Kind k) { return MouseEvent{k, 0, 40, 10}; }

TEST(FieldAtCell, LabelsAndValueAreasOfBothScreens) {
  struct Case {
    int col, row, record, bbs;
  } cases[] = {
      {8, 6, 1, 1},     // "User" label start; on the BBS screen inside "Name"'s row
      {11, 6, 1, 1},    // last letter of "User"
      {12, 6, 1, 1},    // between the label and the value area
      {13, 6, 1, 1},    // first cell of the value area
      {76, 6, 1, 1},    // last cell of the value area
      {77, 6, 0, 0},    // the panel's edge
      {7, 6, 0, 1},     // left of "User"; "Name" starts in column 6
      {5, 7, 2, 0},     // "Address"; on the BBS screen a hidden leftover, no label
      {6, 8, 3, 3},     // "Suburb" / "Min"
      {10, 12, 5, 0},   // "Computer" / nothing on the BBS screen's row 12
      {8, 15, 8, 0},    // "Languages"
      {11, 16, 9, 0},   // the "BBS" word of the ruler
      {13, 16, 9, 0},
      {14, 16, 0, 0},   // the ruler line after it
      {5, 17, 9, 0},    // the BBS summary, two rows
      {76, 18, 9, 0},
      {6, 11, 0, 6},    // "Kestro"
      {19, 11, 0, 6},   // the end of the flag's area
      {20, 11, 0, 0},
      {15, 10, 0, 5},
      {40, 25, 0, 0},   // the status line
      {40, 21, 0, 0},   // the date line
      {0, 0, 0, 0},     // outside the text screen
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fieldAtCell(kRecordFields, c.col, c.row), c.record) << "record screen, col " << c.col << " row " << c.row;
    EXPECT_EQ(fieldAtCell(kBbsFields, c.col, c.row), c.bbs) << "BBS screen, col " << c.col << " row " << c.row;
  }
}

struct Screen {
  Screen() {
    t.crt->beginFullScreen();
    nodes = buildList(t.users, {"Ann Lee", "Bob Ray", "Cy Dunn"});
    t.users.makeCurrent(nodes[1]);
  }
  TestApp t;
  std::vector<ListPointer> nodes;
};

TEST(RecordScreenMouse, ClickSelectsThenEditsWheelMovesOtherClicksDoNothing) {
  Screen s;
  int field = 1;
  recordscreenmouse(*s.t.app, click(30, 8), field);  // Suburb's value
  EXPECT_EQ(field, 3);
  recordscreenmouse(*s.t.app, click(9, 7), field);  // Address's label
  EXPECT_EQ(field, 2);
  for (const MouseEvent& e : {click(40, 25), click(79, 7), click(30, 8, 2), click(30, 8, 1), click(0, 0)}) {
    recordscreenmouse(*s.t.app, e, field);
    EXPECT_EQ(field, 2) << "col " << e.col << " row " << e.row << " button " << e.button;
    EXPECT_EQ(s.t.users.current(), s.nodes[1]);
  }
  // The selected field: the click acts as Enter and edits it.
  s.t.type("Z\r");
  recordscreenmouse(*s.t.app, click(20, 7), field);
  EXPECT_TRUE(s.t.term->scriptDone()) << "the line editor read the keys";
  EXPECT_EQ(field, 2);
  EXPECT_EQ(s.nodes[1]->user.Address.str(), "Z");

  recordscreenmouse(*s.t.app, wheel(MouseEvent::WheelDown), field);
  EXPECT_EQ(s.t.users.current(), s.nodes[2]);
  recordscreenmouse(*s.t.app, wheel(MouseEvent::WheelDown), field);
  EXPECT_EQ(s.t.users.current(), s.nodes[0]) << "wraps like Right";
  recordscreenmouse(*s.t.app, wheel(MouseEvent::WheelUp), field);
  EXPECT_EQ(s.t.users.current(), s.nodes[2]) << "wraps like Left";
  EXPECT_EQ(field, 2) << "moving to another user keeps the field";
}

TEST(RecordScreenMouse, AClickOnTheSelectedBbsSummaryOpensTheDetails) {
  Screen s;
  int field = 9;
  s.t.type("\x1b");  // leaves the details screen at once
  recordscreenmouse(*s.t.app, click(40, 18), field);
  EXPECT_TRUE(s.t.term->scriptDone());
  EXPECT_EQ(s.t.text(6, 11, 6), "Kestro") << "the details screen was shown";
}

TEST(BbsScreenMouse, ClickSelectsThenEditsOrTogglesTheFlag) {
  Screen s;
  s.nodes[1]->user.KestroBBS = 0;
  int field = 1;
  bbsscreenmouse(*s.t.app, click(8, 11), field);  // "Kestro"
  EXPECT_EQ(field, 6);
  bbsscreenmouse(*s.t.app, click(16, 11), field);
  EXPECT_EQ(s.nodes[1]->user.KestroBBS, 1) << "a click on the selected flag toggles it";
  bbsscreenmouse(*s.t.app, wheel(MouseEvent::WheelUp), field);
  bbsscreenmouse(*s.t.app, click(40, 14), field);  // the empty panel below the fields
  EXPECT_EQ(field, 6);
  EXPECT_EQ(s.t.users.current(), s.nodes[1]) << "the wheel does not change the user here";

  bbsscreenmouse(*s.t.app, click(30, 7), field);  // Hours
  EXPECT_EQ(field, 2);
  s.t.type("\r");
  bbsscreenmouse(*s.t.app, click(30, 7), field);
  EXPECT_TRUE(s.t.term->scriptDone()) << "the line editor ran on Hours";
}

TEST(RecordScreenMouse, AClickTakesOneTurnWithoutANewStatusMessage) {
  testing::ScratchDir dir;
  TestApp t;
  testing::writeFile("KOVA.DAT", testing::namedUserFile({"Ann Lee", "Bob Ray"}));
  t.sys.draws = {2, 6, 7};  // one random message per turn without a repaint
  t.term->mouse(click(30, 8));
  t.term->mouse(click(40, 25));
  t.type("\x1b");
  t.type("n");
  displayrecord(*t.app);
  EXPECT_TRUE(t.term->scriptDone());
  EXPECT_EQ(t.sys.draws.size(), 2u) << "only the first turn drew a message; the two clicks did not";
}

TEST(RecordScreenMouse, TheQuestionsWaitForAKeyThroughClicks) {
  testing::ScratchDir dir;
  TestApp t;
  testing::writeFile("KOVA.DAT", testing::namedUserFile({"Ann Lee", "Bob Ray"}));
  t.type("S");  // Delete, then a click on the question's row: no answer
  t.term->mouse(click(10, 23));
  t.type("y");
  t.type("\x1b");  // leave, with a wheel turn at the question: no answer either
  t.term->mouse(wheel(MouseEvent::WheelDown));
  t.type("n");
  displayrecord(*t.app);
  EXPECT_TRUE(t.term->scriptDone());
  EXPECT_EQ(testing::listNames(t.users), (std::vector<std::string>{"Bob Ray"}));
  EXPECT_EQ(testing::readRecords().size(), 2u) << "not saved";
}

TEST(BbsScreenMouse, TheDetailsScreenTakesClicksInItsLoop) {
  Screen s;
  s.nodes[1]->user.KestroBBS = 1;
  s.t.term->mouse(click(9, 11));   // select Kestro
  s.t.term->mouse(click(17, 11));  // toggle it
  s.t.term->mouse(click(17, 11));  // and back
  s.t.term->mouse(click(17, 11));  // and again
  s.t.type("\x1b");
  checkbbskeys(*s.t.app);
  EXPECT_TRUE(s.t.term->scriptDone());
  EXPECT_EQ(s.nodes[1]->user.KestroBBS, 0);
}

TEST(ReadAnswerKey, MouseEventsAreNoAnswerAndAnExtendedKeyKeepsItsScanCode) {
  TestApp t;
  t.crt->beginFullScreen();
  t.term->mouse(click(5, 6));
  t.term->mouse(wheel(MouseEvent::WheelDown));
  t.type("y");
  EXPECT_EQ(readAnswerKey(*t.crt), 'y');
  t.type(ext(scan::kDown));
  EXPECT_EQ(readAnswerKey(*t.crt), 0) << "the zero byte answers";
  EXPECT_EQ(t.crt->ReadKey(), scan::kDown) << "and the scan code is left for the screen";
  // A typed byte 240 (a glyph) is a key, not a mouse event.
  t.type("\xF0");
  EXPECT_EQ(readAnswerKey(*t.crt), 0xF0);
}

}  // namespace
}  // namespace kova
