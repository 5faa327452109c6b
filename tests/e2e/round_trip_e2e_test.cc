// Users edited on the real binary, saved, exported and imported again: a board named None and a
// name holding " on " come back whole, and so does every user behind them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "pty_harness.h"
#include "record_builder.h"
#include "test_app.h"
#include "store/user_record.h"

namespace kova {
namespace {

using e2e::PtySession;
using e2e::runCaptured;
using testing::readFile;
using testing::RecordBuilder;
using testing::recordBytes;
using testing::ScratchDir;
using testing::writeFile;

std::vector<usersrec> usersInFile() {
  const std::string bytes = readFile("KOVA.DAT");
  std::vector<usersrec> users(bytes.size() / sizeof(usersrec));
  if (!users.empty()) std::memcpy(users.data(), bytes.data(), users.size() * sizeof(usersrec));
  return users;
}

// Every field a user has, as text, the number and the flag included.
std::vector<std::string> fieldsOf(const usersrec& u) {
  return {std::to_string(u.index.get()), u.qcomplete.str(), u.Name.str(),      u.Alias.str(),     u.Address.str(),
          u.Suburb.str(),               u.Phone.str(),     u.Computer.str(),  u.Modem.str(),     u.Comms.str(),
          u.Languages.str(),            std::to_string(u.KestroBBS),          u.bbs.name.str(),  u.bbs.hours.str(),
          u.bbs.min.str(),              u.bbs.max.str(),   u.bbs.phone.str()};
}

// Three callers, numbered as an import numbers them; the one in the middle has no board.
std::vector<usersrec> threeCallers() {
  return {RecordBuilder::sample("Ann Lee").date("21-Sep-1994").alias("Annie").index(1),
          RecordBuilder::sample("Bob Ray").date("22-Sep-1994").bbs("none", "none", "none", "none", "none").index(2),
          RecordBuilder::sample("Cy Dunn").date("23-Sep-1994").kestro(1).index(3)};
}

void run(const ScratchDir& dir, const std::string& mode) {
  e2e::RunResult r = runCaptured(KOVA_BINARY, {mode}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << mode << ": " << r.out << r.err;
}

// Saves with F2, then leaves (nothing is left unsaved, so the question takes any key).
void saveAndLeave(PtySession& p) {
  ASSERT_TRUE(p.waitForText(", modified")) << p.screenText();
  p.sendKey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(2)));
  // Saved once the strip says nothing is left unsaved (a loaded machine may take a while).
  for (int i = 0; i < 20 && p.row(21).find("modified") != std::string::npos; ++i) p.settle();
  ASSERT_EQ(p.row(21).find("modified"), std::string::npos) << "saved: " << p.screenText();
  p.sendKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(p.waitForText("Save User Data (Y/N)?")) << p.screenText();
  p.send("n");
  EXPECT_EQ(p.waitExit(), 0);
}

TEST(RoundTripE2E, ABoardNamedNoneComesBackAndTheUsersBehindItInStep) {
  ScratchDir dir;
  writeFile("KOVA.DAT", recordBytes(threeCallers()));
  writeFile("NEWUSER2.1", "");
  {
    PtySession p(KOVA_BINARY, PtySession::Options{{"/EDIT"}, dir.path(), {}});
    ASSERT_TRUE(p.waitForText("Ann Lee")) << p.screenText();
    p.sendKey(VTERM_KEY_RIGHT);  // Bob Ray, who has no board
    ASSERT_TRUE(p.waitForText("Bob Ray")) << p.screenText();
    p.sendKey(VTERM_KEY_END);    // the BBS field
    p.sendKey(VTERM_KEY_ENTER);  // its details
    ASSERT_TRUE(p.waitForText("Editing Bob Ray's BBS Details")) << p.screenText();
    p.sendKey(VTERM_KEY_ENTER);  // the name "none" in the line editor, overwrite mode
    p.send("N\r");
    p.sendKey(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(p.waitForText("[None] - [none]")) << p.screenText();
    ASSERT_NO_FATAL_FAILURE(saveAndLeave(p));
  }
  std::vector<usersrec> want = threeCallers();
  want[1].bbs.name.assign("None");
  ASSERT_EQ(fieldsOf(usersInFile()[1]), fieldsOf(want[1])) << "the edit was saved";

  ASSERT_NO_FATAL_FAILURE(run(dir, "/CONVERT"));
  EXPECT_NE(readFile("NEWUSER2.1").find("\r\nBBS Name: None\r\nBBS Hours: none\r\n"), std::string::npos);
  ::unlink((dir.path() + "/NEWUSER2.OLD").c_str());
  e2e::RunResult r = runCaptured(KOVA_BINARY, {"/MAINT"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\n3 users processed\n"), std::string::npos) << r.out;
  const std::vector<usersrec> back = usersInFile();
  ASSERT_EQ(back.size(), 3u);
  for (std::size_t k = 0; k < back.size(); ++k) EXPECT_EQ(fieldsOf(back[k]), fieldsOf(want[k])) << "user " << k + 1;
}

TEST(RoundTripE2E, ANameHoldingOnKeepsItsDateThroughTwoExports) {
  ScratchDir dir;
  writeFile("KOVA.DAT", recordBytes(threeCallers()));
  writeFile("NEWUSER2.1", "");
  {
    PtySession p(KOVA_BINARY, PtySession::Options{{"/EDIT"}, dir.path(), {}});
    ASSERT_TRUE(p.waitForText("Ann Lee")) << p.screenText();
    p.sendKey(VTERM_KEY_ENTER);  // the name in the line editor
    for (int i = 0; i < 7; ++i) p.sendKey(VTERM_KEY_DEL);
    p.send("Jo on Tour\r");
    ASSERT_TRUE(p.waitForText("Jo on Tour")) << p.screenText();
    ASSERT_NO_FATAL_FAILURE(saveAndLeave(p));
  }
  std::vector<usersrec> want = threeCallers();
  want[0].Name.assign("Jo on Tour");
  ASSERT_EQ(fieldsOf(usersInFile()[0]), fieldsOf(want[0])) << "the edit was saved";

  ASSERT_NO_FATAL_FAILURE(run(dir, "/CONVERT"));
  const std::string answers = readFile("NEWUSER2.1");
  EXPECT_NE(answers.find("\r\n*** Jo on Tour completed questionnaire on 21-Sep-1994 ***\r\n"), std::string::npos);
  ::unlink((dir.path() + "/NEWUSER2.OLD").c_str());
  ASSERT_NO_FATAL_FAILURE(run(dir, "/MAINT"));
  const std::vector<usersrec> back = usersInFile();
  ASSERT_EQ(back.size(), 3u);
  for (std::size_t k = 0; k < back.size(); ++k) EXPECT_EQ(fieldsOf(back[k]), fieldsOf(want[k])) << "user " << k + 1;
  ASSERT_NO_FATAL_FAILURE(run(dir, "/CONVERT"));
  EXPECT_EQ(readFile("NEWUSER2.1"), answers) << "the second export writes what the first did";
}

}  // namespace
}  // namespace kova
