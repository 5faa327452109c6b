// Large blocks of memory that the program fills soon after taking them (the user list's nodes).
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

namespace kova {

// A block of `bytes` (a multiple of kLargeBlockAlign), aligned to kLargeBlockAlign and not
// cleared: the system gives its pages on first touch, in 2 MiB pages where it can, which costs a
// few hundred page faults for a million users instead of a hundred thousand. Throws
// std::bad_alloc when there is no memory.
inline constexpr std::size_t kLargeBlockAlign = std::size_t{2} << 20;
void* allocateLargeBlock(std::size_t bytes);
void freeLargeBlock(void* block) noexcept;

// `n` elements of a trivial type in a large block of their own, not cleared: for the big scratch
// arrays of a pass over every user, which would otherwise cost a page fault and a page cleared
// every 4 KiB before each is written anyway.
template <class T>
class LargeArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  explicit LargeArray(std::size_t n)
      : n_(n), data_(static_cast<T*>(allocateLargeBlock(roundUp(n * sizeof(T))))) {}
  T* begin() { return data_.get(); }
  T* end() { return data_.get() + n_; }
  T& operator[](std::size_t i) { return data_[i]; }
  std::size_t size() const { return n_; }

 private:
  static std::size_t roundUp(std::size_t bytes) {
    const std::size_t blocks = bytes / kLargeBlockAlign + (bytes % kLargeBlockAlign != 0 || bytes == 0);
    return blocks * kLargeBlockAlign;
  }
  struct Free {
    void operator()(T* p) const { freeLargeBlock(p); }
  };
  std::size_t n_;
  std::unique_ptr<T[], Free> data_;
};

}  // namespace kova
