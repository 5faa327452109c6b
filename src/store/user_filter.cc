#include "store/user_filter.h"

#include <cstring>

namespace kova {

namespace {

// A caller without a board has "none" as its name, and what the other four fields hold is neither
// shown nor exported: none of the five is his text to be found by.
bool hasBoard(const usersrec& u) { return u.bbs.name.view() != "none"; }

constexpr std::uint8_t fold(std::uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 32) : c; }

}  // namespace

UserFilter::UserFilter(std::string_view text) {
  n_ = text.size() < sizeof folded_ ? text.size() : sizeof folded_ - 1;
  for (std::size_t i = 0; i < n_; ++i) folded_[i] = fold(static_cast<std::uint8_t>(text[i]));
}

bool UserFilter::in(const std::uint8_t* s, std::size_t len) const {
  if (len < n_) return false;
  const std::uint8_t first = folded_[0];
  const std::size_t last = len - n_;
  for (std::size_t i = 0; i <= last; ++i) {
    if (fold(s[i]) != first) continue;
    std::size_t j = 1;
    while (j < n_ && fold(s[i + j]) == folded_[j]) ++j;
    if (j == n_) return true;
  }
  return false;
}

bool UserFilter::matches(const usersrec& u) const {
  if (n_ == 0) return true;
  // The fields most likely to hold what an operator types come first: a match ends the test.
  return in(u.Name.chars, u.Name.length()) || in(u.Alias.chars, u.Alias.length()) ||
         in(u.Suburb.chars, u.Suburb.length()) || in(u.Phone.chars, u.Phone.length()) ||
         in(u.Address.chars, u.Address.length()) || in(u.Computer.chars, u.Computer.length()) ||
         in(u.Modem.chars, u.Modem.length()) || in(u.Comms.chars, u.Comms.length()) ||
         in(u.Languages.chars, u.Languages.length()) || in(u.qcomplete.chars, u.qcomplete.length()) ||
         (hasBoard(u) &&
          (in(u.bbs.name.chars, u.bbs.name.length()) || in(u.bbs.hours.chars, u.bbs.hours.length()) ||
           in(u.bbs.min.chars, u.bbs.min.length()) || in(u.bbs.max.chars, u.bbs.max.length()) ||
           in(u.bbs.phone.chars, u.bbs.phone.length())));
}

std::vector<std::uint32_t> filterUsers(const UserStore& s, const UserFilter& f, ListPointer from,
                                       std::size_t* fromAt) {
  // Room for every user at once: the result never moves while it grows, so at no time does it
  // take more than four bytes a user, and the pages of the room nobody matched are never used.
  std::vector<std::uint32_t> rows;
  rows.reserve(static_cast<std::size_t>(s.count()));
  std::size_t at = 0;
  bool passed = false;
  for (ListPointer p = s.first(); p != nullptr; p = p->next()) {
    if (p == from) {
      at = rows.size();
      passed = true;
    }
    if (f.matches(p->user)) rows.push_back(s.serialOf(p));
  }
  if (fromAt != nullptr) *fromAt = passed ? at : 0;
  if (rows.size() < rows.capacity() / 2) rows.shrink_to_fit();
  return rows;
}

void narrowUsers(const UserStore& s, std::vector<std::uint32_t>& rows, std::vector<std::uint64_t>& tag,
                 const UserFilter& f, std::size_t& at) {
  const bool tagged = !tag.empty();
  std::size_t kept = 0, newAt = 0;
  bool placed = false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i == at) {
      newAt = kept;
      placed = true;
    }
    if (!f.matches(s.nodeOf(rows[i])->user)) continue;
    rows[kept] = rows[i];
    if (tagged) tag[kept] = tag[i];
    ++kept;
  }
  rows.resize(kept);
  if (tagged) tag.resize(kept);
  at = placed ? newAt : kept;
}

}  // namespace kova
