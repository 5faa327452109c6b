// /CHECK: what it finds in broken copies of the two files, line for line, and the mode's summary
// lines and exit status on an in-memory directory it leaves as it was.
#include "check/file_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "memory_file_system.h"
#include "record_builder.h"
#include "shell/shell.h"
#include "test_app.h"
#include "test_files.h"

namespace kova {
namespace {

using testing::RecordBuilder;
using Lines = std::vector<std::string>;

// The path is built from KOVA_SOURCE_DIR, so the example is found whatever the working directory
// of the test run is.
std::string example() { return testing::readFile(std::string(KOVA_SOURCE_DIR) + "/examples/NEWUSER2.1"); }

// The example's lines (CR LF taken off) and back.
Lines split(const std::string& text) {
  Lines out;
  std::size_t start = 0;
  // Each round takes the text up to the next CR LF and moves start past both bytes. Text behind
  // the last CR LF is dropped: "a\r\nb" gives just "a". So join(split(t)) gives t back when t ends
  // with CR LF.
  for (std::size_t e = text.find("\r\n"); e != std::string::npos; e = text.find("\r\n", start)) {
    out.push_back(text.substr(start, e - start));
    start = e + 2;
  }
  return out;
}
// The end goes behind every line, the last one included, so no lines give an empty text. Another
// end, such as "\n", turns the whole file to that style in one call.
std::string join(const Lines& lines, const std::string& end = "\r\n") {
  std::string s;
  for (const std::string& l : lines) s += l + end;
  return s;
}

TEST(FileCheck, TheExampleAnswerFileIsSound) {
  // The check takes the file's bytes, not a name, so these cases need no directory. An answer
  // file's items are its answer sets.
  CheckReport r = checkAnswerFile(example());
  EXPECT_EQ(r.items, 20);
  EXPECT_EQ(r.findings, Lines{});
}

TEST(FileCheck, BrokenAnswerFiles) {
  // The example's first answer set has a five-line BBS block (lines 1-15), its second "BBS: None"
  // (lines 16-26).
  struct Case {
    const char* what;
    // The lines come in by value, so a case edits its own copy and the next case starts again from
    // the sound example.
    std::function<std::string(Lines)> make;
    long sets;
    // Compared as a whole vector, so the order of the findings counts as well as their text.
    Lines findings;
  } cases[] = {
      {"Linux line ends", [](Lines l) { return join(l, "\n"); }, 20,
       {"NEWUSER2.1: lines end with LF alone, not CR LF (the import reads them; the board writes CR LF)"}},
      {"mixed line ends",
       [](Lines l) {
         // The first CR LF loses its CR and the last one its LF. Of the 256 line ends 254 stay
         // whole, which gives the finding's counts of 254, 1 and 1.
         std::string t = join(l);
         return t.replace(t.find("\r\n"), 2, "\n").replace(t.rfind("\r\n"), 2, "\r");
       },
       20,
       // Line feeds end the lines (the first end is one), so the last line keeps its lone CR, as
       // the import reads it: "None\r" is no "None", and the import takes it for a board's name.
       {"NEWUSER2.1: mixed line ends: 254 CR LF, 1 LF alone, 1 CR alone (the import goes by the first)",
        "NEWUSER2.1: answer set 20 (Last Testcase, line 246) is out of step at line 256: \"BBS: None\r\" where the "
        "BBS block (\"BBS Name:\" or \"BBS: None\") was expected"}},
      {"LF and CR alone, no CR LF, are mixed too",
       [](Lines l) {
         // All 256 lines end with LF at first; turning the last LF into a CR leaves 255 and 1.
         std::string t = join(l, "\n");
         return t.replace(t.rfind('\n'), 1, "\r");
       },
       20,
       {"NEWUSER2.1: mixed line ends: 0 CR LF, 255 LF alone, 1 CR alone (the import goes by the first)",
        "NEWUSER2.1: answer set 20 (Last Testcase, line 246) is out of step at line 256: \"BBS: None\r\" where the "
        "BBS block (\"BBS Name:\" or \"BBS: None\") was expected"}},
      {"a set without its separator",
       [](Lines l) {
         l.erase(l.begin() + 15);
         return join(l);
       },
       20,
       {"NEWUSER2.1: answer set 2 (line 16) does not start with the separator <---New User---> but with \"*** Ima "
        "Sample completed questionnaire o...\""}},
      {"a line missing",
       [](Lines l) {
         l.erase(l.begin() + 17);  // the second set's Alias
         return join(l);
       },
       20,
       {"NEWUSER2.1: answer set 2 (Ima Sample, line 16) is out of step at line 18: \"Address: 22 Example Road\" "
        "where \"Alias:\" was expected"}},
      {"a BBS block cut short",
       [](Lines l) {
         l.erase(l.begin() + 12, l.begin() + 15);
         return join(l);
       },
       20,
       {"NEWUSER2.1: answer set 1 (Testa Caller, line 1) is out of step at line 13: the BBS block is cut short "
        "(the separator where \"BBS Min Speed:\" was expected)"}},
      {"BBS: None where a block was expected",
       [](Lines l) {
         l[10] = "BBS: None";
         return join(l);
       },
       20,
       {"NEWUSER2.1: answer set 1 (Testa Caller, line 1) is out of step at line 11: \"BBS: None\" where a BBS block "
        "was expected (line 12 holds \"+BBS Hours: 24 hours\")"}},
      {"values longer than their fields and a line over 255",
       [](Lines l) {
         l[4] = "Suburb: " + std::string(30, 'S');
         // "Voice: " takes 7 characters, so the line is 307 long. The import keeps 255 of them,
         // and 255 - 7 = 248 is the length the Voice finding gives, not 300.
         l[5] = "Voice: " + std::string(300, '9');
         l[16] = "*** " + std::string(41, 'N') + " completed questionnaire on 05-Jan-1994 ***";
         return join(l);
       },
       20,
       {"NEWUSER2.1: answer set 1 (Testa Caller, line 1), line 5: Suburb is 30 characters; the import keeps 25",
        "NEWUSER2.1: line 6 is 307 characters long; the import keeps the first 255",
        "NEWUSER2.1: answer set 1 (Testa Caller, line 1), line 6: Voice is 248 characters; the import keeps 20",
        "NEWUSER2.1: answer set 2 (" + std::string(40, 'N') + ", line 16): the name is 41 characters; the import keeps 40"}},
      {"two empty lines at the end", [](Lines l) { return join(l) + "\r\n\r\n"; }, 20,
       {"NEWUSER2.1: answer set 20 (Last Testcase, line 246) is followed at line 257 by more than one empty line; "
        "the import makes a user with every field empty of them"}},
      {"one empty line at the end adds nothing", [](Lines l) { return join(l) + "\r\n"; }, 20, {}},
      {"a Ctrl-Z ends the text", [](Lines l) { return join(l) + "\x1a" + "garbage\r\n"; }, 20, {}},
      {"an empty file", [](Lines) { return std::string(); }, 0, {}},
  };
  const Lines lines = split(example());
  // The cases edit lines by fixed index and their findings quote line numbers up to 257. If the
  // example changes its length, the test stops here instead of failing in every case.
  ASSERT_EQ(lines.size(), 256u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CheckReport r = checkAnswerFile(c.make(lines));
    EXPECT_EQ(r.items, c.sets);
    EXPECT_EQ(r.findings, c.findings);
  }
}

// Lays the records end to end as raw bytes with nothing between them, which is the layout of
// KOVA.DAT. No users give an empty file.
std::string records(const std::vector<usersrec>& users) {
  std::string s;
  for (const usersrec& u : users) s.append(reinterpret_cast<const char*>(&u), sizeof u);
  return s;
}

TEST(FileCheck, BrokenUserFiles) {
  // Index and phone are passed in with the name because the check compares all three between
  // users. A case has to keep them distinct, or it gets twin or shared-index findings it did not
  // ask for.
  auto user = [](long index, const std::string& name, const std::string& phone) {
    return RecordBuilder::sample(name).index(index).phone(phone).build();
  };
  struct Case {
    const char* what;
    std::string bytes;
    // Counts whole records: the case with 100 stray bytes behind one record still expects 1.
    long users;
    Lines findings;
  } cases[] = {
      {"sound", records({user(1, "Ann Lee", "111111"), user(2, "Bob Roe", "222222")}), 2, {}},
      {"empty", "", 0, {}},
      {"a cut-off record", records({user(1, "Ann Lee", "111111")}) + std::string(100, 'x'), 1,
       {"KOVA.DAT: the last record is cut off: 100 bytes of 545 (the editor and /CONVERT stop there)"}},
      {"a length over its field's room",
       [&] {
         usersrec u = user(1, "Ann Lee", "111111");
         // Writes the length byte directly. Suburb holds 25 characters, so 26 is the smallest
         // length that is wrong.
         u.Suburb.len = 26;
         return records({u});
       }(),
       1, {"KOVA.DAT: user 1 (Ann Lee): Suburb has the length 26, over its 25 characters"}},
      {"a flag other than 0 and 1", records({RecordBuilder::sample("Ann Lee").kestro(7)}), 1,
       {"KOVA.DAT: user 1 (Ann Lee): the Kestro flag is the byte 7, not 0 or 1"}},
      {"the flag 2 is no flag either", records({RecordBuilder::sample("Ann Lee").kestro(2)}), 1,
       {"KOVA.DAT: user 1 (Ann Lee): the Kestro flag is the byte 2, not 0 or 1"}},
      {"values that fill their fields exactly are sound",
       records({RecordBuilder::sample(std::string(40, 'N')).suburb(std::string(25, 'S')).phone(std::string(20, '1'))}), 1,
       {}},
      {"a line end and a Ctrl-Z in values",
       records({user(1, "Ann Lee", "111111"), RecordBuilder::sample("Bob").address("1\r\nRoad").languages("C\x1a")}), 2,
       {"KOVA.DAT: user 2 (Bob): Address holds a line end or Ctrl-Z, which /CONVERT writes as a blank",
        "KOVA.DAT: user 2 (Bob): Languages holds a line end or Ctrl-Z, which /CONVERT writes as a blank"}},
      {"a line end behind a value, or in the board of a user without one, is not written",
       [] {
         usersrec u = RecordBuilder::sample("Ann").address("1 Road\r\n").bbs("none", "\n", "\r", "", "\x1a");
         // "1 Road\r\n" is 8 characters long. With the length set to 6 the value is "1 Road", and
         // the CR LF stays in the field's bytes behind it, where the check must not look.
         u.Address.len = 6;
         return records({u});
       }(),
       1, {}},
      {"twins by name, by phone and by both",
       records({user(1, "Ann Lee", "111111"), user(2, "Bob Roe", "(22) 22-22"), user(3, "ann  LEE", "333333"),
                user(4, "Cy Dee", "222222"), user(5, "Ed Fay", "555555"), user(6, "ed fay", "555-555")}),
       6,
       {"KOVA.DAT: twins by name: user 1 (Ann Lee) and user 3 (ann  LEE)",
        "KOVA.DAT: twins by phone: user 2 (Bob Roe) and user 4 (Cy Dee)",
        "KOVA.DAT: twins by name and phone: user 5 (Ed Fay) and user 6 (ed fay)"}},
      {"an index used three times", records({user(4, "A", "1"), user(5, "B", "2"), user(4, "C", "3"), user(4, "D", "4")}),
       4, {"KOVA.DAT: index 4 is used by user 1, user 3 and user 4"}},
      {"an index used twelve times: the first ten named",
       [&] {
         std::vector<usersrec> v;
         // All twelve share index 4, while names and phones differ from user to user, so no twin
         // finding joins the expected one. Ten are named and 12 - 10 = 2 are counted as "more".
         for (int i = 1; i <= 12; ++i) v.push_back(user(4, "U" + std::to_string(i), std::to_string(i)));
         return records(v);
       }(),
       12,
       {"KOVA.DAT: index 4 is used by user 1, user 2, user 3, user 4, user 5, user 6, user 7, user 8, user 9, "
        "user 10 and 2 more"}},
      {"an index used ten times: all named",
       [&] {
         std::vector<usersrec> v;
         // The edge of the rule above: with exactly ten users the last is joined by "and" and no
         // "more" follows.
         for (int i = 1; i <= 10; ++i) v.push_back(user(4, "U" + std::to_string(i), std::to_string(i)));
         return records(v);
       }(),
       10,
       {"KOVA.DAT: index 4 is used by user 1, user 2, user 3, user 4, user 5, user 6, user 7, user 8, user 9 "
        "and user 10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CheckReport r = checkUserFile(c.bytes);
    EXPECT_EQ(r.items, c.users);
    EXPECT_EQ(r.findings, c.findings);
  }
}

TEST(FileCheck, TheModeSummarisesEachFileAndSetsTheStatus) {
  const std::string one = records({RecordBuilder::sample("Ann Lee").index(1)});
  struct Case {
    const char* what;
    // Names and bytes of the files to create. Some names are in lower case, while the output is
    // expected to use the upper-case spelling.
    std::vector<std::pair<std::string, std::string>> files;
    // What a single /CHECK prints. The run below passes the switch twice, so this text must come
    // twice.
    std::string out;
    int code;
  } cases[] = {
      {"both sound", {{"KOVA.DAT", one}, {"newuser2.1", example()}},
       "KOVA.DAT: 1 user, 0 problems\nNEWUSER2.1: 20 answer sets, 0 problems\n", 0},
      {"neither there", {}, "KOVA.DAT: not in this directory\nNEWUSER2.1: not in this directory\n", 0},
      {"a cut-off KOVA.DAT alone", {{"kova.dat", one + "12345"}},
       "KOVA.DAT: the last record is cut off: 5 bytes of 545 (the editor and /CONVERT stop there)\n"
       "KOVA.DAT: 1 user, 1 problem\nNEWUSER2.1: not in this directory\n",
       1},
      {"a finding, and the switches after /CHECK still run",
       {{"NEWUSER2.1", "<---New User--->\r\n"}},
       "KOVA.DAT: not in this directory\n"
       "NEWUSER2.1: answer set 1 (line 1) is out of step at line 2: \"\" where the header line (*** name completed "
       "questionnaire on date ***) was expected\n"
       "NEWUSER2.1: 1 answer set, 1 problem\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TestApp t;
    MemoryFileSystem fs;
    for (const auto& [name, bytes] : c.files) fs.addFile(name, bytes);
    // Another reader holds the lock file: it is looked at, left as it is, and not taken away.
    fs.addFile("KOVA.LCK", "/CONVERT 9\n");
    fs.holdLock("KOVA.LCK", false);
    // Taken after the lock file is added, so the later comparison shows a file that the run
    // creates, renames or removes, KOVA.LCK included.
    const std::vector<std::string> before = fs.names();
    App app{*t.crt, *t.video, t.kbd, t.users, t.sys, fs};
    // The second /CHECK shows that a finding in the first does not end the run. The exit status
    // must still be 1 when both passes find a problem.
    const int code = testing::runGuardedCapturing(app, {"/CHECK", "/CHECK"}).code;
    EXPECT_EQ(code, c.code);
    // Whatever is printed up to and including the first blank line is skipped, and the rest must
    // match exactly.
    EXPECT_EQ(t.out.substr(t.out.find("\n\n") + 2), c.out + c.out);
    EXPECT_EQ(fs.names(), before);
    for (const auto& [name, bytes] : c.files) EXPECT_EQ(fs.contents(name), bytes);
    EXPECT_EQ(fs.contents("KOVA.LCK"), "/CONVERT 9\n");
    EXPECT_EQ(fs.openFiles(), 0);
  }
}

TEST(FileCheck, WhatIsNotARegularFileStopsTheRunAsInEveryMode) {
  testing::TestApp t;
  MemoryFileSystem fs;
  // A missing KOVA.DAT is merely reported and leaves the status 0. A directory of that name ends
  // the run with 5 and an error text that names it.
  fs.addDirectory("KOVA.DAT");
  App app{*t.crt, *t.video, t.kbd, t.users, t.sys, fs};
  const testing::GuardedRun run = testing::runGuardedCapturing(app, {"/CHECK"});
  EXPECT_EQ(run.code, 5);
  EXPECT_NE(run.err.find("KOVA.DAT"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace kova

namespace kova {
namespace {

// On the system's file system KOVA.DAT is read in pieces and its twins found over the file: the
// findings are those of the whole file in memory, twins and shared index values (past the ten a
// finding names) and line ends included, across the pieces' edges.
TEST(CheckUserFile, ReadInPiecesFindsWhatTheWholeFileShows) {
  // KOVA.DAT is written and read by its bare name, so the scratch directory has to be in place
  // first.
  testing::ScratchDir dir;
  std::vector<usersrec> users;
  for (int i = 0; i < 9000; ++i) {
    // True for i = 7, 4106 and 8205, which gives three users named "Ann Lee" thousands of records
    // apart.
    const std::string name = i % 4099 == 7 ? "Ann Lee" : "User " + std::to_string(i);
    // i = 1, 3001 and 6001 share index 1. The others get i + 2, which starts at 2 and does not
    // repeat, so no other index is shared. The phones all differ.
    usersrec u = RecordBuilder().index(i % 3000 == 1 ? 1 : i + 2).name(name).phone("555-" + std::to_string(100000 + i));
    // User 4096 is replaced by one with a line end in its name. It keeps the index it would have
    // had and gets a phone that no other user has.
    if (i == 4095) u = RecordBuilder().index(i + 2).name("Cut\r\nName").phone("555-0001");
    users.push_back(u);
  }
  users[8999].Phone = users[3].Phone;  // twins by phone, far apart
  std::string bytes(reinterpret_cast<const char*>(users.data()), users.size() * sizeof(usersrec));
  // The three extra bytes are a cut-off last record. They must give a finding in both ways of
  // reading but not add to the 9000 users.
  testing::writeFile("KOVA.DAT", bytes + "cut");
  const CheckReport whole = checkUserFile(bytes + "cut");
  const CheckReport pieces = checkUserFileOn(systemFileSystem());
  EXPECT_EQ(pieces.items, 9000);
  EXPECT_EQ(pieces.findings, whole.findings);
  // Two empty lists would agree as well, so this makes sure that the planted faults were found at
  // all.
  EXPECT_GE(whole.findings.size(), 4u);
}

}  // namespace
}  // namespace kova
