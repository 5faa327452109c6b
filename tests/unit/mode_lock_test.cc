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
      {"another account's", [](MemoryFileSystem& fs) { fs.addFile("KOVA.LCK", "/EDIT 1\n", 0644, 65534, 65534); },
       "KOVA.LCK belongs to nobody, neither to this account nor to the owner of KOVA.DAT - remove it if no kova runs"},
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
                                         "board/.KOVA.BAK.tmp59-AbCdEf"};
  const std::vector<std::string> untouched = {".KOVA.BAK.tmp88-xyzXYZ", ".KOVA.DAT.tmp99-aaaaaa", ".OTHER.tmp1-abcdef",
                                              "KOVA.DAT.tmp1", ".KOVA.DAT.tmpx", ".KOVA.DAT.tmp3-a.b"};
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

// In a sticky directory that everybody may write in, a KOVA.DAT link is followed only when it is
// ours or the directory owner's; another's is refused with 5 and a line naming it and its owner,
// before anything is made.
TEST(ModeLock, APlantedUserFileLinkInASharedStickyDirectoryIsRefused) {
  struct Case {
    unsigned dirMode;
    std::uint32_t dirOwner, linkOwner;
    bool followed;
  } cases[] = {
      {01777, 0, 65534, false},     // planted by nobody in root's shared directory
      {01777, 0, 0, true},          // our own
      {01777, 65534, 65534, true},  // the directory owner's
      {0777, 0, 65534, true},       // not sticky: the kernel's rule does not apply
      {01775, 0, 65534, true},      // not writable by everybody
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dirMode) + " " + std::to_string(c.linkOwner));
    MemoryFileSystem fs;
    fs.addDirectory("root-only");
    fs.addFile("root-only/precious", "secret", 0600, 0, 0);
    fs.addSymlink("KOVA.DAT", "root-only/precious");
    fs.setOwner("KOVA.DAT", c.linkOwner, c.linkOwner);
    fs.setMode(".", c.dirMode);
    fs.setOwner(".", c.dirOwner, c.dirOwner);
    Refused r = refusedBy([&] { ModeLock lock(fs, "/MAINT", true); });
    if (c.followed) {
      EXPECT_EQ(r.code, 0);
      continue;
    }
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(r.hint, "KOVA.DAT is a symbolic link of nobody (uid 65534) in a sticky directory that everybody may write "
                      "in; only links of root (uid 0) or of the directory's owner are followed there");
    EXPECT_EQ(fs.names(), (std::vector<std::string>{"KOVA.DAT", "root-only"}));
    EXPECT_EQ(fs.names("root-only"), std::vector<std::string>{"precious"});
    EXPECT_EQ(fs.contents("root-only/precious"), "secret");
  }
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
