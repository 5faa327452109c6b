#include "platform/memory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace kova {

void* allocateLargeBlock(std::size_t bytes) {
  void* block = std::aligned_alloc(kLargeBlockAlign, bytes);
  if (block == nullptr) throw std::bad_alloc();
  // Only advice: where the system has no huge pages to give, the block has ordinary ones.
  (void)::madvise(block, bytes, MADV_HUGEPAGE);
  return block;
}

void freeLargeBlock(void* block) noexcept { std::free(block); }

}  // namespace kova
