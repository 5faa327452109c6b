#include "store/mode_lock.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/errors.h"
#include "platform/files/files.h"
#include "platform/signals.h"

namespace kova {

namespace {
constexpr std::string_view kLockFile = "KOVA.LCK";
constexpr std::string_view kUserFile = "KOVA.DAT";

// What a lock file's first line says: "/EDIT 1234" becomes "/EDIT, process 1234".
std::string describeHolder(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  auto blank = line.find(' ');
  if (line.empty() || line[0] != '/' || blank == std::string::npos) return {};
  return line.substr(0, blank) + ", process " + line.substr(blank + 1);
}
}  // namespace

ModeLock::ModeLock(FileSystem& fs, std::string_view mode, bool exclusive, bool leaveNoTrace) : fs_(fs) {
  constexpr int kTries = 20;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    open(!leaveNoTrace);
    if (fd_ < 0) return;
    int r;
    while ((r = fs_.tryLock(fd_, exclusive)) == EINTR) checkInterrupted();
    if (r == EWOULDBLOCK || r == EAGAIN) {
      std::string who = holder();
      fs_.close(fd_);
      fd_ = -1;
      std::string line = std::string(kUserFile) + " is in use by another kova";
      if (!who.empty()) line += " (" + who + ")";
      throw ProgramExit(kInUseExitStatus, line, ProgramExit::Stream::Err);
    }
    if (r != 0) {
      fs_.close(fd_);
      fd_ = -1;
      throw RunError(dosError(r, true), std::string(kLockFile));
    }
    if (stillNamed()) {
      sign(mode);
      return;
    }
    fs_.close(fd_);  // removed by the run that held it before: lock the new one
    fd_ = -1;
  }
  throw RunError(5, std::string(kLockFile));
}

ModeLock::~ModeLock() {
  if (fd_ < 0) return;
  // The last holder takes the file away; while another holds it too, the upgrade fails and the
  // file stays for that one. Either way the lock goes with the descriptor.
  if (writable_ && fs_.tryLock(fd_, true) == 0) fs_.unlink(path_);
  fs_.close(fd_);
}

bool ModeLock::stillNamed() {
  FileInfo mine, named;
  return fs_.fstat(fd_, mine) == 0 && fs_.lstat(path_, named) == 0 && mine.device == named.device &&
         mine.inode == named.inode;
}

// Opens KOVA.LCK, making it where it is missing, never through a link and never waiting. A new
// one takes mode, owner and group of KOVA.DAT, so that the board's own account can lock it too.
void ModeLock::open(bool create) {
  path_ = resolveName(fs_, kLockFile);
  const std::string display(kLockFile);
  const int common = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int r = create ? fs_.open(path_, O_RDWR | O_CREAT | O_EXCL | common, 0666, fd_) : EACCES;
  bool created = r == 0;
  if (r == EEXIST) r = fs_.open(path_, O_RDWR | common, 0, fd_);
  writable_ = r == 0;
  // A lock file of another account that we may only read still locks.
  if (r == EACCES || r == EPERM || r == EROFS) r = fs_.open(path_, O_RDONLY | common, 0, fd_);
  if (r == EACCES || r == EPERM || r == EROFS || r == ENOENT) return;  // a directory we cannot write in
  if (r != 0) {
    FileInfo there;
    if (fs_.lstat(path_, there) == 0 && there.kind != FileInfo::Kind::Regular)
      throw RunError(5, display, display + " is " + describeKind(there.kind) + ", not a regular file");
    throw RunError(dosError(r, true), display);
  }
  FileInfo info;
  if ((r = fs_.fstat(fd_, info)) == 0 && info.kind != FileInfo::Kind::Regular) r = -1;
  if (r == 0) r = fs_.setBlocking(fd_);
  if (r != 0) {
    fs_.close(fd_);
    fd_ = -1;
    if (r == -1) throw RunError(5, display, display + " is " + describeKind(info.kind) + ", not a regular file");
    throw RunError(dosError(r, true), display);
  }
  FileInfo dat;
  if (created && fs_.stat(resolveName(fs_, kUserFile), dat) == 0 && dat.kind == FileInfo::Kind::Regular)
    copyAttributes(fs_, fd_, dat);  // a lock file with the usual mode serves as well
}

std::string ModeLock::holder() {
  char buf[64];
  std::size_t got = 0;
  if (fs_.read(fd_, buf, sizeof buf, got) != 0) return {};
  return describeHolder(std::string(buf, got));
}

// The holder's name on the lock file, for a run that is refused; a failure only leaves it unsigned.
void ModeLock::sign(std::string_view mode) {
  if (!writable_) return;
  const std::string text = std::string(mode) + " " + std::to_string(fs_.processId()) + "\n";
  std::size_t put = 0;
  if (fs_.truncate(fd_, 0) == 0) fs_.write(fd_, text.data(), text.size(), put);
}

}  // namespace kova
