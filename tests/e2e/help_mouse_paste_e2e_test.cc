// The help pages, the mouse, paste and the line left after the editor ends, on the real binary in a
// pseudo-terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "e2e_util.h"
#include "pty_harness.h"
#include "test_app.h"

namespace kova {
namespace {

using e2e::field;
using e2e::highlightedRow;
using e2e::kAddressAt;
using e2e::kNameAt;
using e2e::kSuburbAt;
using e2e::PtySession;
using testing::ScratchDir;

// SGR mouse reports as xterm sends them, at a window cell counted from 1.
std::string press(int col, int row) { return "\x1b[<0;" + std::to_string(col) + ";" + std::to_string(row) + "M"; }
std::string release(int col, int row) { return "\x1b[<0;" + std::to_string(col) + ";" + std::to_string(row) + "m"; }
std::string clickAt(int col, int row) { return press(col, row) + release(col, row); }
std::string wheelDown(int col, int row) { return "\x1b[<65;" + std::to_string(col) + ";" + std::to_string(row) + "M"; }
std::string wheelUp(int col, int row) { return "\x1b[<64;" + std::to_string(col) + ";" + std::to_string(row) + "M"; }
std::string pasted(const std::string& utf8) { return "\x1b[200~" + utf8 + "\x1b[201~"; }
const VTermKey kF1 = static_cast<VTermKey>(VTERM_KEY_FUNCTION(1));

class OperatorAidsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(e2e::importExample(dir.path(), original));
    first = field(original, 0, kNameAt);
  }
  std::unique_ptr<PtySession> edit(int rows = 25, int cols = 80) {
    PtySession::Options o{{"/EDIT"}, dir.path(), {}};
    o.rows = rows;
    o.cols = cols;
    auto pty = std::make_unique<PtySession>(KOVA_BINARY, o);
    EXPECT_TRUE(pty->waitForText("Press F1 for Help")) << pty->screenText();
    pty->settle();
    return pty;
  }
  static void key(PtySession& p, VTermKey k) {
    p.sendKey(k);
    p.settle();
  }
  static void send(PtySession& p, const std::string& bytes) {
    p.send(bytes);
    p.settle();
  }
  static void quitWithoutSaving(PtySession& p) {
    key(p, VTERM_KEY_ESCAPE);
    EXPECT_TRUE(p.waitForText("Save User Data (Y/N)? ")) << p.screenText();
    p.send("n");
    EXPECT_EQ(p.waitExit(), 0);
  }

  ScratchDir dir;
  std::string original, first;
};

TEST_F(OperatorAidsE2E, ClicksSelectAndEditFieldsAndTheWheelTurnsUsers) {
  auto p = edit();
  const std::string second = field(original, 1, kNameAt);
  send(*p, clickAt(40, 8));  // on Suburb's value
  EXPECT_EQ(highlightedRow(*p), 8) << p->screenText();
  send(*p, clickAt(9, 7));  // on the label "Address"
  EXPECT_EQ(highlightedRow(*p), 7) << p->screenText();
  send(*p, clickAt(80, 25));  // the status line: nothing
  EXPECT_EQ(highlightedRow(*p), 7);

  // A click on the selected field edits it; a click on its text moves the cursor there; typing
  // goes in there (overwrite mode); a click off the field ends the edit as Enter does.
  send(*p, clickAt(20, 7));
  EXPECT_EQ(p->cell(14, 7).bg, e2e::ansi(3)) << "the line editor's white on cyan: " << p->screenText();
  send(*p, clickAt(14, 7));
  EXPECT_EQ(p->cursor(), (std::pair{14, 7}));
  send(*p, "Q");
  send(*p, clickAt(40, 12));
  const std::string address = field(original, 0, kAddressAt);
  EXPECT_NE(p->row(7).find(std::string("Q") + address.substr(1)), std::string::npos) << p->screenText();

  send(*p, wheelDown(40, 10));
  EXPECT_NE(p->row(6).find(second), std::string::npos) << p->screenText();
  send(*p, wheelUp(40, 10));
  EXPECT_NE(p->row(6).find(first), std::string::npos) << p->screenText();
  quitWithoutSaving(*p);
  EXPECT_EQ(testing::readFile(dir.path() + "/KOVA.DAT"), original);
}

TEST_F(OperatorAidsE2E, ClicksLandOnTheFieldsWhereverTheWindowShowsTheScreen) {
  struct Window {
    int rows, cols;
    int top, left;  // where text-screen row 1, column 1 would stand, less one
  } windows[] = {
      {24, 80, -1, 0},  // the blank top row left out
      {40, 100, 7, 10},  // centred
  };
  for (const Window& w : windows) {
    auto p = edit(w.rows, w.cols);
    send(*p, clickAt(w.left + 40, w.top + 8));  // Suburb's value
    EXPECT_EQ(highlightedRow(*p, w.top, w.left), 8) << w.rows << "x" << w.cols << "\n" << p->screenText();
    if (w.left > 0) {
      send(*p, clickAt(w.left, w.top + 8));  // the margin left of the screen: nothing
      EXPECT_EQ(highlightedRow(*p, w.top, w.left), 8);
      EXPECT_NE(p->row(w.top + 26).find("User 1 of 20"), std::string::npos) << "the hint row: " << p->screenText();
    }
    quitWithoutSaving(*p);
  }
}

TEST_F(OperatorAidsE2E, APasteIsTypedInTheLineEditorAndIgnoredOnTheRecordScreen) {
  auto p = edit();
  // On the record screen: typed, S would ask to delete and y confirm.
  send(*p, pasted("Sy"));
  EXPECT_EQ(p->row(23).find("Delete"), std::string::npos) << p->screenText();
  // In the line editor on Address: the text goes in, the arrow (code page 437 byte 27, Escape)
  // is left out and the line end (CR LF) is one blank; Enter then stores it.
  key(*p, VTERM_KEY_DOWN);
  key(*p, VTERM_KEY_ENTER);
  key(*p, VTERM_KEY_END);
  send(*p, pasted(" New addr \u2190Sy<\r\n"));
  key(*p, VTERM_KEY_ENTER);
  key(*p, static_cast<VTermKey>(VTERM_KEY_FUNCTION(2)));
  quitWithoutSaving(*p);
  const std::string dat = testing::readFile(dir.path() + "/KOVA.DAT");
  EXPECT_EQ(field(dat, 0, kAddressAt), field(original, 0, kAddressAt) + " New addr Sy< ");
  EXPECT_EQ(dat.size(), original.size()) << "nobody was deleted";
}

// The processor time (clock ticks) `p` takes to take in a paste of `text` and then answer a key:
// the paste has been read when the screen shows what the key does, which is waited for.
long pasteTicks(PtySession& p, const std::string& text, VTermKey then, std::string_view shows) {
  const long before = e2e::cpuTicks(p.pid());
  p.send(pasted(text));
  p.sendKey(then);
  EXPECT_TRUE(p.waitForText(shows, 120000)) << p.screenText();
  return e2e::cpuTicks(p.pid()) - before;
}

// Compared in processor time, which the other work of a loaded machine leaves alone (its wall
// time does not): a field's editor that did much per pasted byte would show at once.
TEST_F(OperatorAidsE2E, TenMegabytesPastedIntoAFieldAreTakenAsFastAsOnTheRecordScreen) {
  std::string big(10u << 20, ' ');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  auto p = edit();
  // Thrown away on the record screen: what reading the bytes costs.
  const long ignored = pasteTicks(*p, big, kF1, "Help");
  key(*p, VTERM_KEY_ESCAPE);
  key(*p, VTERM_KEY_DOWN);
  key(*p, VTERM_KEY_ENTER);
  key(*p, VTERM_KEY_END);
  const long typed = pasteTicks(*p, big, VTERM_KEY_ENTER, "Press F1 for Help");
  key(*p, static_cast<VTermKey>(VTERM_KEY_FUNCTION(2)));
  quitWithoutSaving(*p);
  const std::string dat = testing::readFile(dir.path() + "/KOVA.DAT");
  const std::string before = field(original, 0, kAddressAt);  // Address holds up to 40
  EXPECT_EQ(field(dat, 0, kAddressAt), before + big.substr(0, 40 - before.size() - 1) + big.back())
      << "overwrite at the end of the field keeps replacing its last character";
  // The editor does a little work per pasted byte: well within a second beyond the reading.
  const long second = sysconf(_SC_CLK_TCK);
  EXPECT_LT(typed, 2 * ignored + second) << "thrown away: " << ignored << " ticks, typed: " << typed << " ticks";
  std::printf("10 MB paste: %ld ticks on the record screen, %ld into a field (%ld a second)\n", ignored, typed, second);
}

TEST_F(OperatorAidsE2E, TheLastStatusMessageStaysOnTheTerminalAfterTheEditorEnds) {
  auto p = edit();
  // F2 saves and clears the whole screen, its message too: the line must still come at the end.
  key(*p, static_cast<VTermKey>(VTERM_KEY_FUNCTION(2)));
  EXPECT_EQ(p->screenText().find("users saved to disk"), std::string::npos);
  quitWithoutSaving(*p);
  EXPECT_FALSE(p->altScreen());
  EXPECT_NE(p->screenText().find("20 users saved to disk"), std::string::npos) << p->screenText();
  EXPECT_NE(p->rawOutput().rfind("20 users saved to disk\r\n"), std::string::npos)
      << "a line of its own on standard output";
}

TEST_F(OperatorAidsE2E, HelpPgDnShowsTheSecondPageAndPgUpTheFirst) {
  auto p = edit();
  key(*p, kF1);
  EXPECT_NE(p->row(5).find("Help \u25A0 Edit Mode"), std::string::npos) << p->screenText();
  key(*p, VTERM_KEY_PAGEDOWN);
  EXPECT_NE(p->row(5).find("Help \u25A0 More Keys"), std::string::npos) << p->screenText();
  EXPECT_NE(p->row(16).find("Letters       \u25A0 Act as Keys, not Text: H Up, P Down, S Delete"), std::string::npos)
      << p->screenText();
  EXPECT_NE(p->row(25).find("Press ESC to return"), std::string::npos);
  key(*p, VTERM_KEY_PAGEUP);
  EXPECT_NE(p->row(5).find("Help \u25A0 Edit Mode"), std::string::npos) << p->screenText();
  key(*p, VTERM_KEY_PAGEDOWN);
  key(*p, VTERM_KEY_ENTER);
  // Back on the record screen, the first user still current.
  EXPECT_NE(p->row(6).find(first), std::string::npos) << p->screenText();
  quitWithoutSaving(*p);
}

}  // namespace
}  // namespace kova
