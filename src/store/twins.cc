// Twins by hashing each user's name and phone key once: each key goes into a table that remembers
// the first user with that key; a user meeting an earlier one is joined to its group (union-find, the
// smaller position as the root, so a group's root is its first user). A last linear pass puts the
// groups together, with no sort.
#include "store/twins.h"

#include <cstring>
#include <memory>

#include "store/user_fields.h"
#include "store/user_sort.h"

namespace kova {

namespace {

// A key built in place: at most 40 bytes (a Name), zero behind its length so it hashes and
// compares by whole words.
struct Key {
  static constexpr std::size_t kWords = 6;
  std::uint64_t w[kWords];
  std::size_t len;
  const char* bytes() const { return reinterpret_cast<const char*>(w); }
  char* bytes() { return reinterpret_cast<char*>(w); }
};
static_assert(Key::kWords * 8 >= 40);

inline bool isBlank(unsigned char c) { return c == ' ' || c == '\t'; }

// The name as twins compare it, character by character to `put`.
template <class Put>
void foldName(std::string_view name, Put&& put) {
  bool any = false, gap = false;
  for (unsigned char c : name) {
    if (isBlank(c)) {
      gap = any;  // blanks before the first character do not count, nor do those after the last
      continue;
    }
    if (gap) put(' ');
    gap = false;
    any = true;
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    put(static_cast<char>(c));
  }
}

template <class Put>
std::size_t digitsOf(std::string_view phone, Put&& put) {
  std::size_t n = 0;
  for (char c : phone) {
    if (c >= '0' && c <= '9') put(c), ++n;
  }
  return n;
}

// A key of the characters `fold` puts, cut at the key's room. The fields of a record fit whole
// (40 and 20 bytes); a longer text is cut, which only the tests' strings could be.
template <class Fold>
void keyOf(Key& k, Fold&& fold) {
  std::memset(k.w, 0, sizeof k.w);
  char* out = k.bytes();
  std::size_t n = 0;
  fold([&](char c) {
    if (n < sizeof k.w) out[n++] = c;
  });
  k.len = n;
}

void nameKey(std::string_view name, Key& k) {
  keyOf(k, [&](auto&& put) { foldName(name, put); });
}

void phoneKey(std::string_view phone, Key& k) {
  keyOf(k, [&](auto&& put) { digitsOf(phone, put); });
  if (k.len < kTwinPhoneDigits) k.len = 0;  // too few digits to tell one caller from another
}

inline std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

inline std::uint64_t hashOf(const Key& k) {
  std::uint64_t h = 0x9E3779B97F4A7C15ULL * (k.len + 1);
  for (std::size_t i = 0, words = (k.len + 7) / 8; i < words; ++i) {
    h = (h ^ k.w[i]) * 0x100000001B3ULL;
    h = (h << 31) | (h >> 33);
  }
  return mix(h);
}

inline bool sameKey(const Key& a, const Key& b) {
  return a.len == b.len && std::memcmp(a.w, b.w, (a.len + 7) / 8 * 8) == 0;
}

// Open addressing over a power-of-two table at most half full. A slot holds the first user with a
// key (position + 1, 0 for empty) and the hash's upper half, so a probe compares keys only when
// those agree.
class FirstWithKey {
 public:
  explicit FirstWithKey(std::size_t users) {
    std::size_t cap = 16;
    while (cap < users * 2) cap <<= 1;
    mask_ = cap - 1;
    slots_.reset(new Slot[cap]());
  }

  // Brings the slot where a key of hash h starts its probe towards the cache: a table of a million
  // users is far larger than the cache, and the walk knows its next keys ahead of time.
  void prefetch(std::uint64_t h) const { __builtin_prefetch(&slots_[h & mask_], 1); }

  // The first user before `user` whose key equals user's (of hash h; every key is built by `keyOf`
  // when the hashes leave a doubt, and only then), or `user` itself, which is then remembered as
  // the first with that key.
  template <class KeyOf>
  std::uint32_t firstWith(std::uint64_t h, std::uint32_t user, KeyOf&& keyOf) {
    Key k, other;
    bool built = false;
    auto tag = static_cast<std::uint32_t>(h >> 32);
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.user1 == 0) {
        s = Slot{tag, user + 1};
        return user;
      }
      if (s.tag == tag) {
        if (!built) keyOf(user, k), built = true;
        keyOf(s.user1 - 1, other);
        if (sameKey(other, k)) return s.user1 - 1;
      }
    }
  }

 private:
  struct Slot {
    std::uint32_t tag;
    std::uint32_t user1;
  };
  std::unique_ptr<Slot[]> slots_;
  std::size_t mask_ = 0;
};

template <class RecordAt>
Twins findTwinsIn(std::size_t n, RecordAt&& at) {
  Twins out;
  if (n < 2) return out;
  std::vector<std::uint32_t> parent(n);
  std::vector<std::uint8_t> shares(n, 0);
  for (std::size_t i = 0; i < n; ++i) parent[i] = static_cast<std::uint32_t>(i);

  auto find = [&parent](std::uint32_t x) {
    std::uint32_t r = x;
    while (parent[r] != r) r = parent[r];
    while (parent[x] != r) {
      std::uint32_t up = parent[x];
      parent[x] = r;
      x = up;
    }
    return r;
  };
  auto join = [&](std::uint32_t a, std::uint32_t b) {
    std::uint32_t ra = find(a), rb = find(b);
    if (ra == rb) return;
    if (ra < rb) parent[rb] = ra;
    else parent[ra] = rb;
  };

  // First every key's hash, in one walk over the records; then the tables, in a second walk over
  // the hashes that fetches each slot a few users ahead of its use. (0 stands for no key.)
  std::vector<std::uint64_t> nameHash(n), phoneHash(n);
  constexpr std::size_t kAhead = 16;
  Key k;
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) {
      const usersrec& ahead = at(static_cast<std::uint32_t>(i + kAhead));
      __builtin_prefetch(&ahead.Name);
      __builtin_prefetch(&ahead.Phone);
    }
    const usersrec& r = at(static_cast<std::uint32_t>(i));
    nameKey(r.Name.view(), k);
    nameHash[i] = k.len ? hashOf(k) | 1 : 0;
    phoneKey(r.Phone.view(), k);
    phoneHash[i] = k.len ? hashOf(k) | 1 : 0;
  }

  FirstWithKey names(n), phones(n);
  auto nameOf = [&at](std::uint32_t u, Key& key) { nameKey(at(u).Name.view(), key); };
  auto phoneOf = [&at](std::uint32_t u, Key& key) { phoneKey(at(u).Phone.view(), key); };
  auto meet = [&](FirstWithKey& table, std::uint64_t h, std::uint32_t u, auto&& keyOf, TwinShare field) {
    if (!h) return;
    std::uint32_t first = table.firstWith(h, u, keyOf);
    if (first == u) return;
    shares[first] |= static_cast<std::uint8_t>(field);
    shares[u] |= static_cast<std::uint8_t>(field);
    join(first, u);
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) {
      names.prefetch(nameHash[i + kAhead]);
      phones.prefetch(phoneHash[i + kAhead]);
    }
    const auto u = static_cast<std::uint32_t>(i);
    meet(names, nameHash[i], u, nameOf, TwinShare::Name);
    meet(phones, phoneHash[i], u, phoneOf, TwinShare::Phone);
  }

  // A group's root is its first user, met before any other of its users in this walk, so the group
  // numbers come out in the order of the groups' first users.
  std::vector<std::uint32_t> groupOf(n);
  std::vector<std::size_t> sizes;
  std::size_t twins = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!shares[i]) continue;
    const auto u = static_cast<std::uint32_t>(i);
    std::uint32_t root = find(u);
    if (root == u) {
      groupOf[u] = static_cast<std::uint32_t>(sizes.size());
      sizes.push_back(0);
    }
    groupOf[u] = groupOf[root];
    ++sizes[groupOf[u]];
    ++twins;
  }
  out.groupStart.resize(sizes.size() + 1);
  out.groupStart[0] = 0;
  for (std::size_t g = 0; g < sizes.size(); ++g) out.groupStart[g + 1] = out.groupStart[g] + sizes[g];
  out.users.resize(twins);
  std::vector<std::size_t> next(out.groupStart.begin(), out.groupStart.end() - 1);
  for (std::size_t i = 0; i < n; ++i) {
    if (shares[i]) out.users[next[groupOf[i]]++] = Twin{i, static_cast<TwinShare>(shares[i])};
  }
  return out;
}

}  // namespace

std::string twinNameKey(std::string_view name) {
  std::string key;
  foldName(name, [&key](char c) { key.push_back(c); });
  return key;
}

std::string twinPhoneKey(std::string_view phone) {
  std::string key;
  return digitsOf(phone, [&key](char c) { key.push_back(c); }) >= kTwinPhoneDigits ? key : std::string();
}

Twins findTwins(std::span<const usersrec* const> users) {
  return findTwinsIn(users.size(), [users](std::uint32_t u) -> const usersrec& { return *users[u]; });
}

Twins findTwins(std::span<const usersrec> users) {
  return findTwinsIn(users.size(), [users](std::uint32_t u) -> const usersrec& { return users[u]; });
}

Twins findTwins(std::size_t n, const std::function<const usersrec&(std::uint32_t)>& at) { return findTwinsIn(n, at); }

bool staysOfTwins(const usersrec& a, const usersrec& b) {
  const std::uint32_t da = datekey(a.qcomplete.view()), db = datekey(b.qcomplete.view());
  if (da != db) return da < db;
  return a.index.get() <= b.index.get();
}

void mergeTwin(usersrec& stays, const usersrec& other) {
  for (const UserField& f : kUserFields) {
    if (f.isText() && !f.board && fieldText(stays, f).empty()) setFieldText(stays, f, fieldText(other, f));
  }
  const auto hasBoard = [](const usersrec& u) { return u.bbs.name.view() != "none"; };
  if (!hasBoard(stays) && hasBoard(other)) {
    stays.bbs = other.bbs;
    stays.KestroBBS = other.KestroBBS;
  }
}

}  // namespace kova
