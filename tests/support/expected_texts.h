// What the program prints at start-up and for its usage text, as the tests expect it byte for byte.
#pragma once

#include <string>

namespace kova::testing {

inline const std::string kBanner =
    "Kestro User Editor v0.01 beta 2\n"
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

}  // namespace kova::testing
