// The editor's questions and messages around the store: save, delete, load errors, sort progress.
#include "editor/user_actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_size_limit.h"
#include "platform/errors.h"
#include "test_app.h"
#include "user_list.h"
#include "user_list_check.h"

namespace kova {
namespace {

using testing::buildList;
using testing::ext;
using testing::FileSizeLimit;
using testing::listNames;
using testing::readFile;
using testing::ScratchDir;
using testing::TestApp;
using testing::writeFile;

usersrec named(const std::string& name) {
  usersrec u{};
  u.Name = name;
  u.bbs.name = std::string_view("none");
  return u;
}

std::string bytesOf(const std::vector<usersrec>& users) {
  std::string s;
  for (const auto& u : users) s.append(reinterpret_cast<const char*>(&u), sizeof u);
  return s;
}

std::string textOf(const TextScreen& screen, int col, int row, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(screen.ch(col + i, row)));
  return s;
}

// A loaded KOVA.DAT of three users on a full screen.
struct Editing {
  Editing() {
    t.crt->beginFullScreen();
    writeFile("KOVA.DAT", original);
    assigndatatolist(*t.app);
    t.users.current = t.users.head;
  }
  ScratchDir dir;
  std::string original = bytesOf({named("Ann Lee"), named("Bo Day"), named("Cy Ong")});
  TestApp t;
};

TEST(LoadUserData, AShortLastRecordIsTheDiskReadError) {
  ScratchDir dir;
  TestApp t;
  writeFile("KOVA.DAT", bytesOf({named("A")}) + "xyz");
  try {
    assigndatatolist(*t.app);
    ADD_FAILURE() << "a cut-off file loaded";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code(), 100);
    EXPECT_EQ(e.line(), "Disk Read Error - Please Run KOVA /MAINT");
    EXPECT_EQ(e.stream(), ProgramExit::Stream::Out);
  }
}

TEST(SaveUserData, SavesWithoutAskingAndSaysHowMany) {
  for (int users : {1, 3}) {
    Editing e;
    if (users == 1) {
      writeFile("KOVA.DAT", bytesOf({named("Solo")}));
      assigndatatolist(*e.t.app);
    }
    saveuserdata(*e.t.app, true);
    EXPECT_EQ(e.t.users.current, nullptr);
    EXPECT_EQ(e.t.row(25), " " + std::to_string(users) + " users saved to disk" + std::string(58, ' '))
        << "no singular for one user";
    EXPECT_EQ(e.t.attr(80, 25), 0x5E);
  }
}

TEST(SaveUserData, AsksFirstAndSavesOnlyOnY) {
  struct Case {
    std::string key;
    bool saves;
  } cases[] = {{"Y", true}, {"y", true}, {"n", false}, {"N", false}, {"\x1b", false}, {ext(72), false}, {"\r", false}};
  for (const auto& c : cases) {
    Editing e;
    shownextuser(e.t.users);
    unlinkcurrent(e.t.users);  // a change the save would write
    ListPointer before = e.t.users.current;
    e.t.type(c.key);
    saveuserdata(*e.t.app, false);
    const std::string what = "answer byte " + std::to_string(static_cast<unsigned char>(c.key[0]));
    // The question, as the screen stood while the answer was awaited.
    const TextScreen& asked = e.t.term->lastPresented();
    EXPECT_EQ(textOf(asked, 1, 25, 23), " Save User Data (Y/N)? ") << what;
    EXPECT_EQ(asked.cursorX, 24) << what;
    EXPECT_EQ(asked.cursorY, 25) << what;
    if (c.saves) {
      EXPECT_EQ(readFile("KOVA.DAT"), bytesOf({named("Ann Lee"), named("Cy Ong")})) << what;
      EXPECT_EQ(e.t.users.current, nullptr) << what;
      EXPECT_EQ(e.t.text(1, 25, 22), " 2 users saved to disk") << what;
    } else {
      EXPECT_EQ(readFile("KOVA.DAT"), e.original) << what;
      EXPECT_EQ(e.t.users.current, before) << what;
      EXPECT_EQ(e.t.text(1, 25, 23), " Save User Data (Y/N)? ") << what << ": nothing further shown";
    }
  }
}

TEST(SaveUserData, TheProgressLineStandsOnRowTwentyFive) {
  Editing e;
  int code = 0;
  {
    FileSizeLimit limit(700);  // more than one record, less than two
    try {
      saveuserdata(*e.t.app, true);
    } catch (const RunError& err) {
      code = err.code();
    }
  }
  EXPECT_EQ(code, 101);
  EXPECT_EQ(readFile("KOVA.DAT"), e.original);
  // The spinner stands at the count of records handed to the file: three turn it to -.
  EXPECT_EQ(e.t.text(1, 25, 27), "Saving User Information...-");
}

TEST(DeleteUser, AsksAtRowTwentyThreeInTheCurrentColours) {
  TestApp t;
  t.crt->beginFullScreen();
  buildList(t.users, {"Ann Lee", "Bo Day"});
  t.crt->TextColor(14);
  t.crt->TextBackground(1);
  t.type("n");
  deleteuser(*t.app);
  EXPECT_EQ(t.text(5, 23, 22), "Delete Ann Lee (Y/N)? ");
  EXPECT_EQ(t.attr(5, 23), 0x1E);
  EXPECT_EQ(t.attr(4, 23), 0x07) << "nothing before column 5";
  EXPECT_EQ(t.term->lastPresented().cursorX, 27);
}

TEST(DeleteUser, OnlyYOrLowerYDeletes) {
  struct Case {
    std::string key;
    std::vector<std::string> left;
  } cases[] = {{"y", {"A", "C"}}, {"Y", {"A", "C"}}, {"n", {"A", "B", "C"}},
               {"\r", {"A", "B", "C"}}, {"\x1b", {"A", "B", "C"}}, {ext(21), {"A", "B", "C"}}};
  for (const auto& c : cases) {
    TestApp t;
    t.crt->beginFullScreen();
    auto nodes = buildList(t.users, {"A", "B", "C"});
    t.users.current = nodes[1];
    t.type(c.key);
    deleteuser(*t.app);
    const std::string what = "answer byte " + std::to_string(static_cast<unsigned char>(c.key[0]));
    EXPECT_EQ(listNames(t.users), c.left) << what;
    EXPECT_EQ(t.users.current, c.left.size() == 2 ? nodes[2] : nodes[1]) << what;
  }
}

TEST(DeleteUser, TheOnlyUserStaysAndNothingIsAsked) {
  TestApp t;
  t.crt->beginFullScreen();
  auto nodes = buildList(t.users, {"Solo"});
  deleteuser(*t.app);  // no key scripted: asking would throw
  EXPECT_EQ(t.users.head, nodes[0]);
  EXPECT_EQ(t.users.current, nodes[0]);
  EXPECT_EQ(t.text(1, 25, 28), " Cannot delete the only user");
  EXPECT_EQ(t.row(23), std::string(80, ' '));
}

TEST(SortUsers, TheProgressLineStandsOnRowTwentyFive) {
  TestApp t;
  t.crt->beginFullScreen();
  buildList(t.users, {"Ann Brown", "Bob Brown", "Cid Adams"});
  t.crt->GotoXY(30, 10);  // wherever the cursor was, each step writes from column 1 of row 25
  sortusers(*t.app);
  EXPECT_EQ(listNames(t.users), (std::vector<std::string>{"Cid Adams", "Bob Brown", "Ann Brown"}));
  EXPECT_EQ(t.text(1, 25, 25), "Sorting Users by Name...-") << "three comparisons turn the spinner to -";
}

}  // namespace
}  // namespace kova
