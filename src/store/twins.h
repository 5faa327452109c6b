// Twins: users who are probably one caller entered twice, found by the Name or the Phone they share
// with another user. The list screen shows them together and the file check reports them, both by
// this one rule. List work only: nothing here draws or asks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/user_record.h"

namespace kova {

// The rule, one field at a time. Two users are twins when either key is non-empty and equal.
//
// Name: ASCII letters fold to lower case (other bytes, accented letters of code page 437 included,
// stay as they are, as the search compares them); a run of blanks (spaces or tabs) counts as one
// blank, and blanks at either end do not count. "Ann  LEE " is the twin of "ann lee", not of
// "AnnLee". A name of blanks only has no key.
std::string twinNameKey(std::string_view name);
// Phone: its digits alone, in order, and only when there are at least kTwinPhoneDigits of them:
// "(02) 9555-1234" is the twin of "02 9555 1234"; "123" is nobody's twin.
inline constexpr std::size_t kTwinPhoneDigits = 6;
std::string twinPhoneKey(std::string_view phone);

// What a twin shares with at least one other user of its group.
enum class TwinShare : std::uint8_t { Name = 1, Phone = 2, Both = 3 };

struct Twin {
  std::size_t user;  // position in the users given, from 0
  TwinShare shares;
};

// Every user who has a twin, in groups. A group holds the users linked by shared names or phones,
// also through a third (A has B's name and B has C's phone: A, B and C are one group). Groups stand
// in the order of their first user, and each group's users in the order given, so a list shown in
// this order has twins of one another next to each other.
struct Twins {
  std::vector<Twin> users;
  // Where each group starts in `users`, plus users.size() at the end: group g is
  // users[groupStart[g], groupStart[g + 1]).
  std::vector<std::size_t> groupStart;

  std::size_t groups() const { return groupStart.empty() ? 0 : groupStart.size() - 1; }
  std::span<const Twin> group(std::size_t g) const {
    return std::span<const Twin>(users).subspan(groupStart[g], groupStart[g + 1] - groupStart[g]);
  }
};

// Merging a pair of twins into one user. The one that stays is the one with the earlier
// questionnaire date (a date that does not read as dd-Mmm-yyyy is later than every date), the one
// with the lower index where the dates are equal: whether that is `a` rather than `b`.
bool staysOfTwins(const usersrec& a, const usersrec& b);
// What the one that stays takes from the other: each of its empty texts the other's value, and
// the other's board whole (the five BBS fields and the Kestro flag) when it has none of its own.
void mergeTwin(usersrec& stays, const usersrec& other);

// One pass over the users, hashing each key once; the records must stay put during the call.
// Linear in the number of users, whatever their names: the fields are at most 40 and 20 bytes.
Twins findTwins(std::span<const usersrec* const> users);
Twins findTwins(std::span<const usersrec> users);
// The same over `n` users that need not all be in memory at once (a file read piece by piece):
// `at(u)` gives user u, and what it gives need hold only until its next call. The memory this
// takes is the keys' hashes and tables, some 80 bytes a user, not the records.
Twins findTwins(std::size_t n, const std::function<const usersrec&(std::uint32_t)>& at);

}  // namespace kova
