// The rescue copy: unsaved edits written to KOVA.SAV when a hang-up or SIGTERM ends the editor, and the notice the next /EDIT shows.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "editor/record_screen.h"
#include "platform/signals.h"
#include "test_app.h"
#include "user_record.h"

namespace kova {
namespace {

using testing::ext;
using testing::fileExists;
using testing::listDir;
using testing::readFile;
using testing::ScratchDir;
using testing::TestApp;
using testing::writeFile;

constexpr std::size_t kNameAt = 15;
const std::string kNotice = "KOVA.SAV holds unsaved edits - rename it to KOVA.DAT to use them";

std::string userFile(const std::vector<std::string>& names) {
  std::string dat;
  for (std::size_t k = 0; k < names.size(); ++k) {
    usersrec u{};
    u.index.set(static_cast<long>(k + 1));
    u.Name = names[k];
    u.bbs.name = "none";
    dat.append(reinterpret_cast<const char*>(&u), sizeof u);
  }
  return dat;
}

// A pretended signal must not outlive its test.
class RescueCopy : public ::testing::Test {
 protected:
  void TearDown() override { raiseForTest(0); }
  ScratchDir dir;
};

struct SignalCase {
  int sig;
  bool copy;
};

// The signal comes while F2 saves, after an edit that only the list holds: the save stops before
// it replaces KOVA.DAT, and for a hang-up or SIGTERM the list goes to KOVA.SAV in list order.
TEST_F(RescueCopy, WrittenForAHangUpOrTerminationOnly) {
  const std::string dat = userFile({"Ann Brown", "Bob Brown", "Cid Adams"});
  for (SignalCase c : {SignalCase{SIGHUP, true}, SignalCase{SIGTERM, true}, SignalCase{SIGINT, false}}) {
    SCOPED_TRACE("signal " + std::to_string(c.sig));
    writeFile("KOVA.DAT", dat);
    ::unlink("KOVA.SAV");
    TestApp t;
    // Down and Up (back on the name), Enter, Z over its first letter, Enter; Right to the second
    // user, Delete and yes; then F2.
    t.type(ext(80) + ext(72) + "\rZ\r" + ext(77) + ext(83));
    t.type("y" + ext(60));
    raiseForTest(c.sig);
    int caught = 0;
    try {
      displayrecord(*t.app);
    } catch (const Interrupted& e) {
      caught = e.signal();
    }
    raiseForTest(0);
    EXPECT_EQ(caught, c.sig);
    EXPECT_FALSE(t.crt->fullScreen());
    EXPECT_FALSE(t.term->active()) << "the terminal is left";
    EXPECT_EQ(readFile("KOVA.DAT"), dat) << "KOVA.DAT is never touched";
    if (c.copy) {
      // The first record with its edit and the third one, every other byte as the file had it.
      std::string expected = dat.substr(0, 545) + dat.substr(2 * 545);
      expected[kNameAt + 1] = 'Z';
      ASSERT_TRUE(fileExists("KOVA.SAV"));
      EXPECT_EQ(readFile("KOVA.SAV"), expected);
      EXPECT_EQ(listDir(), (std::vector<std::string>{"KOVA.DAT", "KOVA.SAV"})) << "no temporary file left";
    } else {
      EXPECT_EQ(listDir(), (std::vector<std::string>{"KOVA.DAT"}));
    }
  }
}

// A rescue copy already there is replaced by the newer one, as a save replaces KOVA.DAT.
TEST_F(RescueCopy, ReplacesAnEarlierCopy) {
  const std::string dat = userFile({"Ann Brown"});
  writeFile("KOVA.DAT", dat);
  writeFile("KOVA.SAV", "an older copy");
  TestApp t;
  t.type(ext(60));
  raiseForTest(SIGHUP);
  EXPECT_THROW(displayrecord(*t.app), Interrupted);
  raiseForTest(0);
  EXPECT_EQ(readFile("KOVA.SAV"), dat);
}

// The next /EDIT shows the notice instead of the first random message; the random messages go on
// from the first draw afterwards.
TEST_F(RescueCopy, TheNextEditShowsTheNoticeInPlaceOfTheFirstRandomMessage) {
  writeFile("KOVA.DAT", userFile({"Ann Brown", "Bob Brown"}));
  for (const char* name : {"KOVA.SAV", "kova.sav"}) {
    SCOPED_TRACE(name);
    writeFile(name, readFile("KOVA.DAT"));
    TestApp t;
    t.sys.draws = {2};  // "I am a fish"
    EXPECT_THROW(displayrecord(*t.app), ScriptExhausted);  // stops at the first key
    EXPECT_EQ(t.row(25), " " + kNotice + std::string(80 - 1 - kNotice.size(), ' '));
    EXPECT_EQ(t.text(14, 6, 9), "Ann Brown") << "the editor opens as usual";

    TestApp u;
    u.sys.draws = {2};
    u.type("x");  // an unlisted key: the next turn draws a message
    EXPECT_THROW(displayrecord(*u.app), ScriptExhausted);
    EXPECT_EQ(u.text(1, 25, 13), " I am a fish ");
    ::unlink(name);
  }

  TestApp t;
  t.sys.draws = {2};
  EXPECT_THROW(displayrecord(*t.app), ScriptExhausted);
  EXPECT_EQ(t.text(1, 25, 13), " I am a fish ") << "without a copy, the first message is drawn";
}

}  // namespace
}  // namespace kova
