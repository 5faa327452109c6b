// The shell: splitting the command line, running the switches, and how a run ends.
#include "shell/shell.h"

#include <gtest/gtest.h>

#include <cstring>

#include <csignal>

#include "expected_texts.h"
#include "memory_file_system.h"
#include "platform/errors.h"
#include "platform/signals.h"
#include "record_builder.h"
#include "platform/files/mode_lock.h"
#include "test_app.h"
#include "pretend_signal.h"

namespace kova {
namespace {

using testing::kBanner;
using testing::kUsage;

using testing::ScratchDir;
using testing::TestApp;
using testing::writeFile;

TEST(SplitParameters, SplitsAtBlanksAndControlCharacters) {
  const char* argv[] = {"kova", "/M /E", "a\tb", "\"q\"", "", "  /C  "};
  auto p = splitParameters(6, argv);
  std::vector<std::string> want = {"/M", "/E", "a", "b", "\"q\"", "/C"};
  EXPECT_EQ(p, want);
}

struct CommandCase {
  std::vector<std::string> args;
  std::string out;  // after the banner
  int code;
  std::string err = "";  // standard error
};

void PrintTo(const CommandCase& c, std::ostream* os) {
  *os << "kova";
  for (const auto& a : c.args) *os << ' ' << a;
}

class CommandLine : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLine, RunsTheRightModes) {
  ScratchDir dir;  // no answer file here: a matched import stops with error 2
  TestApp t;
  const testing::GuardedRun run = testing::runGuardedCapturing(*t.app, GetParam().args);
  EXPECT_EQ(t.out, kBanner + GetParam().out);
  EXPECT_EQ(run.code, GetParam().code);
  EXPECT_EQ(run.err, GetParam().err);
}

std::string notSwitch(const std::string& word) { return "kova: " + word + " is not a switch (see kova /HELP)\n"; }

const std::string kNoAnswers = "File Not Found - Check that NEWUSER2.1 is in the current directory\n";

INSTANTIATE_TEST_SUITE_P(
    Switches, CommandLine,
    ::testing::Values(CommandCase{{}, kUsage, 0}, CommandCase{{"/HELP", "-?"}, kUsage + kUsage, 0},
                      CommandCase{{"/h"}, kUsage, 0}, CommandCase{{"/X", "-ma", "//MAINT"}, "", 0, notSwitch("/X") + notSwitch("-ma") + notSwitch("//MAINT")},
                      CommandCase{{"/EDTI", "/H"}, kUsage, 0, notSwitch("/EDTI")},
                      CommandCase{{"a"}, kUsage, 0}, CommandCase{{"/"}, kUsage, 0}, CommandCase{{"M"}, kUsage, 0},
                      CommandCase{{"?"}, kUsage, 0}, CommandCase{{"/MAINT/EDIT"}, "", 0, notSwitch("/MAINT/EDIT")},
                      CommandCase{{"/maint"}, kNoAnswers, 2}, CommandCase{{"-m"}, kNoAnswers, 2},
                      CommandCase{{"/Maint", "/HELP"}, kNoAnswers, 2},
                      CommandCase{{"/?", "/M", "/E"}, kUsage + kNoAnswers, 2}));

TEST(CommandLine, LongHelpAndVersionStandAlone) {
  ScratchDir dir;
  {
    TestApp t;
    EXPECT_EQ(runGuarded(*t.app, {"--help"}), 0);
    EXPECT_EQ(t.out, kUsage);
  }
  {
    TestApp t;
    EXPECT_EQ(runGuarded(*t.app, {"--version"}), 0);
    EXPECT_EQ(t.out, testing::kVersionLine);
  }
  {
    // Beside other parameters they are just switch words that match nothing.
    TestApp t;
    EXPECT_EQ(runGuarded(*t.app, {"--help", "/X"}), 0);
    EXPECT_EQ(t.out, kBanner);
  }
}

TEST(RunGuarded, RunErrorGoesToStandardErrorWithItsNumber) {
  ScratchDir dir;  // no NEWUSER2.1: the export's rename fails
  TestApp t;
  const testing::GuardedRun run = testing::runGuardedCapturing(*t.app, {"/C"});
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.err, "Runtime error 2: file not found (NEWUSER2.1)\n");
}


// Each switch takes the lock its mode needs. The modes that replace a file (/MAINT and /EDIT
// KOVA.DAT, /CONVERT NEWUSER2.1) take it whole: two exports side by side would lose the old
// answers (the second takes the first's NEWUSER2.OLD for its own and keeps none), so a second
// /CONVERT, /MAINT or /EDIT is refused while one runs, and /CONVERT beside any other holder.
TEST(RunGuarded, EachModeRunsBesideTheRunsItCanShareTheFileWith) {
  struct Case {
    const char* mode;
    const char* other;  // the other run's line in the lock file; empty: no other run
    bool otherExclusive;
    int code;
  } cases[] = {
      {"/CONVERT", "", false, 0},
      {"/CONVERT", "/CONVERT 77", true, kInUseExitStatus},
      {"/MAINT", "/CONVERT 77", true, kInUseExitStatus},
      {"/EDIT", "/CONVERT 77", true, kInUseExitStatus},
      {"/CONVERT", "/EDIT 77", true, kInUseExitStatus},
      {"/CONVERT", "/CHECK 77", false, kInUseExitStatus},  // a reader: the answers are not replaced under it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " beside " + (*c.other ? c.other : "nobody"));
    MemoryFileSystem fs;
    fs.addFile("KOVA.DAT", testing::namedUserFile({"Ann Lee"}));
    fs.addFile("NEWUSER2.1", "the old answers\r\n");
    if (*c.other) {
      fs.addFile("KOVA.LCK", std::string(c.other) + "\n");
      fs.holdLock("KOVA.LCK", c.otherExclusive);
    }
    TestApp t;
    App app{*t.crt, *t.video, t.kbd, t.users, t.sys, fs};
    const testing::GuardedRun run = testing::runGuardedCapturing(app, {c.mode});
    EXPECT_EQ(run.code, c.code) << run.err;
    if (c.code == kInUseExitStatus) {
      EXPECT_EQ(run.err, "KOVA.DAT is in use by another kova (" + std::string(c.other, std::strchr(c.other, ' ')) +
                             ", process 77)\n");
    }
    EXPECT_EQ(fs.exists("NEWUSER2.OLD"), c.code == 0 && std::string(c.mode) == "/CONVERT");
    EXPECT_EQ(fs.contents("NEWUSER2.1") == "the old answers\r\n", c.code != 0);
  }
}

// How a termination signal ends a run: the exit code 128 + the signal's number, wherever the
// program noticed it.
class SignalExit : public ::testing::Test {
 protected:
  void TearDown() override { raiseForTest(0); }
  ScratchDir dir;
};

// A mode with no progress step (the usage text, an empty answer file) never looks for the
// signal; the end of the run does, so the exit code still says the run was ended from outside.
TEST_F(SignalExit, NoticedAfterTheLastModeAtTheLatest) {
  writeFile("NEWUSER2.1", "");
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    TestApp t;
    raiseForTest(sig);
    EXPECT_EQ(runGuarded(*t.app, {"/HELP", "/MAINT"}, -1), 128 + sig);
    raiseForTest(0);
    TestApp u;
    EXPECT_EQ(runGuarded(*u.app, {"/HELP"}, -1), 0) << "without a signal";
  }
}

}  // namespace
}  // namespace kova
