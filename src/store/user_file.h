// Loading KOVA.DAT into the user list and writing the list back. File work only: the editor asks
// the questions and shows the progress and the messages.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "store/user_store.h"

namespace kova {

// A record of KOVA.DAT that could not be read whole (100 for a record cut short by the end of the
// file). The file's records before it are in the list; the editor reports the number as a fatal
// file error.
class UserFileReadError : public std::runtime_error {
 public:
  // `cause`: the file and what is wrong with it, for the line under the report's bare number.
  UserFileReadError(int code, std::string cause)
      : std::runtime_error("KOVA.DAT read error " + std::to_string(code)), code_(code), cause_(std::move(cause)) {}
  int code() const { return code_; }
  const std::string& cause() const { return cause_; }

 private:
  int code_;
  std::string cause_;
};

// Every replace of KOVA.DAT (a save, the import) first keeps the old file under this name, so a
// replace made by mistake can be undone by hand.
inline constexpr std::string_view kUserFileBackup = "KOVA.BAK";

// Builds a new list from KOVA.DAT, in file order, with the first user current (an empty list for a
// file with no records) and no change history; the record buffer holds a copy of the last record.
// A file that cannot be opened is a run-time stop (RunError); a failed read is a UserFileReadError.
void assigndatatolist(UserStore& s, FileSystem& fs);

// Writes the list from the first user, in list order, as the new KOVA.DAT and returns the number of records.
// `progress` hears the count after each record. The bytes go to a temporary file that replaces the
// old one only once it is whole, so a failure (a RunError) leaves the old file and no temporary
// file; the old file is kept as KOVA.BAK. The new file is what userfilechanged compares with. The
// list and current are not changed; once written, the list counts as unmodified. Where the old
// file had other names (hard links), they keep its contents: `otherLinks`, when given, tells.
// Where the old file could not take the backup's name, `backupLost` gets the line that says so.
long writeuserdata(UserStore& s, ProgressReport& progress, FileSystem& fs, bool* otherLinks = nullptr,
                   std::string* backupLost = nullptr);

// Whether KOVA.DAT is no longer the file the list was loaded from or last saved to (another
// program replaced, changed or removed it, or made one where there was none): device, inode, size
// and modification time compared.
bool userfilechanged(const UserStore& s, FileSystem& fs);

}  // namespace kova
