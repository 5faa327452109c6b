// Large blocks of memory that the program fills soon after taking them (the user list's nodes).
#pragma once

#include <cstddef>

namespace kova {

// A block of `bytes` (a multiple of kLargeBlockAlign), aligned to kLargeBlockAlign and not
// cleared: the system gives its pages on first touch, in 2 MiB pages where it can, which costs a
// few hundred page faults for a million users instead of a hundred thousand. Throws
// std::bad_alloc when there is no memory.
inline constexpr std::size_t kLargeBlockAlign = std::size_t{2} << 20;
void* allocateLargeBlock(std::size_t bytes);
void freeLargeBlock(void* block) noexcept;

}  // namespace kova
