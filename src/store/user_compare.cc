/*
 * Hashes a cleaned copy of each record and pairs equal hashes off one for one, so what is left
 * unpaired is missing.
 */
#include "store/user_compare.h"

#include <cstring>
#include <unordered_map>

#include "platform/files/content_hash.h"
#include "store/user_fields.h"

namespace kova {

usersrec canonicalUser(const usersrec& u) {
  // Must start zeroed: setFieldText leaves the bytes behind a text untouched, and userKey hashes
  // the whole struct.
  usersrec c{};
  c.index = u.index;
  c.KestroBBS = u.KestroBBS;
  for (const UserField& f : kUserFields) {
    if (f.isText()) setFieldText(c, f, fieldText(u, f));
  }
  return c;
}

std::uint64_t userKey(const usersrec& u) {
  const usersrec c = canonicalUser(u);
  return contentHash(std::string_view(reinterpret_cast<const char*>(&c), sizeof c));
}

long usersNotIn(std::span<const usersrec> users, std::span<const usersrec> others) {
  std::unordered_map<std::uint64_t, long> left;
  left.reserve(others.size());
  for (const usersrec& o : others) ++left[userKey(o)];
  long missing = 0;
  for (const usersrec& u : users) {
    auto it = left.find(userKey(u));
    // With two equal users against one in `others`, the first takes the count from 1 to 0 and the
    // second is missing.
    if (it == left.end() || it->second == 0) {
      ++missing;
    } else {
      --it->second;
    }
  }
  return missing;
}

}  // namespace kova
