// /CHECK: KOVA.DAT and NEWUSER2.1 looked over for what would go wrong with them, changing nothing.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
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
// NEWUSER2.1: line ends other than CR LF throughout, answer sets that do not start with the
// separator, answer sets out of step (a line where another was expected, by its label), values
// longer than their field, lines over 255 characters.
CheckReport checkAnswerFile(std::string_view bytes);

// The mode: reads the files that exist, prints every finding and a summary line for each file,
// and sets the run's exit status to 1 when anything was found.
void checkfiles(App& app);

}  // namespace kova
