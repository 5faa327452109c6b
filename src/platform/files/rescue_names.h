// The names a rescue copy of the editor's list may take, known here once: the editor writes its
// copies under them, and the lock's clean-up counts them among kova's files whose leftover
// temporary files it may remove.
#pragma once

#include <string>

namespace kova {

// How many names there are: KOVA.SAV for 0, then KOVA.SA1, KOVA.SA2, ... KOVA.SA99.
inline constexpr int kRescueNames = 100;
// The n-th name, n from 0 to kRescueNames - 1.
inline std::string rescueName(int n) { return n == 0 ? std::string("KOVA.SAV") : "KOVA.SA" + std::to_string(n); }

}  // namespace kova
