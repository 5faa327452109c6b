// /CHECK: KOVA.DAT and NEWUSER2.1 looked over for what would go wrong with them, changing nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "store/twins.h"
#include "store/user_record.h"

namespace kova {

// What a check found: one line per finding, for the operator.
struct CheckReport {
  std::vector<std::string> findings;
  long items = 0;  // users, or answer sets
};

// The checks on the contents of each file, as bytes (nothing is opened here).
// KOVA.DAT: a cut-off last record, a length byte over its field's room, a flag other than 0 and 1,
// a CR, LF or Ctrl-Z inside a value the export writes, twins (a name or phone shared with another
// user), an index used more than once.
CheckReport checkUserFile(std::string_view bytes);
// The same on the whole records, `cutOff` the bytes of a piece of a record behind them.
CheckReport checkUsers(std::span<const usersrec> users, std::size_t cutOff);

// The users' checks on a file read piece by piece: add() each piece in order, then finish() with
// the twins of all of them (findTwins) and a way to read user u again for their lines. The memory
// held is the findings and a fixed table of the index values, not the users.
inline constexpr std::size_t kUsersNamed = 10;  // the users a finding names; the rest are counted
class UserFileCheck {
 public:
  UserFileCheck();
  void add(std::span<const usersrec> users);
  CheckReport finish(const Twins& twins, const std::function<const usersrec&(std::uint32_t)>& at, std::size_t cutOff);

 private:
  long items_ = 0;
  std::vector<std::string> findings_;
  std::vector<std::uint64_t> uses_;               // users of each index value
  std::vector<std::uint64_t> firstUse_;           // the position of its first user
  std::vector<std::vector<std::string>> sharing_;  // its first users, as many as a finding names
};
// NEWUSER2.1: line ends other than CR LF throughout, answer sets that do not start with the
// separator, answer sets out of step (a line where another was expected, by its label), values
// longer than their field, lines over 255 characters.
CheckReport checkAnswerFile(std::string_view bytes);

// KOVA.DAT's checks on the file itself, read in pieces; RunError where it cannot be read.
CheckReport checkUserFileOn(FileSystem& fs);

// The mode: reads the files that exist, prints every finding and a summary line for each file,
// and sets the run's exit status to 1 when anything was found.
void checkfiles(App& app);

}  // namespace kova
