// A file system held in memory for tests: files, directories, symbolic links, hard links and
// special files, with any chosen call made to fail with a chosen errno.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/files/file_system.h"

namespace kova {

class MemoryFileSystem final : public FileSystem {
 public:
  MemoryFileSystem();

  // Setting up. Parent directories must exist ("." always does).
  void addFile(const std::string& path, std::string bytes, unsigned mode = 0644, std::uint32_t uid = 0,
               std::uint32_t gid = 0);
  void addDirectory(const std::string& path);
  // A link of the caller's account, or of `owner` where given.
  void addSymlink(const std::string& path, const std::string& target);
  void addSymlink(const std::string& path, const std::string& target, std::uint32_t owner);
  void addSpecial(const std::string& path, FileInfo::Kind kind);  // a device, FIFO or socket
  void addHardLink(const std::string& existing, const std::string& path);
  void setOwner(const std::string& path, std::uint32_t owner, std::uint32_t group);
  void setMode(const std::string& path, unsigned mode);  // the name itself: a directory's sticky bit, say

  // Looking at the result.
  bool exists(const std::string& path) const;         // the name itself, links not followed
  std::string contents(const std::string& path) const;  // follows links; "" when missing
  FileInfo info(const std::string& path) const;        // the name itself; throws when missing
  std::vector<std::string> names(const std::string& dir = ".") const;  // sorted
  int openFiles() const { return static_cast<int>(open_.size()); }
  int calls(Op op) const { return calls_[static_cast<int>(op)]; }

  // Faults: the `nth` call of `op` from now on (1 = the next) fails with `err`.
  void failAt(Op op, int nth, int err);
  // Every call of `op` from now on fails with `err`.
  void failAlways(Op op, int err);
  // Called before every call, with its kind and path (empty for calls on an open file; for a call
  // on an entry of an open directory, the path of that entry).
  std::function<void(Op, const std::string&)> beforeCall;
  // Another program's move between a check and a use: right before the `nth` call of `op` from now
  // on, the entries `a` and `b` change places (as renameat2 with RENAME_EXCHANGE does; one of
  // them may be missing, which makes it a rename).
  void swapAt(Op op, int nth, const std::string& a, const std::string& b);

  // The caller: privileged (root) may give files away and write anything; otherwise it is uid/gid.
  bool privileged = true;
  std::uint32_t uid = 0, gid = 0;
  std::vector<std::uint32_t> otherGroups;  // groups besides gid that the caller may give a file of its own
  unsigned umask = 022;
  long pid = 4242;
  std::set<long> otherProcesses;  // the processes besides this one that run now
  // What randomNumber() gives next; once used up, a fixed sequence of its own.
  std::deque<std::uint64_t> randomNumbers;
  std::map<std::uint32_t, std::string> accounts{{0, "root"}, {65534, "nobody"}};
  bool hardLinksWork = true;  // false: link() fails with EPERM, as on file systems without them
  // true: readAt() reads at an offset, from any thread (one at a time), counted and failed as a read
  // (Op::Read); false: it is not offered (ENOSYS), as where a file system reads only in order.
  bool readsAtOffsets = false;

  // FileSystem
  int open(const std::string& path, int flags, unsigned mode, int& fd) override;
  int read(int fd, void* buf, std::size_t n, std::size_t& got) override;
  int readAt(int fd, void* buf, std::size_t n, std::uint64_t offset, std::size_t& got) override;
  int write(int fd, const void* buf, std::size_t n, std::size_t& put) override;
  int waitWritable(int fd) override;
  int fsync(int fd) override;
  int close(int fd) override;
  int fstat(int fd, FileInfo& info) override;
  int stat(const std::string& path, FileInfo& info) override;
  int lstat(const std::string& path, FileInfo& info) override;
  int readLink(const std::string& path, std::string& target) override;
  int rename(const std::string& from, const std::string& to) override;
  int renameNoReplace(const std::string& from, const std::string& to) override;
  int link(const std::string& from, const std::string& to) override;
  int unlink(const std::string& path) override;
  int listDirectory(const std::string& dir, std::vector<std::string>& names) override;
  int fchmod(int fd, unsigned mode) override;
  int fchown(int fd, long uid, long gid) override;
  int setBlocking(int fd) override;
  int syncDirectory(const std::string& dir) override;
  int mayWrite(const std::string& path) override;
  int tryLock(int fd, bool exclusive) override;
  int truncate(int fd, std::uint64_t size) override;
  int openDirectory(const std::string& path, int& fd) override;
  int openDirectoryAt(int dir, const std::string& name, int& fd) override;
  int openAt(int dir, const std::string& name, int flags, unsigned mode, int& fd) override;
  int statAt(int dir, const std::string& name, FileInfo& info) override;
  int readLinkAt(int dir, const std::string& name, std::string& target) override;
  int renameAt(int fromDir, const std::string& from, int toDir, const std::string& to, bool replace) override;
  int linkAt(int fromDir, const std::string& from, int toDir, const std::string& to) override;
  int unlinkAt(int dir, const std::string& name) override;
  int listDirectoryAt(int dir, std::vector<std::string>& names) override;
  int syncDirectoryAt(int dir) override;
  int mayWriteAt(int dir, const std::string& name) override;
  void startWriteback(int, std::uint64_t, std::uint64_t) override {}
  unsigned creationMask() override { return umask; }
  long processId() override { return pid; }
  std::uint32_t userId() override { return uid; }
  bool processRuns(long p) override { return p == pid || otherProcesses.count(p) != 0; }
  std::uint64_t randomNumber() override;
  std::string accountName(std::uint32_t id) override;

  // A descriptor such as standard output (a pipe or a terminal, not a file of the file system, and
  // not counted by openFiles): what is written to it collects in `written`. Each write takes at
  // most `takesAtOnce` bytes; with a `room` (a non-blocking one) it takes that many and then
  // refuses with EAGAIN until waitWritable() is called, which gives it `room` again. Once
  // `readerGone`, writes fail with EPIPE.
  struct Stream {
    std::string written;
    std::size_t takesAtOnce = static_cast<std::size_t>(-1);
    std::size_t room = 0;  // 0: blocking
    bool readerGone = false;
    std::size_t left = 0;  // of `room`, until the next wait
    int waits = 0;         // waitWritable calls
  };
  int addStream(std::size_t takesAtOnce = static_cast<std::size_t>(-1), std::size_t room = 0);
  Stream& stream(int fd) { return streams_.at(fd); }
  const Stream& stream(int fd) const { return streams_.at(fd); }

  // Another process's advisory lock on a file, for tests of a second run.
  void holdLock(const std::string& path, bool exclusive);

 private:
  struct Node {
    FileInfo info;
    std::string data;         // contents, or a link's target
    int exclusiveLocks = 0;   // held through open files or holdLock
    int sharedLocks = 0;
  };
  struct OpenFile {
    std::shared_ptr<Node> node;
    std::uint64_t pos = 0;
    int flags = 0;
    int lock = 0;  // 0 none, 1 shared, 2 exclusive
  };
  struct Fault {
    int countdown = 0;  // fails when it reaches 1; 0: always
    int err = 0;
  };
  struct Swap {
    Op op;
    int countdown;
    std::string a, b;
  };
  // The path of an entry of the open directory `dir`: 0, EBADF (no open directory), ENOENT (the
  // directory is gone, or ".." of the top).
  int entryPath(int dir, const std::string& name, std::string& path) const;
  int openDirectoryNode(const std::string& path, int& fd);
  // Puts the entry `from` (and, for a directory, everything in it) under the name `to`.
  void moveEntry(const std::string& from, const std::string& to);

  std::unique_ptr<std::mutex> readAtMutex_ = std::make_unique<std::mutex>();  // readAt may be called from threads
  int enter(Op op, const std::string& path);  // counts the call, runs the hook, takes a fault
  static std::string normal(const std::string& path);
  static std::string parentOf(const std::string& path);
  std::shared_ptr<Node> find(const std::string& path) const;
  // Follows links to the end: 0, ENOENT (with `final` the missing name), ELOOP.
  int resolve(const std::string& path, bool followLast, std::string& final) const;
  int checkParent(const std::string& path) const;
  bool mayRemove(const std::string& path) const;
  std::shared_ptr<Node> make(FileInfo::Kind kind, unsigned mode);
  void changed(Node& n) { n.info.ctimeNs = (clock_ += 1000); }  // the inode changed (not its data)
  void modified(Node& n) { n.info.mtimeNs = n.info.ctimeNs = (clock_ += 1000); }
  OpenFile* file(int fd);

  std::map<std::string, std::shared_ptr<Node>> entries_;
  std::map<int, OpenFile> open_;
  std::map<int, Stream> streams_;
  std::vector<std::vector<Fault>> faults_;
  std::vector<Swap> swaps_;
  std::vector<int> calls_;
  int nextFd_ = 3;
  std::uint64_t nextInode_ = 100;
  std::int64_t clock_ = 1000000000;
  std::uint64_t random_ = 0x9e3779b97f4a7c15u;
};

}  // namespace kova
