#include "store/user_filter.h"

#include <cstring>

#include "store/user_fields.h"

namespace kova {

namespace {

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
  auto in = [this, &u](const UserField& f) {
    const std::string_view v = fieldText(u, f);
    return this->in(reinterpret_cast<const std::uint8_t*>(v.data()), v.size());
  };
  for (const UserField& f : kUserFields) {
    if (f.isText() && !f.board && in(f)) return true;
  }
  // A caller without a board has only the marker there, and what the other four fields hold is
  // neither shown nor exported: none of the five is his text to be found by.
  if (!hasBoard(u)) return false;
  for (const UserField& f : kBoardFields) {
    if (in(f)) return true;
  }
  return false;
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
