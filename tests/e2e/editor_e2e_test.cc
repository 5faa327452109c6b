// The record editor (/EDIT) of the real binary on a pseudo-terminal, on a file imported from the examples.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "e2e_util.h"
#include "pty_harness.h"
#include "test_app.h"

namespace kova {
namespace {

using e2e::ansi;
using e2e::field;
using e2e::highlightedRow;
using e2e::kNameAt;
using e2e::kRec;
using e2e::kSuburbAt;
using e2e::rtrim;

using e2e::lastCursorVisibility;
using e2e::PtySession;
using e2e::runCaptured;
using testing::listDir;
using testing::readFile;
using testing::ScratchDir;
using testing::writeFile;

const VTermKey kF1 = static_cast<VTermKey>(VTERM_KEY_FUNCTION(1));
const VTermKey kF2 = static_cast<VTermKey>(VTERM_KEY_FUNCTION(2));

// A scratch directory with KOVA.DAT imported from the example answer file by `kova /MAINT`.
class EditorE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(e2e::importExample(dir.path(), original));
    ASSERT_GE(original.size(), 3 * kRec);
    ASSERT_EQ(original.size() % kRec, 0u);
    first = field(original, 0, kNameAt);
    second = field(original, 1, kNameAt);
    third = field(original, 2, kNameAt);
  }

  std::unique_ptr<PtySession> edit(std::vector<std::string> args = {"/EDIT"}) {
    auto pty = std::make_unique<PtySession>(KOVA_BINARY, PtySession::Options{std::move(args), dir.path(), {}});
    EXPECT_TRUE(pty->waitForText("Press F1 for Help")) << pty->screenText();
    pty->settle();
    return pty;
  }
  static void key(PtySession& p, VTermKey k, VTermModifier m = VTERM_MOD_NONE) {
    p.sendKey(k, m);
    p.settle();
  }
  static void type(PtySession& p, const std::string& bytes) {
    p.send(bytes);
    p.settle();
  }
  // Runs `press` (F2, or the y of a question) and waits until a save has replaced KOVA.DAT: on a
  // loaded machine a save can outlast the quiet spell settle() waits for, and the file read next
  // would then be the old one. The new file is made before the old one goes, so its inode differs.
  void sendAndWaitForSave(PtySession& p, const std::function<void()>& press) {
    const std::string dat = dir.path() + "/KOVA.DAT";
    struct stat before {};
    ASSERT_EQ(::stat(dat.c_str(), &before), 0);
    press();
    struct stat now = before;
    for (int i = 0; i < 100 && now.st_ino == before.st_ino; ++i) {
      p.settle(50, 100);
      ASSERT_EQ(::stat(dat.c_str(), &now), 0);
    }
    ASSERT_NE(now.st_ino, before.st_ino) << "no save within ten seconds: " << p.screenText();
    p.settle();
  }
  void save(PtySession& p) {
    sendAndWaitForSave(p, [&] { p.sendKey(kF2); });
  }
  // Leaves the editor without saving and expects a clean end.
  static void quitWithoutSaving(PtySession& p) {
    key(p, VTERM_KEY_ESCAPE);
    EXPECT_TRUE(p.waitForText("Save User Data (Y/N)? ")) << p.screenText();
    type(p, "n");
    EXPECT_EQ(p.waitExit(), 0);
  }
  // The text of n cells from (col,row), as UTF-8.
  static std::string at(const PtySession& p, int col, int row, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
      std::string c = p.cell(col + static_cast<int>(i), row).utf8;
      s += c.empty() ? " " : c;
    }
    return s;
  }

  ScratchDir dir;
  std::string original, first, second, third;
};

TEST_F(EditorE2E, FirstUserWithFieldOneHighlighted) {
  auto p = edit();
  EXPECT_TRUE(p->altScreen());
  EXPECT_EQ(at(*p, 14, 6, first.size()), first);
  EXPECT_EQ(p->cell(14, 6).fg, ansi(15));
  EXPECT_EQ(p->cell(14, 6).bg, ansi(0));
  for (auto [col, row] : {std::pair{14, 7}, {14, 8}, {14, 9}, {20, 12}, {20, 13}, {20, 14}, {20, 15}}) {
    EXPECT_EQ(p->cell(col, row).fg, ansi(3)) << col << "," << row;
    EXPECT_EQ(p->cell(col, row).bg, ansi(0)) << col << "," << row;
  }
  // The labels in light blue on the grey panel.
  EXPECT_EQ(at(*p, 8, 6, 4), "User");
  EXPECT_EQ(p->cell(8, 6).fg, ansi(9));
  EXPECT_EQ(p->cell(8, 6).bg, ansi(7));
  // The date line ends in column 77 of row 21, light grey on blue.
  std::string r21 = rtrim(p->row(21));
  EXPECT_EQ(r21.size(), 77u) << r21;
  EXPECT_EQ(p->cell(77, 21).bg, ansi(1));
  EXPECT_EQ(p->cell(77, 21).fg, ansi(7));
  EXPECT_EQ(rtrim(p->row(25)), " Press F1 for Help");
  EXPECT_EQ(p->cell(1, 25).bg, ansi(5));
  EXPECT_EQ(p->cell(2, 25).fg, ansi(14));
  quitWithoutSaving(*p);
}

TEST_F(EditorE2E, DownAndTabMoveTheHighlightCheaply) {
  auto p = edit();
  ASSERT_EQ(highlightedRow(*p), 6);
  std::size_t before = p->rawOutput().size();
  key(*p, VTERM_KEY_DOWN);
  EXPECT_EQ(highlightedRow(*p), 7);
  EXPECT_EQ(p->cell(14, 6).fg, ansi(3));
  // Only the changed cells go out: a few hundred bytes, not a screen.
  EXPECT_LT(p->rawOutput().size() - before, 400u);
  type(*p, "\t");
  EXPECT_EQ(highlightedRow(*p), 8);
  key(*p, VTERM_KEY_TAB, VTERM_MOD_SHIFT);
  EXPECT_EQ(highlightedRow(*p), 7);
  key(*p, VTERM_KEY_END);
  EXPECT_EQ(highlightedRow(*p), 0);
  EXPECT_EQ(p->cell(11, 16).fg, ansi(15)) << "the BBS label is the ninth field";
  quitWithoutSaving(*p);
}

TEST_F(EditorE2E, TypingStopsAtTheFieldsLimit) {
  auto p = edit();
  key(*p, VTERM_KEY_DOWN);
  key(*p, VTERM_KEY_DOWN);
  key(*p, VTERM_KEY_ENTER);
  // The line editor: white on cyan, the value followed by shaded fill characters up to the 25
  // characters the suburb keeps, and nothing after them.
  EXPECT_EQ(p->cell(14, 8).bg, ansi(3));
  EXPECT_EQ(p->cell(14, 8).fg, ansi(15));
  EXPECT_EQ(p->cell(38, 8).bg, ansi(3));
  EXPECT_EQ(p->cell(39, 8).bg, ansi(0));
  EXPECT_TRUE(p->cursorVisible());
  const std::string typed = "Newtown Heights and a very long suburb";  // 38 characters, Suburb keeps 25
  key(*p, VTERM_KEY_HOME);
  type(*p, typed);
  key(*p, VTERM_KEY_ENTER);
  // Overwrite stops on the 25th character; the keys after it replace it in turn.
  const std::string stored = typed.substr(0, 24) + typed.back();
  EXPECT_EQ(rtrim(at(*p, 14, 8, 40)), stored);
  EXPECT_EQ(p->cell(14, 8).bg, ansi(0));
  save(*p);
  std::string saved = readFile("KOVA.DAT");
  ASSERT_EQ(saved.size(), original.size());
  EXPECT_EQ(field(saved, 0, kSuburbAt), stored);
  // Everything else as it was, the bytes behind the new value included.
  std::string expected = original;
  expected[kSuburbAt] = 25;
  expected.replace(kSuburbAt + 1, 25, stored);
  EXPECT_EQ(saved, expected);
  quitWithoutSaving(*p);
}

TEST_F(EditorE2E, AnInsertionIntoALongNameKeepsEveryCharacter) {
  // A 39-character name: one more fits, and a second insertion changes nothing.
  std::string dat = original;
  const std::string name = "Bartholomew Fitzgerald-Worthington Jnr.";
  ASSERT_EQ(name.size(), 39u);
  dat[kNameAt] = static_cast<char>(name.size());
  dat.replace(kNameAt + 1, name.size(), name);
  writeFile("KOVA.DAT", dat);
  auto p = edit();
  key(*p, VTERM_KEY_ENTER);
  key(*p, VTERM_KEY_INS);
  type(*p, "S");
  type(*p, "T");
  key(*p, VTERM_KEY_ENTER);
  key(*p, VTERM_KEY_INS);  // back to overwrite for the next edit
  key(*p, VTERM_KEY_ENTER);
  key(*p, VTERM_KEY_ENTER);
  save(*p);
  EXPECT_EQ(field(readFile("KOVA.DAT"), 0, kNameAt), "S" + name);
  quitWithoutSaving(*p);
}

TEST_F(EditorE2E, DeleteYesUndoThenF2GivesTheFileBack) {
  auto p = edit();
  key(*p, VTERM_KEY_RIGHT);
  key(*p, VTERM_KEY_DEL);
  ASSERT_TRUE(p->waitForText("(Y/N)?")) << p->screenText();
  e2e::waitOutTheDeleteGuard();
  type(*p, "y");
  EXPECT_EQ(at(*p, 14, 6, third.size()), third);
  type(*p, "\x1a");  // Ctrl-Z
  EXPECT_EQ(rtrim(p->row(25)), " Undone: delete of " + second);
  EXPECT_EQ(at(*p, 14, 6, second.size()), second) << "the user is back and current";
  save(*p);
  EXPECT_EQ(readFile("KOVA.DAT"), original);
  quitWithoutSaving(*p);
}

TEST_F(EditorE2E, ASaveAsksBeforeWritingOverAFileAnotherProgramReplaced) {
  auto p = edit();
  const std::string theirs = original.substr(0, kRec);
  writeFile(dir.path() + "/KOVA.NEW", theirs);
  ASSERT_EQ(::rename((dir.path() + "/KOVA.NEW").c_str(), (dir.path() + "/KOVA.DAT").c_str()), 0);
  key(*p, kF2);
  ASSERT_TRUE(p->waitForText("KOVA.DAT changed since it was loaded - overwrite (Y/N)?")) << p->screenText();
  type(*p, "n");
  EXPECT_EQ(rtrim(p->row(25)), " Not saved - edits kept");
  EXPECT_EQ(readFile("KOVA.DAT"), theirs);
  key(*p, kF2);
  ASSERT_TRUE(p->waitForText("KOVA.DAT changed since it was loaded - overwrite (Y/N)?")) << p->screenText();
  sendAndWaitForSave(*p, [&] { p->send("y"); });
  EXPECT_EQ(readFile("KOVA.DAT"), original);
  // Our own save is the file now: the next save asks nothing (F2 leaves a blank status line).
  save(*p);
  EXPECT_EQ(rtrim(p->row(25)), "") << p->screenText();
  quitWithoutSaving(*p);
}

// One record changed in place and `touch -r` setting the modification time back: the size and the
// time are as loaded, but the change time is not, and the save asks before writing over it.
TEST_F(EditorE2E, ASaveAsksAboutAChangeInPlaceWhoseTimeWasSetBack) {
  auto p = edit();
  const std::string dat = dir.path() + "/KOVA.DAT", ref = dir.path() + "/ref";
  ASSERT_EQ(std::system(("touch -r '" + dat + "' '" + ref + "'").c_str()), 0);
  std::string theirs = original;
  theirs[kNameAt + 1] = 'Z';
  ::usleep(20000);  // the file system's clock moves in steps of a few milliseconds
  {
    std::fstream f(dat, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(kNameAt + 1);
    f.put('Z');
  }
  ASSERT_EQ(std::system(("touch -r '" + ref + "' '" + dat + "'").c_str()), 0);
  ASSERT_EQ(readFile(dat), theirs);
  key(*p, kF2);
  ASSERT_TRUE(p->waitForText("KOVA.DAT changed since it was loaded - overwrite (Y/N)?")) << p->screenText();
  type(*p, "n");
  EXPECT_EQ(readFile(dat), theirs);
  quitWithoutSaving(*p);
}

// Typed in one go on the record screen, "Sydney" is S (Delete's scan code) and then a y that came
// before the question: the question waits for a key pressed after it appears.
TEST_F(EditorE2E, AQuestionTakesNoKeyTypedBeforeIt) {
  auto p = edit();
  p->send("Sydney");
  ASSERT_TRUE(p->waitForText("Delete " + first + " (Y/N)?")) << p->screenText();
  p->settle();
  EXPECT_EQ(at(*p, 14, 6, first.size()), first) << "nothing deleted yet";
  e2e::waitOutTheDeleteGuard();
  type(*p, "n");
  EXPECT_EQ(at(*p, 14, 6, first.size()), first);
  key(*p, VTERM_KEY_ESCAPE);
  ASSERT_TRUE(p->waitForText("Save User Data (Y/N)? ")) << p->screenText();
  type(*p, "y");
  EXPECT_EQ(p->waitExit(), 0);
  EXPECT_EQ(readFile("KOVA.DAT"), original) << "every user is still there";
}

TEST_F(EditorE2E, EscapeTwiceLeavesTheEditorRunning) {
  auto p = edit();
  key(*p, VTERM_KEY_DOWN);
  key(*p, VTERM_KEY_ESCAPE);
  ASSERT_TRUE(p->waitForText("Save User Data (Y/N)? ")) << p->screenText();
  key(*p, VTERM_KEY_ESCAPE);
  EXPECT_TRUE(p->altScreen());
  EXPECT_EQ(rtrim(p->row(25)).find("Save User Data"), std::string::npos) << "the status line as it was";
  EXPECT_EQ(highlightedRow(*p), 7) << "the address is still selected";
  EXPECT_EQ(at(*p, 14, 6, first.size()), first);
  quitWithoutSaving(*p);
  EXPECT_EQ(readFile("KOVA.DAT"), original);
}

TEST_F(EditorE2E, DeleteThenYesAndF2) {
  auto p = edit();
  key(*p, VTERM_KEY_RIGHT);
  EXPECT_EQ(at(*p, 14, 6, second.size()), second);
  key(*p, VTERM_KEY_DEL);
  EXPECT_EQ(rtrim(p->row(23)), "    Delete " + second + " (Y/N)?");
  e2e::waitOutTheDeleteGuard();
  type(*p, "y");
  EXPECT_EQ(at(*p, 14, 6, third.size()), third);
  save(*p);
  // F2: no question, the file written, the first user back with a blank status line.
  EXPECT_EQ(readFile("KOVA.DAT"), original.substr(0, kRec) + original.substr(2 * kRec));
  EXPECT_EQ(at(*p, 14, 6, first.size()), first);
  EXPECT_EQ(rtrim(p->row(25)), "");
  // While the editor runs, its lock file stands beside the user file.
  EXPECT_EQ(readFile("KOVA.BAK"), original) << "the file the save replaced";
  // The save leaves the merge note of the import alone.
  EXPECT_EQ(listDir(), (std::vector<std::string>{"KOVA.BAK", "KOVA.DAT", "KOVA.LCK", "KOVA.MRG", "NEWUSER2.1"}));
  quitWithoutSaving(*p);
  EXPECT_EQ(listDir(), (std::vector<std::string>{"KOVA.BAK", "KOVA.DAT", "KOVA.MRG", "NEWUSER2.1"}));
}

TEST_F(EditorE2E, F2WritesTheSameBytesBack) {
  auto p = edit();
  save(*p);
  EXPECT_EQ(readFile("KOVA.DAT"), original);
  quitWithoutSaving(*p);
}

TEST_F(EditorE2E, EscapeThenNoLeavesTheFileAndTheTerminal) {
  auto p = edit();
  key(*p, VTERM_KEY_DEL);
  e2e::waitOutTheDeleteGuard();
  type(*p, "y");
  key(*p, VTERM_KEY_ENTER);
  type(*p, "XYZ");
  key(*p, VTERM_KEY_ENTER);
  quitWithoutSaving(*p);
  EXPECT_EQ(readFile("KOVA.DAT"), original);
  EXPECT_FALSE(p->altScreen());
  EXPECT_TRUE(p->cursorVisible());
  EXPECT_EQ(lastCursorVisibility(p->rawOutput()), "\x1b[?25h");
}

TEST_F(EditorE2E, EscapeThenYesSaves) {
  auto p = edit();
  key(*p, VTERM_KEY_DEL);
  e2e::waitOutTheDeleteGuard();
  type(*p, "y");
  key(*p, VTERM_KEY_ESCAPE);
  ASSERT_TRUE(p->waitForText("Save User Data (Y/N)? "));
  type(*p, "y");
  EXPECT_EQ(p->waitExit(), 0);
  EXPECT_EQ(readFile("KOVA.DAT"), original.substr(kRec));
}

TEST_F(EditorE2E, HelpScreenAndBack) {
  auto p = edit();
  key(*p, kF1);
  EXPECT_EQ(at(*p, 7, 5, 16), "Help \u25A0 Edit Mode");
  EXPECT_EQ(rtrim(p->row(25)), " Press ESC to return");
  EXPECT_EQ(rtrim(p->row(21)).size(), 77u);
  key(*p, VTERM_KEY_ESCAPE);
  EXPECT_EQ(at(*p, 14, 6, first.size()), first);
  EXPECT_EQ(at(*p, 8, 6, 4), "User");
  quitWithoutSaving(*p);
}

TEST_F(EditorE2E, CodePage437Values) {
  // A name holding e-acute (130) shows it; typing it on the UTF-8 terminal stores 130.
  std::string dat = original;
  const std::string name = "Ren\x82 Tester";
  dat[kNameAt] = static_cast<char>(name.size());
  dat.replace(kNameAt + 1, name.size(), name);
  writeFile("KOVA.DAT", dat);
  auto p = edit();
  EXPECT_EQ(at(*p, 14, 6, 11), "Ren\u00e9 Tester");
  key(*p, VTERM_KEY_ENTER);
  key(*p, VTERM_KEY_END);
  type(*p, "\u00e9");
  key(*p, VTERM_KEY_ENTER);
  save(*p);
  EXPECT_EQ(field(readFile("KOVA.DAT"), 0, kNameAt), name + "\x82");
  quitWithoutSaving(*p);
}

TEST_F(EditorE2E, AShortFileStopsBeforeTheScreen) {
  writeFile("KOVA.DAT", original + "cut");
  PtySession p(KOVA_BINARY, PtySession::Options{{"/EDIT", "/HELP"}, dir.path(), {}});
  EXPECT_EQ(p.waitExit(), 100);
  EXPECT_NE(p.screenText().find("Disk Read Error - Please Run KOVA /MAINT"), std::string::npos) << p.screenText();
  EXPECT_EQ(p.screenText().find("KOVA <options>"), std::string::npos) << "the program ended there";
  EXPECT_EQ(p.rawOutput().find("\x1b[?1049h"), std::string::npos) << "the screen was never taken over";
  EXPECT_TRUE(p.cursorVisible());
}

TEST_F(EditorE2E, AnEmptyFileEndsOnlyTheMode) {
  writeFile("KOVA.DAT", "");
  PtySession p(KOVA_BINARY, PtySession::Options{{"/EDIT", "/HELP"}, dir.path(), {}});
  EXPECT_EQ(p.waitExit(), 0);
  EXPECT_EQ(rtrim(p.row(4)), "No users in KOVA.DAT - Please Run KOVA /MAINT");
  EXPECT_EQ(rtrim(p.row(5)), "KOVA <options>");
  EXPECT_EQ(p.rawOutput().find("\x1b[?1049h"), std::string::npos);
}

TEST_F(EditorE2E, WithoutATerminalItRefuses) {
  e2e::RunResult r = runCaptured(KOVA_BINARY, {"/EDIT", "/HELP"}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "KOVA /EDIT needs an interactive terminal\n");
  EXPECT_EQ(r.out.find("KOVA <options>"), std::string::npos) << "the remaining switches do not run";
  EXPECT_EQ(readFile("KOVA.DAT"), original);
}

TEST_F(EditorE2E, AFailingSaveKeepsTheEditorTheFileAndTheTerminal) {
  // The child inherits a file-size limit below one record: the save runs into it like a full disk.
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit lim = old;
  lim.rlim_cur = 500;
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &lim);
  auto p = std::make_unique<PtySession>(KOVA_BINARY, PtySession::Options{{"/EDIT", "/HELP"}, dir.path(), {}});
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  ASSERT_TRUE(p->waitForText("Press F1 for Help")) << p->screenText();
  p->settle();
  p->sendKey(kF2);
  ASSERT_TRUE(p->waitForText("Save failed: disk write error (101) - edits kept")) << p->screenText();
  EXPECT_TRUE(p->altScreen()) << "the editor goes on";
  EXPECT_EQ(readFile("KOVA.DAT"), original);
  // Only the lock file of the running editor beside the old file.
  EXPECT_EQ(listDir(), (std::vector<std::string>{"KOVA.DAT", "KOVA.LCK", "KOVA.MRG", "NEWUSER2.1"})) << "no temporary file left";
  key(*p, VTERM_KEY_ESCAPE);
  ASSERT_TRUE(p->waitForText("Save User Data (Y/N)?")) << p->screenText();
  p->send("n");
  EXPECT_EQ(p->waitExit(), 0) << "the run ends as the operator ended it";
  EXPECT_FALSE(p->altScreen());
  EXPECT_TRUE(p->cursorVisible());
  EXPECT_NE(p->screenText().find("KOVA <options>"), std::string::npos) << "/HELP ran after the editor";
  EXPECT_EQ(readFile("KOVA.DAT"), original);
}

}  // namespace
}  // namespace kova
