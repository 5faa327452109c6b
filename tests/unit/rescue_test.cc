// Rescue copies: unsaved edits written when a hang-up or SIGTERM ends the editor, only when there
// are any, never over an earlier copy or through a link; the notice the next /EDIT shows; the
// line on standard error that says where the edits went.
#include "editor/rescue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "editor/record_screen.h"
#include "memory_file_system.h"
#include "platform/signals.h"
#include "record_builder.h"
#include "test_app.h"
#include "user_list_check.h"
#include "store/user_record.h"
#include "pretend_signal.h"

namespace kova {
namespace {

using testing::ext;
using testing::fileExists;
using testing::listDir;
using testing::readFile;
using testing::ScratchDir;
using testing::RecordBuilder;
using testing::TestApp;
using testing::writeFile;

constexpr std::size_t kNameAt = 15;
const std::string kNotice = "KOVA.SAV holds unsaved edits - rename it to KOVA.DAT to use them";

std::string userFile(const std::vector<std::string>& names) {
  std::vector<usersrec> users;
  for (std::size_t k = 0; k < names.size(); ++k)
    users.push_back(RecordBuilder().index(static_cast<long>(k + 1)).name(names[k]).bbsName("none"));
  return testing::recordBytes(users);
}

// A pretended signal must not outlive its test.
class RescueCopy : public ::testing::Test {
 protected:
  void TearDown() override { raiseForTest(0); }
  // Runs /EDIT on the keys, then pretends `sig` arrived: the next place that looks for a signal
  // (the F2 at the end of the keys) ends the editor. Returns the signal it ended with.
  int runUntil(TestApp& t, int sig, const std::string& keys) {
    t.type(keys + ext(60));
    raiseForTest(sig);
    int caught = 0;
    try {
      displayrecord(*t.app);
    } catch (const Interrupted& e) {
      caught = e.signal();
      note.clear();
      for (const std::string& line : e.notes()) note += (note.empty() ? "" : "\n") + line;
    }
    raiseForTest(0);
    return caught;
  }
  ScratchDir dir;
  std::string note;
};

// An edit of the first name: Enter, Z over its first letter, Enter.
const std::string kEditName = "\rZ\r";
// The same edit taken back with Ctrl-Z: the list is as loaded again.
const std::string kEditUndone = kEditName + "\x1a";

TEST_F(RescueCopy, WrittenOnlyForAHangUpOrTerminationWithSomethingChanged) {
  const std::string dat = userFile({"Ann Brown", "Bob Brown", "Cid Adams"});
  struct Case {
    int sig;
    std::string keys;
    bool copy;
  } cases[] = {
      {SIGHUP, kEditName, true},     {SIGTERM, kEditName, true},   {SIGINT, kEditName, false},
      {SIGHUP, "", false},           {SIGTERM, "", false},         {SIGHUP, kEditUndone, false},
      {SIGHUP, ext(80), false},  // a move changes nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("signal " + std::to_string(c.sig) + " after " + std::to_string(c.keys.size()) + " key bytes");
    writeFile("KOVA.DAT", dat);
    TestApp t;
    EXPECT_EQ(runUntil(t, c.sig, c.keys), c.sig);
    EXPECT_FALSE(t.term->active()) << "the terminal is left";
    EXPECT_EQ(readFile("KOVA.DAT"), dat) << "KOVA.DAT is never touched";
    if (c.copy) {
      std::string expected = dat;
      expected[kNameAt + 1] = 'Z';
      EXPECT_EQ(readFile("KOVA.SAV"), expected);
      EXPECT_EQ(listDir(), (std::vector<std::string>{"KOVA.DAT", "KOVA.SAV"})) << "no temporary file left";
      EXPECT_EQ(note, "The unsaved edits are in KOVA.SAV - rename it to KOVA.DAT to use them");
    } else {
      EXPECT_EQ(listDir(), (std::vector<std::string>{"KOVA.DAT"}));
      EXPECT_EQ(note, "");
    }
    for (const std::string& n : listDir()) {
      if (n != "KOVA.DAT") ::unlink(n.c_str());
    }
  }
}

TEST_F(RescueCopy, NeverReplacesAnEarlierCopyOrFollowsALink) {
  const std::string dat = userFile({"Ann Brown"});
  writeFile("victim", "not ours");
  struct Case {
    const char* what;
    std::vector<std::string> present;  // files there before; "->" plants a link to victim
    std::string written;
  } cases[] = {
      {"KOVA.SAV there", {"KOVA.SAV"}, "KOVA.SA1"},
      {"kova.sav there", {"kova.sav"}, "KOVA.SA1"},
      {"KOVA.SAV and KOVA.SA1 there", {"KOVA.SAV", "KOVA.SA1"}, "KOVA.SA2"},
      {"a gap is used", {"KOVA.SAV", "KOVA.SA2"}, "KOVA.SA1"},
      {"KOVA.SAV a link to another file", {"->KOVA.SAV"}, "KOVA.SA1"},
      {"KOVA.SAV a dangling link", {"->dangling"}, "KOVA.SA1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir here;
    writeFile("KOVA.DAT", dat);
    writeFile("victim", "not ours");
    for (const std::string& p : c.present) {
      if (p == "->KOVA.SAV") {
        ASSERT_EQ(::symlink("victim", "KOVA.SAV"), 0);
      } else if (p == "->dangling") {
        ASSERT_EQ(::symlink("nowhere", "KOVA.SAV"), 0);
      } else {
        writeFile(p, "an older copy " + p);
      }
    }
    TestApp t;
    EXPECT_EQ(runUntil(t, SIGHUP, kEditName), SIGHUP);
    std::string expected = dat;
    expected[kNameAt + 1] = 'Z';
    EXPECT_EQ(readFile(c.written), expected);
    EXPECT_EQ(note, "The unsaved edits are in " + c.written + " - rename it to KOVA.DAT to use them");
    for (const std::string& p : c.present) {
      if (p[0] != '-') {
        EXPECT_EQ(readFile(p), "an older copy " + p) << "an earlier copy is kept";
      }
    }
    EXPECT_EQ(readFile("victim"), "not ours") << "the link's target is untouched";
    struct stat st {};
    if (c.present[0][0] == '-') {
      ASSERT_EQ(::lstat("KOVA.SAV", &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the planted link stays a link";
    }
  }
}

TEST_F(RescueCopy, TakesTheModeOfKovaDat) {
  writeFile("KOVA.DAT", userFile({"Ann Brown"}));
  ASSERT_EQ(::chmod("KOVA.DAT", 0640), 0);
  const mode_t old = ::umask(0);  // a permissive umask must not make the copy world-readable
  TestApp t;
  runUntil(t, SIGTERM, kEditName);
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat("KOVA.SAV", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// The board's account must be able to read a copy of its own file: owner, group and mode come from
// KOVA.DAT, whoever writes the copy. A failing write leaves no copy and no temporary file.
TEST(WriteRescueCopy, TakesOwnerGroupAndModeOfKovaDatAndLeavesNothingOnFailure) {
  MemoryFileSystem fs;
  fs.addFile("KOVA.DAT", userFile({"Ann Brown"}), 0640);
  fs.setOwner("KOVA.DAT", 65534, 65533);
  fs.addFile("KOVA.SAV", "earlier", 0600);
  UserStore s;
  testing::buildList(s, {"Ann Brown", "Bob Brown"});
  EXPECT_EQ(writeRescueCopy(fs, s).written, "KOVA.SA1");
  const FileInfo info = fs.info("KOVA.SA1");
  EXPECT_EQ(info.mode, 0640u);
  EXPECT_EQ(info.uid, 65534u);
  EXPECT_EQ(info.gid, 65533u);
  EXPECT_EQ(fs.contents("KOVA.SA1").size(), 2 * sizeof(usersrec));
  EXPECT_EQ(fs.contents("KOVA.SAV"), "earlier");

  fs.failAlways(FileSystem::Op::Write, ENOSPC);
  const RescueAttempt full = writeRescueCopy(fs, s);
  EXPECT_EQ(full.written, "") << "a full disk: no copy";
  EXPECT_EQ(full.problem, "disk write error (101)");
  EXPECT_EQ(fs.names(), (std::vector<std::string>{"KOVA.DAT", "KOVA.SA1", "KOVA.SAV"})) << "nothing left behind";
  EXPECT_EQ(fs.openFiles(), 0);
}

// Every rescue name taken, here and in the home directory: what is said, and that nothing is
// left behind. A name counts as taken whatever holds it.
MemoryFileSystem allNamesTaken() {
  MemoryFileSystem fs;
  fs.addFile("KOVA.DAT", userFile({"Ann Brown"}), 0640);
  for (int n = 0; n < kRescueNames; ++n) {
    const std::string name = rescueName(n);
    if (n == 5) {
      fs.addDirectory(name);
    } else if (n == 6) {
      fs.addSymlink(name, "nowhere");
    } else if (n == 7) {
      fs.addSpecial(name, FileInfo::Kind::Fifo);
    } else {
      fs.addFile(n == 8 ? "kova.sa8" : name, "earlier " + name);
    }
  }
  return fs;
}

TEST(KeepUnsavedEdits, TheHomeDirectoryIsTheLastPlaceAndEveryFailureIsSaid) {
  UserStore s;
  testing::buildList(s, {"Ann Brown", "Bob Brown"});
  const std::string noName = "no free rescue name (KOVA.SAV to KOVA.SA99)";
  struct Case {
    const char* what;
    bool namesTaken;   // every rescue name here is taken
    bool diskFull;     // every write fails with ENOSPC
    std::string home;  // given as the home directory ("" none; "." the current one)
    std::string written;
    std::vector<std::string> report;
  } cases[] = {
      {"names taken, no home", true, false, "", "", {"The unsaved edits could not be kept: " + noName}},
      {"names taken, home is here", true, false, ".", "", {"The unsaved edits could not be kept: " + noName}},
      {"names taken, home takes it", true, false, "op", "op/KOVA.SAV",
       {"No rescue copy here: " + noName, "The unsaved edits are in op/KOVA.SAV - move it to KOVA.DAT to use them"}},
      {"home given with a slash", true, false, "op/", "op/KOVA.SAV",
       {"No rescue copy here: " + noName, "The unsaved edits are in op/KOVA.SAV - move it to KOVA.DAT to use them"}},
      {"disk full everywhere", false, true, "op", "",
       {"The unsaved edits could not be kept: disk write error (101)", "Nor in op: disk write error (101)"}},
      {"home missing", true, false, "gone", "",
       {"The unsaved edits could not be kept: " + noName, "Nor in gone: file not found (2)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs = c.namesTaken ? allNamesTaken() : MemoryFileSystem();
    if (!c.namesTaken) fs.addFile("KOVA.DAT", userFile({"Ann Brown"}), 0640);
    fs.addDirectory("op");
    const std::vector<std::string> before = fs.names();
    if (c.diskFull) fs.failAlways(FileSystem::Op::Write, ENOSPC);
    const RescueOutcome out = keepUnsavedEdits(fs, s, c.home);
    EXPECT_EQ(out.kept(), !c.written.empty());
    EXPECT_EQ(rescueReport(out), c.report);
    EXPECT_EQ(fs.names(), before) << "nothing new here, no temporary file";
    if (c.written.empty()) {
      EXPECT_EQ(fs.names("op"), std::vector<std::string>{});
    } else {
      EXPECT_EQ(fs.names("op"), std::vector<std::string>{"KOVA.SAV"});
      EXPECT_EQ(fs.contents(c.written).size(), 2 * sizeof(usersrec));
      EXPECT_EQ(fs.info(c.written).mode, 0640u) << "the mode of KOVA.DAT";
    }
    EXPECT_EQ(fs.contents("KOVA.SA9"), c.namesTaken ? "earlier KOVA.SA9" : "") << "an earlier copy is kept";
    EXPECT_EQ(fs.openFiles(), 0);
  }
}

TEST(RescueCopies, OnlyRegularFilesCountAsCopiesButEveryEntryTakesItsName) {
  MemoryFileSystem fs;
  fs.addFile("KOVA.SAV", "copy");
  fs.addDirectory("KOVA.SA1");
  fs.addSpecial("KOVA.SA2", FileInfo::Kind::Fifo);
  fs.addSymlink("KOVA.SA3", "nowhere");
  fs.addFile("target", "x");
  fs.addSymlink("KOVA.SA4", "target");
  fs.addFile("kova.sa5", "copy");
  fs.addFile("Kova.Sa5", "copy");
  fs.addFile("KOVA.SA100", "not a rescue name");
  EXPECT_EQ(rescueCopies(fs), (std::vector<std::string>{"KOVA.SAV", "Kova.Sa5", "kova.sa5"}));
  EXPECT_EQ(takenRescueNameCount(fs), 6) << "KOVA.SAV to KOVA.SA5, two spellings of SA5 once";

  UserStore s;
  testing::buildList(s, {"Ann Brown"});
  EXPECT_EQ(writeRescueCopy(fs, s).written, "KOVA.SA6");
}

// A copy is offered only when it is this account's or KOVA.DAT owner's: one another account
// planted would be taken for the board's edits. It is named with its owner and left alone.
TEST(RescueCopies, OnlyCopiesOfThisAccountOrOfTheUserFilesOwnerAreOffered) {
  MemoryFileSystem fs;
  fs.accounts[4321] = "board";
  fs.addFile("KOVA.DAT", "", 0644, 4321, 4321);
  fs.addFile("KOVA.SAV", "planted", 0644, 65534, 65534);
  fs.addFile("KOVA.SA1", "the board's", 0644, 4321, 4321);
  fs.addFile("KOVA.SA2", "root's own", 0644, 0, 0);
  std::vector<std::string> others;
  EXPECT_EQ(rescueCopies(fs, &others), (std::vector<std::string>{"KOVA.SA1", "KOVA.SA2"}));
  EXPECT_EQ(others, std::vector<std::string>{"KOVA.SAV of nobody (uid 65534)"});
  EXPECT_EQ(fs.contents("KOVA.SAV"), "planted");
  EXPECT_EQ(fs.openFiles(), 0);

  EXPECT_EQ(rescueNotice({}, 3, others), "KOVA.SAV of nobody (uid 65534) left alone, not offered");
  EXPECT_EQ(rescueNotice({}, 3, {"KOVA.SAV of " + std::string(70, 'x') + " (uid 7)"}),
            "A rescue copy of another account left alone, not offered");
  EXPECT_EQ(rescueNotice({}, 3, {"KOVA.SAV of a", "KOVA.SA1 of b"}), "2 rescue copies of other accounts left alone, not offered");
  EXPECT_EQ(rescueNotice({"KOVA.SA1"}, 3, others), "KOVA.SA1 holds unsaved edits - rename it to KOVA.DAT to use them");
}

TEST(RescueNotice, SaysWhenTheNamesRunOut) {
  auto copies = [](int from, int to) {
    std::vector<std::string> names;
    for (int n = from; n <= to; ++n) names.push_back(rescueName(n));
    return names;
  };
  struct Case {
    std::vector<std::string> names;
    int taken;
    std::string notice;
  } cases[] = {
      {copies(0, 88), 89, "89 files KOVA.SAV to KOVA.SA88 hold unsaved edits - rename one to KOVA.DAT"},
      {copies(0, 89), 90, "90 files KOVA.SAV to KOVA.SA89 hold unsaved edits; only 10 rescue names left"},
      {copies(0, 98), 99, "99 files KOVA.SAV to KOVA.SA98 hold unsaved edits; only 1 rescue name left"},
      {copies(0, 99), 100, "100 files KOVA.SAV to KOVA.SA99 hold unsaved edits; no rescue name left"},
      {copies(0, 0), 95, "KOVA.SAV holds unsaved edits; only 5 rescue names left"},
      {{}, 92, "Rescue names taken by other files: only 8 rescue names left"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rescueNotice(c.names, c.taken), c.notice);
    EXPECT_LE(rescueNotice(c.names, c.taken).size(), 78u);
  }
}

TEST(RescueNotice, NamesEveryCopyInAtMostOneStatusLine) {
  struct Case {
    std::vector<std::string> names;
    std::string notice;
  } cases[] = {
      {{}, ""},
      {{"KOVA.SAV"}, kNotice},
      {{"KOVA.SA1"}, "KOVA.SA1 holds unsaved edits - rename it to KOVA.DAT to use them"},
      {{"KOVA.SAV", "KOVA.SA1"}, "KOVA.SAV and KOVA.SA1 hold unsaved edits - rename one to KOVA.DAT"},
      {{"KOVA.SAV", "KOVA.SA1", "KOVA.SA2"}, "KOVA.SAV, KOVA.SA1 and KOVA.SA2 hold unsaved edits - rename one to KOVA.DAT"},
      {{"KOVA.SAV", "KOVA.SA1", "KOVA.SA2", "KOVA.SA3", "KOVA.SA4"},
       "KOVA.SAV .SA1 .SA2 .SA3 .SA4 hold unsaved edits - rename one to KOVA.DAT"},
      {{"KOVA.SAV", "KOVA.SA1", "KOVA.SA2", "KOVA.SA3", "KOVA.SA4", "KOVA.SA5", "KOVA.SA6", "KOVA.SA7"},
       "8 files KOVA.SAV to KOVA.SA7 hold unsaved edits - rename one to KOVA.DAT"},
      // Copies with gaps between their numbers: the short form just fits in 78 characters, and
      // one that would take 79 gives way to the count.
      {{"KOVA.SAV", "KOVA.SA1", "KOVA.SA2", "KOVA.SA3", "KOVA.SA4", "KOVA.SA10"},
       "KOVA.SAV .SA1 .SA2 .SA3 .SA4 .SA10 hold unsaved edits - rename one to KOVA.DAT"},
      {{"KOVA.SAV", "KOVA.SA1", "KOVA.SA2", "KOVA.SA3", "KOVA.SA10", "KOVA.SA11"},
       "6 files KOVA.SAV to KOVA.SA11 hold unsaved edits - rename one to KOVA.DAT"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rescueNotice(c.names), c.notice);
    EXPECT_LE(rescueNotice(c.names).size(), 78u);
  }
}

// The next /EDIT shows the notice instead of the first random message; the random messages go on
// from the first draw afterwards.
TEST_F(RescueCopy, TheNextEditNamesEveryCopyInPlaceOfTheFirstRandomMessage) {
  writeFile("KOVA.DAT", userFile({"Ann Brown", "Bob Brown"}));
  struct Case {
    std::vector<std::string> files;
    std::string notice;
  } cases[] = {
      {{"KOVA.SAV"}, kNotice},
      {{"kova.sav"}, "kova.sav holds unsaved edits - rename it to KOVA.DAT to use them"},
      {{"KOVA.SA2", "KOVA.SAV"}, "KOVA.SAV and KOVA.SA2 hold unsaved edits - rename one to KOVA.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    for (const std::string& f : c.files) writeFile(f, readFile("KOVA.DAT"));
    TestApp t;
    t.sys.draws = {2};  // "I am a fish"
    EXPECT_THROW(displayrecord(*t.app), ScriptExhausted);  // stops at the first key
    EXPECT_EQ(t.row(25), " " + c.notice + std::string(80 - 1 - c.notice.size(), ' '));
    EXPECT_EQ(t.text(14, 6, 9), "Ann Brown") << "the editor opens as usual";

    TestApp u;
    u.sys.draws = {2};
    u.type("x");  // an unlisted key: the next turn draws a message
    EXPECT_THROW(displayrecord(*u.app), ScriptExhausted);
    EXPECT_EQ(u.text(1, 25, 13), " I am a fish ");
    for (const std::string& f : c.files) ::unlink(f.c_str());
  }

  TestApp t;
  t.sys.draws = {2};
  EXPECT_THROW(displayrecord(*t.app), ScriptExhausted);
  EXPECT_EQ(t.text(1, 25, 13), " I am a fish ") << "without a copy, the first message is drawn";
}

// The whole run: the terminal given back first, then the line on standard error, the signal's
// exit status.
TEST_F(RescueCopy, TheRunEndsWithALineSayingWhereTheEditsAre) {
  writeFile("KOVA.DAT", userFile({"Ann Brown"}));
  writeFile("KOVA.SAV", "earlier");
  TestApp t;
  t.type(kEditName + ext(60));
  raiseForTest(SIGHUP);
  const testing::GuardedRun run = testing::runGuardedCapturing(*t.app, {"/E"});
  raiseForTest(0);
  EXPECT_EQ(run.code, 128 + SIGHUP);
  EXPECT_EQ(run.err, "The unsaved edits are in KOVA.SA1 - rename it to KOVA.DAT to use them\n");
  EXPECT_FALSE(t.term->active());
}

// A hang-up with every rescue name taken: the run still ends as the signal, and standard error
// says that the edits are lost, or where in the home directory they went.
TEST_F(RescueCopy, AHangUpWithEveryNameTakenSaysSoOrUsesTheHomeDirectory) {
  writeFile("KOVA.DAT", userFile({"Ann Brown"}));
  for (int n = 0; n < kRescueNames; ++n) writeFile(rescueName(n), "earlier");
  ASSERT_EQ(::mkdir("home", 0700), 0);
  for (const bool withHome : {false, true}) {
    SCOPED_TRACE(withHome ? "home directory given" : "no home directory");
    TestApp t;
    if (withHome) t.sys.home = "home";
    t.type(kEditName + ext(60));
    raiseForTest(SIGHUP);
    const testing::GuardedRun run = testing::runGuardedCapturing(*t.app, {"/E"});
    raiseForTest(0);
    EXPECT_EQ(run.code, 128 + SIGHUP);
    const std::string none = "no free rescue name (KOVA.SAV to KOVA.SA99)";
    if (withHome) {
      EXPECT_EQ(run.err, "No rescue copy here: " + none +
                             "\nThe unsaved edits are in home/KOVA.SAV - move it to KOVA.DAT to use them\n");
      std::string expected = readFile("KOVA.DAT");
      expected[kNameAt + 1] = 'Z';
      EXPECT_EQ(readFile("home/KOVA.SAV"), expected);
    } else {
      EXPECT_EQ(run.err, "The unsaved edits could not be kept: " + none + "\n");
    }
    EXPECT_EQ(readFile("KOVA.SA99"), "earlier");
    EXPECT_EQ(listDir().size(), 102u) << "KOVA.DAT, the hundred names, home: no temporary file";
  }
}

TEST_F(RescueCopy, TheEditorSaysAtStartThatTheNamesRunOut) {
  writeFile("KOVA.DAT", userFile({"Ann Brown"}));
  for (int n = 0; n < 95; ++n) writeFile(rescueName(n), "earlier");
  TestApp t;
  EXPECT_THROW(displayrecord(*t.app), ScriptExhausted);
  EXPECT_EQ(t.row(25), testing::statusRow("95 files KOVA.SAV to KOVA.SA94 hold unsaved edits; only 5 rescue names left"));
}

}  // namespace
}  // namespace kova
