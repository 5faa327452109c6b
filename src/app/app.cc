#include "app/app.h"

#include <ctime>

namespace kova {

DosDate SystemServices::GetDate() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return DosDate{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday};
}

int SystemServices::Random(int n) {
  if (n <= 0) return 0;
  // A plain 32-bit linear congruential generator; the upper bits scaled to the range.
  seed_ = seed_ * 1664525u + 1013904223u;
  return static_cast<int>((static_cast<std::uint64_t>(seed_) * static_cast<std::uint64_t>(n)) >> 32);
}

}  // namespace kova
