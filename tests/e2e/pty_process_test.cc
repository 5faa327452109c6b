// The pseudo-terminal driver itself: what the child finds, line modes, flow control, exit codes.
#include "pty_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

namespace kova::pty {
namespace {

struct Ended {
  std::string out;
  int code = -1;
};

Ended runToEnd(PtyProcess::Options o) {
  Ended r;
  PtyProcess p(o, [&](std::string_view b) { r.out.append(b); });
  r.code = p.waitExit(10000, 50);
  return r;
}

TEST(PtyProcess, ChildGetsWindowTerminalLocaleDirectoryAndItsOwnVariables) {
  PtyProcess::Options o;
  o.argv = {"/bin/sh", "-c", "stty size; echo \"$TERM|$LANG|$KOVA_PROBE|${LC_ALL-unset}\"; pwd; exit 3"};
  o.cwd = std::string("/");
  o.rows = 40;
  o.cols = 100;
  o.term = "vt100";
  o.env = {"KOVA_PROBE=yes", "LANG=C"};  // applied last, so it wins over the default locale
  o.lineMode = PtyProcess::LineMode::NoOutputPost;
  setenv("LC_ALL", "C", 1);  // the caller's locale must not reach the child
  Ended r = runToEnd(o);
  unsetenv("LC_ALL");
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.out, "40 100\nvt100|C|yes|unset\n/\n");
}

TEST(PtyProcess, LineModeDecidesEchoAndNewlineTranslation) {
  struct Case {
    PtyProcess::LineMode mode;
    const char* expected;  // child's output, then what the terminal echoed of "x\n"
  } cases[] = {
      {PtyProcess::LineMode::Cooked, "x\r\nread x\r\n"},
      {PtyProcess::LineMode::NoOutputPost, "x\nread x\n"},
      {PtyProcess::LineMode::Raw, "read x\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    PtyProcess::Options o;
    // Raw mode has no line discipline: the newline is a plain byte that ends the read.
    o.argv = {"/bin/sh", "-c", "IFS= read -r l || true; echo \"read $l\""};
    o.lineMode = c.mode;
    PtyProcess p(o, [&](std::string_view b) { out.append(b); });
    p.write(c.mode == PtyProcess::LineMode::Raw ? "x\n" : "x\r");
    EXPECT_EQ(p.waitExit(10000, 50), 0);
    EXPECT_EQ(out, c.expected) << static_cast<int>(c.mode);
  }
}

TEST(PtyProcess, LargeInputToAnEchoingChildNeitherSideBlocks) {
  // More than the terminal's queues hold in both directions: the write must read while it waits.
  std::string data;
  for (int i = 0; data.size() < 300000; ++i) data += static_cast<char>('a' + i % 26);
  std::string out;
  PtyProcess::Options o;
  o.argv = {"/bin/cat"};
  o.lineMode = PtyProcess::LineMode::Raw;
  PtyProcess p(o, [&](std::string_view b) { out.append(b); });
  p.write(data);
  long deadline = nowMs() + 10000;
  while (out.size() < data.size() && nowMs() < deadline) p.read(10000);
  EXPECT_EQ(out.size(), data.size());
  EXPECT_TRUE(out == data);
}

TEST(PtyProcess, ResizeReachesTheChild) {
  std::string out;
  PtyProcess::Options o;
  o.argv = {"/bin/sh", "-c", "trap 'stty size; exit 0' WINCH; echo ready; while :; do sleep 0.02; done"};
  o.lineMode = PtyProcess::LineMode::NoOutputPost;
  PtyProcess p(o, [&](std::string_view b) { out.append(b); });
  long deadline = nowMs() + 5000;
  while (out.find("ready\n") == std::string::npos && nowMs() < deadline) p.read(10000);
  p.resize(24, 132);
  EXPECT_EQ(p.waitExit(10000, 50), 0);
  EXPECT_EQ(out, "ready\n24 132\n");
}

TEST(PtyProcess, SignalsStartAtTheirDefaultsAndShowAs128PlusTheSignal) {
  // Ignored here, as a test runner may have it; the child must still die of it.
  struct sigaction ignore {}, before{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &before);
  PtyProcess::Options o;
  o.argv = {"/bin/sleep", "10"};
  PtyProcess p(o, nullptr);
  sigaction(SIGINT, &before, nullptr);
  EXPECT_EQ(p.waitExit(100, 0), -1) << "sleep ended early";
  kill(p.pid(), SIGINT);
  EXPECT_EQ(p.waitExit(10000, 50), 128 + SIGINT);
  EXPECT_TRUE(p.exited());
  EXPECT_EQ(p.read(0), 0u);
}

TEST(PtyProcess, MissingProgramExits127) {
  PtyProcess::Options o;
  o.argv = {"/nonexistent/kova-no-such-program"};
  EXPECT_EQ(runToEnd(o).code, 127);
}

}  // namespace
}  // namespace kova::pty
