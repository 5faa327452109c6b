// The few file-system calls the file layer makes, behind an interface: the system's own, or an
// in-memory one (memory_file_system.h) that tests can make fail at any chosen call.
#pragma once

#include <cstddef>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace kova {

// What the file system tells about one file, in the terms the file layer needs.
struct FileInfo {
  enum class Kind { Regular, Directory, SymbolicLink, CharacterDevice, BlockDevice, Fifo, Socket };
  Kind kind = Kind::Regular;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t mtimeNs = 0;  // modification time, nanoseconds since the epoch
  std::int64_t ctimeNs = 0;  // inode change time: set by every change, and never settable back
  std::uint32_t mode = 0;    // permission bits (07777)
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::uint64_t links = 1;
};

// Which file a name stood for, and in which state as far as the file system shows it: another
// program's replace changes device or inode, a write in place the size or the modification time,
// and the change time also catches a write whose size and modification time were set back.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t mtimeNs = 0;
  std::int64_t ctimeNs = 0;
  bool operator==(const FileIdentity&) const = default;
};

inline FileIdentity identityOf(const FileInfo& info) {
  return FileIdentity{info.device, info.inode, info.size, info.mtimeNs, info.ctimeNs};
}

// "a directory", "a FIFO", ...: for messages that say why a file is refused.
const char* describeKind(FileInfo::Kind kind);

// Every call returns 0 or the errno value of its failure; nothing here throws. Flags of open() are
// the system's O_* flags. Paths are relative to the current directory unless they start with "/".
class FileSystem {
 public:
  // Each kind of call, so that a fake can be told which one to fail.
  enum class Op {
    Open, Read, Write, Fsync, Close, Fstat, Stat, Lstat, ReadLink, Rename, RenameNoReplace, Link,
    Unlink, ListDirectory, Fchmod, Fchown, SetBlocking, SyncDirectory, MayWrite, TryLock, Truncate, WaitWritable,
    OpenDirectory, Count
  };

  virtual ~FileSystem() = default;
  virtual int open(const std::string& path, int flags, unsigned mode, int& fd) = 0;
  // `got` 0 with result 0 is the end of the file.
  virtual int read(int fd, void* buf, std::size_t n, std::size_t& got) = 0;
  // One write as the system makes it: `put` may be fewer than `n`. Callers use writeAll
  // (write_all.h), which writes the rest.
  virtual int write(int fd, const void* buf, std::size_t n, std::size_t& put) = 0;
  // Waits until `fd`, which refused a write with EAGAIN (a descriptor another program made
  // non-blocking), takes bytes again; EINTR when a signal cut the wait short.
  virtual int waitWritable(int fd) = 0;
  // Reads at byte `offset` without moving the file's position, so that several threads may read
  // pieces of one open file side by side. ENOSYS where the file system cannot (then a pass reads
  // in order instead).
  virtual int readAt(int fd, void* buf, std::size_t n, std::uint64_t offset, std::size_t& got) {
    (void)fd, (void)buf, (void)n, (void)offset;
    got = 0;
    return ENOSYS;
  }
  virtual int fsync(int fd) = 0;
  virtual int close(int fd) = 0;
  virtual int fstat(int fd, FileInfo& info) = 0;
  virtual int stat(const std::string& path, FileInfo& info) = 0;   // follows symbolic links
  virtual int lstat(const std::string& path, FileInfo& info) = 0;  // describes a link itself
  virtual int readLink(const std::string& path, std::string& target) = 0;
  virtual int rename(const std::string& from, const std::string& to) = 0;  // replaces `to`
  virtual int renameNoReplace(const std::string& from, const std::string& to) = 0;  // EEXIST
  virtual int link(const std::string& from, const std::string& to) = 0;
  virtual int unlink(const std::string& path) = 0;
  // The entry names of a directory, without "." and "..", in no particular order.
  virtual int listDirectory(const std::string& dir, std::vector<std::string>& names) = 0;
  virtual int fchmod(int fd, unsigned mode) = 0;
  virtual int fchown(int fd, long uid, long gid) = 0;  // -1 leaves that one as it is
  virtual int setBlocking(int fd) = 0;                 // clears O_NONBLOCK
  virtual int syncDirectory(const std::string& dir) = 0;
  virtual int mayWrite(const std::string& path) = 0;  // whether this process may write the file
  // An advisory lock on the open file, never waiting: EWOULDBLOCK while another process holds one
  // that conflicts. Released when the file is closed.
  virtual int tryLock(int fd, bool exclusive) = 0;
  virtual int truncate(int fd, std::uint64_t size) = 0;

  // Calls on one entry `name` (a single name, never a path) of the open directory `dir`, so that
  // what was checked is what is used: a name is looked up in the directory a walk opened, not
  // from the top again. A symbolic link at `name` is never followed (openAt gives ELOOP). These
  // count as the path calls of their kind (Open, Lstat, ReadLink, ...), but for OpenDirectory.
  //
  // A directory descriptor to start a walk at ("." or "/"), or of the directory `name` in `dir`
  // (".." and "." included); only for looking up names in it, listing or flushing it.
  virtual int openDirectory(const std::string& path, int& fd) = 0;
  virtual int openDirectoryAt(int dir, const std::string& name, int& fd) = 0;
  virtual int openAt(int dir, const std::string& name, int flags, unsigned mode, int& fd) = 0;
  virtual int statAt(int dir, const std::string& name, FileInfo& info) = 0;  // the entry itself
  virtual int readLinkAt(int dir, const std::string& name, std::string& target) = 0;
  // `replace` false: EEXIST where `to` exists.
  virtual int renameAt(int fromDir, const std::string& from, int toDir, const std::string& to, bool replace) = 0;
  virtual int linkAt(int fromDir, const std::string& from, int toDir, const std::string& to) = 0;
  virtual int unlinkAt(int dir, const std::string& name) = 0;
  virtual int listDirectoryAt(int dir, std::vector<std::string>& names) = 0;
  virtual int syncDirectoryAt(int dir) = 0;
  virtual int mayWriteAt(int dir, const std::string& name) = 0;
  // A hint that the first `length` bytes from `offset` may go to the disk now; never fails.
  virtual void startWriteback(int fd, std::uint64_t offset, std::uint64_t length) = 0;
  virtual unsigned creationMask() = 0;  // the umask
  virtual long processId() = 0;
  virtual std::uint32_t userId() = 0;  // the effective user id: whose files this process makes
  // Whether a process of that id exists now (one of another account counts too).
  virtual bool processRuns(long pid) = 0;
  // A number nobody else can foresee, for the names of temporary files.
  virtual std::uint64_t randomNumber() = 0;
  // The account's login name, for messages; empty where the id has none.
  virtual std::string accountName(std::uint32_t uid) = 0;
};

// The system's own file system. It holds no state.
FileSystem& systemFileSystem();

// Opens each of standard input, output and error that the process was started with closed on
// /dev/null, so that no file kova opens later becomes one of them (a lock file that receives the
// error lines, a user file that receives a report). Called first thing in main().
void openClosedStandardDescriptors();

}  // namespace kova
