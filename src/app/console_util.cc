#include "app/console_util.h"

#include "platform/errors.h"

namespace kova {

void UpStr(Str255& S) {
  std::size_t n = S.length();
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t c = S.chars[i];
    if (c >= 'a' && c <= 'z') S.chars[i] = static_cast<std::uint8_t>(c - 32);
  }
}

void UpStr(std::string& S) {
  for (char& c : S)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
}

void error(int x, std::string_view cause) {
  std::string line;
  switch (x) {
    case 2: line = "File Not Found - Check that NEWUSER2.1 is in the current directory"; break;
    case 100: line = "Disk Read Error - Please Run KOVA /MAINT"; break;
    default: line = "Unkown Error #" + std::to_string(x); break;
  }
  throw ProgramExit(x, line, ProgramExit::Stream::Out, std::string(cause));
}

}  // namespace kova
