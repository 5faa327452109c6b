// Rescue copies: where the edits go when a hang-up or SIGTERM ends the editor before they are
// saved. A copy holds edits of its session and is never replaced: each goes to the next free name.
#pragma once

#include <string>
#include <vector>

#include "platform/files/file_system.h"
#include "platform/files/rescue_names.h"
#include "store/user_store.h"

namespace kova {

// The names a rescue copy may take (rescueName, kRescueNames) are in platform/files/rescue_names.h.
// From this many names taken on, the editor warns at start that they are running out.
inline constexpr int kRescueNamesLow = 90;

// The directory entries in `dir` that take a rescue name, of whatever kind (a name that exists,
// even as a directory or a dangling link, cannot be renamed to), whatever the case of their names,
// in the order of rescueName. Names in `dir` are given as they are listed, without the directory.
std::vector<std::string> takenRescueNames(FileSystem& fs, const std::string& dir = ".");
// How many of the rescue names are taken in `dir` (two spellings of one name count once).
int takenRescueNameCount(FileSystem& fs, const std::string& dir = ".");

// The rescue copies in the current directory that are offered: the regular files among the taken
// names (a directory, FIFO or link under such a name holds no edits of kova's) that belong to this
// account or to KOVA.DAT's owner. One of any other account may have been planted to be taken for
// the board's edits: it goes into `others`, where given, as "KOVA.SAV of mallory (uid 1001)", and
// is left alone.
std::vector<std::string> rescueCopies(FileSystem& fs, std::vector<std::string>* others = nullptr);

// The start-up notice naming the copies, at most 78 characters (with many copies, the others by
// their extensions, and with very many the first and the last); empty for none. With `taken` (of
// the kRescueNames names) at kRescueNamesLow or more, it says how few names are left. Copies of
// other accounts (`others`, as rescueCopies gives them) are named with their owner where no copy
// is offered and the names are not running out.
std::string rescueNotice(const std::vector<std::string>& names, int taken = 0,
                         const std::vector<std::string>& others = {});

// One try at a rescue copy: the name or path written, or why none could be made.
struct RescueAttempt {
  std::string written;  // empty when no copy was made
  std::string problem;  // "no free rescue name (KOVA.SAV to KOVA.SA99)", "disk write error (101)", ...
};

// Writes the whole list, in list order and in the KOVA.DAT format, under the first free rescue
// name in `dir` (the current directory when empty): created exclusively under a temporary name
// and renamed to a name that is free (never replacing, never through a link), with KOVA.DAT's
// mode, owner and group. KOVA.DAT itself is never touched: whether the edits are wanted is the
// operator's decision. Never throws.
RescueAttempt writeRescueCopy(FileSystem& fs, const UserStore& s, const std::string& dir = {}) noexcept;

// Where the edits of a cut-off session went: the current directory first, then, when no copy can
// be made there, the user's home directory (`home`; not tried when empty or the same directory).
struct RescueOutcome {
  RescueAttempt here;
  std::string home;     // the home directory tried, or empty
  RescueAttempt atHome;
  bool kept() const { return !here.written.empty() || !atHome.written.empty(); }
};
RescueOutcome keepUnsavedEdits(FileSystem& fs, const UserStore& s, const std::string& home) noexcept;

// The lines for standard error that say where the edits went, or that they could not be kept.
std::vector<std::string> rescueReport(const RescueOutcome& outcome);

}  // namespace kova
