// A 64-bit hash of a file's bytes, fed piece by piece: XXH64 with seed 0, so a note that holds one
// can be checked by any tool that computes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kova {

class ContentHash {
 public:
  void update(const void* data, std::size_t n);
  void update(std::string_view s) { update(s.data(), s.size()); }
  // The hash of every byte given so far; more may be given afterwards.
  std::uint64_t digest() const;
  std::uint64_t length() const { return total_; }

 private:
  std::uint64_t v_[4] = {0x9E3779B185EBCA87ull + 0xC2B2AE3D27D4EB4Full, 0xC2B2AE3D27D4EB4Full, 0,
                         0 - 0x9E3779B185EBCA87ull};
  unsigned char pending_[32] = {};
  std::size_t pendingLen_ = 0;
  std::uint64_t total_ = 0;
};

// The hash of `bytes` in one piece.
std::uint64_t contentHash(std::string_view bytes);

}  // namespace kova
