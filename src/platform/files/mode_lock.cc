#include "platform/files/mode_lock.h"

#include <fcntl.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/files/files.h"
#include "platform/files/files_internal.h"
#include "platform/files/rescue_names.h"
#include "platform/files/write_all.h"
#include "platform/signals.h"

namespace kova {

namespace {
constexpr std::string_view kLockFile = "KOVA.LCK";
constexpr std::string_view kUserFile = "KOVA.DAT";
constexpr std::string_view kRemoveIt = " - remove it if no kova runs";

// What a lock file's first line says: "/EDIT 1234" becomes "/EDIT, process 1234".
std::string describeHolder(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  auto blank = line.find(' ');
  if (line.empty() || line[0] != '/' || blank == std::string::npos) return {};
  return line.substr(0, blank) + ", process " + line.substr(blank + 1);
}

[[noreturn]] void refuse(const std::string& why) { throw RunError(5, std::string(kLockFile), why); }
}  // namespace

ModeLock::ModeLock(FileSystem& fs, std::string_view mode, bool exclusive, bool leaveNoTrace) : fs_(fs) {
  locateUserFile();
  constexpr int kTries = 20;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const Opened o = open(!leaveNoTrace);
    if (o == Opened::NoLock) return;  // none to be had where nothing may be written
    if (o == Opened::Again) continue;  // the name went away under us
    int r;
    while ((r = fs_.tryLock(fd_, exclusive)) == EINTR) checkInterrupted();
    if (r == EWOULDBLOCK || r == EAGAIN) {
      std::string who = holder();
      letGo();
      std::string line = std::string(kUserFile) + " is in use by another kova";
      if (!who.empty()) line += " (" + who + ")";
      throw ProgramExit(kInUseExitStatus, line, ProgramExit::Stream::Err);
    }
    if (r != 0) {
      abandon();
      throw RunError(dosError(r, true), std::string(kLockFile));
    }
    if (!stillNamed()) {  // removed by the run that held it before: lock the new one
      letGo();
      continue;
    }
    if (created_) {
      sign(mode);
      return;
    }
    // A lock file that nobody holds was left by a run that ended without taking it away (a kill).
    // Its text names that run: it goes, and one of our own takes its place. With a shared lock
    // the file is ours alone only when the exclusive one can be had too.
    if (!leaveNoTrace && (exclusive || fs_.tryLock(fd_, true) == 0)) {
      if (fs_.unlinkAt(userFile_.dir.fd(), lockEntry_) == 0) {
        letGo();
        continue;
      }
      if (!exclusive) fs_.tryLock(fd_, false);
    }
    return;  // used as it is: shared with other readers, or one we may not remove
  }
  refuse(std::string(kLockFile) + " changed while it was being locked" + std::string(kRemoveIt));
}

ModeLock::~ModeLock() {
  if (fd_ < 0) return;
  // The last holder takes the file away; while another holds it too, the upgrade fails and the
  // file stays for that one. Either way the lock goes with the descriptor.
  if (!leaveNoTrace_ && fs_.tryLock(fd_, true) == 0 && stillNamed()) fs_.unlinkAt(userFile_.dir.fd(), lockEntry_);
  fs_.close(fd_);
}

void ModeLock::letGo() {
  if (fd_ >= 0) fs_.close(fd_);
  fd_ = -1;
}

void ModeLock::abandon() {
  if (fd_ >= 0 && created_ && fs_.tryLock(fd_, true) == 0 && stillNamed()) fs_.unlinkAt(userFile_.dir.fd(), lockEntry_);
  letGo();
}

// The lock lives beside the file that is replaced: at the end of KOVA.DAT's chain of links, so
// that two names for one user file share one lock. A link the walk does not follow is refused
// here, before anything is made.
void ModeLock::locateUserFile() {
  std::string why;
  int r = walkPath(fs_, kUserFile, WalkRules{}, userFile_, why);
  if (r == EACCES && !why.empty()) throw RunError(5, std::string(kUserFile), why);
  if (r == 0) return;
  // A loop, say: the mode reports it when it opens the file. The lock is taken here meanwhile.
  userFile_ = Place{};
  int fd = -1;
  if ((r = fs_.openDirectory(".", fd)) != 0) throw RunError(dosError(r, true), std::string(kUserFile));
  userFile_.dir = DirectoryHandle(fs_, fd);
  if ((r = fs_.fstat(fd, userFile_.dirInfo)) != 0) throw RunError(dosError(r, true), std::string(kUserFile));
}

bool ModeLock::stillNamed() {
  FileInfo mine, named;
  return fs_.fstat(fd_, mine) == 0 && fs_.statAt(userFile_.dir.fd(), lockEntry_, named) == 0 &&
         mine.device == named.device && mine.inode == named.inode;
}

// Opens KOVA.LCK, making it where it is missing, never through a link and never waiting. Only a
// file made here and now is ever written: one that was there is only opened for reading (an
// advisory lock needs no more) and never truncated, so a KOVA.LCK that is another name of some
// file cannot lead us to change that file, and whose it is does not matter. A new one takes mode,
// owner and group of KOVA.DAT, so that the board's own account can lock it too. Returns NoLock
// where the run goes on without a lock (the directory may not be written in, and no lock file is
// there), Again where the name went away under us.
ModeLock::Opened ModeLock::open(bool create) {
  const int dir = userFile_.dir.fd();
  std::optional<FileInfo> seen;
  if (int r = matchEntry(fs_, dir, kLockFile, lockEntry_, seen)) throw RunError(dosError(r, true), std::string(kLockFile));
  leaveNoTrace_ = !create;
  created_ = false;
  const std::string display(kLockFile);
  const int common = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int r = create ? fs_.openAt(dir, lockEntry_, O_RDWR | O_CREAT | O_EXCL | common, 0666, fd_) : EEXIST;
  created_ = r == 0;
  if (r == EACCES || r == EPERM || r == EROFS) {
    // Nothing may be made here. Without a lock file no run can hold a lock to conflict with ours,
    // and none of them can replace anything here either; one that is there locks as usual.
    FileInfo there;
    if (fs_.statAt(dir, lockEntry_, there) == ENOENT) return Opened::NoLock;
    r = EEXIST;
  }
  if (r == EEXIST) {
    r = fs_.openAt(dir, lockEntry_, O_RDONLY | common, 0, fd_);
    if (r == ENOENT) return create ? Opened::Again : Opened::NoLock;  // gone meanwhile
  }
  if (r != 0) {
    FileInfo there;
    if (fs_.statAt(dir, lockEntry_, there) == 0 && there.kind != FileInfo::Kind::Regular)
      refuse(notRegular(display, there.kind));
    if (r == EACCES || r == EPERM)
      refuse(display + " is there but may not be opened, so the run could not be kept from another's" +
             std::string(kRemoveIt));
    throw RunError(dosError(r, true), display);
  }
  FileInfo info;
  if ((r = fs_.fstat(fd_, info)) != 0 || (r = fs_.setBlocking(fd_)) != 0) {
    abandon();
    throw RunError(dosError(r, true), display);
  }
  if (info.kind == FileInfo::Kind::Regular && info.links == 0) {
    letGo();  // removed between our open and our look, by the run that held it: take the new one
    return Opened::Again;
  }
  std::string wrong;
  if (info.kind != FileInfo::Kind::Regular) {
    wrong = notRegular(display, info.kind);
  } else if (info.links != 1) {
    wrong = display + " has other names (hard links), so it is some other file" + std::string(kRemoveIt);
  }
  if (!wrong.empty()) {
    letGo();
    if (created_) fs_.unlinkAt(dir, lockEntry_);
    refuse(wrong);
  }
  const std::optional<FileInfo>& dat = userFile_.entry;
  if (created_ && dat && dat->kind == FileInfo::Kind::Regular) copyAttributes(fs_, fd_, *dat);  // the usual mode serves as well
  return Opened::Open;
}

std::string ModeLock::clearLeftovers() {
  if (fd_ < 0 || leaveNoTrace_) return {};
  std::vector<std::string> names{"KOVA.DAT", "KOVA.BAK", rescueName(0), "NEWUSER2.1", "NEWUSER2.OLD"};
  for (int n = 1; n < kRescueNames; ++n) names.push_back(rescueName(n));  // the other rescue copies
  std::vector<std::string> kept;
  int here = -1;
  FileInfo hereInfo;
  if (fs_.openDirectory(".", here) == 0) {
    const DirectoryHandle current(fs_, here);
    kept = fileparts::removeLeftoversIn(fs_, here, "", names);
    const bool elsewhere = fs_.fstat(here, hereInfo) != 0 || hereInfo.device != userFile_.dirInfo.device ||
                           hereInfo.inode != userFile_.dirInfo.inode;
    if (elsewhere) {
      std::vector<std::string> there = fileparts::removeLeftoversIn(fs_, userFile_.dir.fd(), userFile_.shownDirectory(), names);
      kept.insert(kept.end(), there.begin(), there.end());
    }
  }
  if (kept.empty()) return {};
  std::string line = "Left alone from other kova runs: ";
  constexpr std::size_t kNamed = 3;
  for (std::size_t i = 0; i < kept.size() && i < kNamed; ++i) line += (i ? ", " : "") + kept[i];
  if (kept.size() > kNamed) line += " and " + std::to_string(kept.size() - kNamed) + " more";
  return line;
}

std::string ModeLock::holder() {
  char buf[64];
  std::size_t got = 0;
  if (fs_.read(fd_, buf, sizeof buf, got) != 0) return {};
  return describeHolder(std::string(buf, got));
}

// The holder's name on the lock file we have just made, for a run that is refused; a failure only
// leaves it unsigned.
void ModeLock::sign(std::string_view mode) {
  if (!created_) return;
  const std::string text = std::string(mode) + " " + std::to_string(fs_.processId()) + "\n";
  writeAll(fs_, fd_, text);
}

}  // namespace kova
