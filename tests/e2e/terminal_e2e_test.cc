// The curses back end on a real pseudo-terminal, through the test-only probe: glyphs, colours,
// cursor, resizing, CPU use while waiting, and key sequences decoded into DOS key bytes.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_util.h"
#include "pty_harness.h"
#include "test_app.h"

namespace kova {
namespace {

using e2e::lastCursorVisibility;
using e2e::PtySession;
using testing::ScratchDir;

PtySession::Options probeOptions(std::vector<std::string> args, std::string term = "xterm-256color",
                                 std::vector<std::string> env = {}) {
  PtySession::Options o;
  o.args = std::move(args);
  o.term = std::move(term);
  o.env = std::move(env);
  return o;
}

// The probe's "xy" screen: three coloured XYstring runs on rows 5, 7 and 9 from column 10, the 256
// codes from row 12, a light green Z in the last cell, the cursor at column 20 of row 10.
class XyProbe : public ::testing::Test {
 protected:
  void start(std::string term = "xterm-256color", std::vector<std::string> env = {}) {
    pty_ = std::make_unique<PtySession>(KOVA_TERMPROBE, probeOptions({"xy"}, std::move(term), std::move(env)));
    ASSERT_TRUE(pty_->waitForText("on cyan")) << pty_->screenText();
    ASSERT_TRUE(pty_->settle());
  }
  PtySession& pty() { return *pty_; }
  std::unique_ptr<PtySession> pty_;
};

struct CellCase {
  int col, row;
  std::string glyph;
  int fg, bg;
  bool bold;
};

void expectCells(const PtySession& pty, const std::vector<CellCase>& cases) {
  for (const CellCase& c : cases) {
    PtySession::Cell cell = pty.cell(c.col, c.row);
    SCOPED_TRACE("cell " + std::to_string(c.col) + "," + std::to_string(c.row) + " expected '" + c.glyph + "'");
    EXPECT_EQ(cell.utf8, c.glyph);
    EXPECT_EQ(cell.fg, c.fg);
    EXPECT_EQ(cell.bg, c.bg);
    EXPECT_EQ(cell.bold, c.bold);
    EXPECT_FALSE(cell.reverse);
  }
}

TEST_F(XyProbe, ColouredRunShowsGlyphsInPaletteColours) {
  start();
  EXPECT_TRUE(pty().altScreen());
  // DOS and ANSI swap red and blue: DOS 3 cyan is ANSI 6, 4 red is 1, 1 blue is 4; 14 yellow is
  // bright brown, ANSI 11.
  expectCells(pty(), {
                         {10, 5, "░", 15, 6, false},
                         {11, 5, "─", 15, 6, false},
                         {12, 5, "·", 15, 6, false},
                         {13, 5, "■", 15, 6, false},
                         {15, 5, "w", 15, 6, false},
                         {10, 7, "y", 11, 5, false},
                         {10, 9, "r", 1, 4, false},
                         {20, 9, "e", 1, 4, false},
                         {21, 9, " ", 7, 0, false},  // the cleared screen: light grey on black
                         {80, 25, "Z", 10, 0, false},
                     });
  EXPECT_EQ(pty().cursor(), std::make_pair(20, 10));
  EXPECT_TRUE(pty().cursorVisible());
  EXPECT_EQ(pty().cursorShape(), VTERM_PROP_CURSORSHAPE_BLOCK);
}

TEST_F(XyProbe, EveryCodeShowsItsCodePage437Glyph) {
  start();
  struct Glyph {
    int code;
    std::string utf8;
  };
  const std::vector<Glyph> glyphs = {
      {0, " "},   {1, "☺"},   {3, "♥"},   {7, "•"},   {10, "◙"},  {13, "♪"},  {27, "←"},  {31, "▼"},
      {32, " "},  {65, "A"},  {126, "~"}, {127, "⌂"}, {128, "Ç"}, {130, "é"}, {176, "░"}, {179, "│"},
      {196, "─"}, {201, "╔"}, {219, "█"}, {224, "α"}, {249, "∙"}, {250, "·"}, {254, "■"}, {255, "\u00A0"},
  };
  for (const Glyph& g : glyphs) {
    SCOPED_TRACE("code " + std::to_string(g.code));
    EXPECT_EQ(pty().cell(g.code % 80 + 1, 12 + g.code / 80).utf8, g.utf8);
  }
  // One glyph per cell: nothing shifted the rest of the rows.
  EXPECT_EQ(pty().cell(17, 15).utf8, " ");
  EXPECT_EQ(pty().row(13).substr(0, 3), "PQR");
}

TEST_F(XyProbe, CursorShapesAndOnlyChangedCellsAreSent) {
  start();
  struct ShapeCase {
    char key;
    bool visible;
    int shape;
  };
  for (const ShapeCase& c : std::vector<ShapeCase>{{'s', true, VTERM_PROP_CURSORSHAPE_UNDERLINE},
                                                  {'h', false, -1},
                                                  {'b', true, VTERM_PROP_CURSORSHAPE_BLOCK},
                                                  {'s', true, VTERM_PROP_CURSORSHAPE_UNDERLINE}}) {
    SCOPED_TRACE(std::string("key ") + c.key);
    pty().send(std::string(1, c.key));
    ASSERT_TRUE(pty().settle());
    EXPECT_EQ(pty().cursorVisible(), c.visible);
    if (c.visible) {
      EXPECT_EQ(pty().cursorShape(), c.shape);
    }
  }
  // One changed cell costs a few bytes, not a repaint.
  std::size_t before = pty().rawOutput().size();
  pty().send("c");
  ASSERT_TRUE(pty().waitForText("A"));
  ASSERT_TRUE(pty().settle());
  EXPECT_EQ(pty().cell(1, 20).utf8, "A");
  EXPECT_LT(pty().rawOutput().size() - before, 100u) << pty().rawOutput().substr(before);
}

TEST_F(XyProbe, LeavingRestoresTheNormalScreenAndCursor) {
  start();
  pty().send("q");
  ASSERT_EQ(pty().waitExit(), 0);
  EXPECT_FALSE(pty().altScreen());
  EXPECT_EQ(pty().screenText().find("on cyan"), std::string::npos);
  EXPECT_EQ(pty().row(1).substr(0, 14), "termprobe done");
  EXPECT_EQ(lastCursorVisibility(pty().rawOutput()), "\x1b[?25h");
  EXPECT_TRUE(pty().cursorVisible());
}

TEST_F(XyProbe, CursorShapeSequencesAndTheTerminalsOwnShapeAtTheEnd) {
  struct ShapeSeqs {
    std::string term, big, small, reset;
  };
  for (const ShapeSeqs& c : std::vector<ShapeSeqs>{{"xterm-256color", "\x1b[1 q", "\x1b[3 q", "\x1b[0 q"},
                                                    {"tmux-256color", "\x1b[1 q", "\x1b[3 q", "\x1b[0 q"},
                                                    {"linux", "\x1b[?6c", "\x1b[?2c", "\x1b[?0c"}}) {
    SCOPED_TRACE("TERM=" + c.term);
    start(c.term);
    EXPECT_NE(pty().rawOutput().find(c.big), std::string::npos);
    std::size_t before = pty().rawOutput().size();
    pty().send("s");
    ASSERT_TRUE(pty().settle());
    EXPECT_NE(pty().rawOutput().find(c.small, before), std::string::npos);
    pty().send("q");
    ASSERT_EQ(pty().waitExit(), 0);
    const std::string& raw = pty().rawOutput();
    std::size_t reset = raw.rfind(c.reset);
    ASSERT_NE(reset, std::string::npos);
    EXPECT_GT(reset, raw.rfind(c.small));
    EXPECT_GT(reset, raw.rfind(c.big));
  }
}

TEST_F(XyProbe, EightColourTerminalShowsBrightForegroundsAsBold) {
  start("xterm");
  expectCells(pty(), {
                         {10, 5, "░", 7, 6, true},
                         {10, 7, "y", 3, 5, true},
                         {10, 9, "r", 1, 4, false},
                     });
}

TEST_F(XyProbe, MonochromeTerminalUsesInverseAndBold) {
  start("vt100");
  struct MonoCase {
    int col, row;
    bool bold, reverse;
  };
  for (const MonoCase& c : std::vector<MonoCase>{{10, 5, true, true},    // white on cyan
                                                 {10, 7, true, true},    // yellow on magenta
                                                 {10, 9, false, true},   // red on blue
                                                 {21, 9, false, false},  // light grey on black
                                                 {80, 25, true, false}}) {  // light green on black
    SCOPED_TRACE("cell " + std::to_string(c.col) + "," + std::to_string(c.row));
    PtySession::Cell cell = pty().cell(c.col, c.row);
    EXPECT_EQ(cell.bold, c.bold);
    EXPECT_EQ(cell.reverse, c.reverse);
    EXPECT_EQ(cell.fg, -1);
    EXPECT_EQ(cell.bg, -1);
  }
}

TEST_F(XyProbe, WithoutUtf8TheScreenUsesAsciiAndLineDrawing) {
  start("xterm-256color", {"LANG=C"});
  for (unsigned char b : pty().rawOutput()) ASSERT_LT(b, 0x80) << "non-ASCII byte in a C locale";
  EXPECT_EQ(pty().cell(11, 5).utf8, "─");  // the alternate character set's line
  EXPECT_EQ(pty().cell(196 % 80 + 1, 12 + 196 / 80).utf8, "─");
  EXPECT_EQ(pty().cell(65 % 80 + 1, 12).utf8, "A");
  EXPECT_EQ(pty().cell(130 % 80 + 1, 13).utf8, "e");
  EXPECT_EQ(pty().cell(15, 5).utf8, "w");
}

TEST_F(XyProbe, TooSmallTerminalShowsANoticeUntilItGrowsAgain) {
  start();
  pty().resize(20, 60);
  ASSERT_TRUE(pty().waitForText("at least 80x24")) << pty().screenText();
  ASSERT_TRUE(pty().waitForText("60x20")) << pty().screenText();
  ASSERT_TRUE(pty().settle());
  EXPECT_EQ(pty().screenText().find("on cyan"), std::string::npos);

  pty().resize(25, 80);
  ASSERT_TRUE(pty().waitForText("on cyan")) << pty().screenText();
  ASSERT_TRUE(pty().settle());
  EXPECT_EQ(pty().screenText().find("at least"), std::string::npos);
  expectCells(pty(), {{10, 5, "░", 15, 6, false}, {10, 9, "r", 1, 4, false}});
  EXPECT_EQ(pty().cell(1, 12 + 1).utf8, "P");
  EXPECT_EQ(pty().cursor(), std::make_pair(20, 10));
  // The resize never reached the program as a key: it still waits in the same loop.
  pty().send("q");
  EXPECT_EQ(pty().waitExit(), 0);
}

// The probe's "keys" mode: every DOS byte it reads is counted on row 1 and appended to a log.
class KeyProbe : public ::testing::Test {
 protected:
  void start(std::string term = "xterm-256color", std::vector<std::string> env = {}) {
    log_ = dir_.path() + "/keys.log";
    pty_ = std::make_unique<PtySession>(KOVA_TERMPROBE, probeOptions({"keys", log_}, std::move(term), std::move(env)));
    ASSERT_TRUE(pty_->waitForText("count=0;")) << pty_->screenText();
    ASSERT_TRUE(pty_->settle(50));
  }

  int shownCount() const {
    std::string r = pty_->row(1);
    if (r.rfind("count=", 0) != 0) return -1;
    return std::atoi(r.c_str() + 6);
  }

  // Waits until the probe has read at least `n` bytes and a little longer, for stray extra ones.
  bool waitCount(int n, int timeoutMs = 3000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (shownCount() < n) {
      pty_->settle(10, 50);
      if (std::chrono::steady_clock::now() > deadline) return false;
    }
    pty_->settle(80);
    return true;
  }

  std::vector<int> logged() const {
    std::ifstream in(log_);
    std::vector<int> v;
    for (int b; in >> b;) v.push_back(b);
    return v;
  }

  struct KeyCase {
    std::string name;
    std::function<void(PtySession&)> press;
    std::vector<int> dos;
  };
  static KeyCase bytes(std::string name, std::string seq, std::vector<int> dos) {
    return {std::move(name), [seq](PtySession& p) { p.send(seq); }, std::move(dos)};
  }
  static KeyCase key(std::string name, VTermKey k, VTermModifier mod, std::vector<int> dos) {
    return {std::move(name), [k, mod](PtySession& p) { p.sendKey(k, mod); }, std::move(dos)};
  }

  void expectKeys(const std::vector<KeyCase>& cases) {
    for (const KeyCase& c : cases) {
      SCOPED_TRACE(c.name);
      std::size_t before = logged().size();
      c.press(*pty_);
      ASSERT_TRUE(waitCount(static_cast<int>(before + c.dos.size()))) << pty_->screenText();
      std::vector<int> all = logged();
      ASSERT_GE(all.size(), before);
      EXPECT_EQ(std::vector<int>(all.begin() + static_cast<long>(before), all.end()), c.dos);
    }
  }

  void quit() {
    pty_->send("q");
    EXPECT_EQ(pty_->waitExit(), 0);
  }

  ScratchDir dir_;
  std::string log_;
  std::unique_ptr<PtySession> pty_;
};

VTermKey fkey(int n) { return static_cast<VTermKey>(VTERM_KEY_FUNCTION(n)); }

TEST_F(KeyProbe, XtermSequencesArriveAsDosBytes) {
  start();
  const VTermModifier none = VTERM_MOD_NONE;
  expectKeys({
      key("Up", VTERM_KEY_UP, none, {0, 72}),
      key("Down", VTERM_KEY_DOWN, none, {0, 80}),
      key("Home", VTERM_KEY_HOME, none, {0, 71}),
      key("End", VTERM_KEY_END, none, {0, 79}),
      bytes("Up, application mode", "\x1bOA", {0, 72}),
      bytes("Down, application mode", "\x1bOB", {0, 80}),
      bytes("Home, application mode", "\x1bOH", {0, 71}),
      bytes("End, application mode", "\x1bOF", {0, 79}),
      key("PgUp", VTERM_KEY_PAGEUP, none, {0, 73}),
      key("PgDn", VTERM_KEY_PAGEDOWN, none, {0, 81}),
      key("Insert", VTERM_KEY_INS, none, {0, 82}),
      key("Delete", VTERM_KEY_DEL, none, {0, 83}),
      key("F1", fkey(1), none, {0, 59}),
      key("F2", fkey(2), none, {0, 60}),
      key("F6", fkey(6), none, {0, 64}),
      key("F10", fkey(10), none, {0, 68}),
      key("Shift-Tab", VTERM_KEY_TAB, VTERM_MOD_SHIFT, {0, 15}),
      bytes("Ctrl-Home", "\x1b[1;5H", {0, 119}),
      bytes("Ctrl-End", "\x1b[1;5F", {0, 117}),
      bytes("Ctrl-F5", "\x1b[15;5~", {0, 98}),
      key("Ctrl-Home via the keyboard", VTERM_KEY_HOME, VTERM_MOD_CTRL, {0, 119}),
      key("Ctrl-F5 via the keyboard", fkey(5), VTERM_MOD_CTRL, {0, 98}),
      bytes("Alt-S", "\x1bs", {0, 31}),
      key("Enter", VTERM_KEY_ENTER, none, {13}),
      key("Tab", VTERM_KEY_TAB, none, {9}),
      bytes("Backspace 127", "\x7f", {8}),
      key("lone Escape", VTERM_KEY_ESCAPE, none, {27}),
      bytes("UTF-8 e acute", "\xC3\xA9", {130}),
      bytes("plain letters", "Ab", {65, 98}),
      bytes("unknown sequence then a letter", "\x1b[99;9~x", {120}),
      bytes("mouse press then a letter", "\x1b[<0;10;5Mx", {0, 240, 120}),
      bytes("mouse release then a letter", "\x1b[<0;10;5mx", {120}),
      bytes("two keys at once", "\x1b[A\x1b[B", {0, 72, 0, 80}),
  });
  quit();
}

struct TermKeys {
  std::string term;
  std::vector<std::pair<std::string, std::vector<int>>> keys;  // raw sequence, DOS bytes
};

TEST_F(KeyProbe, TmuxScreenAndLinuxConsoleSequences) {
  const std::vector<TermKeys> terms = {
      {"tmux-256color", {{"\x1b[1~", {0, 71}}, {"\x1b[4~", {0, 79}}, {"\x1bOA", {0, 72}}, {"\x1b[A", {0, 72}},
                         {"\x1bOP", {0, 59}}, {"\x1b[1;5H", {0, 119}}, {"\x1b[15;5~", {0, 98}}, {"\x1b[Z", {0, 15}}}},
      {"screen-256color", {{"\x1b[1~", {0, 71}}, {"\x1b[4~", {0, 79}}, {"\x1bOB", {0, 80}}, {"\x1b[1;5F", {0, 117}},
                           {"\x1b[6~", {0, 81}}}},
      {"linux", {{"\x1b[1~", {0, 71}}, {"\x1b[4~", {0, 79}}, {"\x1b[[A", {0, 59}}, {"\x1b[[B", {0, 60}},
                 {"\x1b[17~", {0, 64}}, {"\x1b[A", {0, 72}}, {"\x1b\t", {0, 15}}, {"\x1b[3~", {0, 83}}}},
  };
  for (const TermKeys& t : terms) {
    SCOPED_TRACE("TERM=" + t.term);
    start(t.term);
    std::vector<KeyCase> cases;
    for (const auto& [seq, dos] : t.keys) {
      std::string shown;
      for (char ch : seq) shown += ch == '\x1b' ? std::string("ESC") : std::string(1, ch);
      cases.push_back(bytes(shown, seq, dos));
    }
    expectKeys(cases);
    quit();
  }
}

// The escape delay is a floor: a lone Escape never comes out before it, however much later a
// loaded machine lets it out, so only the floor is checked (the default's 50 ms, and an ESCDELAY
// of 600 that the operator set, which is thus what the program waits for).
TEST_F(KeyProbe, LoneEscapeWaitsForTheOperatorsEscDelay) {
  struct DelayCase {
    std::vector<std::string> env;
    int delayMs;
  };
  for (const DelayCase& c : std::vector<DelayCase>{{{}, 50}, {{"ESCDELAY=600"}, 600}}) {
    SCOPED_TRACE(c.env.empty() ? "default delay" : c.env[0]);
    start("xterm-256color", c.env);
    const auto t0 = std::chrono::steady_clock::now();
    pty_->send("\x1b");
    // Waits for the Escape to show as a key of its own, with no byte after it to end the wait.
    const auto deadline = t0 + std::chrono::seconds(60);
    while (shownCount() < 1 && std::chrono::steady_clock::now() < deadline) pty_->settle(5, 20);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_EQ(shownCount(), 1) << pty_->screenText();
    EXPECT_GE(ms, c.delayMs);
    EXPECT_EQ(logged(), std::vector<int>{27});
    std::printf("lone Escape with a delay of %d ms: shown after %ld ms\n", c.delayMs, static_cast<long>(ms));
    quit();
  }
}

TEST_F(KeyProbe, TerminationSignalWhileWaitingRestoresTheTerminal) {
  start();
  ASSERT_TRUE(pty_->altScreen());
  ASSERT_EQ(kill(pty_->pid(), SIGTERM), 0);
  EXPECT_EQ(pty_->waitExit(), 128 + SIGTERM);
  EXPECT_FALSE(pty_->altScreen());
  EXPECT_EQ(lastCursorVisibility(pty_->rawOutput()), "\x1b[?25h");
}

// How often the process has been scheduled out: a loop that polls with a short timeout shows up
// here even when it costs too little time for the tick counters.
long contextSwitches(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  long total = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("ctxt_switches:") != std::string::npos) total += std::stol(line.substr(line.find(':') + 1));
  }
  return total;
}

TEST_F(KeyProbe, WaitingForAKeyUsesNoProcessorTime) {
  struct WaitCase {
    std::string name, pending;
  };
  // Also right after a complete key, and after a lone ESC has been resolved by the escape delay.
  for (const WaitCase& c : std::vector<WaitCase>{{"idle", ""}, {"after a key", "\x1b[A"}, {"after Escape", "\x1b"}}) {
    SCOPED_TRACE(c.name);
    start();
    if (!c.pending.empty()) {
      pty_->send(c.pending);
      ASSERT_TRUE(waitCount(c.pending == "\x1b" ? 1 : 2));
    }
    long ticks = e2e::cpuTicks(pty_->pid());
    long switches = contextSwitches(pty_->pid());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(e2e::cpuTicks(pty_->pid()) - ticks, 1) << "clock ticks (" << sysconf(_SC_CLK_TCK) << " a second) in 300 ms";
    EXPECT_LE(contextSwitches(pty_->pid()) - switches, 2) << "wake-ups in 300 ms";
    quit();
  }
}

}  // namespace
}  // namespace kova
