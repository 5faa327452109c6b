// Users compared field for field, as the program sees them: each text value up to its length, the
// bytes behind it of no account.
#pragma once

#include <cstdint>
#include <span>

#include "store/user_record.h"

namespace kova {

// The record with the bytes behind every text value cleared (a length byte over its field's room
// reads as the room, as everywhere).
usersrec canonicalUser(const usersrec& u);
// A 64-bit hash of the canonical record: equal users have equal keys.
std::uint64_t userKey(const usersrec& u);

// How many of `users` have no equal among `others`, each of `others` standing for one user only
// (so two equal users of `users` need two in `others`). Any order.
long usersNotIn(std::span<const usersrec> users, std::span<const usersrec> others);

}  // namespace kova
