// What the program prints at start-up and for its usage text, as the tests expect it byte for byte.
// The version in the banner is the one CMake gives the program (KOVA_VERSION_TEXT), so a new
// version needs no change here.
#pragma once

#include <initializer_list>
#include <string>

namespace kova::testing {

// The first banner line alone is what --version prints.
inline const std::string kVersionLine = "Kestro User Editor " KOVA_VERSION_TEXT "\n";

inline const std::string kBanner = kVersionLine +
                                   "Written by the Kestro User Editor developers\n"
                                   "\n";

inline const std::string kUsage =
    "KOVA <options>\n"
    "\n"
    " all options must be preceeded by a '-' or a '/'\n"
    "\n"
    "   /MAINT    - Miscellaneous Internal Maintenance Tasks\n"
    "   /EDIT     - Edit/View User Records\n"
    "   /CONVERT  - Convert KOVA.DAT (binary) to NEWUSER2.1 (text)\n"
    "   /HELP, /? - This Screen\n"
    "\n";

// The progress line as standard output receives it: `info` with the spinner, each later turn
// brought back to the start of the line by a carriage return.
inline std::string progressOutput(const std::string& info, std::initializer_list<const char*> spins) {
  std::string s;
  for (const char* c : spins) {
    if (!s.empty()) s += '\r';
    s += info;
    s += c;
  }
  return s;
}

}  // namespace kova::testing
