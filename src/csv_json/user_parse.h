// Users read back from text: the CSV of /CSV (a header naming the columns, in any order) or the
// JSON Lines of /JSON, told apart by the first byte. Only bytes are looked at here; nothing reads
// files or writes to a terminal.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/user_record.h"

namespace kova {

struct ParseOptions {
  // KOVA_CSV=spreadsheet: /CSV put a ' before text values a spreadsheet would take for a formula
  // (and before those starting with ' themselves); one ' is taken off a CSV text value again.
  bool spreadsheet = false;
};

struct ParsedUsers {
  std::vector<usersrec> users;
  // The first fault, as the line for the operator ("line 3, column phone: 30 characters, the
  // field holds 20"); the users are then of no use.
  std::string fault;
  // `completed` values that do not read as dd-Mmm-yyyy (a spreadsheet may rewrite dates), loaded
  // as they are: how many, and the first with its line.
  long oddDates = 0;
  std::string firstOddDate;
  long firstOddDateLine = 0;
};

// Text is UTF-8 (a byte-order mark in front allowed) and goes back to code page 437 by the table
// /CSV writes with; every value must fit its field; `index` is a number from -32768 to 32767;
// `kestro` yes or no (JSON: true or false); five empty bbs_ columns (JSON: "bbs": null) mean no
// board, stored as the five "none" fields the import gives. Each record is cleared first, so the
// bytes behind every value are zero. Line ends are CR LF or LF; empty lines are passed over.
ParsedUsers parseUsers(std::string_view text, const ParseOptions& options = {});

}  // namespace kova
