// The one way bytes leave kova: files, standard output and error, the terminal.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "platform/files/file_system.h"

namespace kova {

// Writes all `bytes` to `fd`. The system may take fewer bytes than asked (a pipe, a terminal),
// cut a write short for a signal (EINTR), or, on a descriptor another program made non-blocking,
// take none until the reader has made room (EAGAIN): the rest is written again, after
// `onSignal()` where a signal may have cut the write short (EINTR, or fewer bytes taken than
// asked; it may throw to end the run, and without one the write goes on) and after waiting for
// room (FileSystem::waitWritable) for EAGAIN, so a full pipe is never taken for a full disk. Returns 0 once every byte went, else the errno of the failure: EPIPE when the
// reader has gone, ENOSPC when the system took nothing and gave no reason.
int writeAll(FileSystem& fs, int fd, std::string_view bytes, const std::function<void()>& onSignal = {});

}  // namespace kova
