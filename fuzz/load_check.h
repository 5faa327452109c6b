// The /LOAD reader's property, for the fuzz target and the replay of its corpus: any text either
// gives a fault that names its line, and no users, or users whose every value fits its field; and
// those users, written out again by /CSV and /JSON, read back as the same users.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "csv_json/user_parse.h"
#include "csv_json/user_text.h"
#include "store/user_compare.h"
#include "store/user_fields.h"

namespace kova::fuzz {

// The user as /CSV shows him: a board named exactly "none" is no board, and its five fields read
// back as "none".
inline usersrec asWritten(const usersrec& u) {
  usersrec c = canonicalUser(u);
  if (fieldText(c, userField(UserFieldId::BbsName)) == "none") {
    for (const UserField& f : kBoardFields) setFieldText(c, f, "none");
  }
  return c;
}

inline std::string sameUsers(const std::vector<usersrec>& want, const ParsedUsers& got, const char* how) {
  if (!got.fault.empty()) return std::string(how) + " did not read back: " + got.fault;
  if (got.users.size() != want.size()) return std::string(how) + " read back a different number of users";
  for (std::size_t i = 0; i < want.size(); ++i) {
    const usersrec a = asWritten(want[i]), b = canonicalUser(got.users[i]);
    if (std::memcmp(&a, &b, sizeof a) != 0) return std::string(how) + ": user " + std::to_string(i + 1) + " came back changed";
  }
  return "";
}

inline std::string checkLoad(std::string_view input) {
  for (const bool spreadsheet : {false, true}) {
    const ParsedUsers p = parseUsers(input, ParseOptions{.spreadsheet = spreadsheet});
    if (p.fault.empty() == p.users.empty()) return "users and a fault, or neither";
    if (!p.fault.empty()) {
      if (p.fault.rfind("line ", 0) != 0) return "a fault that names no line: " + p.fault;
      continue;
    }
    for (const usersrec& u : p.users) {
      const auto* raw = reinterpret_cast<const std::uint8_t*>(&u);
      for (const UserField& f : kUserFields)
        if (f.isText() && raw[f.at] > f.capacity) return std::string(f.column) + " over its field";
      if (u.KestroBBS > 1) return "a Kestro flag other than 0 and 1";
    }
    if (spreadsheet) continue;  // /CSV here writes no ' to take off again
    std::string csv = csvHeader(), json;
    for (const usersrec& u : p.users) {
      csv += csvRow(u);
      json += jsonLine(u);
    }
    if (std::string bad = sameUsers(p.users, parseUsers(csv), "/CSV"); !bad.empty()) return bad;
    if (std::string bad = sameUsers(p.users, parseUsers(json), "/JSON"); !bad.empty()) return bad;
  }
  return "";
}

}  // namespace kova::fuzz
