// The editor in windows of today's sizes and terminals: 80x24, too small, large with the hint row,
// a plain vt100, keys split by a slow line, pastes, mouse clicks, and a stop from the shell.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e_util.h"
#include "pty_harness.h"
#include "test_app.h"

namespace kova {
namespace {

using e2e::ansi;
using e2e::field;
using e2e::kAddressAt;
using e2e::kNameAt;
using e2e::PtySession;
using testing::readFile;
using testing::ScratchDir;

class WindowE2E : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(e2e::importExample(dir.path(), original)); }

  std::unique_ptr<PtySession> start(int rows, int cols, std::string term = "xterm-256color",
                                    std::vector<std::string> env = {}) {
    PtySession::Options o{{"/EDIT"}, dir.path(), std::move(env)};
    o.rows = rows;
    o.cols = cols;
    o.term = std::move(term);
    return std::make_unique<PtySession>(KOVA_BINARY, o);
  }
  std::unique_ptr<PtySession> edit(int rows = 25, int cols = 80, std::string term = "xterm-256color",
                                   std::vector<std::string> env = {}) {
    auto p = start(rows, cols, std::move(term), std::move(env));
    EXPECT_TRUE(p->waitForText("Press F1 for Help")) << p->screenText();
    p->settle();
    return p;
  }
  static void send(PtySession& p, const std::string& bytes) {
    p.send(bytes);
    p.settle();
  }
  static void key(PtySession& p, VTermKey k) {
    p.sendKey(k);
    p.settle();
  }
  static std::string cells(const PtySession& p, int col, int row, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += p.cell(col + static_cast<int>(i), row).utf8;
    return s;
  }
  // Escape, then "n" at the save question: the editor ends with exit code 0.
  static void quitWithoutSaving(PtySession& p) {
    key(p, VTERM_KEY_ESCAPE);
    ASSERT_TRUE(p.waitForText("Save User Data (Y/N)?")) << p.screenText();
    p.send("n");
    EXPECT_EQ(p.waitExit(), 0);
  }
  std::string datNow() const { return readFile(dir.path() + "/KOVA.DAT"); }

  ScratchDir dir;
  std::string original;
};

TEST_F(WindowE2E, At80x24TheBlankTopRowIsLeftOut) {
  auto p = edit(24, 80);
  EXPECT_NE(p->row(1).find("Kestro User Editor"), std::string::npos) << p->screenText();
  EXPECT_NE(p->row(24).find("Press F1 for Help"), std::string::npos) << p->screenText();
  EXPECT_EQ(cells(*p, 14, 5, field(original, 0, kNameAt).size()), field(original, 0, kNameAt));
  // No hint row here: the place in the list stands on the date row, from column 3, light cyan on
  // blue.
  const std::string users = std::to_string(original.size() / e2e::kRec);
  EXPECT_EQ(p->row(20).find("User 1 of " + users + " "), 2u) << p->screenText();
  EXPECT_EQ(p->cell(3, 20).fg, ansi(11));
  EXPECT_EQ(p->cell(3, 20).bg, ansi(1));
  // Escape as the very first key: the question in the status line's own colours.
  const PtySession::Cell status = p->cell(2, 24);
  key(*p, VTERM_KEY_ESCAPE);
  ASSERT_TRUE(p->waitForText("Save User Data (Y/N)?")) << p->screenText();
  EXPECT_EQ(p->row(24).find("Save User Data (Y/N)?"), 1u);
  for (int col : {2, 10, 21}) {
    EXPECT_EQ(p->cell(col, 24).fg, status.fg) << "column " << col;
    EXPECT_EQ(p->cell(col, 24).bg, status.bg) << "column " << col;
  }
  EXPECT_EQ(status.fg, ansi(14));
  EXPECT_EQ(status.bg, ansi(5));
  p->send("n");
  EXPECT_EQ(p->waitExit(), 0);
}

// A type terminfo does not know, and one that cannot move the cursor or clear the screen: one
// line naming TERM, exit 1, nothing changed.
TEST_F(WindowE2E, ATerminalThatCannotDrawTheScreenIsRefused) {
  const struct {
    std::string term, line;
  } cases[] = {
      {"dumb", "KOVA /EDIT cannot use the terminal type \"dumb\": it cannot move the cursor or clear the screen"},
      {"kova-no-such-terminal", "KOVA /EDIT cannot use the terminal type \"kova-no-such-terminal\""},
  };
  for (const auto& [term, line] : cases) {
    auto p = start(25, 132, term);  // wide enough for the line not to wrap
    EXPECT_EQ(p->waitExit(), 1) << term;
    const std::string screen = p->screenText();
    const std::size_t at = screen.find(line);
    ASSERT_NE(at, std::string::npos) << screen;
    EXPECT_EQ(screen.find("KOVA /EDIT", at + 1), std::string::npos) << "one line: " << screen;
    EXPECT_EQ(screen.find("Press F1"), std::string::npos) << "nothing drawn: " << screen;
    EXPECT_EQ(datNow(), original) << term;
  }
}

TEST_F(WindowE2E, TooSmallThrowsKeysAwayUntilTheWindowGrows) {
  auto p = start(23, 80);
  ASSERT_TRUE(p->waitForText("at least 80x24")) << p->screenText();
  ASSERT_TRUE(p->waitForText("this one is 80x23")) << p->screenText();
  p->settle();
  // S asks to delete the user and y would confirm it; Escape and y would save: none may act.
  send(*p, "Sy");
  key(*p, VTERM_KEY_ESCAPE);
  send(*p, "y");
  p->resize(24, 80);
  ASSERT_TRUE(p->waitForText("Press F1 for Help")) << p->screenText();
  p->settle();
  EXPECT_EQ(p->screenText().find("at least"), std::string::npos);
  EXPECT_EQ(cells(*p, 14, 5, field(original, 0, kNameAt).size()), field(original, 0, kNameAt));
  // Smaller again, then back to 80x25: the screen as it was.
  p->resize(20, 70);
  ASSERT_TRUE(p->waitForText("this one is 70x20")) << p->screenText();
  p->resize(25, 80);
  ASSERT_TRUE(p->waitForText("Press F1 for Help")) << p->screenText();
  p->settle();
  EXPECT_NE(p->row(2).find("Kestro User Editor"), std::string::npos) << p->screenText();
  quitWithoutSaving(*p);
  EXPECT_EQ(datNow(), original);
}

TEST_F(WindowE2E, ALargeWindowCentresTheScreenWithAHintRowAndTheMouseFollows) {
  auto p = edit(40, 100);
  // Offsets (100 - 80) / 2 = 10 and (40 - 25) / 2 = 7.
  EXPECT_NE(p->row(9).find("Kestro User Editor"), std::string::npos) << p->screenText();
  EXPECT_EQ(p->cell(12, 10).utf8, "┌");
  EXPECT_EQ(cells(*p, 24, 13, field(original, 0, kNameAt).size()), field(original, 0, kNameAt));
  EXPECT_NE(p->row(32).find("Press F1 for Help"), std::string::npos);
  // The hint row below the screen, across its 80 columns, in the status line's colours.
  const PtySession::Cell status = p->cell(12, 32);
  for (int col : {11, 50, 90}) {
    EXPECT_EQ(p->cell(col, 33).bg, status.bg) << "column " << col;
  }
  EXPECT_EQ(p->cell(10, 33).bg, p->cell(10, 32).bg) << "the margin stays as it was";

  // Two clicks on the Address value (text cell 14,7): it is selected, then edited.
  send(*p, "\x1b[<0;24;14M\x1b[<0;24;14m");
  send(*p, "\x1b[<0;24;14M\x1b[<0;24;14m");
  EXPECT_EQ(p->cell(24 + static_cast<int>(field(original, 0, kAddressAt).size()), 14).utf8, "░") << p->screenText();
  send(*p, "\r");
  // The wheel shows the next user.
  send(*p, "\x1b[<65;50;20M");
  EXPECT_EQ(cells(*p, 24, 13, field(original, 1, kNameAt).size()), field(original, 1, kNameAt)) << p->screenText();
  quitWithoutSaving(*p);
}

TEST_F(WindowE2E, HiddenTextOfTheImagesNeverShows) {
  for (const char* term : {"vt100", "xterm-256color"}) {
    SCOPED_TRACE(term);
    auto p = edit(25, 80, term);
    key(*p, VTERM_KEY_END);
    send(*p, "\r");
    ASSERT_TRUE(p->waitForText("BBS Details")) << p->screenText();
    const std::string text = p->screenText();
    for (const char* hidden : {"AHours", "MinuBaud", "Kestroomp"}) {
      EXPECT_EQ(text.find(hidden), std::string::npos) << hidden << "\n" << text;
    }
    key(*p, VTERM_KEY_ESCAPE);
    ASSERT_TRUE(p->waitForText("Press F1 for Help")) << p->screenText();
    quitWithoutSaving(*p);
  }
}

// The ESC of a Down key arrives alone, more than the escape delay before the rest: the ESC is
// Escape and asks its question; the rest, however late and however split, is no answer to it.
TEST_F(WindowE2E, TheRestOfAnArrowKeySplitFromItsEscapeIsNoAnswer) {
  struct Split {
    const char* what;
    int restAfterMs;  // from the question on the screen to the "["
    int finalAfterMs;  // from the "[" to the "B"
  };
  for (Split c : {Split{"the rest at once", 0, 0}, Split{"the rest 400 ms after the Escape", 400, 0},
                  Split{"the rest a byte at a time", 0, 60}}) {
    SCOPED_TRACE(c.what);
    testing::writeFile(dir.path() + "/KOVA.DAT", original);
    auto p = edit(25, 80, "xterm-256color", {"ESCDELAY=25"});
    key(*p, VTERM_KEY_DOWN);
    send(*p, "\r");
    send(*p, "XY\r");
    p->send("\x1b");
    ASSERT_TRUE(p->waitForText("Save User Data (Y/N)?")) << p->screenText();
    std::this_thread::sleep_for(std::chrono::milliseconds(c.restAfterMs));
    p->send("[");
    std::this_thread::sleep_for(std::chrono::milliseconds(c.finalAfterMs));
    send(*p, "B");
    EXPECT_NE(p->screenText().find("Save User Data (Y/N)?"), std::string::npos) << "\"[\" is not taken for \"no\"";
    p->send("y");
    EXPECT_EQ(p->waitExit(), 0);
    const std::string address = field(original, 0, kAddressAt);
    EXPECT_EQ(field(datNow(), 0, kAddressAt), "XY" + address.substr(2));
  }
}

// Once the editor has ended, what comes next on the terminal (the shell's prompt) comes on the
// line under the last status message, on either paint path and on a terminal without an
// alternate screen.
TEST_F(WindowE2E, TheTerminalGoesOnRightBelowTheLastStatusLine) {
  for (const char* term : {"xterm-256color", "xterm", "vt100"}) {
    SCOPED_TRACE(term);
    auto p = edit(25, 80, term);
    key(*p, VTERM_KEY_ESCAPE);
    ASSERT_TRUE(p->waitForText("Save User Data (Y/N)?")) << p->screenText();
    p->send("y");
    EXPECT_EQ(p->waitExit(), 0);
    int row = 0;
    for (int r = 1; r <= 25 && row == 0; ++r) {
      if (p->row(r).find("20 users saved to disk") == 0) row = r;
    }
    ASSERT_GT(row, 0) << p->screenText();
    EXPECT_EQ(p->cursor(), std::make_pair(1, row + 1)) << p->screenText();
  }
}

TEST_F(WindowE2E, APasteIsTextInAFieldAndNothingElsewhere) {
  auto p = edit();
  // On the record screen "Sy" would delete the user, Escape and y save: a paste is no keys.
  send(*p, "\x1b[200~Sy\x1b\r\x1b[201~");
  EXPECT_NE(p->screenText().find("Press F1 for Help"), std::string::npos) << p->screenText();
  EXPECT_EQ(cells(*p, 14, 6, field(original, 0, kNameAt).size()), field(original, 0, kNameAt));
  key(*p, VTERM_KEY_DOWN);
  send(*p, "\r");
  // In the line editor it is typed: the glyph of Escape left out, the line end a blank.
  send(*p, "\x1b[200~New \r\naddr \xE2\x86\x90Sy<\x1b[201~");
  send(*p, "\r");
  key(*p, VTERM_KEY_ESCAPE);
  ASSERT_TRUE(p->waitForText("Save User Data (Y/N)?")) << p->screenText();
  p->send("y");
  EXPECT_EQ(p->waitExit(), 0);
  const std::string dat = datNow();
  EXPECT_EQ(field(dat, 0, kAddressAt).substr(0, 13), "New  addr Sy<");
  EXPECT_EQ(field(dat, 0, kNameAt), field(original, 0, kNameAt)) << "no user deleted";
  EXPECT_EQ(dat.size(), original.size());
}

// tmux's usual entry (screen-256color) lists neither bracketed paste nor the SGR mouse, yet tmux
// handles both: inside tmux the editor asks for them all the same, and a click works.
TEST_F(WindowE2E, InsideTmuxPasteAndMouseAreAskedForThoughTerminfoIsSilent) {
  auto p = edit(25, 80, "screen-256color", {"TMUX=/tmp/tmux-0/default,1,0"});
  const std::string start = p->rawOutput();
  EXPECT_NE(start.find("\x1b[?2004h"), std::string::npos) << "bracketed paste switched on";
  EXPECT_NE(start.find("\x1b[?1000h\x1b[?1006h"), std::string::npos) << "SGR mouse reports switched on";
  // A click on the Address value selects the field.
  send(*p, "\x1b[<0;20;7M\x1b[<0;20;7m");
  key(*p, VTERM_KEY_ENTER);
  EXPECT_EQ(p->cell(14, 7).bg, ansi(3)) << "the Address field is being edited: " << p->screenText();
  key(*p, VTERM_KEY_ESCAPE);
  const std::size_t before = p->rawOutput().size();
  quitWithoutSaving(*p);
  const std::string end = p->rawOutput().substr(before);
  EXPECT_NE(end.find("\x1b[?1006l\x1b[?1000l\x1b[?2004l"), std::string::npos) << "both switched off at the end";
}

TEST_F(WindowE2E, MouseReportsAreSwitchedOffWhenASignalEndsTheEditor) {
  auto p = edit();
  EXPECT_NE(p->rawOutput().find("\x1b[?1006;1000h"), std::string::npos) << "mouse reports switched on";
  const std::size_t before = p->rawOutput().size();
  ASSERT_EQ(::kill(p->pid(), SIGTERM), 0);
  EXPECT_EQ(p->waitExit(), 128 + SIGTERM);
  const std::string end = p->rawOutput().substr(before);
  const std::size_t off = end.find("\x1b[?1006;1000l");
  ASSERT_NE(off, std::string::npos);
  EXPECT_LT(off, end.find("\x1b[?1049l")) << "before the normal screen comes back";
}

TEST_F(WindowE2E, KovaMouse0LeavesTheMouseToTheTerminal) {
  auto p = edit(25, 80, "xterm-256color", {"KOVA_MOUSE=0"});
  EXPECT_EQ(p->rawOutput().find("\x1b[?1006;1000h"), std::string::npos);
  EXPECT_NE(p->rawOutput().find("\x1b[?2004h"), std::string::npos) << "bracketed paste stays on";
  quitWithoutSaving(*p);
}

// A stop the program could not see coming (SIGSTOP), then SIGCONT: the screen is taken and drawn
// again, since whoever had the terminal meanwhile may have left anything on it.
TEST_F(WindowE2E, AContinueAfterAnUnseenStopDrawsTheScreenAgain) {
  auto p = edit();
  const std::size_t before = p->rawOutput().size();
  ASSERT_EQ(::kill(p->pid(), SIGSTOP), 0);
  ASSERT_EQ(::kill(p->pid(), SIGCONT), 0);
  ASSERT_TRUE(p->settle());
  EXPECT_NE(p->rawOutput().find("\x1b[?1049h", before), std::string::npos) << "the terminal taken again";
  EXPECT_NE(p->rawOutput().find("ditor", before), std::string::npos) << "the title (in two colours) sent again";
  EXPECT_NE(p->row(2).find("Kestro User Editor"), std::string::npos) << p->screenText();
  EXPECT_EQ(cells(*p, 14, 6, field(original, 0, kNameAt).size()), field(original, 0, kNameAt));
  quitWithoutSaving(*p);
}

// The pid of the one child of `parent`, or 0.
pid_t childOf(pid_t parent) {
  std::ifstream f("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
  pid_t child = 0;
  f >> child;
  return child;
}

TEST_F(WindowE2E, AStopFromOutsideGivesTheShellItsTerminalAndFgTakesItBack) {
  PtySession::Options o{{"--norc", "--noprofile", "-i"}, dir.path(), {"PS1=$ ", "HISTFILE=/dev/null"}};
  PtySession sh("/bin/bash", o);
  ASSERT_TRUE(sh.waitForText("$")) << sh.screenText();
  sh.send(std::string(KOVA_BINARY) + " /EDIT\r");
  ASSERT_TRUE(sh.waitForText("Press F1 for Help")) << sh.screenText();
  sh.settle();
  ASSERT_TRUE(sh.altScreen());
  pid_t kova = 0;
  for (int i = 0; i < 50 && kova == 0; ++i) {
    kova = childOf(sh.pid());
    if (kova == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(kova, 0);
  const std::size_t before = sh.rawOutput().size();

  ASSERT_EQ(::kill(kova, SIGTSTP), 0);
  ASSERT_TRUE(sh.waitForText("Stopped")) << sh.screenText();
  sh.settle();
  EXPECT_FALSE(sh.altScreen());
  EXPECT_TRUE(sh.cursorVisible());
  const std::string handBack = sh.rawOutput().substr(before);
  EXPECT_NE(handBack.find("\x1b[?1006;1000l"), std::string::npos) << "mouse reports switched off";
  EXPECT_NE(handBack.find("\x1b[?2004l"), std::string::npos) << "bracketed paste switched off";
  // The shell has the terminal, in its own modes: a command typed now is the shell's.
  sh.send("echo back-$((40+2))\r");
  ASSERT_TRUE(sh.waitForText("back-42")) << sh.screenText();

  sh.send("fg\r");
  ASSERT_TRUE(sh.waitForText("Press F1 for Help")) << sh.screenText();
  sh.settle();
  EXPECT_TRUE(sh.altScreen());
  EXPECT_NE(sh.row(2).find("Kestro User Editor"), std::string::npos) << sh.screenText();
  EXPECT_EQ(cells(sh, 14, 6, field(original, 0, kNameAt).size()), field(original, 0, kNameAt)) << sh.screenText();
  // Ctrl-Z in the editor is a key, not a stop.
  send(sh, "\x1a");
  EXPECT_TRUE(sh.altScreen());
  key(sh, VTERM_KEY_ESCAPE);
  ASSERT_TRUE(sh.waitForText("Save User Data (Y/N)?")) << sh.screenText();
  sh.send("n");
  sh.settle();
  sh.send("exit $?\r");
  EXPECT_EQ(sh.waitExit(), 0);
}

}  // namespace
}  // namespace kova
