/*
 * Answers what the program asks of the system (local date and time, pseudo-random numbers, the
 * home directory), keeping nothing between calls but the generator's state.
 */
#include "app/app.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <vector>

namespace kova {

DosDate SystemServices::GetDate() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return DosDate{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday};
}

DosTime SystemServices::GetTime() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return DosTime{tm.tm_hour, tm.tm_min};
}

int SystemServices::Random(int n) {
  if (n <= 0) return 0;
  // A plain 32-bit linear congruential generator; the upper bits scaled to the range.
  seed_ = seed_ * 1664525u + 1013904223u;
  // The product needs 64 bits, and its upper half is always below n. On the first call with n =
  // 10, seed_ is 1013904223, the product 10139042230, and the shift leaves 2.
  return static_cast<int>((static_cast<std::uint64_t>(seed_) * static_cast<std::uint64_t>(n)) >> 32);
}

std::string SystemServices::homeDirectory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(static_cast<std::size_t>(size > 0 ? size : 16384));
  passwd pw{};
  passwd* found = nullptr;
  // getpwuid_r also returns 0 when the user has no entry, hence the separate test of `found`.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr && found->pw_dir != nullptr)
    return found->pw_dir;
  return {};
}

}  // namespace kova
