// Small helpers shared by the end-to-end tests: palette numbers, record fields, trimmed rows.
#pragma once

#include <cstddef>
#include <string>

namespace kova::e2e {

// DOS colour numbers as the terminal's palette has them: red and blue swap places.
inline int ansi(int dos) { return (dos & 8) | ((dos & 1) << 2) | (dos & 2) | ((dos & 4) >> 2); }

// A bounded string field at byte `at` of record k of a KOVA.DAT image.
inline std::string field(const std::string& dat, std::size_t k, std::size_t at) {
  const std::size_t off = k * 545 + at;
  return dat.substr(off + 1, static_cast<unsigned char>(dat[off]));
}

inline std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace kova::e2e
