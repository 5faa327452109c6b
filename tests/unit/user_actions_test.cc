// The editor's questions and messages around the store: save, delete, load errors, sort progress.
#include "editor/user_actions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "editor/frame.h"
#include "file_size_limit.h"
#include "platform/errors.h"
#include "memory_file_system.h"
#include "record_builder.h"
#include "test_app.h"
#include "store/user_store.h"
#include "user_list_check.h"

namespace kova {
namespace {

using testing::buildList;
using testing::ext;
using testing::FileSizeLimit;
using testing::listNames;
using testing::readFile;
using testing::RecordBuilder;
using testing::recordBytes;
using testing::ScratchDir;
using testing::statusRow;
using testing::TestApp;
using testing::writeFile;

// A user with a name and no board.
usersrec named(std::string_view name) { return RecordBuilder().name(name).bbsName("none"); }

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
    t.users.makeCurrent(t.users.first());
  }
  ScratchDir dir;
  std::string original = recordBytes({named("Ann Lee"), named("Bo Day"), named("Cy Ong")});
  TestApp t;
};

TEST(LoadUserData, AShortLastRecordIsTheDiskReadError) {
  ScratchDir dir;
  TestApp t;
  writeFile("KOVA.DAT", recordBytes({named("A")}) + "xyz");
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
      writeFile("KOVA.DAT", recordBytes({named("Solo")}));
      assigndatatolist(*e.t.app);
    }
    ListPointer current = e.t.users.current();
    saveuserdata(*e.t.app, true);
    EXPECT_EQ(e.t.users.current(), current) << "the save moves nobody";
    EXPECT_EQ(e.t.row(25), " " + std::to_string(users) + " users saved to disk" + std::string(58, ' '))
        << "no singular for one user";
    EXPECT_EQ(e.t.attr(80, 25), 0x5E);
  }
}

// The question when the editor is left. With unsaved changes only Y, N and Escape answer it; every
// other key (each batch is one, typed after looking) leaves it waiting. With nothing changed any
// key but Y and Escape leaves.
TEST(SaveUserData, AsksFirstAndSavesOnlyOnY) {
  struct Case {
    bool changes;
    std::vector<std::string> keys;
    SaveResult result;
  } cases[] = {
      {true, {"Y"}, SaveResult::Saved},
      {true, {"y"}, SaveResult::Saved},
      {true, {"n"}, SaveResult::Declined},
      {true, {"N"}, SaveResult::Declined},
      {true, {"\x1b"}, SaveResult::Back},
      {true, {"\r", "n"}, SaveResult::Declined},
      {true, {"s", "q", "y"}, SaveResult::Saved},    // the letter of a slow Alt-S, a mistyped one
      {true, {ext(72), "\x1b"}, SaveResult::Back},  // Up: both bytes ignored
      {true, {ext(49), "Y"}, SaveResult::Saved},     // an extended key whose scan code is N
      {true, {ext(21), "n"}, SaveResult::Declined},  // ... and Y
      {false, {"Y"}, SaveResult::Saved},
      {false, {"y"}, SaveResult::Saved},
      {false, {"n"}, SaveResult::Declined},
      {false, {"\r"}, SaveResult::Declined},
      {false, {"q"}, SaveResult::Declined},
      {false, {ext(72)}, SaveResult::Declined},
      {false, {"\x1b"}, SaveResult::Back},
  };
  for (const auto& c : cases) {
    Editing e;
    e.t.users.toNext();
    ListPointer before = e.t.users.current();
    usersrec was = before->user;
    if (c.changes) {
      before->user.Name.assign("Bo Dey");
      keeprecordchange(*e.t.app, was, "edit of Name");  // a change the save would write
    }
    statusbar(*e.t.app, "Press F1 for Help");
    e.t.term->typeAhead("y");  // typed before the question appeared: thrown away
    for (const std::string& k : c.keys) e.t.type(k);
    std::string what = c.changes ? "with changes, keys" : "without changes, keys";
    for (const std::string& k : c.keys) what.append(" ").append(std::to_string(static_cast<unsigned char>(k.back())));
    EXPECT_EQ(saveuserdata(*e.t.app, false), c.result) << what;
    EXPECT_TRUE(e.t.term->scriptDone()) << what << ": the question ended before the last key";
    // The question, as the screen stood while the answer was awaited.
    const TextScreen& asked = e.t.term->lastPresented();
    EXPECT_EQ(textOf(asked, 1, 25, 23), " Save User Data (Y/N)? ") << what;
    EXPECT_EQ(asked.cursorX, 24) << what;
    EXPECT_EQ(asked.cursorY, 25) << what;
    EXPECT_EQ(e.t.users.current(), before) << what;
    const std::string saved =
        recordBytes({named("Ann Lee"), c.changes ? named("Bo Dey") : named("Bo Day"), named("Cy Ong")});
    switch (c.result) {
      case SaveResult::Saved:
        EXPECT_EQ(readFile("KOVA.DAT"), saved) << what;
        EXPECT_EQ(e.t.text(1, 25, 22), " 3 users saved to disk") << what;
        break;
      case SaveResult::Declined:
        EXPECT_EQ(readFile("KOVA.DAT"), e.original) << what;
        EXPECT_EQ(e.t.text(1, 25, 23), " Save User Data (Y/N)? ") << what << ": nothing further shown";
        break;
      default:
        EXPECT_EQ(readFile("KOVA.DAT"), e.original) << what;
        EXPECT_EQ(e.t.text(1, 25, 19), " Press F1 for Help ") << what << ": the status line as it was";
        break;
    }
  }
}

TEST(SaveUserData, AFailedWriteSaysWhyAndKeepsEverything) {
  Editing e;
  e.t.type("y");
  deleteuser(*e.t.app);  // Ann Lee goes
  ListPointer current = e.t.users.current();
  SaveResult result;
  {
    FileSizeLimit limit(700);  // more than one record, less than two
    result = saveuserdata(*e.t.app, true);
  }
  EXPECT_EQ(result, SaveResult::Failed);
  EXPECT_EQ(e.t.row(25), " Save failed: disk write error (101) - edits kept" + std::string(31, ' '));
  EXPECT_EQ(readFile("KOVA.DAT"), e.original);
  EXPECT_EQ(testing::listDir(), std::vector<std::string>{"KOVA.DAT"}) << "no temporary file left";
  EXPECT_EQ(e.t.users.current(), current);
  EXPECT_EQ(listNames(e.t.users), (std::vector<std::string>{"Bo Day", "Cy Ong"}));
  EXPECT_TRUE(e.t.users.modified());
  // The disk has room again: the same call saves.
  EXPECT_EQ(saveuserdata(*e.t.app, true), SaveResult::Saved);
  EXPECT_EQ(readFile("KOVA.DAT"), recordBytes({named("Bo Day"), named("Cy Ong")}));
  EXPECT_FALSE(e.t.users.modified());
}

// Another program replaced KOVA.DAT while the editor ran: the save asks before writing over it.
TEST(SaveUserData, AsksBeforeWritingOverAFileChangedSinceTheLoad) {
  const std::string theirs = recordBytes({named("Zed Other")});
  struct Case {
    std::string answer;
    SaveResult result;
  } cases[] = {{"y", SaveResult::Saved}, {"Y", SaveResult::Saved}, {"n", SaveResult::Failed},
               {"\x1b", SaveResult::Failed}, {"\r", SaveResult::Failed}};
  for (const Case& c : cases) {
    SCOPED_TRACE("answer byte " + std::to_string(static_cast<unsigned char>(c.answer[0])));
    Editing e;
    writeFile("new", theirs);
    ASSERT_EQ(::rename("new", "KOVA.DAT"), 0);
    e.t.term->typeAhead("y");  // typed before the question appeared: thrown away
    e.t.type(c.answer);
    EXPECT_EQ(saveuserdata(*e.t.app, true), c.result);
    EXPECT_EQ(textOf(e.t.term->lastPresented(), 1, 25, 57), " KOVA.DAT changed since it was loaded - overwrite (Y/N)? ");
    if (c.result == SaveResult::Saved) {
      EXPECT_EQ(readFile("KOVA.DAT"), e.original);
      EXPECT_EQ(e.t.text(1, 25, 22), " 3 users saved to disk");
    } else {
      EXPECT_EQ(readFile("KOVA.DAT"), theirs) << "their file stays";
      EXPECT_EQ(e.t.text(1, 25, 24), " Not saved - edits kept ");
      EXPECT_EQ(e.t.users.current(), e.t.users.first()) << "the editor goes on as after a failed save";
    }
  }
  // Unchanged since the load: no question.
  Editing e;
  EXPECT_EQ(saveuserdata(*e.t.app, true), SaveResult::Saved);
  EXPECT_EQ(e.t.text(1, 25, 22), " 3 users saved to disk");
}

// A KOVA.DAT with a second name: the save's new file has only the one, and the status line (and so
// the line left on standard output) says that the other name still holds the old records.
TEST(SaveUserData, SaysWhenTheOldFileKeepsOtherNames) {
  Editing e;
  ASSERT_EQ(::link("KOVA.DAT", "BOARD.DAT"), 0);
  assigndatatolist(*e.t.app);  // loaded with both names: the new link changed the file's change time
  e.t.users.makeCurrent(e.t.users.first());
  e.t.type("y");
  deleteuser(*e.t.app);  // Ann Lee goes
  EXPECT_EQ(saveuserdata(*e.t.app, true), SaveResult::Saved);
  EXPECT_EQ(e.t.row(25), " 2 users saved to disk; KOVA.DAT had other links; they keep the old contents" +
                             std::string(4, ' '));
  EXPECT_EQ(readFile("BOARD.DAT"), e.original);
  EXPECT_EQ(readFile("KOVA.DAT"), recordBytes({named("Bo Day"), named("Cy Ong")}));
  // The next save replaces a file with one name only: no notice.
  EXPECT_EQ(saveuserdata(*e.t.app, true), SaveResult::Saved);
  EXPECT_EQ(e.t.row(25), " 2 users saved to disk" + std::string(58, ' '));
}

// Another account's KOVA.BAK in a sticky directory cannot be replaced: the save still happens,
// and its status line says that the replaced file is kept nowhere.
TEST(SaveUserData, SaysWhenTheReplacedFileCannotBeKept) {
  MemoryFileSystem fs;
  fs.privileged = false;
  fs.uid = fs.gid = 1000;
  fs.setMode(".", 01777);
  const std::string original = recordBytes({named("Ann Lee"), named("Bo Day")});
  fs.addFile("KOVA.DAT", original, 0644, 1000, 1000);
  fs.addFile("KOVA.BAK", "older", 0644, 65534, 65534);
  TestApp t;
  t.crt->beginFullScreen();
  App app{*t.crt, *t.video, t.kbd, t.users, t.sys, fs};
  assigndatatolist(app);
  EXPECT_EQ(saveuserdata(app, true), SaveResult::Saved);
  EXPECT_EQ(t.row(25), " KOVA.BAK could not be replaced (it belongs to nobody); old KOVA.DAT not kept" + std::string(3, ' '));
  EXPECT_EQ(fs.contents("KOVA.BAK"), "older");
  EXPECT_EQ(fs.contents("KOVA.DAT"), original);
}

// Both texts on one status line while they fit its 78 characters: up to 9999 users.
TEST(SaveUserData, TheOtherNamesNoticeStandsAloneWhenBothDoNotFit) {
  struct Case {
    int users;
    std::string line;
  } cases[] = {
      {9999, "9999 users saved to disk; KOVA.DAT had other links; they keep the old contents"},
      {10000, "KOVA.DAT had other links; they keep the old contents"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.users);
    MemoryFileSystem fs;
    fs.addFile("KOVA.DAT", std::string(static_cast<std::size_t>(c.users) * kRecordSize, 'x'));
    fs.addHardLink("KOVA.DAT", "BOARD.DAT");
    TestApp t;
    t.crt->beginFullScreen();
    App app{*t.crt, *t.video, t.kbd, t.users, t.sys, fs};
    assigndatatolist(app);
    EXPECT_EQ(saveuserdata(app, true), SaveResult::Saved);
    EXPECT_EQ(t.row(25), testing::statusRow(c.line));
  }
}

// Every step of the save failing in turn on a file system that fails on request: the editor says
// why, the old KOVA.DAT and the list stay, nothing is left beside it, and the next save works.
TEST(SaveUserData, EachFailingStepKeepsTheOldFileAndTheEdits) {
  using Op = FileSystem::Op;
  const std::string original = recordBytes({named("Ann Lee"), named("Bo Day")});
  struct Case {
    const char* what;
    Op op;
    int err;
    std::string message;
  } cases[] = {
      {"the temporary file cannot be made", Op::Open, EACCES, "Save failed: access denied (5) - edits kept"},
      {"the disk is full", Op::Write, ENOSPC, "Save failed: disk write error (101) - edits kept"},
      {"the flush to disk fails", Op::Fsync, EIO, "Save failed: disk write error (101) - edits kept"},
      {"the rename fails", Op::Rename, EIO, "Save failed: disk write error (101) - edits kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    fs.addFile("KOVA.DAT", original);
    TestApp t;
    t.crt->beginFullScreen();
    App app{*t.crt, *t.video, t.kbd, t.users, t.sys, fs};
    assigndatatolist(app);
    t.users.makeCurrent(t.users.first());
    t.type("y");
    deleteuser(app);  // Ann Lee goes: a change only the list holds
    fs.failAt(c.op, 1, c.err);
    EXPECT_EQ(saveuserdata(app, true), SaveResult::Failed);
    EXPECT_EQ(t.text(1, 25, static_cast<int>(c.message.size()) + 2), " " + c.message + " ");
    EXPECT_EQ(fs.contents("KOVA.DAT"), original);
    for (const std::string& n : fs.names()) EXPECT_TRUE(n == "KOVA.DAT" || n == "KOVA.BAK") << n << " left behind";
    EXPECT_EQ(fs.openFiles(), 0);
    EXPECT_EQ(listNames(t.users), (std::vector<std::string>{"Bo Day"}));
    EXPECT_TRUE(t.users.modified());

    EXPECT_EQ(saveuserdata(app, true), SaveResult::Saved) << "the fault is gone: the same save works";
    EXPECT_EQ(fs.contents("KOVA.DAT"), recordBytes({named("Bo Day")}));
    EXPECT_FALSE(t.users.modified());
  }
}

TEST(SaveUserData, TheProgressLineStandsOnRowTwentyFive) {
  TestApp t;
  t.crt->beginFullScreen();
  t.crt->GotoXY(30, 10);
  SaveProgress progress(*t.crt);
  for (long n = 1; n <= 3; ++n) progress.step(n);
  EXPECT_EQ(t.text(1, 25, 27), "Saving User Information...-") << "three records turn the spinner to -";
}

TEST(DeleteUser, AsksAtRowTwentyThreeInTheCurrentColours) {
  TestApp t;
  t.crt->beginFullScreen();
  buildList(t.users, {"Ann Lee", "Bo Day"});
  t.crt->TextColor(14);
  t.crt->TextBackground(1);
  t.term->typeAhead("y");  // typed before the question appeared: thrown away
  t.type("n");
  deleteuser(*t.app);
  EXPECT_EQ(listNames(t.users), (std::vector<std::string>{"Ann Lee", "Bo Day"}));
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
    t.users.makeCurrent(nodes[1]);
    t.type(c.key);
    deleteuser(*t.app);
    const std::string what = "answer byte " + std::to_string(static_cast<unsigned char>(c.key[0]));
    EXPECT_EQ(listNames(t.users), c.left) << what;
    EXPECT_EQ(t.users.current(), c.left.size() == 2 ? nodes[2] : nodes[1]) << what;
  }
}

TEST(DeleteUser, TheOnlyUserStaysAndNothingIsAsked) {
  TestApp t;
  t.crt->beginFullScreen();
  auto nodes = buildList(t.users, {"Solo"});
  deleteuser(*t.app);  // no key scripted: asking would throw
  EXPECT_EQ(t.users.first(), nodes[0]);
  EXPECT_EQ(t.users.current(), nodes[0]);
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

TEST(KeepChange, TheFirstDroppedUndoStepIsToldOnceOnTheStatusLine) {
  TestApp t;
  t.crt->beginFullScreen();
  buildList(t.users, {"Ann Brown", "Bob Brown"});
  ListPointer node = t.users.current();
  auto editAddress = [&](int i) {
    const usersrec before = node->user;
    node->user.Address = "Road " + std::to_string(i);
    keeprecordchange(*t.app, before, "edit of Address");
  };
  int i = 0;
  while (t.users.changesDropped() == 0) {
    ASSERT_LT(i, 100000) << "the history never dropped a step";
    ASSERT_NE(t.row(25), statusRow("Oldest undo steps dropped")) << "said before anything was dropped";
    editAddress(i++);
  }
  EXPECT_EQ(t.row(25), statusRow("Oldest undo steps dropped"));
  EXPECT_LE(t.users.historyBytes(), t.users.historyLimit());
  statusbar(*t.app, "Next");
  editAddress(i++);
  EXPECT_GT(t.users.changesDropped(), 1);
  EXPECT_EQ(t.row(25), statusRow("Next")) << "said once";
}

}  // namespace
}  // namespace kova
