#include "platform/files/files.h"
#include "platform/files/files_internal.h"
#include "platform/files/path_walk.h"

#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/signals.h"

namespace kova {

namespace fileparts {

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  return true;
}

std::string upper(std::string_view s) { return upperAscii(s); }

// The run-time stop for a failed system call: its errno turned into the DOS number.
[[noreturn]] void throwRunError(int err, Access access, const std::string& name, std::string hint) {
  throw RunError(dosError(err, access == Access::Writing), name, std::move(hint));
}

// "dir/" and "base" of a path; the directory part is empty for a name in the current directory.
std::pair<std::string, std::string> splitPath(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return {std::string(), path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::string directoryOf(const std::string& path) {
  auto [dir, base] = splitPath(path);
  if (dir.empty()) return ".";
  return dir.size() == 1 ? dir : dir.substr(0, dir.size() - 1);
}

// A name for a temporary file beside the entry `base`, hidden: ".KOVA.DAT.tmp4242-q8ZcLw", the
// process id (which tells a later run whether its maker still runs) and six letters or digits
// nobody can foresee, so that names planted in advance never stand in the way.
std::string tempNameFor(FileSystem& fs, const std::string& base) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = "." + base + ".tmp" + std::to_string(fs.processId()) + "-";
  std::uint64_t r = fs.randomNumber();
  for (int i = 0; i < 6; ++i, r /= 62) name.push_back(kLetters[r % 62]);
  return name;
}

// Creates a new file, exclusively and never through a symbolic link, under a fresh temporary name
// in the open directory `dir` beside the entry `base`; a name that exists already is passed over
// for another. Returns 0 with `fd` and `temp` (the entry's name), or the errno. With
// `signalsStop`, an open cut short by a termination signal ends as that signal.
int createTempIn(FileSystem& fs, int dir, const std::string& base, bool signalsStop, int& fd, std::string& temp) {
  for (int attempt = 0;;) {
    temp = tempNameFor(fs, base);
    int r = fs.openAt(dir, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600, fd);
    if (r == 0) return 0;
    temp.clear();
    if (r == EINTR) {
      if (signalsStop) checkInterrupted();
      continue;
    }
    if (r != EEXIST || ++attempt >= kTempNameTries) return r;
  }
}

}  // namespace fileparts

std::string notRegular(const std::string& display, FileInfo::Kind kind) {
  if (kind == FileInfo::Kind::Directory) return display + " is a directory";
  return display + " is " + describeKind(kind) + ", not a regular file";
}

namespace fileparts {

// Opens a regular file for reading, its path walked (links followed only as the walk's rules
// let). The open itself does not wait (a FIFO without a writer would keep a plain open waiting for
// ever) and never follows a link; what it opens is checked to be the file the walk saw, and its
// type is checked before the descriptor is made blocking for the reads. Returns 0, or the DOS
// number with `why` telling what the number alone does not. `sysErr`, where given, receives the
// errno of a failed open.
int openRegularForReading(FileSystem& fs, const std::string& path, const std::string& display, int& fd,
                          FileInfo& info, std::string& why, int* sysErr) {
  fd = -1;
  int r = ESTALE;
  for (int attempt = 0; attempt < kTempNameTries && r == ESTALE; ++attempt) {
    Place place;
    r = walkPath(fs, path, WalkRules{}, place, why);
    if (r == EACCES && !why.empty()) return 5;
    if ((r == 0 || r == ENOENT) && !place.entry) {
      r = ENOENT;
      if (place.throughLink) why = display + " is a symbolic link to the missing " + place.path;
    } else if (r == 0 && place.entry->kind != FileInfo::Kind::Regular) {
      why = notRegular(display, place.entry->kind);  // a socket cannot be opened at all
      return 5;
    }
    while (r == 0 && (r = openPlace(fs, place, O_RDONLY | O_NONBLOCK | O_CLOEXEC, fd, info)) == EINTR) checkInterrupted();
  }
  if (r == 0 && (r = fs.setBlocking(fd)) != 0) {
    fs.close(fd);
    fd = -1;
  }
  if (r == ESTALE) {
    why = display + " changed while it was being opened";
    return 5;
  }
  if (r != 0) {
    if (sysErr != nullptr) *sysErr = r;
    return dosError(r, false);
  }
  return 0;
}

}  // namespace fileparts

using namespace fileparts;

// ---------------------------------------------------------------- names, links, attributes

std::string resolveName(FileSystem& fs, std::string_view name) {
  auto [dir, base] = splitPath(std::string(name));
  const std::string upperPath = dir + upper(base);
  FileInfo info;
  if (fs.lstat(upperPath, info) == 0) return upperPath;
  std::vector<std::string> names;
  if (fs.listDirectory(dir.empty() ? "." : dir, names) == 0) {
    const std::string* best = nullptr;
    for (const std::string& n : names)
      if (equalsIgnoreCase(n, base) && (best == nullptr || n < *best)) best = &n;
    if (best != nullptr) return dir + *best;
  }
  return upperPath;
}

std::string resolveName(std::string_view name) { return resolveName(systemFileSystem(), name); }

int followLinks(FileSystem& fs, const std::string& path, std::string& final, std::string* refusal) {
  Place place;
  std::string why;
  int r = walkPath(fs, path, WalkRules{true, false}, place, why);
  if (refusal != nullptr) *refusal = why;
  if (r != 0) return r;
  final = place.path;
  return place.entry ? 0 : ENOENT;
}

std::string directoryPart(const std::string& path) { return splitPath(path).first; }

bool nameExists(FileSystem& fs, std::string_view name) {
  Place place;
  std::string why;
  const int r = walkPath(fs, name, WalkRules{false, true}, place, why);
  return r != ENOENT && (r != 0 || place.entry.has_value());
}

int removeName(FileSystem& fs, std::string_view name) {
  Place place;
  std::string why;
  if (int r = walkPath(fs, name, WalkRules{false, true}, place, why)) return r;
  if (!place.entry) return ENOENT;
  return fs.unlinkAt(place.dir.fd(), place.name);
}

std::optional<FileIdentity> fileIdentity(FileSystem& fs, std::string_view name) {
  Place place;
  std::string why;
  if (walkPath(fs, name, WalkRules{}, place, why) != 0 || !place.entry) return std::nullopt;
  return identityOf(*place.entry);
}

int copyAttributes(FileSystem& fs, int fd, const FileInfo& from) {
  FileInfo now;
  if (int r = fs.fstat(fd, now)) return r;
  if (now.uid != from.uid || now.gid != from.gid) {
    int r = fs.fchown(fd, from.uid, from.gid);
    // Not allowed to give the file away: keep at least the group where that is ours to set.
    if ((r == EPERM || r == EINVAL) && now.gid != from.gid) r = fs.fchown(fd, -1, from.gid);
    if (r != 0 && r != EPERM && r != EINVAL) return r;
  }
  // After the owner: a change of owner clears the set-id bits.
  return fs.fchmod(fd, from.mode);
}

// ---------------------------------------------------------------- RecordReader

RecordReader::RecordReader(FileSystem& fs, std::string_view name) : fs_(fs), name_(upper(name)), buf_(kBufSize) {
  std::string why;
  if (int dos = openRegularForReading(fs_, std::string(name), name_, fd_, info_, why)) throw RunError(dos, name_, why);
  size_ = info_.size;
  identity_ = identityOf(info_);
}

RecordReader::~RecordReader() {
  if (fd_ >= 0) fs_.close(fd_);
}

void RecordReader::fill() {
  bufPos_ = 0;
  bufLen_ = 0;
  for (;;) {
    int r = fs_.read(fd_, buf_.data(), buf_.size(), bufLen_);
    if (r == 0) return;
    // A read that waits (a pipe, a slow mount) is where a termination signal must end the pass.
    if (r == EINTR) {
      checkInterrupted();
      continue;
    }
    throwRunError(r, Access::Reading, name_);
  }
}

void RecordReader::read(void* dst, std::size_t n) {
  auto* out = static_cast<std::uint8_t*>(dst);
  std::size_t got = 0;
  while (got < n) {
    // What is left of a large request goes straight into the caller's memory: a pass that takes
    // many records at a time then reads the file once, not once into the buffer and again out.
    if (bufPos_ == bufLen_ && n - got >= buf_.size()) {
      std::size_t direct = 0;
      int r = fs_.read(fd_, out + got, n - got, direct);
      if (r == EINTR) {
        checkInterrupted();
        continue;
      }
      if (r != 0) throwRunError(r, Access::Reading, name_);
      if (direct == 0) {
        pos_ = size_;
        throw RunError(100, name_);
      }
      got += direct;
      continue;
    }
    if (bufPos_ == bufLen_) {
      fill();
      if (bufLen_ == 0) {
        pos_ = size_;
        throw RunError(100, name_);
      }
    }
    std::size_t take = std::min(n - got, bufLen_ - bufPos_);
    std::memcpy(out + got, buf_.data() + bufPos_, take);
    bufPos_ += take;
    got += take;
  }
  pos_ += n;
}

int RecordReader::readAt(std::uint64_t offset, void* dst, std::size_t n) const {
  auto* out = static_cast<std::uint8_t*>(dst);
  std::size_t done = 0;
  while (done < n) {
    std::size_t got = 0;
    const int r = fs_.readAt(fd_, out + done, n - done, offset + done, got);
    if (r == EINTR) continue;
    if (r == ENOSYS) return -1;
    if (r != 0) return dosError(r, false);
    if (got == 0) return 100;
    done += got;
  }
  return 0;
}

void RecordReader::close() {
  if (fd_ >= 0) {
    int r = fs_.close(fd_);
    fd_ = -1;
    if (r != 0 && r != EINTR) throwRunError(r, Access::Reading, name_);
  }
}

// ---------------------------------------------------------------- TextReader

TextReader::~TextReader() {
  if (fd_ >= 0) fs_.close(fd_);
}

int TextReader::open(std::string_view name) {
  close();  // a reader opened again lets go of its earlier file
  name_ = upper(name);
  problem_.clear();
  int err = 0;
  if (int dos = openRegularForReading(fs_, std::string(name), name_, fd_, info_, problem_, &err)) {
    // The caller's report is a bare number ("Unkown Error #5"): the file and the system's own
    // words say what is wrong. A missing file is said by the report itself.
    if (problem_.empty() && err != 0 && err != ENOENT) problem_ = name_ + ": " + systemCause(err);
    return dos;
  }
  buf_.resize(kBufSize);
  bufPos_ = bufLen_ = 0;
  atEnd_ = false;
  lines_ = LineSplitter();
  lastEnded_ = false;
  filePos_ = 0;
  hash_ = nullptr;
  hashedTo_ = 0;
  unhashed_.clear();
  return 0;
}

bool TextReader::skip(std::uint64_t n) {
  bool decided = false;  // the first line end among the bytes decides the rule, as a line read would
  while (n > 0) {
    if (bufPos_ == bufLen_) {
      refill();
      if (bufLen_ == 0) return false;
    }
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, bufLen_ - bufPos_));
    if (!decided) {
      const std::uint8_t* start = buf_.data() + bufPos_;
      const std::size_t i = line_splitter_detail::firstOf(start, take, '\r', '\n', '\n');
      if (i < take) {
        lines_.ended(start[i]);
        decided = true;
      }
    }
    bufPos_ += take;
    n -= take;
  }
  return true;
}

void TextReader::hashConsumed() {
  if (!hash_) return;
  if (!unhashed_.empty()) {
    hash_->update(unhashed_.data(), unhashed_.size());
    unhashed_.clear();
  }
  hash_->update(buf_.data() + hashedTo_, bufPos_ - hashedTo_);
  hashedTo_ = bufPos_;
}

void TextReader::refill() {
  // The buffer is all taken: what of it is not hashed yet waits for the next hashConsumed().
  if (hash_ && hashedTo_ < bufLen_) unhashed_.insert(unhashed_.end(), buf_.begin() + static_cast<std::ptrdiff_t>(hashedTo_), buf_.begin() + static_cast<std::ptrdiff_t>(bufLen_));
  hashedTo_ = 0;
  bufPos_ = 0;
  bufLen_ = 0;
  if (atEnd_ || fd_ < 0) return;
  for (;;) {
    int r = fs_.read(fd_, buf_.data(), buf_.size(), bufLen_);
    if (r == EINTR) {
      checkInterrupted();  // as in RecordReader::fill
      continue;
    }
    if (r != 0) throwRunError(r, Access::Reading, name_);
    if (bufLen_ == 0) atEnd_ = true;
    filePos_ += bufLen_;
    return;
  }
}

int TextReader::peek() {
  if (bufPos_ == bufLen_) {
    refill();
    if (bufLen_ == 0) return -1;
  }
  return buf_[bufPos_];
}

bool TextReader::eof() {
  int c = peek();
  return c < 0 || c == 26;
}

void TextReader::readLine(Str255& line) {
  line.len = 0;
  lastEnded_ = false;
  std::size_t lineBytes = 0;  // of the line so far, kept or not
  bool lastWasCR = false;
  for (;;) {
    if (bufPos_ == bufLen_) {
      refill();
      if (bufLen_ == 0) return;
    }
    // Scan the buffer for the end of the line without a call per byte. Until the first line end
    // is seen, either kind of end ends the line.
    const std::uint8_t* start = buf_.data() + bufPos_;
    std::size_t avail = bufLen_ - bufPos_;
    std::size_t i = lines_.lineLength(start, avail);
    std::size_t room = 255 - line.len;
    std::size_t keep = i < room ? i : room;
    if (keep) {
      std::uint8_t* dst = line.chars + line.len;
      std::size_t roundUp = (keep + 15) & ~std::size_t{15};
      if (roundUp <= 255u - line.len && roundUp <= avail) {
        // Whole 16-byte pieces: cheaper than a copy of odd length for the short lines of an
        // answer file. What lands behind the new length is no part of the value.
        for (std::size_t k = 0; k < roundUp; k += 16) std::memcpy(dst + k, start + k, 16);
      } else {
        std::memcpy(dst, start, keep);
      }
      line.len = static_cast<std::uint8_t>(line.len + keep);
    }
    if (i > 0) {
      lastWasCR = start[i - 1] == '\r';
      lineBytes += i;
    }
    bufPos_ += i;
    if (i == avail) continue;  // the line goes on in the next buffer
    const std::uint8_t end = buf_[bufPos_];
    if (end == LineSplitter::kEndOfText) return;  // it stays, so eof() holds
    ++bufPos_;
    lastEnded_ = true;
    if (lines_.ended(end) == LineSplitter::EndAlso::LineFeedAfter) {
      if (peek() == '\n') ++bufPos_;
    } else if (lastWasCR && lineBytes <= 255) {
      --line.len;  // the carriage return of a CR LF pair in a file of line feeds
    }
    return;
  }
}

std::string readToEnd(FileSystem& fs, int fd, const std::string& display) {
  std::string all;
  std::vector<std::uint8_t> chunk(kBufSize);
  for (;;) {
    std::size_t got = 0;
    const int r = fs.read(fd, chunk.data(), chunk.size(), got);
    if (r == EINTR) {
      checkInterrupted();
      continue;
    }
    if (r != 0) throwRunError(r, Access::Reading, display);
    if (got == 0) return all;
    all.append(reinterpret_cast<const char*>(chunk.data()), got);
  }
}

void TextReader::close() {
  if (fd_ >= 0) {
    fs_.close(fd_);
    fd_ = -1;
  }
}

// ---------------------------------------------------------------- leftovers, copy and rename

namespace {

// The process id in a temporary name made for one of `names`, or -1 for any other name.
long leftoverProcess(const std::string& entry, const std::vector<std::string>& names) {
  const auto tmp = entry.rfind(".tmp");
  if (entry.size() < 2 || entry[0] != '.' || tmp == std::string::npos || tmp < 2) return -1;
  const std::string_view base(entry.data() + 1, tmp - 1);
  if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return equalsIgnoreCase(n, base); }))
    return -1;
  std::size_t i = tmp + 4;
  long pid = 0;
  for (; i < entry.size() && entry[i] >= '0' && entry[i] <= '9'; ++i) {
    pid = pid * 10 + (entry[i] - '0');
    if (pid > 999999999) return -1;
  }
  if (i == tmp + 4) return -1;
  if (i == entry.size()) return pid;
  if (entry[i] != '-' || i + 1 == entry.size()) return -1;
  for (++i; i < entry.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(entry[i]))) return -1;
  return pid;
}

}  // namespace

std::vector<std::string> fileparts::removeLeftoversIn(FileSystem& fs, int dir, const std::string& shownDir,
                                           const std::vector<std::string>& names) {
  std::vector<std::string> entries, kept;
  if (fs.listDirectoryAt(dir, entries) != 0) return kept;
  std::sort(entries.begin(), entries.end());
  for (const std::string& e : entries) {
    const long pid = leftoverProcess(e, names);
    if (pid < 0) continue;
    FileInfo info;
    if (fs.statAt(dir, e, info) != 0) continue;  // gone meanwhile
    std::string why;
    if (info.uid != fs.userId()) {
      const std::string owner = fs.accountName(info.uid);
      why = "of " + (owner.empty() ? "uid " + std::to_string(info.uid) : owner);
    } else if (pid != fs.processId() && fs.processRuns(pid)) {
      why = "process " + std::to_string(pid) + " runs";  // its run may still be writing it
    } else if (info.kind == FileInfo::Kind::Directory) {
      why = "a directory";
    } else if (int r = fs.unlinkAt(dir, e)) {
      why = errorMeaning(dosError(r, true));
    }
    if (!why.empty()) kept.push_back(shownDir + e + " (" + why + ")");
  }
  return kept;
}

std::vector<std::string> removeLeftovers(FileSystem& fs, const std::string& dir, const std::vector<std::string>& names) {
  DirectoryHandle handle;
  std::string why;
  if (walkToDirectory(fs, dir, handle, why) != 0) return {};
  return removeLeftoversIn(fs, handle.fd(), dir, names);
}

void copyFileAs(FileSystem& fs, const std::string& from, const std::string& to) {
  RecordReader in(fs, from);
  ReplacingWriter out(fs, to, ReplaceOptions().mustBeNew().underExactName().takingAttributesOf(from));
  std::vector<std::uint8_t> chunk(kBufSize);
  for (std::uint64_t left = in.size(); left > 0;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
    in.read(chunk.data(), n);
    out.write(chunk.data(), n);
    left -= n;
  }
  in.close();
  out.commit();
}

std::string systemCause(int err) {
  std::string s = std::strerror(err);
  // "Permission denied" reads as a cause in the middle of a line; a name such as "EIO" keeps its case.
  if (s.size() > 1 && s[0] >= 'A' && s[0] <= 'Z' && !(s[1] >= 'A' && s[1] <= 'Z')) s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

}  // namespace kova
