// The writer that replaces a file only once the new one is whole: a temporary file beside it, the
// old file's attributes, the backup's second name, and the rename that makes the change.
#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "platform/errors.h"
#include "platform/files/files.h"
#include "platform/files/files_internal.h"
#include "platform/files/write_all.h"
#include "platform/signals.h"

namespace kova {

using namespace fileparts;


ReplacingWriter::ReplacingWriter(FileSystem& fs, std::string_view name, ReplaceOptions options)
    : fs_(fs), options_(std::move(options)), display_(upper(name)), buf_(kBufSize) {
  locateTarget(name);
  inspectTarget();
  // From here on there is a temporary file; a failure must take it away, as no destructor runs.
  try {
    createTemporary();
    takeAttributes();
  } catch (...) {
    discard();
    throw;
  }
}

// The path is walked once; its last part is matched whatever its case, and a chain of links is
// followed to the file it ends at, which is the one to replace. A chain that ends nowhere is
// refused as a missing file: creating what a stray link names would put a file wherever that link
// points.
void ReplacingWriter::locateTarget(std::string_view name) {
  // A name that must be new is never followed, nor is one replaced as it stands.
  const WalkRules rules{options_.mayReplace && options_.followLinks, !options_.exactName};
  std::string why;
  const int r = walkPath(fs_, name, rules, place_, why);
  if (r == EACCES && !why.empty()) throw RunError(5, display_, why);
  if ((r == 0 || r == ENOENT) && !place_.entry && place_.throughLink)
    throw RunError(2, display_, display_ + " is a symbolic link to the missing " + place_.path);
  if (r != 0) throwRunError(r, Access::Writing, display_);
  target_ = place_.path;
}

// Only a regular file is replaced: a device, FIFO or socket under the name is refused before
// anything is written, and so is a file we may not write, or one planted in a shared sticky
// directory to receive what we write.
void ReplacingWriter::inspectTarget() {
  if (!place_.entry) return;
  const FileInfo& info = *place_.entry;
  if (!options_.mayReplace) throw RunError(5, display_, display_ + " already exists");
  if (std::string planted = plantedFileRefusal(fs_, place_, display_); !planted.empty()) throw RunError(5, display_, planted);
  if (!options_.followLinks && info.kind == FileInfo::Kind::SymbolicLink) return;  // the link goes, nothing it leads to
  if (info.kind != FileInfo::Kind::Regular) throw RunError(5, display_, notRegular(display_, info.kind));
  // Replacing the name itself takes only the directory, as a rename does.
  if (options_.followLinks)
    if (int w = fs_.mayWriteAt(dir(), place_.name)) throwRunError(w, Access::Writing, display_);
  old_ = info;
  std::uint64_t links = info.links;
  if (!options_.backupName.empty()) {
    std::optional<FileInfo> bak;
    if (int r = matchEntry(fs_, dir(), options_.backupName, backupEntry_, bak)) throwRunError(r, Access::Writing, display_);
    // An older backup that is another name of this same file is about to be replaced anyway.
    if (bak && bak->device == info.device && bak->inode == info.inode) --links;
  }
  otherLinks_ = links > 1;
}

void ReplacingWriter::createTemporary() {
  if (int r = createTempIn(fs_, dir(), place_.name, options_.signalCancels, fd_, tempEntry_))
    throwRunError(r, Access::Writing, display_);
  temp_ = place_.shownDirectory() + tempEntry_;
}

// The new file is the old one's successor: its mode, owner and group, or those of the file the
// options name. A file that replaces nothing takes those of the file its data come from, where the
// options give one, else the usual mode of a new file.
void ReplacingWriter::takeAttributes() {
  std::optional<FileInfo> from = old_;
  if (!options_.attributesFrom.empty()) {
    // Missing, it has none to give; present but not to be looked at, the new file would take the
    // usual mode where the old one may have kept others out: that is a failure.
    Place other;
    std::string why;
    const int r = walkPath(fs_, options_.attributesFrom, WalkRules{}, other, why);
    if (r == EACCES && !why.empty()) throw RunError(5, display_, why);
    if (r != 0 && r != ENOENT) throwRunError(r, Access::Writing, display_);
    if (r == 0 && other.entry && other.entry->kind == FileInfo::Kind::Regular) from = *other.entry;
  }
  if (!from) from = options_.attributesWhenNew;
  int r = from ? copyAttributes(fs_, fd_, *from) : fs_.fchmod(fd_, 0666 & ~fs_.creationMask());
  if (r != 0) throwRunError(r, Access::Writing, display_);
}

ReplacingWriter::~ReplacingWriter() {
  if (!done_) discard();
}

void ReplacingWriter::discard() noexcept {
  if (fd_ >= 0) {
    fs_.close(fd_);
    fd_ = -1;
  }
  if (!tempEntry_.empty()) {
    fs_.unlinkAt(dir(), tempEntry_);
    tempEntry_.clear();
    temp_.clear();
  }
  place_.dir.reset();
}

void ReplacingWriter::fail(int err, const std::string& file) {
  discard();
  throwRunError(err, Access::Writing, file);
}

void ReplacingWriter::checkCancelled() {
  if (!options_.signalCancels || pendingSignal() == 0) return;
  discard();
  checkInterrupted();
}

void ReplacingWriter::flushBuffer() {
  // A signal during a write ends the program as that signal; the old file stays.
  const int r = writeAll(fs_, fd_, std::string_view(reinterpret_cast<const char*>(buf_.data()), bufLen_),
                         [this] { checkCancelled(); });
  if (r != 0) fail(r, display_);
  written_ += bufLen_;
  // A big file is written back to disk while the rest of it is still being made, so that the
  // flush in commit() finds little left to do. A failure here shows again at that flush.
  if (options_.flushToDisk && written_ - writeback_ >= kWritebackChunk) {
    fs_.startWriteback(fd_, writeback_, written_ - writeback_);
    writeback_ = written_;
  }
  bufLen_ = 0;
}

void ReplacingWriter::write(const void* src, std::size_t n) {
  if (fd_ < 0) throw RunError(103, display_);
  const auto* p = static_cast<const std::uint8_t*>(src);
  while (n > 0) {
    if (bufLen_ == buf_.size()) flushBuffer();
    std::size_t take = std::min(n, buf_.size() - bufLen_);
    std::memcpy(buf_.data() + bufLen_, p, take);
    bufLen_ += take;
    p += take;
    n -= take;
  }
}

void ReplacingWriter::commit() {
  if (fd_ < 0) throw RunError(103, display_);
  flushBuffer();
  int r = 0;
  while (options_.flushToDisk && (r = fs_.fsync(fd_)) == EINTR) checkCancelled();
  // File systems that cannot flush (a pipe-like mount, a read-only one) say so; nothing is lost.
  if (r != 0 && r != EINVAL && r != EROFS) fail(r, display_);
  FileInfo mine;
  if ((r = fs_.fstat(fd_, mine)) != 0) fail(r, display_);
  committed_ = identityOf(mine);
  r = fs_.close(fd_);
  fd_ = -1;
  // EINTR: the descriptor is gone and the data were flushed above.
  if (r != 0 && r != EINTR) fail(r, display_);
  checkCancelled();
  Backup backup;
  if (old_ && !options_.backupName.empty()) {
    backup.kept = prepareBackup();
    placeBackup(backup);
  }
  // The last moment a signal leaves the old file in place.
  if (options_.signalCancels && pendingSignal() != 0) {
    undoBackup(backup);
    checkCancelled();
  }
  r = fs_.renameAt(dir(), tempEntry_, dir(), place_.name, options_.mayReplace);
  if (r != 0) {
    undoBackup(backup);
    if (r == EEXIST) {
      discard();
      throw RunError(5, display_, display_ + " already exists");
    }
    fail(r, display_);
  }
  tempEntry_.clear();
  temp_.clear();
  done_ = true;
  // The rename itself sets the file's change time on most file systems: what a later check for a
  // change compares with is the file as it stands under its name now.
  FileInfo placed;
  if (fs_.statAt(dir(), place_.name, placed) == 0 && placed.device == mine.device && placed.inode == mine.inode)
    committed_ = identityOf(placed);
  if (!backup.older.empty()) fs_.unlinkAt(dir(), backup.older);  // the older backup, replaced now
  if (options_.flushToDisk) fs_.syncDirectoryAt(dir());  // the rename on disk; a failure loses nothing
  place_.dir.reset();
}

// The old file is made reachable under a temporary name beside the backup: a hard link, so nothing
// is copied, or a copy where the file system has no hard links (or will not link a file of another
// owner). Only once the new file is in place does it take the backup's name, replacing an older
// backup; a replace that fails before that takes it away again, so the directory is as it was.
std::string ReplacingWriter::prepareBackup() {
  const std::string bakDisplay = upper(options_.backupName);
  FileInfo there;
  if (fs_.statAt(dir(), backupEntry_, there) == 0 && there.kind == FileInfo::Kind::Directory) {
    discard();
    throw RunError(5, bakDisplay, notRegular(bakDisplay, there.kind));
  }
  std::string temp;
  int r = 0;
  for (int attempt = 0; attempt < kTempNameTries; ++attempt) {
    temp = tempNameFor(fs_, backupEntry_);
    r = fs_.linkAt(dir(), place_.name, dir(), temp);
    if (r != EEXIST) break;
  }
  if (r == 0) {
    // The second name must be of the file inspected: one that another program put under the
    // name meanwhile is no backup of ours.
    FileInfo linked;
    if ((r = fs_.statAt(dir(), temp, linked)) == 0 && (linked.device != old_->device || linked.inode != old_->inode)) r = ESTALE;
    if (r != 0) {
      fs_.unlinkAt(dir(), temp);
      fail(r, display_);
    }
  } else if (r == EPERM || r == EXDEV || r == EMLINK || r == ENOTSUP || r == EOPNOTSUPP) {
    int fd = -1;
    if ((r = createTempIn(fs_, dir(), backupEntry_, options_.signalCancels, fd, temp)) != 0) fail(r, bakDisplay);
    copyOldFileTo(fd, temp);
  } else {
    fail(r, bakDisplay);
  }
  return temp;
}

// The old file takes the backup's name before the replace: an older backup is first moved aside
// (so that a replace that fails can put it back), then the old file's second name takes its place.
// Where the backup's name cannot be taken (a KOVA.BAK of another account in a sticky directory,
// say), the replace still goes ahead, but only after saying so through the options' hook: the
// replaced file is then kept nowhere.
void ReplacingWriter::placeBackup(Backup& b) {
  const std::string& bak = backupEntry_;
  FileInfo there;
  int r = 0;
  if (fs_.statAt(dir(), bak, there) == 0) {
    for (int attempt = 0; attempt < kTempNameTries; ++attempt) {
      b.older = tempNameFor(fs_, bak);
      if ((r = fs_.renameAt(dir(), bak, dir(), b.older, false)) != EEXIST) break;
    }
    if (r != 0) b.older.clear();
  }
  if (r == 0) {
    r = fs_.renameAt(dir(), b.kept, dir(), bak, false);
    if (r == 0) {
      b.placed = bak;
      return;
    }
    if (!b.older.empty()) fs_.renameAt(dir(), b.older, dir(), bak, false);
    b.older.clear();
  }
  fs_.unlinkAt(dir(), b.kept);
  b.kept.clear();
  std::string why = errorMeaning(dosError(r, true));
  if ((r == EPERM || r == EACCES) && there.uid != fs_.userId()) {
    const std::string owner = fs_.accountName(there.uid);
    why = "it belongs to " + (owner.empty() ? "uid " + std::to_string(there.uid) : owner);
  }
  backupLost_ = upper(options_.backupName) + " could not be replaced (" + why + "); the replaced " + display_ +
                " is not kept";
  if (options_.onBackupLost) options_.onBackupLost(backupLost_);
}

// A replace that did not happen puts the older backup back (over the old file's second name).
void ReplacingWriter::undoBackup(Backup& b) {
  if (b.placed.empty()) return;  // nothing placed: placeBackup left the directory as it found it
  if (!b.older.empty() && fs_.renameAt(dir(), b.older, dir(), b.placed, true) == 0) return;
  fs_.unlinkAt(dir(), b.placed);
}

// Copies the file being replaced into the empty file `path`, open as `out` (made by us a moment
// ago), with its mode, owner and group; closes it, and on any failure `entry` goes again.
void ReplacingWriter::copyOldFileTo(int out, const std::string& entry) {
  const std::string bakDisplay = upper(options_.backupName);
  int in = -1;
  FileInfo info;
  auto cleanUp = [&] {
    if (in >= 0) fs_.close(in);
    if (out >= 0) fs_.close(out);
    fs_.unlinkAt(dir(), entry);
  };
  int r = openPlace(fs_, place_, O_RDONLY | O_NONBLOCK | O_CLOEXEC, in, info);
  if (r == 0) r = fs_.setBlocking(in);
  if (r != 0) {
    cleanUp();
    fail(r == ESTALE ? EBUSY : r, display_);
  }
  r = copyAttributes(fs_, out, *old_);
  std::vector<std::uint8_t> chunk(kBufSize);
  while (r == 0) {
    std::size_t got = 0;
    if ((r = fs_.read(in, chunk.data(), chunk.size(), got)) != 0 || got == 0) break;
    r = writeAll(fs_, out, std::string_view(reinterpret_cast<const char*>(chunk.data()), got));
  }
  if (r == 0) r = fs_.fsync(out);
  if (r == EINVAL || r == EROFS) r = 0;
  if (r == 0) {
    r = fs_.close(out);
    out = -1;
  }
  if (r != 0) {
    cleanUp();
    fail(r, bakDisplay);
  }
  fs_.close(in);
}
}  // namespace kova
