// The BBS details screen, Alt-S and F6 on the real binary in a pseudo-terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "pty_harness.h"
#include "record_builder.h"
#include "test_app.h"
#include "store/user_record.h"

namespace kova {
namespace {

using e2e::PtySession;
using testing::readFile;
using testing::RecordBuilder;
using testing::recordBytes;
using testing::ScratchDir;
using testing::writeFile;

usersrec makeUser(const std::string& name, const std::string& address, const std::string& board) {
  const bool none = board == "none";
  return RecordBuilder()
      .name(name)
      .address(address)
      .suburb("Kew")
      .bbs(board, none ? "none" : "24 Hours", none ? "none" : "2400", none ? "none" : "14400",
           none ? "none" : "555-1234");
}

void writeUsers(const std::vector<usersrec>& users) { writeFile("KOVA.DAT", recordBytes(users)); }

std::vector<std::string> namesInFile() {
  std::string bytes = readFile("KOVA.DAT");
  std::vector<std::string> names;
  for (std::size_t off = 0; off + sizeof(usersrec) <= bytes.size(); off += sizeof(usersrec)) {
    usersrec u;
    std::memcpy(&u, bytes.data() + off, sizeof u);
    names.push_back(u.Name.str());
  }
  return names;
}

// The editor on the files of the current directory.
struct Editor {
  ScratchDir& dir;
  PtySession pty;
  explicit Editor(ScratchDir& d) : dir(d), pty(KOVA_BINARY, PtySession::Options{{"/EDIT"}, d.path(), {}}) {}
  // The text of n cells from (col, row); rows hold UTF-8, so cells are read one by one.
  std::string at(int col, int row, int n) const {
    std::string s;
    for (int c = col; c < col + n; ++c) {
      std::string u = pty.cell(c, row).utf8;
      s += u.empty() ? " " : u;
    }
    return s;
  }
  // Escape, then "n" to the save question: the program ends without writing.
  void quitWithoutSaving() {
    pty.sendKey(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(pty.waitForText("Save User Data (Y/N)?")) << pty.screenText();
    pty.send("n");
    EXPECT_EQ(pty.waitExit(), 0);
  }
};

TEST(BbsScreenE2E, ShowsTheDetailsTogglesTheFlagAndReturns) {
  ScratchDir dir;
  writeUsers({makeUser("John Smith", "1 High St", "The Board"), makeUser("Mary Lee", "2 Low Rd", "none")});
  std::string before = readFile("KOVA.DAT");
  Editor ed(dir);
  ASSERT_TRUE(ed.pty.waitForText("John Smith")) << ed.pty.screenText();
  ed.pty.sendKey(VTERM_KEY_END);  // field 9, the BBS summary
  ASSERT_TRUE(ed.pty.settle());
  ed.pty.sendKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(ed.pty.waitForText("Editing John Smith's BBS Details")) << ed.pty.screenText();
  ASSERT_TRUE(ed.pty.settle());

  EXPECT_EQ(ed.at(16, 6, 9), "The Board");
  EXPECT_EQ(ed.at(16, 7, 8), "24 Hours");
  EXPECT_EQ(ed.at(16, 8, 4), "2400");
  EXPECT_EQ(ed.at(16, 9, 5), "14400");
  EXPECT_EQ(ed.at(16, 10, 8), "555-1234");
  EXPECT_EQ(ed.at(16, 11, 3), "No ");
  EXPECT_EQ(ed.at(6, 6, 4), "Name");
  EXPECT_EQ(ed.at(6, 17, 24), "[The Board] - [24 Hours]");
  EXPECT_EQ(ed.pty.cell(16, 6).fg, 6);  // DOS cyan is ANSI 6
  EXPECT_EQ(ed.at(1, 25, 34), " Editing John Smith's BBS Details ");
  EXPECT_EQ(ed.pty.cursor(), std::make_pair(16, 6));

  ed.pty.sendKey(VTERM_KEY_END);  // the Kestro flag
  ASSERT_TRUE(ed.pty.settle());
  EXPECT_EQ(ed.pty.cursor(), std::make_pair(16, 11));
  ed.pty.sendKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(ed.pty.settle());
  EXPECT_EQ(ed.at(16, 11, 3), "Yes");

  ed.pty.sendKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(ed.pty.settle());
  EXPECT_EQ(ed.pty.row(25).find("Editing"), std::string::npos) << ed.pty.row(25);
  EXPECT_EQ(ed.at(8, 6, 4), "User");
  EXPECT_EQ(ed.at(14, 6, 10), "John Smith");
  EXPECT_EQ(ed.at(6, 17, 11), "[The Board]");
  EXPECT_EQ(ed.pty.cursor(), std::make_pair(6, 17));  // field 9 still selected

  ed.quitWithoutSaving();
  EXPECT_EQ(readFile("KOVA.DAT"), before);
}

TEST(SearchE2E, AltSFindsAUserByAnotherField) {
  ScratchDir dir;
  writeUsers({makeUser("Ann Jones", "1 High St", "none"), makeUser("Bob Brown", "2 Low Rd", "none"),
              makeUser("Cid Adams", "3 Lowther Ave", "none")});
  Editor ed(dir);
  ASSERT_TRUE(ed.pty.waitForText("Ann Jones")) << ed.pty.screenText();
  ed.pty.sendKey(VTERM_KEY_DOWN);  // field 2, the address
  ASSERT_TRUE(ed.pty.settle());
  ed.pty.send("\x1bs");  // Alt-S as the terminal sends it
  ASSERT_TRUE(ed.pty.waitForText("Enter search string")) << ed.pty.screenText();
  ASSERT_TRUE(ed.pty.settle());
  EXPECT_EQ(ed.at(67, 21, 11), "dd-mmm-yyyy");  // the bare form, no date
  EXPECT_EQ(ed.pty.cursor(), std::make_pair(14, 7));
  ed.pty.send("LOW\r");
  ASSERT_TRUE(ed.pty.waitForText("Found 'LOW'")) << ed.pty.screenText();
  ASSERT_TRUE(ed.pty.settle());
  EXPECT_EQ(ed.at(14, 6, 9), "Bob Brown");
  EXPECT_EQ(ed.at(14, 7, 8), "2 Low Rd");

  ed.pty.send("\x1bs");  // again: steps on to the next match
  ASSERT_TRUE(ed.pty.waitForText("Enter search string")) << ed.pty.screenText();
  ed.pty.send("low\r");
  ASSERT_TRUE(ed.pty.waitForText("Found 'low'")) << ed.pty.screenText();
  ASSERT_TRUE(ed.pty.settle());
  EXPECT_EQ(ed.at(14, 6, 9), "Cid Adams");

  ed.pty.send("\x1bs");
  ASSERT_TRUE(ed.pty.waitForText("Enter search string")) << ed.pty.screenText();
  ed.pty.send("nowhere\r");
  ASSERT_TRUE(ed.pty.waitForText("'nowhere' not found")) << ed.pty.screenText();
  ASSERT_TRUE(ed.pty.settle());
  EXPECT_EQ(ed.at(14, 6, 9), "Cid Adams");
  ed.quitWithoutSaving();
}

TEST(SortE2E, F6ThenF2WritesTheSortedFile) {
  ScratchDir dir;
  writeUsers({makeUser("Zoe Young", "a", "none"), makeUser("Al Adams", "b", "none"),
              makeUser("Kim Lee", "c", "none")});
  Editor ed(dir);
  ASSERT_TRUE(ed.pty.waitForText("Zoe Young")) << ed.pty.screenText();
  ed.pty.sendKey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(6)));
  ASSERT_TRUE(ed.pty.waitForText("Sorting Users by Name")) << ed.pty.screenText();
  ASSERT_TRUE(ed.pty.settle());
  EXPECT_EQ(ed.at(14, 6, 9), "Zoe Young");  // the user whose key sorts last is shown
  EXPECT_EQ(ed.at(1, 25, 26), "Sorting Users by Name...- ");  // three comparisons
  EXPECT_EQ(namesInFile(), (std::vector<std::string>{"Zoe Young", "Al Adams", "Kim Lee"}));  // not yet saved

  ed.pty.sendKey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(2)));
  // The save clears the screen afterwards and goes on with the first user.
  ASSERT_TRUE(ed.pty.waitForText("Al Adams")) << ed.pty.screenText();
  ASSERT_TRUE(ed.pty.settle());
  EXPECT_EQ(ed.at(14, 6, 8), "Al Adams");
  EXPECT_EQ(namesInFile(), (std::vector<std::string>{"Al Adams", "Kim Lee", "Zoe Young"}));
  ed.quitWithoutSaving();
  EXPECT_EQ(namesInFile(), (std::vector<std::string>{"Al Adams", "Kim Lee", "Zoe Young"}));
}

// The resident memory of a process, in kB (VmRSS).
long residentKb(pid_t pid) {
  std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
  std::size_t at = status.find("VmRSS:");
  return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + 6, nullptr, 10);
}

// Thirty edits and sorts on half a million users: each sort keeps the order before it for undo
// (2 MB here), and the history stays within an eighth of the list's memory (about 36 MB), the
// oldest steps dropped, which the status line says once. Each turn the last user gets a key that
// sorts first, and the user before it becomes the last.
TEST(SortE2E, ThirtySortsOfHalfAMillionUsersKeepTheHistoryWithinAnEighthOfTheList) {
  ScratchDir dir;
  constexpr int kUsers = 500000;
  {
    std::ofstream out("KOVA.DAT", std::ios::binary);
    usersrec u = makeUser("U K000000", "a", "none");
    char name[16];
    for (int i = 0; i < kUsers; ++i) {
      std::snprintf(name, sizeof name, "U K%06d", i);
      u.Name = name;
      out.write(reinterpret_cast<const char*>(&u), sizeof u);
    }
    ASSERT_TRUE(out.good());
  }
  Editor ed(dir);
  ASSERT_TRUE(ed.pty.waitForText("U K000000", 30000)) << ed.pty.screenText();
  ed.pty.sendKey(VTERM_KEY_END, VTERM_MOD_CTRL);  // the last user
  ASSERT_TRUE(ed.pty.waitForText("U K499999")) << ed.pty.screenText();

  long afterTen = 0;
  for (int turn = 1; turn <= 30; ++turn) {
    ed.pty.send("\r");  // edit the name: "U K499999" becomes "U AK499999", which sorts first
    ed.pty.sendKey(VTERM_KEY_RIGHT);
    ed.pty.sendKey(VTERM_KEY_RIGHT);
    ed.pty.send("A\r");
    ed.pty.sendKey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(6)));
    const std::string last = "U K" + std::to_string(kUsers - 1 - turn);
    ASSERT_TRUE(ed.pty.waitForText(last, 30000)) << "turn " << turn << "\n" << ed.pty.screenText();
    if (turn == 10) afterTen = residentKb(ed.pty.pid());
  }
  ASSERT_TRUE(ed.pty.settle());
  const long afterThirty = residentKb(ed.pty.pid());
  // Twenty more sorts kept whole would add 40 MB; within the limit at most the 36 MB of the
  // whole history less the 20 MB it held after ten.
  EXPECT_LT(afterThirty - afterTen, 24 * 1024) << "after ten sorts " << afterTen << " kB, after thirty " << afterThirty;
  std::string out = ed.pty.rawOutput();
  std::size_t said = out.find("Oldest undo steps dropped");
  EXPECT_NE(said, std::string::npos);
  EXPECT_EQ(out.find("Oldest undo steps dropped", said + 1), std::string::npos) << "said once";
  ed.quitWithoutSaving();
}

}  // namespace
}  // namespace kova
