// The one way the file layer reaches a file: its path walked one part at a time from an open
// directory, each part looked up in the directory the walk holds open (never from the top again,
// so no name is looked up twice), and a symbolic link followed only where the rules below let it.
//
// A link is followed when it is the runner's own, or when its owner also owns what it points to
// (where that is missing: the directory it would be made in). In a sticky directory that
// everybody may write in it must, besides, be the runner's or the directory owner's, as the
// kernel's protected_symlinks rules it. So a board account cannot lead a run of root's to a file
// of root's by a link in its own directory, nor can anybody by a link in a shared one, at the end
// of a path or in the middle of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/files/file_system.h"

namespace kova {

// An open directory descriptor, closed when the handle goes.
class DirectoryHandle {
 public:
  DirectoryHandle() = default;
  DirectoryHandle(FileSystem& fs, int fd) : fs_(&fs), fd_(fd) {}
  DirectoryHandle(DirectoryHandle&& o) noexcept : fs_(o.fs_), fd_(std::exchange(o.fd_, -1)) {}
  DirectoryHandle& operator=(DirectoryHandle&& o) noexcept {
    if (this != &o) {
      reset();
      fs_ = o.fs_;
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;
  ~DirectoryHandle() { reset(); }

  int fd() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }
  void reset() noexcept {
    if (fd_ >= 0) fs_->close(fd_);
    fd_ = -1;
  }

 private:
  FileSystem* fs_ = nullptr;
  int fd_ = -1;
};

// Where a walk ended: the directory that holds the entry (open), the entry's name in it and what
// the entry was when the walk looked.
struct Place {
  DirectoryHandle dir;
  FileInfo dirInfo;
  std::string name;               // the entry in `dir`
  std::string path;               // the path as reached, for messages: "data/users.bin"
  std::optional<FileInfo> entry;  // nothing where the name is free
  bool throughLink = false;       // the last part was a link, followed to here

  bool exists() const { return entry.has_value(); }
  // "data/" of "data/users.bin"; empty for a name in the current directory.
  std::string shownDirectory() const { return path.substr(0, path.size() - name.size()); }
};

struct WalkRules {
  bool followLast = true;  // false: a link at the end is the entry itself, and is not followed
  bool matchCase = true;   // the path's last part matched whatever its case (as resolveName does)
};

// Walks `path` (relative to the current directory unless it starts with "/"). Returns 0 with
// `place` (its entry empty where the name is free, so a new file may be made there); ENOENT or
// ENOTDIR where a directory on the way is missing or is none (with ENOENT, `place.path` is the
// path that is missing and `place.throughLink` whether a link at the end led there); ELOOP; EACCES with `refusal` the
// line that names the link not followed, its owner and its target's owner; ESTALE where the path
// kept changing under the walk; or the errno of another failed call.
int walkPath(FileSystem& fs, std::string_view path, const WalkRules& rules, Place& place, std::string& refusal);

// Opens the directory `dir` ("" or "dir/" or "dir") as a walk reaches it, links in it under the
// same rules. 0, EACCES with `refusal`, or an errno.
int walkToDirectory(FileSystem& fs, const std::string& dir, DirectoryHandle& handle, std::string& refusal);

// The name `name` goes by in the open directory `dir`: its upper-case spelling where that is
// there, else the first entry equal to it but for case in byte order of the names, else the
// upper-case spelling (a new file gets an upper-case name). `found` tells what is there.
int matchEntry(FileSystem& fs, int dir, std::string_view name, std::string& entry, std::optional<FileInfo>& found);

// Opens the entry a walk found, never through a link, and checks that it is the file the walk saw
// (device and inode): 0 with `fd` and `info`, ESTALE where another file took the name meanwhile,
// or the errno.
int openPlace(FileSystem& fs, const Place& place, int flags, int& fd, FileInfo& info);

// The kernel's protected_regular rule for a file kova writes into or replaces: in a sticky
// directory that other accounts may write in (world- or group-writable), a file that belongs
// neither to the runner nor to the directory's owner is refused (it may have been planted there
// to receive what kova writes). The line that says so, or empty where the file may be written.
std::string plantedFileRefusal(FileSystem& fs, const Place& place, const std::string& display);

// "nobody (uid 65534)", or "uid 4321" where the id has no name.
std::string accountOf(FileSystem& fs, std::uint32_t uid);

}  // namespace kova
