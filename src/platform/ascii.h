// Upper case for the letters a to z alone, whatever the locale: names and values are code page 437
// bytes, and a file name must match the same way on every system.
#pragma once

#include <string>
#include <string_view>

namespace kova {

inline constexpr char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string upperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = upperAscii(c);
  return r;
}

}  // namespace kova
