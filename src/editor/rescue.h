// Rescue copies: where the edits go when a hang-up or SIGTERM ends the editor before they are saved.
#pragma once

#include <string>
#include <string_view>

#include "user_record.h"

namespace kova {

inline constexpr std::string_view kRescueFile = "KOVA.SAV";
inline constexpr std::string_view kRescueNotice =
    "KOVA.SAV holds unsaved edits - rename it to KOVA.DAT to use them";

// The whole list, in list order and in the KOVA.DAT format, goes to KOVA.SAV beside it, written as
// safely as a save. KOVA.DAT itself is never touched: whether the edits are wanted is the
// operator's decision. Never throws: a failure only means there is no copy.
void writeRescueCopy(const UserStore& s) noexcept;

// Whether a rescue copy of an earlier session is present.
bool rescueCopyExists();

}  // namespace kova
