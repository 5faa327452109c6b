// Milliseconds of the coarse monotonic clock: what the throttles of the lines and the screen read,
// often, where a few milliseconds of grain do not matter and a system call would.
#pragma once

#include <cstdint>
#include <ctime>

namespace kova {

inline std::uint64_t coarseMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec / 1000000);
}

}  // namespace kova
