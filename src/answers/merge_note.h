// KOVA.MRG: what the last run that read or wrote NEWUSER2.1 as a whole took of it, so that a later
// merge takes only the answer sets appended since.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/file_system.h"

namespace kova {

inline constexpr std::string_view kMergeNoteName = "KOVA.MRG";

struct MergeNote {
  std::uint64_t bytes = 0;  // of NEWUSER2.1, from its start: whole answer sets only
  std::uint64_t hash = 0;   // XXH64 of those bytes
  long count = 0;           // the import's running count after them (the index it gave last)
  long sets = 0;            // the answer sets in them

  bool operator==(const MergeNote&) const = default;
};

// The note as its file holds it: a first line naming the format, then one "key: value" line
// for each part, all ended by CR LF.
std::string noteText(const MergeNote& note);
// The note in `text`, or nothing when it is not one (another format, a part missing or not a
// number).
std::optional<MergeNote> parseNote(std::string_view text);

// The note beside KOVA.DAT, or nothing where there is none or it does not read as one. A note
// that cannot be read for another reason (not a regular file, no permission) stops the run.
std::optional<MergeNote> readMergeNote(FileSystem& fs);
// Writes the note whole, replacing the one there. A note that cannot be written leaves the run
// alone (the merge then compares users): returns the line that says so, or "".
std::string writeMergeNote(FileSystem& fs, const MergeNote& note);
// Removes the note, before a replace of KOVA.DAT that a stale note would no longer describe.
// Returns "" (removed, or there was none), else the line that tells the operator to remove it
// (another account's note in a shared directory, say); the run goes on.
std::string removeMergeNote(FileSystem& fs);

}  // namespace kova
