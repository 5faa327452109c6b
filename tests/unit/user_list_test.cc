// The user list: loading KOVA.DAT, saving it back, moving through the list and deleting from it.
#include "user_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "file_size_limit.h"
#include "platform/errors.h"
#include "test_app.h"

namespace kova {
namespace {

using testing::ext;
using testing::FileSizeLimit;
using testing::listDir;
using testing::readFile;
using testing::ScratchDir;
using testing::TestApp;
using testing::writeFile;

// A record whose every byte is some pattern, then its fields set: the bytes behind each length
// are left as noise, which loading and saving must carry through unchanged.
usersrec record(const std::string& name, int index, std::uint8_t noise) {
  usersrec u;
  auto* p = reinterpret_cast<std::uint8_t*>(&u);
  for (std::size_t i = 0; i < sizeof u; ++i) p[i] = static_cast<std::uint8_t>(noise + i * 7);
  u.index.set(index);
  u.Name.len = 0;
  u.Name.assign(name);
  u.qcomplete.assign("01-02-94");
  u.Alias.assign("Nick");
  u.Address.assign("1 Short St");
  u.Suburb.assign("Town");
  u.Phone.assign("555 0100");
  u.Computer.assign("PC");
  u.Modem.assign("2400");
  u.Comms.assign("Term");
  u.Languages.assign("C");
  u.bbs.name.assign("none");
  u.bbs.hours.assign("");
  u.bbs.min.assign("");
  u.bbs.max.assign("");
  u.bbs.phone.assign("");
  u.KestroBBS = 0;
  return u;
}

std::string bytesOf(const std::vector<usersrec>& users) {
  std::string s;
  for (const auto& u : users) s.append(reinterpret_cast<const char*>(&u), sizeof u);
  return s;
}

std::vector<std::string> namesFrom(ListPointer p) {
  std::vector<std::string> names;
  for (; p != nullptr; p = p->next) names.push_back(p->user.Name.str());
  return names;
}

std::string textOf(const TextScreen& screen, int col, int row, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(screen.ch(col + i, row)));
  return s;
}

// Builds a list of users with these names, as the loader would link them; current is the first.
std::vector<ListPointer> buildList(UserStore& s, const std::vector<std::string>& names) {
  std::vector<ListPointer> nodes;
  for (const auto& n : names) {
    ListPointer node = s.newNode();
    node->user.Name.assign(n);
    if (!nodes.empty()) {
      node->prev = nodes.back();
      nodes.back()->next = node;
    }
    nodes.push_back(node);
  }
  s.head = nodes.front();
  s.current = s.head;
  return nodes;
}

// Checks the links both ways: head has no prev, each next's prev points back, the last has no next.
void expectConsistent(const UserStore& s, const std::vector<std::string>& names) {
  EXPECT_EQ(namesFrom(s.head), names);
  ASSERT_NE(s.head, nullptr);
  EXPECT_EQ(s.head->prev, nullptr);
  for (ListPointer p = s.head; p->next != nullptr; p = p->next) EXPECT_EQ(p->next->prev, p);
}

// ---------------------------------------------------------------- loading

TEST(AssignDataToList, BuildsTheListInFileOrder) {
  for (int n : {1, 2, 5}) {
    ScratchDir dir;
    TestApp t;
    std::vector<usersrec> users;
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
      names.push_back("User " + std::to_string(i));
      users.push_back(record(names.back(), 100 - i, static_cast<std::uint8_t>(i)));
    }
    writeFile("kova.dat", bytesOf(users));
    t.users.current = nullptr;
    t.users.numusers = 42;
    assigndatatolist(*t.app);
    UserStore& s = t.users;
    expectConsistent(s, names);
    // The reserve node stays outside the list, behind the last user, and `user` is the last record.
    ASSERT_NE(s.list, nullptr);
    ListPointer last = s.head;
    while (last->next) last = last->next;
    EXPECT_NE(s.list, last);
    EXPECT_EQ(s.list->prev, last);
    EXPECT_EQ(std::memcmp(&s.user, &users.back(), sizeof s.user), 0);
    EXPECT_EQ(s.nodesAllocated(), static_cast<std::size_t>(n + 1)) << n << " users";
    EXPECT_EQ(s.current, nullptr) << "the caller makes the first user current";
    EXPECT_EQ(s.numusers, 42);
  }
}

TEST(AssignDataToList, OneRecordHasNoNeighbours) {
  ScratchDir dir;
  TestApp t;
  writeFile("KOVA.DAT", bytesOf({record("Solo", 1, 3)}));
  assigndatatolist(*t.app);
  ASSERT_NE(t.users.head, nullptr);
  EXPECT_EQ(t.users.head->prev, nullptr);
  EXPECT_EQ(t.users.head->next, nullptr);
}

TEST(AssignDataToList, AShortLastRecordIsTheDiskReadError) {
  for (std::size_t extra : {1u, 100u, 544u}) {
    for (int whole : {0, 2}) {
      ScratchDir dir;
      TestApp t;
      std::string bytes = bytesOf(std::vector<usersrec>(static_cast<std::size_t>(whole), record("A", 1, 9)));
      writeFile("KOVA.DAT", bytes + std::string(extra, 'x'));
      try {
        assigndatatolist(*t.app);
        ADD_FAILURE() << whole << " records + " << extra << " bytes loaded";
      } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code(), 100) << whole << " records + " << extra;
        EXPECT_EQ(e.line(), "Disk Read Error - Please Run KOVA /MAINT");
        EXPECT_EQ(e.stream(), ProgramExit::Stream::Out);
      }
    }
  }
}

TEST(AssignDataToList, AMissingFileIsARunTimeStop) {
  ScratchDir dir;
  TestApp t;
  try {
    assigndatatolist(*t.app);
    ADD_FAILURE() << "loaded without a file";
  } catch (const RunError& e) {
    EXPECT_EQ(e.code(), 2);
  }
}

TEST(AssignDataToList, AnEmptyFileGivesNoFirstUser) {
  ScratchDir dir;
  TestApp t;
  writeFile("KOVA.DAT", "");
  assigndatatolist(*t.app);
  EXPECT_EQ(t.users.head, nullptr);
  EXPECT_NE(t.users.list, nullptr);
}

// ---------------------------------------------------------------- saving

struct Saving {
  Saving() { t.crt->beginFullScreen(); }
  void load(const std::string& bytes) {
    writeFile("KOVA.DAT", bytes);
    assigndatatolist(*t.app);
    t.users.current = t.users.head;
  }
  ScratchDir dir;
  TestApp t;
};

TEST(SaveUserData, LoadThenSaveIsIdenticalByteForByte) {
  Saving s;
  // Index values repeat and run backwards; every field has noise behind its length.
  std::string original = bytesOf({record("Ann Lee", 7, 1), record("Bo Day", 7, 2), record("Cy Ong", -3, 3)});
  s.load(original);
  writeFile("KOVA.DAT", "something else");  // the save must write the list, not copy the file
  saveuserdata(*s.t.app, true);
  EXPECT_EQ(readFile("KOVA.DAT"), original);
  EXPECT_EQ(s.t.users.current, nullptr);
  EXPECT_EQ(s.t.row(25), " 3 users saved to disk" + std::string(58, ' '));
  EXPECT_EQ(s.t.attr(80, 25), 0x5E);
  EXPECT_EQ(listDir(), std::vector<std::string>{"KOVA.DAT"}) << "no temporary file left";
}

TEST(SaveUserData, OneUserHasNoSingular) {
  Saving s;
  s.load(bytesOf({record("Solo", 1, 1)}));
  saveuserdata(*s.t.app, true);
  EXPECT_EQ(s.t.text(1, 25, 22), " 1 users saved to disk");
}

TEST(SaveUserData, AsksFirstAndSavesOnlyOnY) {
  struct Case {
    std::string key;
    bool saves;
  } cases[] = {{"Y", true}, {"y", true}, {"n", false}, {"N", false}, {"\x1b", false}, {ext(72), false}, {"\r", false}};
  for (const auto& c : cases) {
    Saving s;
    std::string original = bytesOf({record("Ann", 1, 1), record("Bo", 2, 2)});
    s.load(original);
    shownextuser(s.t.users);
    dellast(s.t.users);  // a change the save would write
    ListPointer before = s.t.users.current;
    s.t.type(c.key);
    saveuserdata(*s.t.app, false);
    const std::string what = "answer byte " + std::to_string(static_cast<unsigned char>(c.key[0]));
    // The question, as the screen stood while the answer was awaited.
    const TextScreen& asked = s.t.term->lastPresented();
    EXPECT_EQ(textOf(asked, 1, 25, 23), " Save User Data (Y/N)? ") << what;
    EXPECT_EQ(asked.cursorX, 24) << what;
    EXPECT_EQ(asked.cursorY, 25) << what;
    if (c.saves) {
      EXPECT_EQ(readFile("KOVA.DAT"), original.substr(0, sizeof(usersrec))) << what;
      EXPECT_EQ(s.t.users.current, nullptr) << what;
      EXPECT_EQ(s.t.text(1, 25, 22), " 1 users saved to disk") << what;
    } else {
      EXPECT_EQ(readFile("KOVA.DAT"), original) << what;
      EXPECT_EQ(s.t.users.current, before) << what;
      EXPECT_EQ(s.t.text(1, 25, 23), " Save User Data (Y/N)? ") << what << ": nothing further shown";
    }
  }
}

TEST(SaveUserData, DeletedUsersAreNotWritten) {
  Saving s;
  std::vector<usersrec> users = {record("Ann", 1, 1), record("Bo", 2, 2), record("Cy", 3, 3)};
  s.load(bytesOf(users));
  shownextuser(s.t.users);
  delmid(s.t.users);
  saveuserdata(*s.t.app, true);
  EXPECT_EQ(readFile("KOVA.DAT"), bytesOf({users[0], users[2]}));
}

TEST(SaveUserData, AFailedSaveLeavesTheOldFile) {
  Saving s;
  std::vector<usersrec> users = {record("Ann", 1, 1), record("Bo", 2, 2), record("Cy", 3, 3)};
  std::string original = bytesOf(users);
  s.load(original);
  delfirst(s.t.users);
  int code = 0;
  {
    FileSizeLimit limit(700);  // more than one record, less than two
    try {
      saveuserdata(*s.t.app, true);
    } catch (const RunError& e) {
      code = e.code();
    }
  }
  EXPECT_EQ(code, 101);
  EXPECT_EQ(readFile("KOVA.DAT"), original);
  EXPECT_EQ(listDir(), std::vector<std::string>{"KOVA.DAT"}) << "the temporary file is removed";
  // The progress line stood on row 25 with its spinner at the count of records written.
  EXPECT_EQ(s.t.text(1, 25, 27), "Saving User Information...\\");
}

// ---------------------------------------------------------------- navigation

TEST(Navigation, WrapsAtBothEnds) {
  struct Case {
    const char* what;
    int start;  // index of the current node
    void (*move)(UserStore&);
    int want;
  } cases[] = {
      {"next from the first", 0, shownextuser, 1},  {"next from the last", 3, shownextuser, 0},
      {"prev from the middle", 2, showprevuser, 1}, {"prev from the first", 0, showprevuser, 3},
      {"first from the last", 3, showfirstuser, 0}, {"last from the middle", 1, showlastuser, 3},
      {"last from the last", 3, showlastuser, 3},
  };
  for (const auto& c : cases) {
    UserStore s;
    auto nodes = buildList(s, {"A", "B", "C", "D"});
    s.current = nodes[static_cast<std::size_t>(c.start)];
    c.move(s);
    EXPECT_EQ(s.current, nodes[static_cast<std::size_t>(c.want)]) << c.what;
    expectConsistent(s, {"A", "B", "C", "D"});
  }
}

TEST(Navigation, ASingleUserStaysCurrent) {
  for (auto move : {showfirstuser, showlastuser, shownextuser, showprevuser}) {
    UserStore s;
    auto nodes = buildList(s, {"Solo"});
    move(s);
    EXPECT_EQ(s.current, nodes[0]);
  }
}

// ---------------------------------------------------------------- deletion

struct Deleting {
  explicit Deleting(const std::vector<std::string>& names) {
    t.crt->beginFullScreen();
    nodes = buildList(t.users, names);
  }
  TestApp t;
  std::vector<ListPointer> nodes;
};

TEST(DeleteUser, AsksAtRowTwentyThreeInTheCurrentColours) {
  Deleting d({"Ann Lee", "Bo Day"});
  d.t.crt->TextColor(14);
  d.t.crt->TextBackground(1);
  d.t.type("n");
  deleteuser(*d.t.app);
  EXPECT_EQ(d.t.text(5, 23, 22), "Delete Ann Lee (Y/N)? ");
  EXPECT_EQ(d.t.attr(5, 23), 0x1E);
  EXPECT_EQ(d.t.attr(4, 23), 0x07) << "nothing before column 5";
  EXPECT_EQ(d.t.term->lastPresented().cursorX, 27);
}

TEST(DeleteUser, UnlinksFirstMiddleOrLast) {
  struct Case {
    int at;
    std::vector<std::string> left;
    const char* current;
    const char* afterNext;  // where shownextuser goes from there
    const char* afterPrev;
  } cases[] = {
      {0, {"B", "C", "D"}, "B", "C", "D"},
      {1, {"A", "C", "D"}, "C", "D", "A"},
      {2, {"A", "B", "D"}, "D", "A", "B"},
      {3, {"A", "B", "C"}, "C", "A", "B"},
  };
  for (const auto& c : cases) {
    for (const char* yes : {"y", "Y"}) {
      Deleting d({"A", "B", "C", "D"});
      ListPointer gone = d.nodes[static_cast<std::size_t>(c.at)];
      ListPointer goneNext = gone->next, gonePrev = gone->prev;
      d.t.users.current = gone;
      d.t.type(yes);
      deleteuser(*d.t.app);
      const std::string what = "deleting index " + std::to_string(c.at) + " with " + yes;
      expectConsistent(d.t.users, c.left);
      EXPECT_EQ(d.t.users.current->user.Name.str(), c.current) << what;
      // The unlinked node keeps its own links; no navigation leads back to it.
      EXPECT_EQ(gone->next, goneNext) << what;
      EXPECT_EQ(gone->prev, gonePrev) << what;
      ListPointer keep = d.t.users.current;
      shownextuser(d.t.users);
      EXPECT_EQ(d.t.users.current->user.Name.str(), c.afterNext) << what;
      d.t.users.current = keep;
      showprevuser(d.t.users);
      EXPECT_EQ(d.t.users.current->user.Name.str(), c.afterPrev) << what;
    }
  }
}

TEST(DeleteUser, AnyOtherAnswerKeepsEverything) {
  for (const std::string& key : {std::string("n"), std::string("\r"), std::string("\x1b"), ext(21)}) {
    Deleting d({"A", "B", "C"});
    d.t.users.current = d.nodes[1];
    d.t.type(key);
    deleteuser(*d.t.app);
    expectConsistent(d.t.users, {"A", "B", "C"});
    EXPECT_EQ(d.t.users.current, d.nodes[1]) << "answer byte " << static_cast<int>(key[0]);
  }
}

TEST(DeleteUser, TheOnlyUserStaysAndNothingIsAsked) {
  Deleting d({"Solo"});
  deleteuser(*d.t.app);  // no key scripted: asking would throw
  EXPECT_EQ(d.t.users.head, d.nodes[0]);
  EXPECT_EQ(d.t.users.current, d.nodes[0]);
  EXPECT_EQ(d.t.text(1, 25, 28), " Cannot delete the only user");
  EXPECT_EQ(d.t.row(23), std::string(80, ' '));
}

}  // namespace
}  // namespace kova
