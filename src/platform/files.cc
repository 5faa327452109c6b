#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/errors.h"
#include "platform/signals.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kova {

namespace {

constexpr std::size_t kBufSize = 1 << 16;
constexpr std::uint64_t kWritebackChunk = 8u << 20;

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::string upper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

[[noreturn]] void stop(int err, bool writing, const std::string& name) { throw RunError(dosError(err, writing), name); }

void syncDirectoryOf(const std::string& path) {
  std::string dir = ".";
  auto slash = path.rfind('/');
  if (slash != std::string::npos) dir = slash == 0 ? "/" : path.substr(0, slash);
  int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d >= 0) {
    ::fsync(d);
    ::close(d);
  }
}

// Where the text of a line ends in the n bytes at p: the first carriage return or Ctrl-Z, or n.
// Sixteen bytes a step where the processor has the vector instructions for it.
std::size_t lineEnd(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i eot = _mm_set1_epi8(26);
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, eot))));
    if (hits != 0) return i + static_cast<std::size_t>(__builtin_ctz(hits));
  }
#endif
  while (i < n && p[i] != '\r' && p[i] != 26) ++i;
  return i;
}

}  // namespace

std::string resolveName(std::string_view name) {
  std::string exact(name);
  // An exact match wins; otherwise the first entry equal but for case.
  struct stat st {};
  if (::lstat(exact.c_str(), &st) == 0) return exact;
  DIR* d = ::opendir(".");
  if (d) {
    std::string found;
    while (dirent* e = ::readdir(d)) {
      if (equalsIgnoreCase(e->d_name, name)) {
        found = e->d_name;
        break;
      }
    }
    ::closedir(d);
    if (!found.empty()) return found;
  }
  return upper(name);
}

// ---------------------------------------------------------------- RecordReader

RecordReader::RecordReader(std::string_view name) : name_(upper(name)), buf_(kBufSize) {
  std::string path = resolveName(name);
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) stop(errno, false, name_);
  struct stat st {};
  if (::fstat(fd_, &st) != 0) stop(errno, false, name_);
  if (S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw RunError(5, name_);
  }
  size_ = static_cast<std::uint64_t>(st.st_size);
}

RecordReader::~RecordReader() {
  if (fd_ >= 0) ::close(fd_);
}

void RecordReader::fill() {
  bufPos_ = 0;
  bufLen_ = 0;
  for (;;) {
    ssize_t r = ::read(fd_, buf_.data(), buf_.size());
    if (r < 0) {
      // A read that waits (a pipe, a slow mount) is where a termination signal must end the pass.
      if (errno == EINTR) {
        checkInterrupted();
        continue;
      }
      stop(errno, false, name_);
    }
    bufLen_ = static_cast<std::size_t>(r);
    return;
  }
}

void RecordReader::read(void* dst, std::size_t n) {
  auto* out = static_cast<std::uint8_t*>(dst);
  std::size_t got = 0;
  while (got < n) {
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

void RecordReader::close() {
  if (fd_ >= 0) {
    int r = ::close(fd_);
    fd_ = -1;
    if (r != 0) stop(errno, false, name_);
  }
}

// ---------------------------------------------------------------- ReplacingWriter

ReplacingWriter::ReplacingWriter(std::string_view name) : display_(upper(name)), buf_(kBufSize) {
  target_ = resolveName(name);
  mode_t mode = 0;
  bool haveMode = false;
  struct stat lst {};
  if (::lstat(target_.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    // Replace what the link points to, not the link.
    char* real = ::realpath(target_.c_str(), nullptr);
    if (real) {
      target_ = real;
      std::free(real);
    } else {
      // A dangling link: create the file it names.
      char buf[PATH_MAX];
      ssize_t n = ::readlink(target_.c_str(), buf, sizeof buf - 1);
      if (n > 0) {
        buf[n] = 0;
        std::string link(buf);
        if (link[0] != '/') {
          auto slash = target_.rfind('/');
          if (slash != std::string::npos) link = target_.substr(0, slash + 1) + link;
        }
        target_ = link;
      }
    }
  }
  struct stat st {};
  if (::stat(target_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw RunError(5, display_);
    mode = st.st_mode & 07777;
    haveMode = true;
    // Refuse early what the rename would refuse late: a file we may not write.
    if (::access(target_.c_str(), W_OK) != 0) stop(errno, true, display_);
  }
  std::string dir, base = target_;
  auto slash = target_.rfind('/');
  if (slash != std::string::npos) {
    dir = target_.substr(0, slash + 1);
    base = target_.substr(slash + 1);
  }
  temp_ = dir + "." + base + ".tmpXXXXXX";
  std::vector<char> tmpl(temp_.begin(), temp_.end());
  tmpl.push_back('\0');
  fd_ = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd_ < 0) stop(errno, true, display_);
  temp_ = tmpl.data();
  if (!haveMode) {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd_, mode) != 0) {
    int e = errno;
    discard();
    stop(e, true, display_);
  }
}

ReplacingWriter::~ReplacingWriter() {
  if (!committed_) discard();
}

void ReplacingWriter::discard() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

void ReplacingWriter::flushBuffer() {
  std::size_t off = 0;
  while (off < bufLen_) {
    ssize_t w = ::write(fd_, buf_.data() + off, bufLen_ - off);
    if (w < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      discard();
      stop(e, true, display_);
    }
    if (w == 0) {
      discard();
      throw RunError(101, display_);
    }
    off += static_cast<std::size_t>(w);
  }
  written_ += bufLen_;
  // A big file is written back to disk while the rest of it is still being made, so that the
  // flush in commit() finds little left to do. A failure here shows again at that flush.
  if (written_ - writeback_ >= kWritebackChunk) {
    ::sync_file_range(fd_, static_cast<off_t>(writeback_), static_cast<off_t>(written_ - writeback_),
                      SYNC_FILE_RANGE_WRITE);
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
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
    int e = errno;
    discard();
    stop(e, true, display_);
  }
  int r = ::close(fd_);
  fd_ = -1;
  if (r != 0) {
    int e = errno;
    discard();
    stop(e, true, display_);
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    int e = errno;
    discard();
    stop(e, true, display_);
  }
  temp_.clear();
  committed_ = true;
  syncDirectoryOf(target_);
}

// ---------------------------------------------------------------- TextReader

TextReader::~TextReader() {
  if (fd_ >= 0) ::close(fd_);
}

int TextReader::open(std::string_view name) {
  close();  // a reader opened again lets go of its earlier file
  name_ = upper(name);
  std::string path = resolveName(name);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return dosError(errno, false);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return 5;
  }
  fd_ = fd;
  buf_.resize(kBufSize);
  bufPos_ = bufLen_ = 0;
  atEnd_ = false;
  return 0;
}

void TextReader::refill() {
  bufPos_ = 0;
  bufLen_ = 0;
  if (atEnd_ || fd_ < 0) return;
  for (;;) {
    ssize_t r = ::read(fd_, buf_.data(), buf_.size());
    if (r < 0) {
      if (errno == EINTR) {
        checkInterrupted();  // as in RecordReader::fill
        continue;
      }
      stop(errno, false, name_);
    }
    if (r == 0) atEnd_ = true;
    bufLen_ = static_cast<std::size_t>(r);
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
  for (;;) {
    if (bufPos_ == bufLen_) {
      refill();
      if (bufLen_ == 0) return;
    }
    // Scan the buffer for the end of the line without a call per byte.
    const std::uint8_t* start = buf_.data() + bufPos_;
    std::size_t avail = bufLen_ - bufPos_;
    std::size_t i = lineEnd(start, avail);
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
    bufPos_ += i;
    if (i == avail) continue;  // the line goes on in the next buffer
    if (buf_[bufPos_] == 26) return;  // Ctrl-Z ends the text; it stays, so eof() holds
    ++bufPos_;                        // the carriage return
    if (peek() == '\n') ++bufPos_;
    return;
  }
}

void TextReader::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

// ---------------------------------------------------------------- TextWriter

TextWriter::TextWriter(std::string_view name) : name_(upper(name)), buf_(kBufSize) {
  std::string path = resolveName(name);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw RunError(5, name_);
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) stop(errno, true, name_);
}

TextWriter::~TextWriter() {
  if (fd_ < 0) return;
  // A pass stopped part of the way leaves the lines it wrote on disk, not only those that happened
  // to fill a whole buffer; only close() reports a failure.
  try {
    flushBuffer();
  } catch (...) {
  }
  ::close(fd_);
}

void TextWriter::flushBuffer() {
  std::size_t off = 0;
  while (off < bufLen_) {
    ssize_t w = ::write(fd_, buf_.data() + off, bufLen_ - off);
    if (w < 0) {
      if (errno == EINTR) continue;
      stop(errno, true, name_);
    }
    if (w == 0) throw RunError(101, name_);
    off += static_cast<std::size_t>(w);
  }
  bufLen_ = 0;
}

void TextWriter::write(std::string_view s) {
  if (fd_ < 0) throw RunError(103, name_);
  while (!s.empty()) {
    if (bufLen_ == buf_.size()) flushBuffer();
    std::size_t take = std::min(s.size(), buf_.size() - bufLen_);
    std::memcpy(buf_.data() + bufLen_, s.data(), take);
    bufLen_ += take;
    s.remove_prefix(take);
  }
}

void TextWriter::close() {
  if (fd_ < 0) return;
  flushBuffer();
  int r = ::close(fd_);
  fd_ = -1;
  if (r != 0) stop(errno, true, name_);
}

// ---------------------------------------------------------------- rename

void renameNoReplace(std::string_view from, std::string_view to) {
  std::string src = resolveName(from);
  std::string dst = resolveName(to);
  struct stat st {};
  if (::lstat(src.c_str(), &st) != 0) throw RunError(2, upper(from));
  if (::lstat(dst.c_str(), &st) == 0) throw RunError(5, upper(to));
  long r = ::syscall(SYS_renameat2, AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE);
  if (r != 0 && (errno == ENOSYS || errno == EINVAL)) {
    // File systems without the no-replace flag: a hard link refuses an existing name too.
    if (::link(src.c_str(), dst.c_str()) == 0) {
      ::unlink(src.c_str());
      r = 0;
    }
  }
  if (r != 0) {
    int e = errno;
    if (e == EEXIST) throw RunError(5, upper(to));
    stop(e, true, upper(from));
  }
}

}  // namespace kova
