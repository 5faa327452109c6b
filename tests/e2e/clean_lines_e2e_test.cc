// Lines the real binary leaves on the terminal outside its screen carry no byte from a file that
// the terminal would act on: a user's name in the exit line, a search text, a planted lock text, a
// link's target; and a hang-up whose rescue copy finds no free name says so.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "e2e_util.h"
#include "editor/rescue.h"
#include "pty_harness.h"
#include "record_builder.h"
#include "test_app.h"

namespace kova {
namespace {

using e2e::PtySession;
using e2e::RunResult;
using e2e::runCaptured;
using testing::readFile;
using testing::RecordBuilder;
using testing::ScratchDir;
using testing::writeFile;

const std::string kKova = KOVA_BINARY;

// Sets the window title, then (as a C1 CSI) the colours, then clears the screen.
const std::string kEvilName = "\x1b]2;PWNED\x07\x9b" "31337m\x1b[2J Evil";
// As the lines show it in UTF-8: ^[ for ESC, ^G for BEL, the cent sign for byte 155.
const std::string kEvilShown = "^[]2;PWNED^G\xc2\xa2" "31337m^[[2J Evil";

void writeUsers(const std::vector<std::string>& names) {
  std::vector<usersrec> users;
  for (std::size_t k = 0; k < names.size(); ++k)
    users.push_back(RecordBuilder().index(static_cast<long>(k + 1)).name(names[k]).bbsName("none"));
  writeFile("KOVA.DAT", testing::recordBytes(users));
}

// What a terminal would act on if it came from a value: the title sequence, the clear, and the
// C1 CSI as a raw byte or as U+009B.
void expectNothingRaw(const std::string& raw) {
  EXPECT_EQ(raw.find("\x1b]2;PWNED"), std::string::npos) << "the title sequence reached the terminal";
  EXPECT_EQ(raw.find("\x1b[2J Evil"), std::string::npos);
  EXPECT_EQ(raw.find("\x9b" "31337m"), std::string::npos);
  EXPECT_EQ(raw.find("\xc2\x9b"), std::string::npos);
  EXPECT_EQ(raw.find("\x82\x9b"), std::string::npos);
}

std::unique_ptr<PtySession> editor(const ScratchDir& dir, std::vector<std::string> env = {},
                                   const std::string& first = "Press F1 for Help") {
  auto p = std::make_unique<PtySession>(kKova, PtySession::Options{{"/EDIT"}, dir.path(), std::move(env)});
  EXPECT_TRUE(p->waitForText(first)) << p->screenText();
  p->settle();
  return p;
}

void leaveWithoutSaving(PtySession& p) {
  p.sendKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(p.waitForText("Save User Data (Y/N)? ")) << p.screenText();
  p.send("n");
  EXPECT_EQ(p.waitExit(), 0);
}

TEST(CleanLinesE2E, AnEscapeLadenNameReachesTheExitLineAsText) {
  ScratchDir dir;
  writeUsers({"Ann Lee", kEvilName});
  auto p = editor(dir);
  p->sendKey(VTERM_KEY_RIGHT);
  p->settle();
  p->sendKey(VTERM_KEY_DEL);
  ASSERT_NO_FATAL_FAILURE(e2e::answerTheDeleteQuestion(*p, "y"));
  p->settle();
  p->send("\x1a");  // Ctrl-Z: "Undone: delete of ..." with the name
  ASSERT_TRUE(p->waitForText("Undone: delete of")) << p->screenText();
  ASSERT_NO_FATAL_FAILURE(leaveWithoutSaving(*p));
  const std::string& raw = p->rawOutput();
  EXPECT_NE(raw.find("Undone: delete of " + kEvilShown + "\r\n"), std::string::npos) << raw;
  expectNothingRaw(raw);
}

TEST(CleanLinesE2E, ASearchTextWithCodePageBytesLeavesUtf8) {
  ScratchDir dir;
  writeUsers({"Ann Lee", "Zo\x82\x9b[2J"});  // Zoé¢[2J
  auto p = editor(dir);
  p->send("\x1bs");  // Alt-S on the name
  ASSERT_TRUE(p->waitForText("Enter search string")) << p->screenText();
  p->settle();
  p->send("\xc3\xa9\xc2\xa2[2J");  // é¢[2J typed on a UTF-8 terminal: bytes 130 and 155 in the value
  p->settle();
  p->send("\r");
  ASSERT_TRUE(p->waitForText("Found '")) << p->screenText();
  ASSERT_NO_FATAL_FAILURE(leaveWithoutSaving(*p));
  const std::string& raw = p->rawOutput();
  EXPECT_NE(raw.find("Found '\xc3\xa9\xc2\xa2[2J'\r\n"), std::string::npos) << raw;
  expectNothingRaw(raw);
}

// Standard error in both kinds of locale: the lock holder's text as another kova would have
// written it, here planted with escapes, and a dangling link's target.
TEST(CleanLinesE2E, APlantedLockTextAndALinkTargetReachStandardErrorAsText) {
  ScratchDir dir;
  writeFile("NEWUSER2.1", readFile(std::string(KOVA_SOURCE_DIR) + "/examples/NEWUSER2.1"));
  struct Locale {
    const char* lcAll;
    std::string cent;  // how byte 155 shows
  } locales[] = {{"C.UTF-8", "\xc2\xa2"}, {"C", "c"}};

  writeFile("KOVA.LCK", "/EDIT 1" + kEvilName + "\n");
  const int held = ::open("KOVA.LCK", O_RDWR);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  for (const Locale& l : locales) {
    SCOPED_TRACE(l.lcAll);
    RunResult r = runCaptured("/usr/bin/env", {std::string("LC_ALL=") + l.lcAll, kKova, "/MAINT"}, dir.path());
    EXPECT_EQ(r.exitCode, 32) << r.out << r.err;
    EXPECT_EQ(r.err, "KOVA.DAT is in use by another kova (/EDIT, process 1^[]2;PWNED^G" + l.cent + "31337m^[[2J Evil)\n");
    expectNothingRaw(r.err);
  }
  ::close(held);
  ASSERT_EQ(::unlink("KOVA.LCK"), 0);

  ASSERT_EQ(::symlink(("gone" + kEvilName).c_str(), "KOVA.DAT"), 0);
  for (const Locale& l : locales) {
    SCOPED_TRACE(l.lcAll);
    RunResult r = runCaptured("/usr/bin/env", {std::string("LC_ALL=") + l.lcAll, kKova, "/MAINT"}, dir.path());
    EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
    EXPECT_EQ(r.err, "Runtime error 2: file not found (KOVA.DAT)\nKOVA.DAT is a symbolic link to the missing gone^[]2;PWNED^G" +
                         l.cent + "31337m^[[2J Evil\n");
    expectNothingRaw(r.err);
  }
}

// Users as CSV: into a pipe the bytes are the format's own; on a terminal the name's escapes show.
TEST(CleanLinesE2E, UsersAsCsvOnATerminalShowTheNamesEscapes) {
  ScratchDir dir;
  writeUsers({kEvilName});
  RunResult piped = runCaptured("/usr/bin/env", {"LC_ALL=C.UTF-8", kKova, "/CSV"}, dir.path());
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_NE(piped.out.find("\x1b]2;PWNED\x07\xc2\xa2" "31337m\x1b[2J Evil"), std::string::npos) << piped.out;

  PtySession p(kKova, PtySession::Options{{"/CSV"}, dir.path(), {}});
  EXPECT_EQ(p.waitExit(), 0);
  const std::string& raw = p.rawOutput();
  EXPECT_NE(raw.find(kEvilShown), std::string::npos) << raw;
  expectNothingRaw(raw);
}

// Every rescue name taken: the hang-up still ends the editor with 129, and the line after the
// terminal is given back says where the edits went, or that they are lost.
TEST(CleanLinesE2E, AHangUpWithEveryRescueNameTakenSaysWhereTheEditsWent) {
  ScratchDir dir;
  writeUsers({"Ann Lee", "Bob Brown"});
  for (int n = 0; n < kRescueNames; ++n) writeFile(rescueName(n), "earlier");
  ASSERT_EQ(::mkdir("home", 0700), 0);
  struct Case {
    const char* what;
    std::string home;
    std::string said;
  } cases[] = {
      {"no home directory to go to", dir.path() + "/nowhere",
       "The unsaved edits could not be kept: no free rescue name (KOVA.SAV to KOVA.SA99)\r\nNor in " + dir.path() +
           "/nowhere: file not found (2)\r\n"},
      {"the home directory takes it", dir.path() + "/home",
       "No rescue copy here: no free rescue name (KOVA.SAV to KOVA.SA99)\r\nThe unsaved edits are in " + dir.path() +
           "/home/KOVA.SAV - move it to KOVA.DAT to use them\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The editor's first words are that no name is left.
    auto p = editor(dir, {"HOME=" + c.home}, "100 files KOVA.SAV to KOVA.SA99 hold unsaved edits; no rescue name left");
    p->send("\r");
    p->settle();
    p->send("Z\r");  // Z over the first letter of the name
    p->settle();
    ASSERT_EQ(::kill(p->pid(), SIGHUP), 0);
    EXPECT_EQ(p->waitExit(), 128 + SIGHUP);
    const std::string& raw = p->rawOutput();
    EXPECT_NE(raw.find(c.said), std::string::npos) << raw;
    EXPECT_EQ(readFile("KOVA.SA99"), "earlier");
  }
  std::string expected = readFile("KOVA.DAT");
  expected[e2e::kNameAt + 1] = 'Z';
  EXPECT_EQ(readFile("home/KOVA.SAV"), expected);
}

}  // namespace
}  // namespace kova
