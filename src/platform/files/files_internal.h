// What the file layer's own parts share (files.cc and replacing_writer.cc): buffer sizes, the
// run-time stop for a failed call, temporary names and the guarded open. Not for use above it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/file_system.h"

namespace kova::fileparts {

inline constexpr std::size_t kBufSize = 1 << 16;
inline constexpr std::uint64_t kWritebackChunk = 8u << 20;
inline constexpr int kMaxLinkHops = 40;
inline constexpr int kTempNameTries = 100;

enum class Access { Reading, Writing };

bool equalsIgnoreCase(std::string_view a, std::string_view b);
std::string upper(std::string_view s);

// The run-time stop for a failed system call: its errno turned into the DOS number.
[[noreturn]] void throwRunError(int err, Access access, const std::string& name, std::string hint = {});

// "dir/" and "base" of a path; the directory part is empty for a name in the current directory.
std::pair<std::string, std::string> splitPath(const std::string& path);
std::string directoryOf(const std::string& path);

// A hidden name for a temporary file beside the entry `base` that nobody can foresee.
std::string tempNameFor(FileSystem& fs, const std::string& base);
// Creates a new file exclusively, never through a link, under a fresh temporary name in the open
// directory `dir`, beside its entry `base`. Returns 0 with `fd` and `temp` (the new entry's
// name), or the errno.
int createTempIn(FileSystem& fs, int dir, const std::string& base, bool signalsStop, int& fd, std::string& temp);

// The leftovers of removeLeftovers (files.h) in the open directory `dir`, shown as `shownDir`.
std::vector<std::string> removeLeftoversIn(FileSystem& fs, int dir, const std::string& shownDir,
                                           const std::vector<std::string>& names);

// Opens a regular file for reading, its path walked, without waiting on a FIFO; 0, or the DOS
// number with `why`.
int openRegularForReading(FileSystem& fs, const std::string& path, const std::string& display, int& fd,
                          FileInfo& info, std::string& why, int* sysErr = nullptr);

}  // namespace kova::fileparts
