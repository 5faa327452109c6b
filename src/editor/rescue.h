// Rescue copies: where the edits go when a hang-up or SIGTERM ends the editor before they are
// saved. A copy holds edits of its session and is never replaced: each goes to the next free name.
#pragma once

#include <string>
#include <vector>

#include "platform/files/file_system.h"
#include "store/user_store.h"

namespace kova {

// The n-th name a rescue copy may take: KOVA.SAV for 0, then KOVA.SA1, KOVA.SA2, ... KOVA.SA99.
std::string rescueName(int n);
inline constexpr int kRescueNames = 100;

// The rescue copies in the current directory, whatever the case of their names, in the order of
// rescueName.
std::vector<std::string> rescueCopies(FileSystem& fs);

// The start-up notice naming them all, at most 78 characters (with many copies, the others by
// their extensions, and with very many the first and the last); empty for none.
std::string rescueNotice(const std::vector<std::string>& names);

// Writes the whole list, in list order and in the KOVA.DAT format, under the first free rescue
// name: created exclusively under a temporary name and renamed to a name that is free (never
// replacing, never through a link), with KOVA.DAT's mode, owner and group. KOVA.DAT itself is
// never touched: whether the edits are wanted is the operator's decision. Returns the name
// written, or empty when no copy could be made. Never throws.
std::string writeRescueCopy(FileSystem& fs, const UserStore& s) noexcept;

}  // namespace kova
