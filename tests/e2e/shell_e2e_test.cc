// The real kova binary's banner, usage text and exit codes, into a pipe and on a terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_texts.h"
#include "e2e_util.h"
#include "pty_harness.h"
#include "test_app.h"

namespace kova {
namespace {

using testing::kBanner;
using testing::kUsage;

using e2e::rtrim;

using e2e::lastCursorVisibility;
using e2e::PtySession;
using e2e::runCaptured;
using testing::ScratchDir;


struct ShellCase {
  std::vector<std::string> args;
  std::string out;
  std::string err = "";
};

std::string describe(const std::vector<std::string>& args) {
  std::string s = "kova";
  for (const std::string& a : args) s += " " + a;
  return s;
}

const std::vector<ShellCase>& shellCases() {
  static const std::vector<ShellCase> cases = {
      {{}, kBanner + kUsage},
      {{"/HELP", "-?"}, kBanner + kUsage + kUsage},
      // A mistyped switch does nothing and leaves standard output as it was, but says so.
      {{"/X", "/MA", "/MAINTAIN", "//MAINT"}, kBanner,
       "kova: /X is not a switch (see kova /HELP)\nkova: /MA is not a switch (see kova /HELP)\n"
       "kova: /MAINTAIN is not a switch (see kova /HELP)\nkova: //MAINT is not a switch (see kova /HELP)\n"},
      {{"/EDTI"}, kBanner, "kova: /EDTI is not a switch (see kova /HELP)\n"},
      {{"a"}, kBanner + kUsage},
  };
  return cases;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

TEST(ShellE2E, IntoAPipeTheTextIsPlainAndTheExitCodeZero) {
  ScratchDir dir;
  for (const ShellCase& c : shellCases()) {
    SCOPED_TRACE(describe(c.args));
    e2e::RunResult r = runCaptured(KOVA_BINARY, c.args, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "escape sequence on a pipe";
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(ShellE2E, OnATerminalTheLinesShowAndTheCursorIsVisibleAtTheEnd) {
  ScratchDir dir;
  for (const ShellCase& c : shellCases()) {
    SCOPED_TRACE(describe(c.args));
    PtySession pty(KOVA_BINARY, PtySession::Options{c.args, dir.path(), {}});
    ASSERT_EQ(pty.waitExit(), 0);
    std::vector<std::string> expected = lines(c.out + c.err);  // both streams on the one terminal
    ASSERT_LT(expected.size(), 25u);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(rtrim(pty.row(static_cast<int>(i) + 1)), expected[i]) << "row " << i + 1;
    }
    EXPECT_EQ(rtrim(pty.row(static_cast<int>(expected.size()) + 1)), "");
    // Hidden while the command line is handled, shown again before the program ends; plain
    // console output never takes over the screen.
    EXPECT_NE(pty.rawOutput().find("\x1b[?25l"), std::string::npos);
    EXPECT_EQ(lastCursorVisibility(pty.rawOutput()), "\x1b[?25h");
    EXPECT_TRUE(pty.cursorVisible());
    EXPECT_EQ(pty.rawOutput().find("\x1b[?1049h"), std::string::npos);
    EXPECT_EQ(pty.cursor(), std::make_pair(1, static_cast<int>(expected.size()) + 1));
  }
}

}  // namespace
}  // namespace kova
