// The in-memory file system that the file layer's tests stand on: its faults, links and locks
// must behave as the system's do, or those tests prove nothing.
#include "memory_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

namespace kova {
namespace {

using Op = FileSystem::Op;

TEST(MemoryFileSystem, FailsExactlyTheChosenCall) {
  MemoryFileSystem fs;
  fs.addFile("F", "x");
  // Stat calls count from one and the failing one counts too: the first succeeds, the second
  // returns EIO, the third succeeds, and the total is 3.
  fs.failAt(Op::Stat, 2, EIO);
  FileInfo i;
  EXPECT_EQ(fs.stat("F", i), 0);
  EXPECT_EQ(fs.stat("F", i), EIO);
  EXPECT_EQ(fs.stat("F", i), 0);
  EXPECT_EQ(fs.calls(Op::Stat), 3);
  fs.failAlways(Op::Unlink, EROFS);
  EXPECT_EQ(fs.unlink("F"), EROFS);
  EXPECT_EQ(fs.unlink("F"), EROFS);
  // An injected error replaces the removal, so the file must outlast both attempts.
  EXPECT_TRUE(fs.exists("F"));
}

TEST(MemoryFileSystem, AFailedCloseStillLetsGoOfTheFile) {
  MemoryFileSystem fs;
  int fd = -1;
  ASSERT_EQ(fs.open("F", O_WRONLY | O_CREAT, 0644, fd), 0);
  fs.failAt(Op::Close, 1, EIO);
  // The descriptor is gone even though close reports an error, as on Linux, so callers must not
  // retry the close.
  EXPECT_EQ(fs.close(fd), EIO);
  EXPECT_EQ(fs.openFiles(), 0);
}

TEST(MemoryFileSystem, OpenFollowsLinksUnlessToldNotTo) {
  MemoryFileSystem fs;
  fs.addFile("target", "t");
  fs.addSymlink("link", "target");
  int fd = -1;
  EXPECT_EQ(fs.open("link", O_RDONLY | O_NOFOLLOW, 0, fd), ELOOP);
  // With O_CREAT, O_EXCL refuses a name that is itself a link, without following it.
  EXPECT_EQ(fs.open("link", O_WRONLY | O_CREAT | O_EXCL, 0644, fd), EEXIST);
  ASSERT_EQ(fs.open("link", O_WRONLY | O_TRUNC, 0, fd), 0);
  fs.close(fd);
  EXPECT_EQ(fs.contents("target"), "");
  fs.addSymlink("dangling", "made");
  ASSERT_EQ(fs.open("dangling", O_WRONLY | O_CREAT, 0600, fd), 0);  // as the system, it creates the target
  fs.close(fd);
  EXPECT_TRUE(fs.exists("made"));
}

TEST(MemoryFileSystem, AFifoOpenedThatWouldWaitIsAnError) {
  MemoryFileSystem fs;
  fs.addSpecial("fifo", FileInfo::Kind::Fifo);
  int fd = -1;
  // A blocking read-only open waits for a writer; throwing turns what would be a hang into a
  // visible failure.
  EXPECT_THROW(fs.open("fifo", O_RDONLY, 0, fd), std::logic_error);
  EXPECT_EQ(fs.open("fifo", O_RDONLY | O_NONBLOCK, 0, fd), 0);
}

TEST(MemoryFileSystem, HardLinksShareOneFile) {
  MemoryFileSystem fs;
  fs.addFile("A", "same");
  ASSERT_EQ(fs.link("A", "B"), 0);
  EXPECT_EQ(fs.info("A").links, 2u);
  EXPECT_EQ(fs.info("B").inode, fs.info("A").inode);
  // Unlink drops one name, not the file, so B stays and its count goes from 2 to 1.
  ASSERT_EQ(fs.unlink("A"), 0);
  EXPECT_EQ(fs.info("B").links, 1u);
  fs.hardLinksWork = false;
  EXPECT_EQ(fs.link("B", "C"), EPERM);
}

TEST(MemoryFileSystem, LocksConflictAsFlockDoes) {
  MemoryFileSystem fs;
  fs.addFile("L", "");
  int a = -1, b = -1;
  fs.open("L", O_RDWR, 0, a);
  fs.open("L", O_RDWR, 0, b);
  EXPECT_EQ(fs.tryLock(a, false), 0);
  EXPECT_EQ(fs.tryLock(b, false), 0);
  // True asks for an exclusive lock, which the shared lock held through a blocks until that
  // descriptor closes.
  EXPECT_EQ(fs.tryLock(b, true), EWOULDBLOCK);
  fs.close(a);
  EXPECT_EQ(fs.tryLock(b, true), 0);
  fs.close(b);
  // This holder has no descriptor in the test, much like another process holding the lock.
  fs.holdLock("L", false);
  fs.open("L", O_RDWR, 0, a);
  EXPECT_EQ(fs.tryLock(a, true), EWOULDBLOCK);
}

}  // namespace
}  // namespace kova
