#include "platform/files/write_all.h"

#include <cerrno>

namespace kova {

int writeAll(FileSystem& fs, int fd, std::string_view bytes, const std::function<void()>& onSignal) {
  while (!bytes.empty()) {
    std::size_t put = 0;
    int r = fs.write(fd, bytes.data(), bytes.size(), put);
    if (r == EAGAIN || r == EWOULDBLOCK) {
      r = fs.waitWritable(fd);
      if (r == 0) continue;
    }
    if (r == EINTR) {
      if (onSignal) onSignal();
      continue;
    }
    if (r != 0) return r;
    if (put == 0) return ENOSPC;
    bytes.remove_prefix(put);
    // A signal that comes once part of the bytes went cuts the write short without EINTR.
    if (!bytes.empty() && onSignal) onSignal();
  }
  return 0;
}

}  // namespace kova
