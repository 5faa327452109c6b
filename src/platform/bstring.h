// Bounded strings: a length byte and room for N single-byte characters, as stored in records and files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kova {

// string[N]: one length byte, then N character bytes of which the first `len` are the value.
// Storing keeps the first N characters and leaves the bytes behind the value as they were, so a
// record read from disk and written back is identical byte for byte. A length byte above N (a file
// no writer of ours made) reads as the first N characters and never reaches outside the field.
template <std::size_t N>
struct BStr {
  static_assert(N >= 1 && N <= 255);
  static constexpr std::size_t kCapacity = N;
  static constexpr std::size_t npos = std::string_view::npos;

  std::uint8_t len = 0;
  std::uint8_t chars[N] = {};

  BStr() = default;
  BStr(std::string_view s) { assign(s); }  // NOLINT: deliberate, like a Pascal string assignment

  std::size_t length() const { return len > N ? N : len; }
  bool empty() const { return length() == 0; }
  std::string_view view() const {
    return std::string_view(reinterpret_cast<const char*>(chars), length());
  }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const { return view(); }  // NOLINT

  // The character at `pos`, counted from 0 as in std::string; pos must be below length().
  std::uint8_t at(std::size_t pos) const { return chars[pos]; }

  void assign(std::string_view s) {
    std::size_t n = s.size() < N ? s.size() : N;
    if (n) std::memcpy(chars, s.data(), n);
    len = static_cast<std::uint8_t>(n);
  }
  BStr& operator=(std::string_view s) {
    assign(s);
    return *this;
  }

  // Appends one character; a full string drops it.
  void push_back(std::uint8_t c) {
    std::size_t n = length();
    if (n < N) {
      chars[n] = c;
      len = static_cast<std::uint8_t>(n + 1);
    }
  }
  void append(std::string_view s) {
    for (char c : s) push_back(static_cast<std::uint8_t>(c));
  }
  // Inserts before 1-based position pos1 (appends when pos1 lies beyond the end); the last
  // character falls off a full string.
  void insert(std::size_t pos1, std::uint8_t c) {
    std::size_t n = length();
    if (pos1 < 1) pos1 = 1;
    if (pos1 > n + 1) pos1 = n + 1;
    if (pos1 > N) return;
    std::size_t keep = n < N ? n : N - 1;  // characters that survive
    std::memmove(chars + pos1, chars + pos1 - 1, keep - (pos1 - 1));
    chars[pos1 - 1] = c;
    len = static_cast<std::uint8_t>(keep + 1);
  }
  // Deletes `count` characters from 1-based pos1; positions beyond the end delete nothing.
  void erase(std::size_t pos1, std::size_t count = 1) {
    std::size_t n = length();
    if (pos1 < 1 || pos1 > n || count == 0) return;
    if (count > n - pos1 + 1) count = n - pos1 + 1;
    std::memmove(chars + pos1 - 1, chars + pos1 - 1 + count, n - (pos1 - 1) - count);
    len = static_cast<std::uint8_t>(n - count);
  }
  void truncate(std::size_t n) {
    if (n < length()) len = static_cast<std::uint8_t>(n);
  }
  // Where `needle` first occurs, counted from 0, or npos when it does not; the empty text is
  // found nowhere (a search for nothing finds nothing).
  std::size_t find(std::string_view needle) const { return needle.empty() ? npos : view().find(needle); }
  std::size_t find(char c) const { return view().find(c); }

  friend bool operator==(const BStr& a, std::string_view b) { return a.view() == b; }
};

// Working strings of the program are bounded at 255 characters.
using Str255 = BStr<255>;

// Compares as the program orders names: unsigned bytes, the shorter string first when one is the
// beginning of the other.
inline int compareBytes(std::string_view a, std::string_view b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  int c = n ? std::memcmp(a.data(), b.data(), n) : 0;  // memcmp compares as unsigned char
  if (c != 0) return c < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace kova
