// Habits of an operator that must lose neither work nor place, on the real binary in a
// pseudo-terminal: a word typed at a person's pace on the record screen, what a save and a delete
// say they did, and the way out of a window too small for the screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e_util.h"
#include "pty_harness.h"
#include "test_app.h"

namespace kova {
namespace {

using e2e::field;
using e2e::kNameAt;
using e2e::kRec;
using e2e::PtySession;
using e2e::rtrim;
using testing::listDir;
using testing::readFile;
using testing::ScratchDir;

class OperatorHabitsE2E : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(e2e::importExample(dir.path(), original)); }

  std::unique_ptr<PtySession> edit() {
    auto p = std::make_unique<PtySession>(KOVA_BINARY, PtySession::Options{{"/EDIT"}, dir.path(), {}});
    EXPECT_TRUE(p->waitForText("Press F1 for Help")) << p->screenText();
    p->settle();
    return p;
  }
  std::string users(std::size_t n) const { return std::to_string(n); }
  std::size_t count() const { return original.size() / kRec; }

  ScratchDir dir;
  std::string original;
};

// A word typed on the record screen at a person's pace: its S asks to delete, and its y comes too
// soon after the question to be the answer, so nobody is deleted at any of these paces.
TEST_F(OperatorHabitsE2E, SydneyTypedAtAPersonsPaceDeletesNobody) {
  for (int msPerKey : {80, 150, 300}) {
    SCOPED_TRACE(std::to_string(msPerKey) + " ms a key");
    auto p = edit();
    p->sendKey(VTERM_KEY_RIGHT);
    p->sendKey(VTERM_KEY_RIGHT);
    p->settle();
    for (char c : std::string("Sydney")) {
      p->send(std::string(1, c));
      std::this_thread::sleep_for(std::chrono::milliseconds(msPerKey));
    }
    p->settle();
    // At 80 ms a key the whole word came within the guard: the question still waits.
    if (p->row(23).find("(Y/N)?") != std::string::npos) {
      e2e::waitOutTheDeleteGuard();
      p->send("n");
      p->settle();
    }
    EXPECT_EQ(p->row(21).find("modified"), std::string::npos) << p->screenText();
    EXPECT_NE(p->row(21).find("User 3 of " + users(count())), std::string::npos) << p->screenText();
    p->sendKey(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(p->waitForText("Save User Data (Y/N)? ")) << p->screenText();
    p->send("y");
    EXPECT_EQ(p->waitExit(), 0);
    EXPECT_EQ(readFile(dir.path() + "/KOVA.DAT"), original) << "every user is still there";
  }
}

// F2 says when it saved until the next change; a delete says whom it took and the way back.
TEST_F(OperatorHabitsE2E, SaveAndDeleteSayWhatTheyDid) {
  auto p = edit();
  const std::string second = field(original, 1, kNameAt);
  p->sendKey(VTERM_KEY_RIGHT);
  p->settle();
  p->sendKey(VTERM_KEY_DEL);
  ASSERT_NO_FATAL_FAILURE(e2e::answerTheDeleteQuestion(*p, "y"));
  ASSERT_TRUE(p->waitForText("Deleted " + second + " - Ctrl-Z brings it back")) << p->screenText();
  EXPECT_EQ(rtrim(p->row(25)), " Deleted " + second + " - Ctrl-Z brings it back");
  EXPECT_TRUE(p->waitForText("User 2 of " + users(count() - 1) + ", modified")) << p->row(21);

  const std::time_t before = std::time(nullptr);
  p->sendKey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(2)));
  ASSERT_TRUE(p->waitForText("saved at ")) << p->screenText();
  const std::time_t after = std::time(nullptr);
  std::smatch m;
  const std::string strip = p->row(21);
  ASSERT_TRUE(std::regex_search(strip, m, std::regex("^  User 1 of " + users(count() - 1) + ", saved at (\\d\\d):(\\d\\d) ")))
      << strip;
  // The time of the save, 24-hour, as the clock read it then.
  std::vector<std::string> possible;
  for (std::time_t t : {before, after}) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char hm[8];
    std::strftime(hm, sizeof hm, "%H:%M", &tm);
    possible.emplace_back(hm);
  }
  const std::string shown = m[1].str() + ":" + m[2].str();
  EXPECT_TRUE(shown == possible[0] || shown == possible[1]) << shown;

  // The next change turns the note into ", modified".
  p->send("\r");
  p->send("Z\r");
  EXPECT_TRUE(p->waitForText("User 1 of " + users(count() - 1) + ", modified")) << p->row(21);
  p->sendKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(p->waitForText("Save User Data (Y/N)? ")) << p->screenText();
  p->send("n");
  EXPECT_EQ(p->waitExit(), 0);
}

// In a window too small for the screen no key is acted on but Ctrl-C, which the notice names: it
// leaves as a hang-up does, a changed session kept as a rescue copy, the exit status that of SIGINT.
TEST_F(OperatorHabitsE2E, CtrlCLeavesAWindowTooSmallKeepingTheEdits) {
  for (bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "with an edit" : "nothing changed");
    ScratchDir fresh;
    std::string dat;
    ASSERT_NO_FATAL_FAILURE(e2e::importExample(fresh.path(), dat));
    auto p = std::make_unique<PtySession>(KOVA_BINARY, PtySession::Options{{"/EDIT"}, fresh.path(), {}});
    ASSERT_TRUE(p->waitForText("Press F1 for Help")) << p->screenText();
    p->settle();
    if (changed) {
      p->send("\r");
      p->send("Z\r");
      ASSERT_TRUE(p->waitForText(", modified")) << p->screenText();
    }
    p->resize(20, 60);
    ASSERT_TRUE(p->waitForText("Ctrl-C: leave")) << p->screenText();
    for (const char* ignored : {"\x1b", "n", "q", "\x1c"}) {
      p->send(ignored);
      p->settle(100);
    }
    EXPECT_TRUE(p->screenText().find("Ctrl-C: leave") != std::string::npos) << "still there: " << p->screenText();
    p->send("\x03");
    EXPECT_EQ(p->waitExit(), 130);
    EXPECT_EQ(readFile(fresh.path() + "/KOVA.DAT"), dat) << "KOVA.DAT as loaded";
    const std::vector<std::string> files = listDir(fresh.path());
    const bool rescued = std::find(files.begin(), files.end(), "KOVA.SAV") != files.end();
    EXPECT_EQ(rescued, changed);
    const std::string& raw = p->rawOutput();
    const std::size_t back = raw.rfind("\x1b[?1049l");
    ASSERT_NE(back, std::string::npos) << "the terminal given back";
    EXPECT_EQ(raw.find("KOVA.SAV", back) != std::string::npos, changed) << raw.substr(back);
  }
}

}  // namespace
}  // namespace kova
