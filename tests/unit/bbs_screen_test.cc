#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/fields.h"
#include "screens/screens.h"
#include "record_builder.h"
#include "test_app.h"
#include "user_list_check.h"

namespace kova {
namespace {

using testing::buildList;
using testing::ext;
using testing::oddUserFile;
using testing::readFile;
using testing::ScratchDir;
using testing::statusRow;
using testing::TestApp;
using testing::writeFile;

std::string rowOf(const TextScreen& s, int r) {
  std::string out;
  for (int c = 1; c <= 80; ++c) out.push_back(static_cast<char>(s.ch(c, r)));
  return out;
}

// Two users on the full screen, the first one current with a board of his own.
struct BbsFixture {
  TestApp t;
  std::vector<ListPointer> nodes;

  BbsFixture() {
    t.crt->beginFullScreen();
    nodes = buildList(t.users, {"John Smith", "Mary Lee"});
    bbsrec& b = nodes[0]->user.bbs;
    b.name = "The Board";
    b.hours = "24 Hours";
    b.min = "2400";
    b.max = "14400";
    b.phone = "555-1234";
    nodes[0]->user.KestroBBS = 1;
    bbsrec& m = nodes[1]->user.bbs;
    m.name = "none";
    m.hours = "none";
    m.min = "none";
    m.max = "none";
    m.phone = "none";
  }
  usersrec& user() { return t.users.current()->user; }
  // Runs the screen on `keys` followed by Escape.
  void run(const std::string& keys) {
    t.type(keys + "\x1b");
    editbbsdetails(*t.app);
  }
  // The field whose place the cursor was on when Escape was read.
  int fieldAtEscape() const {
    const TextScreen& s = t.term->lastPresented();
    for (std::size_t i = 0; i < kBbsFields.size(); ++i)
      if (s.cursorX == kBbsFields[i].column && s.cursorY == kBbsFields[i].row) return static_cast<int>(i) + 1;
    return -s.cursorX;
  }
};

TEST(BbsScreen, PaintsTheValuesTheFlagAndTheSample) {
  BbsFixture f;
  f.run("");
  const TextScreen& s = f.t.term->lastPresented();
  struct Want {
    int row;
    std::string text;
  } wants[] = {{6, "The Board"}, {7, "24 Hours"}, {8, "2400"}, {9, "14400"}, {10, "555-1234"}, {11, "Yes"}};
  for (const auto& w : wants) {
    SCOPED_TRACE("row " + std::to_string(w.row));
    EXPECT_EQ(rowOf(s, w.row).substr(15, w.text.size()), w.text);
    EXPECT_EQ(s.attr(16, w.row), 0x03);
    EXPECT_EQ(s.attr(16 + static_cast<int>(w.text.size()) - 1, w.row), 0x03);
  }
  EXPECT_EQ(rowOf(s, 5).substr(10, 3), "BBS");  // the image's own heading
  EXPECT_EQ(rowOf(s, 17).substr(5, 24), "[The Board] - [24 Hours]");
  EXPECT_EQ(rowOf(s, 18).substr(5, 33), "[2400 to 14400 baud] - [555-1234]");
  EXPECT_EQ(rowOf(s, 25), statusRow("Editing John Smith's BBS Details"));
  EXPECT_EQ(rowOf(s, 21).substr(47, 30), "Wednesday 21st September, 1994");
}

TEST(BbsScreen, FieldSelectionWraps) {
  struct Case {
    std::string keys;
    int field;
  } cases[] = {
      {"", 1},
      {ext(72), 6},                   // Up on the first field
      {ext(15), 6},                   // Shift-Tab
      {"\x0f", 6},                    // Ctrl-O, the same byte
      {"H", 6},                       // plain H acts like Up
      {ext(80), 2},                   // Down
      {ext(80) + ext(80) + ext(80) + ext(80) + ext(80) + ext(80), 1},  // Down past the flag
      {ext(79), 6},                   // End
      {ext(79) + ext(80), 1},         // End, Down
      {ext(79) + ext(71), 1},         // End, Home
      {"O", 6},                       // plain O acts like End
      {"b", 2},                       // b moves on
      {ext(98), 2},                   // Ctrl-F5, the same byte
      {"bbbbbb", 1},
      {"\t", 1},                      // Tab does nothing here
      {ext(80) + "\tx", 2},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (unsigned char ch : c.keys) shown += ch < 32 ? std::string("^") + std::to_string(ch) + " " : std::string(1, ch) + " ";
    SCOPED_TRACE("keys: " + shown);
    BbsFixture f;
    f.run(c.keys);
    EXPECT_EQ(f.fieldAtEscape(), c.field);
    EXPECT_TRUE(f.t.term->scriptDone());
  }
}

TEST(BbsScreen, EnterOnTheFlagTogglesOnlyZeroAndOne) {
  struct Case {
    std::uint8_t before, after;
    std::string shown;
  } cases[] = {{0, 1, "Yes"}, {1, 0, "No "}, {2, 2, "Yes"}};
  for (const auto& c : cases) {
    SCOPED_TRACE("flag byte " + std::to_string(c.before));
    BbsFixture f;
    f.user().KestroBBS = c.before;
    f.run(ext(79) + "\r");
    EXPECT_EQ(f.user().KestroBBS, c.after);
    EXPECT_EQ(rowOf(f.t.term->lastPresented(), 11).substr(15, 3), c.shown);
    EXPECT_EQ(f.t.screen.shape, CursorShape::Small);
  }
}

// A 74-character name and a long hours text stay inside their areas, cut with the mark in the
// last cell; the frame and the rows around keep the image's cells.
TEST(BbsScreen, LongValuesAreCutToTheirAreaAndMarked) {
  BbsFixture f;
  std::string name;
  for (int i = 0; i < 74; ++i) name.push_back(static_cast<char>('a' + i % 26));
  f.user().bbs.name = name;
  f.user().bbs.hours = std::string(40, 'h');
  f.run("");
  const TextScreen& s = f.t.term->lastPresented();
  EXPECT_EQ(rowOf(s, 6).substr(15, 61), name.substr(0, 60) + "\xAF");
  EXPECT_EQ(s.ch(77, 6), EDITBBS[((6 - 1) * 80 + 76) * 2]) << "the frame is whole";
  EXPECT_EQ(rowOf(s, 7).substr(15, 41), std::string(40, 'h') + " ") << "40 characters fit whole";
  // The sample line: "[" + name + "] - [" + hours + "]" from column 6, cut at column 76.
  std::string sample = "[" + name + "] - [" + std::string(40, 'h') + "]";
  EXPECT_EQ(rowOf(s, 17).substr(5, 71), sample.substr(0, 70) + "\xAF");
  EXPECT_EQ(s.attr(76, 17), 0x0A) << "the mark in the colour of the value it cuts";
  EXPECT_EQ(s.ch(77, 17), EDITBBS[((17 - 1) * 80 + 76) * 2]);
  EXPECT_EQ(rowOf(s, 18).substr(5, 50), "[2400 to 14400 baud] - [555-1234]" + std::string(17, ' '));
}

TEST(BbsScreen, TypingStopsAtTheFieldsLimit) {
  BbsFixture f;
  f.t.kbd.InsertOn = true;
  // Field 3, the minimum speed (10 wide): eleven digits typed in front of "2400"; six fit.
  f.run(ext(80) + ext(80) + "\r" + "12345678901" + "\r");
  EXPECT_EQ(f.user().bbs.min.view(), "1234562400");
  EXPECT_EQ(f.user().bbs.name.view(), "The Board");
  EXPECT_EQ(rowOf(f.t.term->lastPresented(), 8).substr(15, 11), "1234562400 ");
}

TEST(BbsScreen, TheLineEditorsBoxIsTheFieldsRoom) {
  BbsFixture f;
  f.t.type(ext(80) + "\r");  // Enter on the hours (40 wide); the script ends inside the line editor
  EXPECT_THROW(editbbsdetails(*f.t.app), ScriptExhausted);
  const TextScreen& s = f.t.screen;
  EXPECT_EQ(rowOf(s, 7).substr(15, 8), "24 Hours");
  EXPECT_EQ(s.attr(16, 7), 0x3F);
  EXPECT_EQ(s.ch(24, 7), 176);
  EXPECT_EQ(s.ch(55, 7), 176) << "fill up to the 40th cell";
  EXPECT_NE(s.ch(56, 7), 176);
  EXPECT_EQ(s.attr(56, 7), 0x08) << "the rest of the area as the image has it";
}

TEST(BbsScreen, AnEmptyNameIsStoredAsNone) {
  for (const char* end : {"\r", "\x1b"}) {
    SCOPED_TRACE(end[0] == '\r' ? "ended with Enter" : "ended with Escape");
    BbsFixture f;
    std::string wipe;
    for (int i = 0; i < 9; ++i) wipe += ext(83);  // Delete nine times in the line editor
    f.run("\r" + wipe + end);
    EXPECT_EQ(f.user().bbs.name.view(), "none");
    EXPECT_EQ(f.user().bbs.hours.view(), "24 Hours");
    const TextScreen& s = f.t.term->lastPresented();
    EXPECT_EQ(rowOf(s, 17).substr(5, 10), "none      ");
    EXPECT_EQ(rowOf(s, 18).substr(5, 10), "          ");
  }
}

TEST(BbsScreen, DeleteClearsOnlyTheLengthsWithoutAQuestion) {
  for (std::string key : {ext(83), std::string("S")}) {
    SCOPED_TRACE(key.size() == 2 ? "Delete" : "S");
    BbsFixture f;
    usersrec before = f.user();
    f.run(key);
    const usersrec& u = f.user();
    EXPECT_EQ(u.bbs.name.view(), "none");
    EXPECT_EQ(u.KestroBBS, 0);
    EXPECT_EQ(u.bbs.hours.len, 0);
    EXPECT_EQ(u.bbs.min.len, 0);
    EXPECT_EQ(u.bbs.max.len, 0);
    EXPECT_EQ(u.bbs.phone.len, 0);
    // Every byte but the four length bytes, the name and the flag is as it was.
    usersrec expect = before;
    expect.bbs.name = "none";
    expect.KestroBBS = 0;
    expect.bbs.hours.len = expect.bbs.min.len = expect.bbs.max.len = expect.bbs.phone.len = 0;
    EXPECT_EQ(std::memcmp(&u, &expect, sizeof u), 0);
    EXPECT_EQ(std::memcmp(u.bbs.hours.chars, "24 Hours", 8), 0);
    EXPECT_EQ(std::memcmp(u.bbs.name.chars, "noneBoard", 9), 0);
    const TextScreen& s = f.t.term->lastPresented();
    EXPECT_EQ(rowOf(s, 11).substr(15, 3), "No ");
    EXPECT_EQ(rowOf(s, 7).substr(15, 4), "    ");
    EXPECT_EQ(rowOf(s, 17).substr(5, 5), "none ");
    EXPECT_TRUE(f.t.term->scriptDone());
  }
}

TEST(BbsScreen, F2SavesAndGoesOnWithTheFirstUser) {
  ScratchDir dir;
  BbsFixture f;
  f.t.users.makeCurrent(f.nodes[1]);
  f.run(ext(60));
  std::string file = readFile("KOVA.DAT");
  ASSERT_EQ(file.size(), 2 * sizeof(usersrec));
  EXPECT_EQ(std::memcmp(file.data(), &f.nodes[0]->user, sizeof(usersrec)), 0);
  EXPECT_EQ(std::memcmp(file.data() + sizeof(usersrec), &f.nodes[1]->user, sizeof(usersrec)), 0);
  EXPECT_EQ(f.t.users.current(), f.nodes[0]);
  const TextScreen& s = f.t.term->lastPresented();
  EXPECT_EQ(rowOf(s, 25), statusRow("Editing John Smith's BBS Details"));
  EXPECT_EQ(rowOf(s, 6).substr(15, 9), "The Board");
}

TEST(BbsScreen, EscapeLeavesARandomStatusMessage) {
  BbsFixture f;
  f.t.sys.draws = {2};
  f.run("");
  EXPECT_EQ(f.t.row(25), statusRow("I am a fish"));
  EXPECT_TRUE(f.t.term->scriptDone());
}

TEST(BbsScreen, F1ShowsTheHelpAndComesBack) {
  BbsFixture f;
  f.t.type(ext(59));
  EXPECT_THROW(editbbsdetails(*f.t.app), ScriptExhausted);  // waiting on the help screen
  EXPECT_EQ(f.t.row(25), statusRow("Press ESC to return"));
  BbsFixture g;
  g.run(ext(59) + "\r" + ext(80));
  EXPECT_EQ(g.fieldAtEscape(), 2);
  EXPECT_EQ(rowOf(g.t.term->lastPresented(), 25), statusRow("Editing John Smith's BBS Details"));
}


TEST(OddUserFile, TheBbsScreenShowsAnyFlagButZeroAsYesAndKeepsTheByte) {
  ScratchDir dir;
  const std::string dat = oddUserFile();
  writeFile("KOVA.DAT", dat);
  for (int user = 0; user < 2; ++user) {
    SCOPED_TRACE("user " + std::to_string(user + 1));
    TestApp t;
    std::string keys = user == 1 ? ext(77) : "";  // Right: the second user
    t.type(keys + ext(79) + "\r");               // End (the BBS field), Enter
    EXPECT_THROW(displayrecord(*t.app), ScriptExhausted);
    EXPECT_EQ(t.text(16, 11, 3), "Yes");
  }
  TestApp t;
  // On the BBS screen: End (the flag), Enter on it, Escape back; F2.
  t.type(ext(79) + "\r" + ext(79) + "\r\x1b" + ext(60) + "\x1b");
  t.type("n");
  displayrecord(*t.app);
  EXPECT_EQ(testing::readRecords()[0].KestroBBS, 2) << "an unknown flag byte is not guessed at";
  EXPECT_EQ(readFile("KOVA.DAT"), dat);
}

}  // namespace
}  // namespace kova
