// The system's file system: the calls whose kernel behaviour the file layer relies on.
#include "platform/files/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "test_app.h"

namespace kova {
namespace {

using testing::readFile;
using testing::ScratchDir;
using testing::writeFile;

TEST(SystemFileSystem, RenameNoReplaceRefusesAnExistingName) {
  ScratchDir dir;
  FileSystem& fs = systemFileSystem();
  writeFile("A", "a");
  writeFile("B", "b");
  // Errors come back as the errno value itself, with 0 for success. A plain rename would replace B
  // here, so its contents are checked next.
  EXPECT_EQ(fs.renameNoReplace("A", "B"), EEXIST);
  EXPECT_EQ(readFile("B"), "b");
  EXPECT_EQ(fs.renameNoReplace("A", "C"), 0);
  EXPECT_EQ(readFile("C"), "a");
  // A has become C, so the source is missing now; that is told apart from a target that exists.
  EXPECT_EQ(fs.renameNoReplace("A", "D"), ENOENT);
}

TEST(SystemFileSystem, TellsTheKindOfEveryFile) {
  ScratchDir dir;
  FileSystem& fs = systemFileSystem();
  writeFile("plain", "x");
  ASSERT_EQ(::mkdir("dir", 0755), 0);
  ASSERT_EQ(::mkfifo("fifo", 0644), 0);
  ASSERT_EQ(::symlink("plain", "link"), 0);
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The bare name is short enough for the small fixed array sun_path. The bind below then creates
  // the socket's entry in the scratch directory.
  std::strcpy(addr.sun_path, "sock");
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  struct Case {
    const char* name;
    FileInfo::Kind kind;
  } cases[] = {{"plain", FileInfo::Kind::Regular},        {"dir", FileInfo::Kind::Directory},
               {"fifo", FileInfo::Kind::Fifo},            {"link", FileInfo::Kind::SymbolicLink},
               {"sock", FileInfo::Kind::Socket},          {"/dev/null", FileInfo::Kind::CharacterDevice}};
  for (const auto& c : cases) {
    FileInfo i;
    // lstat looks at the name itself, so "link" must be reported as a symbolic link and not as the
    // file it points to.
    ASSERT_EQ(fs.lstat(c.name, i), 0) << c.name;
    EXPECT_EQ(i.kind, c.kind) << c.name;
  }
  FileInfo i;
  // stat follows the link to "plain", whose single byte "x" gives the size 1.
  ASSERT_EQ(fs.stat("link", i), 0);
  EXPECT_EQ(i.kind, FileInfo::Kind::Regular);
  EXPECT_EQ(i.size, 1u);
  ::close(sock);
}

TEST(SystemFileSystem, AFifoWithoutAWriterOpensAtOnceWithoutBlocking) {
  ScratchDir dir;
  FileSystem& fs = systemFileSystem();
  ASSERT_EQ(::mkfifo("fifo", 0644), 0);
  int fd = -1;
  // Without O_NONBLOCK, opening a FIFO for reading waits until a writer opens it, and the test
  // would hang here.
  ASSERT_EQ(fs.open("fifo", O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0, fd), 0);
  EXPECT_EQ(fs.setBlocking(fd), 0);
  // The flag is read back from the kernel, so a setBlocking that returns 0 without clearing it is
  // noticed.
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  fs.close(fd);
}

// Two descriptors of one file conflict as two processes would: the lock belongs to the open file.
TEST(SystemFileSystem, LocksNeverWait) {
  ScratchDir dir;
  FileSystem& fs = systemFileSystem();
  int a = -1, b = -1, c = -1;
  ASSERT_EQ(fs.open("KOVA.LCK", O_RDWR | O_CREAT | O_CLOEXEC, 0644, a), 0);
  ASSERT_EQ(fs.open("KOVA.LCK", O_RDWR | O_CLOEXEC, 0, b), 0);
  ASSERT_EQ(fs.open("KOVA.LCK", O_RDONLY | O_CLOEXEC, 0, c), 0);
  // The second argument asks for an exclusive lock when true and a shared one when false. While a
  // holds the exclusive lock, b is refused both kinds at once.
  EXPECT_EQ(fs.tryLock(a, true), 0);
  EXPECT_EQ(fs.tryLock(b, true), EWOULDBLOCK);
  EXPECT_EQ(fs.tryLock(b, false), EWOULDBLOCK);
  // Closing the one descriptor of this open file releases its lock, so b can take a shared one
  // next.
  fs.close(a);
  EXPECT_EQ(fs.tryLock(b, false), 0);
  EXPECT_EQ(fs.tryLock(c, false), 0);  // shared with shared; a read-only descriptor can lock too
  int d = -1;
  ASSERT_EQ(fs.open("KOVA.LCK", O_RDWR | O_CLOEXEC, 0, d), 0);
  // b and c still hold shared locks, which keep an exclusive one out.
  EXPECT_EQ(fs.tryLock(d, true), EWOULDBLOCK);
  for (int fd : {b, c, d}) fs.close(fd);
}

TEST(SystemFileSystem, ExclusiveCreationNeverFollowsALink) {
  ScratchDir dir;
  FileSystem& fs = systemFileSystem();
  writeFile("victim", "precious");
  ASSERT_EQ(::symlink("victim", "KOVA.SAV"), 0);
  ASSERT_EQ(::symlink("nowhere", "DANGLING"), 0);
  int fd = -1;
  EXPECT_EQ(fs.open("KOVA.SAV", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600, fd), EEXIST);
  // O_CREAT without O_EXCL or O_NOFOLLOW would go through this link and create "nowhere". With
  // O_EXCL the link itself counts as an existing name, wherever it points.
  EXPECT_EQ(fs.open("DANGLING", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600, fd), EEXIST);
  EXPECT_EQ(readFile("victim"), "precious");
  EXPECT_EQ(::access("nowhere", F_OK), -1);
}

TEST(SystemFileSystem, ListsADirectoryWithoutItsDots) {
  ScratchDir dir;
  FileSystem& fs = systemFileSystem();
  writeFile("b", "");
  writeFile("a", "");
  std::vector<std::string> names;
  ASSERT_EQ(fs.listDirectory(".", names), 0);
  // A directory is listed in no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(fs.listDirectory("missing", names), ENOENT);
}

}  // namespace
}  // namespace kova
