// The list of users (F3) of the real binary on a pseudo-terminal: finding a user by typing, adding
// one that the conversions carry, and twins.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "e2e_util.h"
#include "editor/list_screen.h"
#include "pty_harness.h"
#include "record_builder.h"
#include "test_app.h"

namespace kova {
namespace {

using e2e::ansi;
using e2e::field;
using e2e::kNameAt;
using e2e::kRec;
using e2e::PtySession;
using e2e::rtrim;
using e2e::runCaptured;
using testing::readFile;
using testing::ScratchDir;
using testing::writeFile;

const VTermKey kF2 = static_cast<VTermKey>(VTERM_KEY_FUNCTION(2));
const VTermKey kF3 = static_cast<VTermKey>(VTERM_KEY_FUNCTION(3));
const VTermKey kF5 = static_cast<VTermKey>(VTERM_KEY_FUNCTION(5));
const VTermKey kF7 = static_cast<VTermKey>(VTERM_KEY_FUNCTION(7));
const VTermKey kF8 = static_cast<VTermKey>(VTERM_KEY_FUNCTION(8));
const VTermKey kF9 = static_cast<VTermKey>(VTERM_KEY_FUNCTION(9));

class ListE2E : public ::testing::Test {
 protected:
  std::unique_ptr<PtySession> edit() {
    auto p = std::make_unique<PtySession>(KOVA_BINARY, PtySession::Options{{"/EDIT"}, dir.path(), {}});
    EXPECT_TRUE(p->waitForText("Press F1 for Help")) << p->screenText();
    p->settle();
    return p;
  }
  // The editor on these users, in the list's twins view.
  std::unique_ptr<PtySession> twinsView(const std::vector<usersrec>& users) {
    std::string dat;
    for (const usersrec& u : users) dat.append(reinterpret_cast<const char*>(&u), sizeof u);
    writeFile("KOVA.DAT", dat);
    auto p = edit();
    key(*p, kF3);
    EXPECT_TRUE(p->waitForText("Find:")) << p->screenText();
    key(*p, kF5);
    return p;
  }
  static void key(PtySession& p, VTermKey k) {
    p.sendKey(k);
    p.settle();
  }
  static void type(PtySession& p, const std::string& bytes) {
    p.send(bytes);
    p.settle();
  }
  static std::string at(const PtySession& p, int col, int row, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
      std::string c = p.cell(col + i, row).utf8;
      s += c.empty() ? " " : c;
    }
    return rtrim(s);
  }
  // The Name on list row r (from 0), and whether that row carries the selection bar.
  static std::string nameAt(const PtySession& p, long users, int r) {
    const ListLayout l = listlayout(users);
    return at(p, l.name.first, kListTop + r, l.name.width);
  }
  static bool selectedRow(const PtySession& p, int r) { return p.cell(4, kListTop + r).bg == ansi(7); }
  static void quitWithoutSaving(PtySession& p) {
    key(p, VTERM_KEY_ESCAPE);
    EXPECT_TRUE(p.waitForText("Save User Data (Y/N)? ")) << p.screenText();
    type(p, "n");
    EXPECT_EQ(p.waitExit(), 0);
  }

  ScratchDir dir;
};

TEST_F(ListE2E, TypingNarrowsTheListAndEnterOpensTheUser) {
  std::string dat;
  ASSERT_NO_FATAL_FAILURE(e2e::importExample(dir.path(), dat));
  const long users = static_cast<long>(dat.size() / kRec);
  auto p = edit();
  key(*p, kF3);
  ASSERT_TRUE(p->waitForText("Find:")) << p->screenText();
  EXPECT_EQ(nameAt(*p, users, 0), "Testa Caller");
  EXPECT_TRUE(selectedRow(*p, 0));
  EXPECT_NE(p->row(25).find(std::to_string(users) + " of " + std::to_string(users) + " users"), std::string::npos);
  // "mock" is in Justin Example's suburb (Mockford) and in Mock Userman's name, in any case.
  type(*p, "MoCk");
  EXPECT_EQ(rtrim(p->row(25)).substr(0, 11), " Find: MoCk");
  EXPECT_NE(p->row(25).find("3 of " + std::to_string(users) + " users"), std::string::npos) << p->row(25);
  EXPECT_EQ(nameAt(*p, users, 0), "Justin Example");
  EXPECT_EQ(nameAt(*p, users, 1), "Mock Userman");
  EXPECT_EQ(nameAt(*p, users, 2), "Pro Forma");
  EXPECT_EQ(nameAt(*p, users, 3), "");
  key(*p, VTERM_KEY_DOWN);
  EXPECT_TRUE(selectedRow(*p, 1));
  key(*p, VTERM_KEY_ENTER);
  // The record screen on that user.
  EXPECT_EQ(at(*p, 14, 6, 40), "Mock Userman") << p->screenText();
  EXPECT_EQ(at(*p, 8, 6, 4), "User");
  quitWithoutSaving(*p);
}

TEST_F(ListE2E, AnAddedUserIsSavedAndComesBackThroughConvertAndMaint) {
  std::string dat;
  ASSERT_NO_FATAL_FAILURE(e2e::importExample(dir.path(), dat));
  const std::size_t users = dat.size() / kRec;
  auto p = edit();
  key(*p, kF3);
  ASSERT_TRUE(p->waitForText("Find:"));
  key(*p, VTERM_KEY_INS);
  // The record screen on the new user, its Name in the line editor (white on cyan).
  EXPECT_EQ(p->cell(14, 6).bg, ansi(3)) << p->screenText();
  type(*p, "Zed Added");
  key(*p, VTERM_KEY_ENTER);
  key(*p, kF2);
  // The save clears the screen and shows the first user: the place strip says when it was saved,
  // nothing left unsaved.
  EXPECT_TRUE(p->waitForText("User 1 of " + std::to_string(users + 1) + ", saved at ")) << p->screenText();
  EXPECT_EQ(p->row(21).find("modified"), std::string::npos);
  quitWithoutSaving(*p);

  const std::string saved = readFile("KOVA.DAT");
  ASSERT_EQ(saved.size(), (users + 1) * kRec);
  EXPECT_EQ(field(saved, 1, kNameAt), "Zed Added");  // after the first user, where it was added
  const std::string date = field(saved, 1, 2);
  EXPECT_EQ(date.size(), 11u) << date;
  EXPECT_EQ(date[2], '-');

  // Out as answer text and back in: the added user is there with its date and no board.
  auto convert = runCaptured(KOVA_BINARY, {"/CONVERT"}, dir.path());
  ASSERT_EQ(convert.exitCode, 0) << convert.out << convert.err;
  EXPECT_NE(readFile("NEWUSER2.1").find("*** Zed Added completed questionnaire on " + date + " ***"),
            std::string::npos);
  auto maint = runCaptured(KOVA_BINARY, {"/MAINT"}, dir.path());
  ASSERT_EQ(maint.exitCode, 0) << maint.out << maint.err;
  const std::string back = readFile("KOVA.DAT");
  ASSERT_EQ(back.size(), (users + 1) * kRec);
  EXPECT_EQ(field(back, 1, kNameAt), "Zed Added");
  EXPECT_EQ(field(back, 1, 2), date);
  EXPECT_EQ(field(back, 1, 380), "none");  // the board's name: none
  EXPECT_EQ(field(back, 2, kNameAt), field(dat, 1, kNameAt));
}

TEST_F(ListE2E, F5ShowsACallerWhoAppliedTwice) {
  std::vector<usersrec> users;
  for (const auto& [name, phone] : std::vector<std::pair<std::string, std::string>>{
           {"Ann Lee", "555-0101"}, {"Bob Ray", "(02) 9555 1234"}, {"Cy Dunn", "555-0103"},
           {"ANN  lee", "555-0199"}, {"Dee Fox", "02 9555-1234"}, {"Eve Poe", "555-0105"}})
    users.push_back(testing::RecordBuilder::sample(name).phone(phone));
  auto p = twinsView(users);
  EXPECT_TRUE(p->waitForText("4 of 6 users, twins only")) << p->screenText();
  const ListLayout l = listlayout(6);
  EXPECT_EQ(at(*p, l.alias.first, 3, 4), "Same");
  const std::string names[] = {"Ann Lee", "ANN  lee", "Bob Ray", "Dee Fox", ""};
  const std::string same[] = {"Name", "Name", "Phone", "Phone", ""};
  for (int r = 0; r < 5; ++r) {
    EXPECT_EQ(nameAt(*p, 6, r), names[r]) << r;
    EXPECT_EQ(at(*p, l.alias.first, kListTop + r, l.alias.width), same[r]) << r;
  }
  key(*p, kF5);
  EXPECT_TRUE(p->waitForText("6 of 6 users")) << p->screenText();
  EXPECT_EQ(nameAt(*p, 6, 5), "Eve Poe");
  key(*p, VTERM_KEY_ESCAPE);  // back to the record screen
  EXPECT_EQ(at(*p, 8, 6, 4), "User");
  quitWithoutSaving(*p);
}

// Three marked users, then every user a text finds, each go with one Delete and come back with one
// Ctrl-Z; F8 orders by date; leaving the list leaves no find line behind.
TEST_F(ListE2E, MarkedUsersGoWithOneDeleteAndComeBackWithOneUndo) {
  std::string dat;
  ASSERT_NO_FATAL_FAILURE(e2e::importExample(dir.path(), dat));
  const long users = static_cast<long>(dat.size() / kRec);
  const std::string all = std::to_string(users) + " of " + std::to_string(users) + " users";
  const std::string fewer = std::to_string(users - 3) + " of " + std::to_string(users - 3) + " users";
  auto p = edit();
  key(*p, kF3);
  ASSERT_TRUE(p->waitForText("Find:")) << p->screenText();
  for (int k = 0; k < 3; ++k) key(*p, kF7);
  EXPECT_TRUE(p->waitForText(all + ", 3 marked")) << p->row(25);
  EXPECT_EQ(p->cell(4, kListTop).utf8, "\u221A");
  key(*p, VTERM_KEY_DEL);
  ASSERT_TRUE(p->waitForText("Delete 3 marked users (Y/N)? ")) << p->screenText();
  e2e::waitOutTheDeleteGuard();
  type(*p, "y");
  EXPECT_TRUE(p->waitForText("Deleted 3 users - Ctrl-Z brings them back")) << p->screenText();
  key(*p, VTERM_KEY_DOWN);  // the message stands until the next key
  EXPECT_TRUE(p->waitForText(fewer)) << p->row(25);
  type(*p, "\x1a");
  EXPECT_TRUE(p->waitForText("Undone: delete of 3 users")) << p->screenText();
  key(*p, VTERM_KEY_UP);
  EXPECT_TRUE(p->waitForText(all)) << p->row(25);

  // Every user "mock" finds (three of them), marked with Ctrl-A, deleted, and back.
  type(*p, "mock");
  ASSERT_TRUE(p->waitForText("3 of " + std::to_string(users) + " users")) << p->row(25);
  type(*p, "\x01");
  EXPECT_TRUE(p->waitForText("3 of " + std::to_string(users) + " users, 3 marked")) << p->row(25);
  key(*p, VTERM_KEY_DEL);
  ASSERT_TRUE(p->waitForText("Delete 3 marked users (Y/N)? ")) << p->screenText();
  e2e::waitOutTheDeleteGuard();
  type(*p, "y");
  EXPECT_TRUE(p->waitForText("Deleted 3 users - Ctrl-Z brings them back")) << p->screenText();
  type(*p, "\x1a");
  EXPECT_TRUE(p->waitForText("Undone: delete of 3 users")) << p->screenText();
  key(*p, VTERM_KEY_ESCAPE);  // the text goes
  EXPECT_TRUE(p->waitForText(all)) << p->row(25);

  key(*p, kF8);
  EXPECT_TRUE(p->waitForText("sorted by date")) << p->row(21);
  key(*p, VTERM_KEY_ESCAPE);
  EXPECT_EQ(at(*p, 8, 6, 4), "User") << p->screenText();
  EXPECT_EQ(p->row(25).find("Find:"), std::string::npos) << p->row(25);
  quitWithoutSaving(*p);
}

TEST_F(ListE2E, F9MergesATwinPair) {
  std::vector<usersrec> users;
  for (const auto& [name, date] : std::vector<std::pair<std::string, std::string>>{
           {"Tess Twin", "02-Jan-1994"}, {"Bob Ray", "01-Jan-1994"}, {"TESS  twin", "01-Jan-1994"}})
    users.push_back(testing::RecordBuilder::sample(name).date(date).phone("555-01" + std::to_string(name.size())));
  auto p = twinsView(users);
  ASSERT_TRUE(p->waitForText("2 of 3 users, twins only")) << p->screenText();
  key(*p, kF9);
  ASSERT_TRUE(p->waitForText("Merge Tess Twin and TESS  twin (Y/N)? ")) << p->screenText();
  e2e::waitOutTheDeleteGuard();
  type(*p, "y");
  EXPECT_TRUE(p->waitForText("Merged into TESS  twin")) << p->screenText();
  key(*p, kF5);
  EXPECT_TRUE(p->waitForText("2 of 2 users")) << p->row(25);
  type(*p, "\x1a");
  EXPECT_TRUE(p->waitForText("Undone: merge of Tess Twin and TESS  twin")) << p->screenText();
  key(*p, VTERM_KEY_UP);
  EXPECT_TRUE(p->waitForText("3 of 3 users")) << p->row(25);
  key(*p, VTERM_KEY_ESCAPE);  // back to the record screen
  quitWithoutSaving(*p);
}

}  // namespace
}  // namespace kova
