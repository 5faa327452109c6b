// XXH64: four lanes of 8-byte words a 32-byte stripe, then the tail and a final mix.
#include "platform/files/content_hash.h"

#include <cstring>

namespace kova {

namespace {

constexpr std::uint64_t kP1 = 0x9E3779B185EBCA87ull, kP2 = 0xC2B2AE3D27D4EB4Full, kP3 = 0x165667B19E3779F9ull,
                        kP4 = 0x85EBCA77C2B2AE63ull, kP5 = 0x27D4EB2F165667C5ull;

// r must lie between 1 and 63: with 0 the right shift would be by 64, which is undefined.
inline std::uint64_t rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// Little-endian reads, whatever the host.
inline std::uint64_t read64(const unsigned char* p) {
  std::uint64_t v = 0;
  // Runs from the last byte to the first, so p[0] ends up lowest: bytes 01 02 and six zeros give
  // 0x0201.
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
inline std::uint64_t read32(const unsigned char* p) {
  return static_cast<std::uint64_t>(p[0]) | static_cast<std::uint64_t>(p[1]) << 8 |
         static_cast<std::uint64_t>(p[2]) << 16 | static_cast<std::uint64_t>(p[3]) << 24;
}

inline std::uint64_t round(std::uint64_t acc, std::uint64_t input) {
  acc += input * kP2;
  acc = rotl(acc, 31);
  return acc * kP1;
}
inline std::uint64_t mergeRound(std::uint64_t acc, std::uint64_t v) {
  acc ^= round(0, v);
  return acc * kP1 + kP4;
}

inline void stripe(std::uint64_t (&v)[4], const unsigned char* p) {
  v[0] = round(v[0], read64(p));
  v[1] = round(v[1], read64(p + 8));
  v[2] = round(v[2], read64(p + 16));
  v[3] = round(v[3], read64(p + 24));
}

}  // namespace

void ContentHash::update(const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  total_ += n;
  // Too little for a stripe: the bytes only wait in pending_. This keeps pendingLen_ below 32
  // between calls.
  if (pendingLen_ + n < 32) {
    if (n) std::memcpy(pending_ + pendingLen_, p, n);
    pendingLen_ += n;
    return;
  }
  // With 20 bytes waiting and 50 new ones, 12 complete the waiting stripe, 32 of the other 38 are
  // mixed straight from the input, and 6 are kept.
  if (pendingLen_) {
    const std::size_t fill = 32 - pendingLen_;
    std::memcpy(pending_ + pendingLen_, p, fill);
    stripe(v_, pending_);
    p += fill;
    n -= fill;
    pendingLen_ = 0;
  }
  for (; n >= 32; p += 32, n -= 32) stripe(v_, p);
  if (n) std::memcpy(pending_, p, n);
  pendingLen_ = n;
}

// Works on copies and changes no member, so update may go on after it.
std::uint64_t ContentHash::digest() const {
  std::uint64_t h;
  // Tests the total, not what is pending: after exactly 32 bytes nothing is pending, yet the lanes
  // hold the data.
  if (total_ >= 32) {
    h = rotl(v_[0], 1) + rotl(v_[1], 7) + rotl(v_[2], 12) + rotl(v_[3], 18);
    for (std::uint64_t v : v_) h = mergeRound(h, v);
  } else {
    // No stripe has run yet, so v_[2] still has its starting value.
    h = v_[2] + kP5;  // the seed
  }
  h += total_;
  const unsigned char* p = pending_;
  // At most 31 bytes are left: 31 go as three 8-byte words, one 4-byte word and three single
  // bytes.
  std::size_t n = pendingLen_;
  for (; n >= 8; p += 8, n -= 8) {
    h ^= round(0, read64(p));
    h = rotl(h, 27) * kP1 + kP4;
  }
  if (n >= 4) {
    h ^= read32(p) * kP1;
    h = rotl(h, 23) * kP2 + kP3;
    p += 4;
    n -= 4;
  }
  for (; n > 0; ++p, --n) {
    h ^= *p * kP5;
    h = rotl(h, 11) * kP1;
  }
  h ^= h >> 33;
  h *= kP2;
  h ^= h >> 29;
  h *= kP3;
  h ^= h >> 32;
  return h;
}

std::uint64_t contentHash(std::string_view bytes) {
  ContentHash h;
  h.update(bytes);
  return h.digest();
}

}  // namespace kova
