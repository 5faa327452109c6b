// Finding users by a fragment of any of their texts, as the list narrows while the operator types.
// List work only: nothing here draws or asks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/user_store.h"

namespace kova {

// A text to look for in every text of a record: Name, Alias, Address, Suburb, Phone, Computer,
// Modem, Comms, Languages, the questionnaire date and, for a caller who runs a board, the five BBS
// details (a caller without one has only the marker "none" there, which is no text of his). Letters a to z match
// their capitals and the other way round, as the search compares them; every other byte must be
// equal. The empty text is in every record.
class UserFilter {
 public:
  explicit UserFilter(std::string_view text);
  bool matches(const usersrec& u) const;
  std::size_t size() const { return n_; }

 private:
  bool in(const std::uint8_t* s, std::size_t len) const;
  std::uint8_t folded_[256] = {};  // the text with a to z made capitals
  std::size_t n_ = 0;
};

// Every user of the list the filter matches, in list order, by their numbers in the store
// (UserStore::serialOf): four bytes a user found. `from`, when in the list, says where the caller
// stands: *fromAt is then the index in the result of the first match at or after it (the result's
// size when none follows).
std::vector<std::uint32_t> filterUsers(const UserStore& s, const UserFilter& f, ListPointer from = nullptr,
                                       std::size_t* fromAt = nullptr);

// Keeps of `rows` (users by their numbers in `s`; and of `tag`, when not empty, entry for entry)
// those the filter matches, in their order: a longer text only ever narrows what a shorter one
// found, so only those are looked at again. `at` is an index into rows that follows its entry:
// afterwards it is the index of the first kept entry at or after it.
void narrowUsers(const UserStore& s, std::vector<std::uint32_t>& rows, std::vector<std::uint64_t>& tag,
                 const UserFilter& f, std::size_t& at);

}  // namespace kova
