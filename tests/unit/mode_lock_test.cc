// The lock each mode run holds on the user file, against another run simulated in the fake.
#include "platform/files/mode_lock.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/errors.h"
#include "memory_file_system.h"

namespace kova {
namespace {

// The line and status a refused run ends with; code 0 when the lock was taken.
struct Refusal {
  int code = 0;
  std::string line;
};
Refusal refusalOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ProgramExit& e) {
    return Refusal{e.code(), e.line()};
  }
  return {};
}

TEST(ModeLock, SignsTheLockFileWhileHeldAndRemovesItAfter) {
  MemoryFileSystem fs;
  {
    ModeLock lock(fs, "/EDIT", true);
    EXPECT_TRUE(lock.held());
    EXPECT_EQ(fs.contents("KOVA.LCK"), "/EDIT 4242\n");
  }
  EXPECT_FALSE(fs.exists("KOVA.LCK"));
  EXPECT_EQ(fs.openFiles(), 0);
}

// The run before may take its lock file away between our opening it and locking it: the lock we
// got is then on a file nobody else can find, so a new one is made and locked instead.
TEST(ModeLock, ALockFileRemovedWhileItWasBeingLockedIsMadeAgain) {
  MemoryFileSystem fs;
  fs.addFile("KOVA.LCK", "/EDIT 77\n");
  bool removed = false;
  fs.beforeCall = [&](MemoryFileSystem::Op op, const std::string&) {
    if (op != MemoryFileSystem::Op::TryLock || removed) return;
    removed = true;
    fs.unlink("KOVA.LCK");  // the other run, done, removes its file
  };
  ModeLock lock(fs, "/EDIT", true);
  EXPECT_TRUE(removed);
  EXPECT_TRUE(lock.held());
  EXPECT_EQ(fs.contents("KOVA.LCK"), "/EDIT 4242\n");
  fs.beforeCall = nullptr;
  EXPECT_EQ(refusalOf([&] { ModeLock second(fs, "/MAINT", true); }).code, kInUseExitStatus);
}

TEST(ModeLock, ARunThatFindsItHeldIsRefusedAndNamesTheHolder) {
  struct Case {
    std::string holderMode;
    bool holderExclusive;
    bool exclusive;
    std::string line;  // empty: this run gets the lock
  } cases[] = {
      {"/EDIT 1234", true, true, "KOVA.DAT is in use by another kova (/EDIT, process 1234)"},
      {"/MAINT 77", true, false, "KOVA.DAT is in use by another kova (/MAINT, process 77)"},
      {"/CONVERT 9", false, true, "KOVA.DAT is in use by another kova (/CONVERT, process 9)"},
      {"/CONVERT 9", false, false, ""},  // two exports read side by side
      {"garbage", true, true, "KOVA.DAT is in use by another kova"},
  };
  for (const auto& c : cases) {
    MemoryFileSystem fs;
    fs.addFile("KOVA.LCK", c.holderMode + "\n");
    fs.holdLock("KOVA.LCK", c.holderExclusive);
    Refusal r = refusalOf([&] { ModeLock lock(fs, "/EDIT", c.exclusive); });
    EXPECT_EQ(r.line, c.line) << c.holderMode;
    EXPECT_EQ(r.code, c.line.empty() ? 0 : kInUseExitStatus) << c.holderMode;
    EXPECT_TRUE(fs.exists("KOVA.LCK")) << "the holder's file stays: " << c.holderMode;
    if (!c.line.empty()) {
      EXPECT_EQ(fs.contents("KOVA.LCK"), c.holderMode + "\n");
    }
    EXPECT_EQ(fs.openFiles(), 0);
  }
}

// A lock file nobody holds is left from a killed run: it goes, and a new one of our own names us.
TEST(ModeLock, AStaleLockFileOfAKilledRunIsReplacedByOneOfOurOwn) {
  MemoryFileSystem fs;
  fs.addFile("kova.lck", "/MAINT 1\n");
  {
    ModeLock lock(fs, "/MAINT", true);
    EXPECT_EQ(fs.names(), std::vector<std::string>{"KOVA.LCK"});
    EXPECT_EQ(fs.contents("KOVA.LCK"), "/MAINT 4242\n");
  }
  EXPECT_EQ(fs.names(), std::vector<std::string>{});
}

// What the refusal says, and that nothing was written: the code and the line of a RunError.
struct Refused {
  int code = 0;
  std::string hint;
};
Refused refusedBy(const std::function<void()>& f) {
  try {
    f();
  } catch (const RunError& e) {
    return Refused{e.code(), e.hint()};
  }
  return {};
}

// KOVA.LCK planted as another name of a file, as another account's file, or unreadable: the run
// is refused with 5 and a line, and the file is neither written nor truncated.
TEST(ModeLock, ALockFileThatCouldBeSomeOtherFileIsRefusedAndLeftAlone) {
  const std::string records(545, 'r');
  struct Case {
    const char* what;
    std::function<void(MemoryFileSystem&)> plant;
    std::string hint;
  } cases[] = {
      {"a hard link of KOVA.DAT", [](MemoryFileSystem& fs) { fs.addHardLink("KOVA.DAT", "KOVA.LCK"); },
       "KOVA.LCK has other names (hard links), so it is some other file - remove it if no kova runs"},
      {"a hard link of the answers", [](MemoryFileSystem& fs) {
         fs.addFile("NEWUSER2.1", "<---New User--->\r\n", 0644, 0, 0);
         fs.addHardLink("NEWUSER2.1", "KOVA.LCK");
       }, "KOVA.LCK has other names (hard links), so it is some other file - remove it if no kova runs"},
      {"mode 000, planted by another account", [](MemoryFileSystem& fs) {
         fs.privileged = false;
         fs.uid = fs.gid = 1000;
         fs.setMode(".", 01777);
         fs.addFile("KOVA.LCK", "", 0, 1000, 1000);
       }, "KOVA.LCK is there but may not be opened, so the run could not be kept from another's - remove it if no kova runs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    fs.addFile("KOVA.DAT", records, 0644, 0, 0);
    c.plant(fs);
    const std::string before = fs.contents("KOVA.LCK");
    const std::vector<std::string> names = fs.names();
    for (bool exclusive : {true, false}) {
      Refused r = refusedBy([&] { ModeLock lock(fs, exclusive ? "/EDIT" : "/CONVERT", exclusive); });
      EXPECT_EQ(r.code, 5);
      EXPECT_EQ(r.hint, c.hint);
      EXPECT_EQ(fs.contents("KOVA.LCK"), before);
      EXPECT_EQ(fs.contents("KOVA.DAT"), records);
      EXPECT_EQ(fs.names(), names);
      EXPECT_EQ(fs.openFiles(), 0);
    }
  }
}

// What killed runs left: the temporary files of kova's own names are removed once the lock is
// held where they are this account's and their process no longer runs; the others are named on
// one line, and names of any other shape are not looked at.
TEST(ModeLock, RemovesTheLeftoversOfDeadRunsAndNamesTheRest) {
  MemoryFileSystem fs;
  fs.addDirectory("board");
  fs.addFile("board/KOVA.DAT", "", 0644, 0, 0);
  fs.addSymlink("KOVA.DAT", "board/KOVA.DAT");
  fs.otherProcesses = {88};
  const std::vector<std::string> dead = {".KOVA.DAT.tmp77-abcDEF", ".KOVA.SAV.tmp55", ".kova.dat.tmp56-3",
                                         ".KOVA.SA12.tmp57-q8ZcLw", ".NEWUSER2.1.tmp58-zzzzzz",
                                         "board/.KOVA.BAK.tmp59-AbCdEf", ".KOVA.SA99.tmp60-abcdef"};
  const std::vector<std::string> untouched = {".KOVA.BAK.tmp88-xyzXYZ", ".KOVA.DAT.tmp99-aaaaaa", ".OTHER.tmp1-abcdef",
                                              "KOVA.DAT.tmp1", ".KOVA.DAT.tmpx", ".KOVA.DAT.tmp3-a.b",
                                              ".KOVA.SA100.tmp61-abcdef"};  // no rescue name
  for (const std::string& n : dead) fs.addFile(n, "x", 0600, 0, 0);
  for (const std::string& n : untouched) fs.addFile(n, "x", 0600, 0, 0);
  fs.setOwner(".KOVA.DAT.tmp99-aaaaaa", 65534, 65534);
  ModeLock lock(fs, "/MAINT", true);
  for (const std::string& n : dead) EXPECT_TRUE(fs.exists(n)) << n << ": taking the lock removes nothing";
  EXPECT_EQ(lock.clearLeftovers(),
            "Left alone from other kova runs: .KOVA.BAK.tmp88-xyzXYZ (process 88 runs), .KOVA.DAT.tmp99-aaaaaa (of nobody)");
  for (const std::string& n : dead) EXPECT_FALSE(fs.exists(n)) << n;
  for (const std::string& n : untouched) EXPECT_TRUE(fs.exists(n)) << n;
}

// A lock file the board's account made (owned as KOVA.DAT is) serves a root run as well.
TEST(ModeLock, ALockFileOfTheUserFilesOwnerIsUsed) {
  MemoryFileSystem fs;
  fs.addFile("KOVA.DAT", "", 0660, 65534, 65533);
  fs.addFile("KOVA.LCK", "/CONVERT 9\n", 0660, 65534, 65533);
  fs.holdLock("KOVA.LCK", false);
  ModeLock lock(fs, "/CONVERT", false);
  EXPECT_TRUE(lock.held());
  EXPECT_EQ(fs.contents("KOVA.LCK"), "/CONVERT 9\n") << "shared with its holder, and not written";
}

// Where the directory cannot be written in, a lock file that is there still locks (read only).
TEST(ModeLock, InADirectoryWeMayNotWriteALockFileThereStillLocks) {
  MemoryFileSystem fs;
  fs.addFile("KOVA.DAT", "", 0644, 0, 0);
  fs.addFile("KOVA.LCK", "/EDIT 1234\n", 0644, 0, 0);
  fs.privileged = false;
  fs.uid = 1000;
  fs.holdLock("KOVA.LCK", true);
  EXPECT_EQ(refusalOf([&] { ModeLock lock(fs, "/MAINT", true); }).code, kInUseExitStatus);
}

// The lock lies beside the file at the end of KOVA.DAT's links: a second name of the user file in
// another directory shares its lock.
TEST(ModeLock, LiesBesideTheFileTheLinksLeadTo) {
  MemoryFileSystem fs;
  fs.addDirectory("board");
  fs.addFile("board/KOVA.DAT", "", 0644, 0, 0);
  fs.addSymlink("KOVA.DAT", "board/KOVA.DAT");
  {
    ModeLock lock(fs, "/EDIT", true);
    EXPECT_EQ(fs.contents("board/KOVA.LCK"), "/EDIT 4242\n");
    EXPECT_FALSE(fs.exists("KOVA.LCK"));
  }
  fs.addFile("board/KOVA.LCK", "/EDIT 77\n", 0644, 0, 0);
  fs.holdLock("board/KOVA.LCK", true);
  Refusal r = refusalOf([&] { ModeLock lock(fs, "/MAINT", true); });
  EXPECT_EQ(r.line, "KOVA.DAT is in use by another kova (/EDIT, process 77)");
}

// A KOVA.DAT link is followed only when it is ours or its owner also owns what it points to; in a
// sticky directory that everybody may write in, only when it is ours or the directory owner's
// besides. Another's is refused with 5 and a line naming it, its owner and its target's owner,
// before anything is made.
TEST(ModeLock, AUserFileLinkOfAnotherAccountIsFollowedOnlyToItsOwnFile) {
  auto sticky = [](const std::string& fileOwner) {
    return "KOVA.DAT is a symbolic link of nobody (uid 65534) to a file of " + fileOwner +
           " in a sticky directory that everybody may write in; only links of root (uid 0) or of the directory's "
           "owner are followed there";
  };
  const std::string stranger = "KOVA.DAT is a symbolic link of nobody (uid 65534) to a file of root (uid 0); a link of "
                               "another account is followed only to what that account owns";
  struct Case {
    unsigned dirMode;
    std::uint32_t dirOwner, linkOwner, fileOwner;
    std::string refusal;  // empty: followed
  } cases[] = {
      {01777, 0, 65534, 0, sticky("root (uid 0)")},            // planted by nobody in root's shared directory
      {01777, 0, 65534, 65534, sticky("nobody (uid 65534)")},  // to its own file, but planted there all the same
      {01777, 0, 0, 0, ""},                                    // our own
      {01777, 65534, 65534, 65534, ""},                        // the directory owner's, to its own file
      {01777, 65534, 65534, 0, stranger},                      // the directory owner's, to a file of root's
      {0755, 65534, 65534, 0, stranger},                       // the board's own directory, to a file of root's
      {0755, 65534, 65534, 65534, ""},                         // the board's link to the board's file
      {02775, 0, 65534, 0, stranger},                          // a group member's link in a group directory
      {0777, 0, 65534, 0, stranger},                           // not sticky: the owner rule still holds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dirMode) + " dir " + std::to_string(c.dirOwner) + " link " +
                 std::to_string(c.linkOwner) + " file " + std::to_string(c.fileOwner));
    MemoryFileSystem fs;
    fs.addDirectory("target");
    fs.setMode("target", 0700);
    fs.setOwner("target", c.fileOwner, c.fileOwner);
    fs.addFile("target/precious", "secret", 0600, c.fileOwner, c.fileOwner);
    fs.addSymlink("KOVA.DAT", "target/precious", c.linkOwner);
    fs.setMode(".", c.dirMode);
    fs.setOwner(".", c.dirOwner, c.dirOwner);
    Refused r = refusedBy([&] { ModeLock lock(fs, "/MAINT", true); });
    if (c.refusal.empty()) {
      EXPECT_EQ(r.code, 0);
      continue;
    }
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(r.hint, c.refusal);
    EXPECT_EQ(fs.names(), (std::vector<std::string>{"KOVA.DAT", "target"}));
    EXPECT_EQ(fs.names("target"), std::vector<std::string>{"precious"});
    EXPECT_EQ(fs.contents("target/precious"), "secret");
    EXPECT_EQ(fs.openFiles(), 0);
  }
}

// A lock file that nobody holds is only ever opened for reading, so whose it is does not matter:
// another account's stops no run. Root takes it away and makes its own; an account that may not
// remove it (a shared sticky directory) locks it as it is and writes nothing into it.
TEST(ModeLock, ALockFileOfAnotherAccountThatNobodyHoldsStopsNoRun) {
  for (bool privileged : {true, false}) {
    SCOPED_TRACE(privileged ? "root" : "an account of its own");
    MemoryFileSystem fs;
    fs.privileged = privileged;
    if (!privileged) {
      fs.uid = fs.gid = 1000;
      fs.setMode(".", 01777);
    }
    fs.addFile("KOVA.DAT", "", 0644, fs.uid, fs.gid);
    fs.addFile("KOVA.LCK", "", 0644, 65534, 65534);
    for (bool exclusive : {true, false}) {
      Refused r = refusedBy([&] {
        ModeLock lock(fs, exclusive ? "/EDIT" : "/CHECK", exclusive);
        EXPECT_TRUE(lock.held());
        EXPECT_EQ(fs.contents("KOVA.LCK"), privileged ? (exclusive ? "/EDIT 4242\n" : "/CHECK 4242\n") : "");
      });
      EXPECT_EQ(r.code, 0);
      EXPECT_EQ(fs.openFiles(), 0);
      if (!privileged) {
        EXPECT_EQ(fs.info("KOVA.LCK").uid, 65534u);
      }
    }
  }
}

// The run that held the lock removes KOVA.LCK between our open and our look at it: that is no
// file "with other names", it is taken again under a new one.
TEST(ModeLock, ALockFileThatVanishedBetweenOpenAndLookIsTakenAgain) {
  MemoryFileSystem fs;
  fs.addFile("KOVA.DAT", "", 0644, 0, 0);
  fs.addFile("KOVA.LCK", "/EDIT 77\n", 0644, 0, 0);
  bool removed = false;
  fs.beforeCall = [&](FileSystem::Op op, const std::string&) {
    if (op == FileSystem::Op::Fstat && !removed && fs.openFiles() > 1) {
      removed = true;
      fs.unlink("KOVA.LCK");
    }
  };
  Refused r = refusedBy([&] {
    ModeLock lock(fs, "/MAINT", true);
    EXPECT_TRUE(lock.held());
    EXPECT_EQ(fs.contents("KOVA.LCK"), "/MAINT 4242\n");
  });
  EXPECT_TRUE(removed);
  EXPECT_EQ(r.code, 0) << r.hint;
}

TEST(ModeLock, AnotherSharedHolderKeepsTheFile) {
  MemoryFileSystem fs;
  ModeLock first(fs, "/CONVERT", false);
  { ModeLock second(fs, "/CONVERT", false); }
  EXPECT_TRUE(fs.exists("KOVA.LCK"));
}

TEST(ModeLock, ANewLockFileTakesTheUserFilesAttributes) {
  MemoryFileSystem fs;
  fs.addFile("KOVA.DAT", "", 0660, 65534, 65533);
  ModeLock lock(fs, "/EDIT", true);
  const FileInfo i = fs.info("KOVA.LCK");
  EXPECT_EQ(i.mode, 0660u);
  EXPECT_EQ(i.uid, 65534u);
  EXPECT_EQ(i.gid, 65533u);
}

TEST(ModeLock, ALockFileThatIsNoRegularFileIsRefused) {
  for (FileInfo::Kind kind : {FileInfo::Kind::Fifo, FileInfo::Kind::Socket, FileInfo::Kind::SymbolicLink}) {
    MemoryFileSystem fs;
    fs.addFile("victim", "precious");
    if (kind == FileInfo::Kind::SymbolicLink) fs.addSymlink("KOVA.LCK", "victim");
    else fs.addSpecial("KOVA.LCK", kind);
    try {
      ModeLock lock(fs, "/EDIT", true);
      ADD_FAILURE() << describeKind(kind) << " was taken as the lock file";
    } catch (const RunError& e) {
      EXPECT_EQ(e.code(), 5);
      EXPECT_EQ(e.hint(), std::string("KOVA.LCK is ") + describeKind(kind) + ", not a regular file");
    }
    EXPECT_EQ(fs.contents("victim"), "precious");
    EXPECT_EQ(fs.openFiles(), 0);
  }
}

TEST(ModeLock, InADirectoryWeMayNotWriteTheRunGoesOnWithoutOne) {
  MemoryFileSystem fs;
  fs.privileged = false;
  fs.uid = 1000;
  ModeLock lock(fs, "/EDIT", true);
  EXPECT_FALSE(lock.held());
  EXPECT_FALSE(fs.exists("KOVA.LCK"));
}

// The lock of a mode that changes nothing: never a lock file made, signed or removed, yet refused
// while a writing mode holds the one that is there.
TEST(ModeLock, WithoutATraceTheLockFileIsOnlyLookedAt) {
  {
    MemoryFileSystem fs;
    { ModeLock lock(fs, "/CHECK", false, true); }
    EXPECT_FALSE(fs.exists("KOVA.LCK"));
  }
  {
    MemoryFileSystem fs;
    fs.addFile("KOVA.LCK", "/CONVERT 9\n");
    fs.addFile(".KOVA.DAT.tmp77-abcDEF", "x", 0600, 0, 0);  // of a run that was killed
    fs.holdLock("KOVA.LCK", false);
    {
      ModeLock lock(fs, "/CHECK", false, true);
      EXPECT_TRUE(lock.held());
      EXPECT_EQ(lock.clearLeftovers(), "");
    }
    EXPECT_EQ(fs.contents("KOVA.LCK"), "/CONVERT 9\n");
    EXPECT_TRUE(fs.exists(".KOVA.DAT.tmp77-abcDEF"));
    EXPECT_EQ(fs.openFiles(), 0);
  }
  {
    // One left by a killed run, held by nobody: locked, and left as it was found.
    MemoryFileSystem fs;
    fs.addFile("KOVA.LCK", "/EDIT 77\n");
    {
      ModeLock lock(fs, "/CHECK", false, true);
      EXPECT_TRUE(lock.held());
    }
    EXPECT_EQ(fs.contents("KOVA.LCK"), "/EDIT 77\n");
    EXPECT_EQ(fs.openFiles(), 0);
  }
  {
    MemoryFileSystem fs;
    fs.addFile("KOVA.LCK", "/EDIT 1234\n");
    fs.holdLock("KOVA.LCK", true);
    Refusal r = refusalOf([&] { ModeLock lock(fs, "/CHECK", false, true); });
    EXPECT_EQ(r.code, kInUseExitStatus);
    EXPECT_EQ(r.line, "KOVA.DAT is in use by another kova (/EDIT, process 1234)");
    EXPECT_EQ(fs.contents("KOVA.LCK"), "/EDIT 1234\n");
  }
}

}  // namespace
}  // namespace kova
