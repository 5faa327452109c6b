// The lock each mode run holds on the user file, against another run simulated in the fake.
#include "store/mode_lock.h"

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

TEST(ModeLock, AStaleLockFileOfAKilledRunIsTakenOver) {
  MemoryFileSystem fs;
  fs.addFile("kova.lck", "/MAINT 1\n");
  {
    ModeLock lock(fs, "/MAINT", true);
    EXPECT_EQ(fs.contents("kova.lck"), "/MAINT 4242\n");
  }
  EXPECT_EQ(fs.names(), std::vector<std::string>{});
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
    fs.holdLock("KOVA.LCK", false);
    {
      ModeLock lock(fs, "/CHECK", false, true);
      EXPECT_TRUE(lock.held());
    }
    EXPECT_EQ(fs.contents("KOVA.LCK"), "/CONVERT 9\n");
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
