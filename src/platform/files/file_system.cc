/*
 * Carries out the FileSystem interface with direct Linux calls, through the single object that
 * systemFileSystem returns. Methods that can fail give back 0 or an errno value and hand their
 * results over in reference parameters. There are two families: one takes whole paths, the other
 * an open directory and a name in it, with openNoFollow refusing links on its opens. Both describe
 * files through infoOf, so their FileInfo values can be compared. openClosedStandardDescriptors
 * stands apart and works on the process's own descriptors 0 to 2.
 */
#include "platform/files/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

namespace kova {

const char* describeKind(FileInfo::Kind kind) {
  switch (kind) {
    case FileInfo::Kind::Regular: return "a regular file";
    case FileInfo::Kind::Directory: return "a directory";
    case FileInfo::Kind::SymbolicLink: return "a symbolic link";
    case FileInfo::Kind::CharacterDevice: return "a character device";
    case FileInfo::Kind::BlockDevice: return "a block device";
    case FileInfo::Kind::Fifo: return "a FIFO";
    case FileInfo::Kind::Socket: return "a socket";
  }
  // Reached only by a value outside the enumerators; without a default label, a compiler can warn
  // when a new kind lacks its case.
  return "a special file";
}

namespace {

FileInfo::Kind kindOf(mode_t m) {
  if (S_ISREG(m)) return FileInfo::Kind::Regular;
  if (S_ISDIR(m)) return FileInfo::Kind::Directory;
  if (S_ISLNK(m)) return FileInfo::Kind::SymbolicLink;
  if (S_ISCHR(m)) return FileInfo::Kind::CharacterDevice;
  if (S_ISBLK(m)) return FileInfo::Kind::BlockDevice;
  if (S_ISFIFO(m)) return FileInfo::Kind::Fifo;
  return FileInfo::Kind::Socket;
}

FileInfo infoOf(const struct stat& st) {
  FileInfo i;
  i.kind = kindOf(st.st_mode);
  i.device = static_cast<std::uint64_t>(st.st_dev);
  i.inode = static_cast<std::uint64_t>(st.st_ino);
  i.size = static_cast<std::uint64_t>(st.st_size);
  // Widened before the multiplication, so that it is done in 64 bits: 2 s and 5 ns become
  // 2000000005.
  i.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  i.ctimeNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  // Keeps the permission bits with set-user-ID, set-group-ID and sticky; the file type is dropped
  // here because kind holds it.
  i.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
  i.uid = st.st_uid;
  i.gid = st.st_gid;
  i.links = static_cast<std::uint64_t>(st.st_nlink);
  return i;
}

// Must wrap the call directly, since any call in between could change errno. Every value from 0 up
// counts as success, so a descriptor or a byte count also becomes 0.
int result(long r) { return r < 0 ? errno : 0; }

// Opens one entry of a directory without ever following a link: openat2 with no links resolved
// where the kernel has it, else openat with O_NOFOLLOW (the same for a single name).
int openNoFollow(int dir, const char* name, int flags, mode_t mode) {
#if defined(SYS_openat2)
  open_how how {};
  how.flags = static_cast<std::uint64_t>(flags | O_NOFOLLOW);
  how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long fd = ::syscall(SYS_openat2, dir, name, &how, sizeof how);
  // Any other failure is final, such as ELOOP for a link. It returns -1 with errno untouched, for
  // the caller's result() to pick up.
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
  // ENOSYS: an older kernel; EPERM: a sandbox that forbids the call.
#endif
  return ::openat(dir, name, flags | O_NOFOLLOW, mode);
}

// The entry names of an open directory listing, which goes; errno where it could not be opened.
int listEntries(DIR* d, std::vector<std::string>& names) {
  // Takes over the listing and closes it. A null one comes from a failed opendir whose errno is
  // still set; names is then left as it was.
  if (!d) return errno;
  names.clear();
  while (dirent* e = ::readdir(d)) {
    // Compared as whole strings, so hidden entries such as ".profile" stay in the list. The order
    // is whatever readdir gives.
    std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  ::closedir(d);
  return 0;
}

// A descriptor on the same directory that may be read (listed) or flushed: a walk opens its
// directories only for looking names up.
int readableDirectory(int dir) { return ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// The system's calls, one to one.
class SystemFileSystem final : public FileSystem {
 public:
  // After a failure fd is -1.
  int open(const std::string& path, int flags, unsigned mode, int& fd) override {
    fd = ::open(path.c_str(), flags, static_cast<mode_t>(mode));
    return result(fd);
  }
  // Success with got at 0 is the end of the file when n is not 0. One call makes one attempt: a
  // short read or EINTR goes back to the caller, who has to repeat it.
  int read(int fd, void* buf, std::size_t n, std::size_t& got) override {
    ssize_t r = ::read(fd, buf, n);
    got = r > 0 ? static_cast<std::size_t>(r) : 0;
    return result(r);
  }
  // Leaves the descriptor's file position alone, so it can be mixed with read().
  int readAt(int fd, void* buf, std::size_t n, std::uint64_t offset, std::size_t& got) override {
    ssize_t r = ::pread(fd, buf, n, static_cast<off_t>(offset));
    got = r > 0 ? static_cast<std::size_t>(r) : 0;
    return result(r);
  }
  // put may be less than n, even on success; the caller sends the rest.
  int write(int fd, const void* buf, std::size_t n, std::size_t& put) override {
    ssize_t r = ::write(fd, buf, n);
    put = r > 0 ? static_cast<std::size_t>(r) : 0;
    return result(r);
  }
  // Waits without a time limit, but a signal handler that runs meanwhile ends it with EINTR.
  int waitWritable(int fd) override {
    pollfd p{fd, POLLOUT, 0};
    // An error or hang-up on the descriptor ends the wait too: the next write reports it.
    return result(::poll(&p, 1, -1));
  }
  int fsync(int fd) override { return result(::fsync(fd)); }
  // Not to be repeated on EINTR: Linux has released the descriptor by then, and its number may
  // already belong to another file.
  int close(int fd) override { return result(::close(fd)); }
  int fstat(int fd, FileInfo& info) override {
    struct stat st {};
    // On failure info keeps its earlier contents; stat, lstat and statAt do the same.
    if (::fstat(fd, &st) != 0) return errno;
    info = infoOf(st);
    return 0;
  }
  int stat(const std::string& path, FileInfo& info) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno;
    info = infoOf(st);
    return 0;
  }
  int lstat(const std::string& path, FileInfo& info) override {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno;
    info = infoOf(st);
    return 0;
  }
  int readLink(const std::string& path, std::string& target) override { return readLinkAt(AT_FDCWD, path, target); }
  int rename(const std::string& from, const std::string& to) override {
    return result(::rename(from.c_str(), to.c_str()));
  }
  int renameNoReplace(const std::string& from, const std::string& to) override {
    long r = ::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (r == 0) return 0;
    // An existing target comes back here as EEXIST. Only a missing call or flag goes on to the
    // link, during which both names lead to the file for a moment.
    if (errno != ENOSYS && errno != EINVAL) return errno;
    // File systems without the no-replace flag: a hard link refuses an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
  }
  int link(const std::string& from, const std::string& to) override {
    return result(::link(from.c_str(), to.c_str()));
  }
  int unlink(const std::string& path) override { return result(::unlink(path.c_str())); }
  int listDirectory(const std::string& dir, std::vector<std::string>& names) override {
    return listEntries(::opendir(dir.c_str()), names);
  }
  int fchmod(int fd, unsigned mode) override { return result(::fchmod(fd, static_cast<mode_t>(mode))); }
  // An id of -1 turns into the value that tells fchown to leave that owner or group unchanged.
  int fchown(int fd, long uid, long gid) override {
    return result(::fchown(fd, static_cast<uid_t>(uid), static_cast<gid_t>(gid)));
  }
  int setBlocking(int fd) override {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return errno;
    // Writes the other flags back as they were, so O_APPEND, for one, survives. The flags belong
    // to the open file, so duplicates of the descriptor change with it.
    return result(::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK));
  }
  int syncDirectory(const std::string& dir) override {
    int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return errno;
    // The errno of fsync is taken before close can overwrite it.
    int r = result(::fsync(d));
    ::close(d);
    return r;
  }
  int mayWrite(const std::string& path) override { return result(::access(path.c_str(), W_OK)); }
  int tryLock(int fd, bool exclusive) override {
    // Does not wait: a conflicting lock gives EWOULDBLOCK at once. The lock belongs to the open
    // file, so a second open of the same file conflicts even within this process, and closing the
    // last duplicate releases it.
    return result(::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB));
  }
  // A size beyond the present end lengthens the file with zero bytes.
  int truncate(int fd, std::uint64_t size) override { return result(::ftruncate(fd, static_cast<off_t>(size))); }
  int openDirectory(const std::string& path, int& fd) override {
    // O_PATH needs no read permission on the directory and serves as a base for the At methods,
    // but cannot be listed or flushed. Unlike openDirectoryAt, this follows links in the path.
    fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return result(fd);
  }
  int openDirectoryAt(int dir, const std::string& name, int& fd) override {
    // O_DIRECTORY is needed here: O_PATH and O_NOFOLLOW without it would open the link itself
    // instead of failing.
    fd = openNoFollow(dir, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    return result(fd);
  }
  int openAt(int dir, const std::string& name, int flags, unsigned mode, int& fd) override {
    fd = openNoFollow(dir, name.c_str(), flags, static_cast<mode_t>(mode));
    return result(fd);
  }
  int statAt(int dir, const std::string& name, FileInfo& info) override {
    struct stat st {};
    // A link is described as itself, so its kind is SymbolicLink.
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    info = infoOf(st);
    return 0;
  }
  int readLinkAt(int dir, const std::string& name, std::string& target) override {
    char buf[PATH_MAX];
    ssize_t n = ::readlinkat(dir, name.c_str(), buf, sizeof buf);
    if (n < 0) return errno;
    // readlinkat cuts a long target without an error and adds no zero byte. A full buffer may
    // therefore be a cut one and is refused; the longest target accepted is PATH_MAX - 1 bytes.
    if (static_cast<std::size_t>(n) >= sizeof buf) return ENAMETOOLONG;
    target.assign(buf, static_cast<std::size_t>(n));
    return 0;
  }
  int renameAt(int fromDir, const std::string& from, int toDir, const std::string& to, bool replace) override {
    if (replace) return result(::renameat(fromDir, from.c_str(), toDir, to.c_str()));
    long r = ::syscall(SYS_renameat2, fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE);
    if (r == 0) return 0;
    if (errno != ENOSYS && errno != EINVAL) return errno;
    // File systems without the no-replace flag: a hard link refuses an existing name too.
    if (::linkat(fromDir, from.c_str(), toDir, to.c_str(), 0) != 0) return errno;
    ::unlinkat(fromDir, from.c_str(), 0);
    return 0;
  }
  int linkAt(int fromDir, const std::string& from, int toDir, const std::string& to) override {
    return result(::linkat(fromDir, from.c_str(), toDir, to.c_str(), 0));
  }
  int unlinkAt(int dir, const std::string& name) override { return result(::unlinkat(dir, name.c_str(), 0)); }
  int listDirectoryAt(int dir, std::vector<std::string>& names) override {
    int d = readableDirectory(dir);
    if (d < 0) return errno;
    // On success the listing owns d and listEntries closes both. On failure d is still ours to
    // close, after errno is saved.
    DIR* list = ::fdopendir(d);
    if (!list) {
      int e = errno;
      ::close(d);
      return e;
    }
    return listEntries(list, names);
  }
  int syncDirectoryAt(int dir) override {
    // fsync refuses an O_PATH descriptor, so the flush goes through a second, readable one on the
    // same directory.
    int d = readableDirectory(dir);
    if (d < 0) return errno;
    int r = result(::fsync(d));
    ::close(d);
    return r;
  }
  int mayWriteAt(int dir, const std::string& name) override {
    return result(::faccessat(dir, name.c_str(), W_OK, AT_SYMLINK_NOFOLLOW));
  }
  void startWriteback(int fd, std::uint64_t offset, std::uint64_t length) override {
    ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
  }
  unsigned creationMask() override {
    // The mask can only be read by setting it, so it is put back at once. It is shared by the
    // whole process: no other thread should create files during this call.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
  }
  long processId() override { return static_cast<long>(::getpid()); }
  std::uint32_t userId() override { return static_cast<std::uint32_t>(::geteuid()); }
  bool processRuns(long pid) override {
    // kill gives 0 and negative numbers a meaning of their own, as process groups, and a number
    // above INT_MAX would change in the cast.
    if (pid <= 0 || pid > INT_MAX) return false;
    // Signal 0 delivers nothing and only checks that the process exists. EPERM means that it does,
    // but belongs to another user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
  }
  std::uint64_t randomNumber() override {
    std::uint64_t n = 0;
    if (::getrandom(&n, sizeof n, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof n)) return n;
    // No entropy to be had yet (early in the boot): the clock's nanoseconds and our pid, which
    // still differ from run to run; the names are created exclusively whatever they are.
    timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // The shifts spread the parts out: nanoseconds, below 2^30, fill bits 20 to 49, the seconds
    // start at bit 0 and the pid at bit 40.
    return (static_cast<std::uint64_t>(ts.tv_nsec) << 20) ^ static_cast<std::uint64_t>(ts.tv_sec) ^
           (static_cast<std::uint64_t>(::getpid()) << 40);
  }
  std::string accountName(std::uint32_t uid) override {
    passwd pw {};
    passwd* found = nullptr;
    std::vector<char> buf(16384);
    // An unknown account is no error for getpwuid_r: it returns 0 and leaves found null, hence
    // both tests. An entry too big for the buffer also gives the empty name.
    if (::getpwuid_r(static_cast<uid_t>(uid), &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr) return {};
    // pw_name points into buf, so it is copied into the returned string before buf goes.
    return found->pw_name;
  }
};

}  // namespace

// Belongs before the program opens files of its own. With descriptor 2 closed, the next file
// opened could get that number, and error messages would be written into it.
void openClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    // Only EBADF shows a closed descriptor; one that is open stays as it is.
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one: those below it are open by now.
    const int got = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // Drops the new descriptor if it landed on another number, so none is left over.
    if (got >= 0 && got != fd) ::close(got);
  }
}

FileSystem& systemFileSystem() {
  // Built on the first call, once even if threads race for it, and kept until the program ends;
  // callers must not delete it.
  static SystemFileSystem fs;
  return fs;
}

}  // namespace kova
