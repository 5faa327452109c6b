// Sorting the user list by surname: an exchange sort over node pointers, then relinking.
#include "store/user_sort.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <string_view>
#include <vector>

namespace kova {

namespace {

// The sort key of a name without copying it: everything after the first blank, or the whole
// name when it has none. Same result as surname(), as a view into the caller's characters.
inline std::string_view surnameOf(std::string_view fullname) {
  std::size_t p = fullname.find(' ');
  return p == std::string_view::npos ? fullname : fullname.substr(p + 1);
}

inline std::string_view keyOf(const ListBit* node) { return surnameOf(node->user.Name.view()); }

// The first 16 bytes of a key as two big-endian numbers, short keys padded with zero bytes:
// comparing the numbers compares those bytes as memcmp does.
struct KeyHead {
  std::uint64_t hi = 0, lo = 0;
};
KeyHead headOf(std::string_view key) {
  unsigned char b[16] = {};
  std::memcpy(b, key.data(), std::min<std::size_t>(key.size(), sizeof b));
  KeyHead h;
  for (int i = 0; i < 8; ++i) h.hi = h.hi << 8 | b[i];
  for (int i = 8; i < 16; ++i) h.lo = h.lo << 8 | b[i];
  return h;
}

// Key a before key b, byte by byte, mostly decided by their heads alone (where two keys of up to 16
// bytes agree there, the shorter is the smaller, as compareBytes has it).
inline bool keyLess(const KeyHead& ha, std::string_view a, const KeyHead& hb, std::string_view b) {
  if (ha.hi != hb.hi) return ha.hi < hb.hi;
  if (ha.lo != hb.lo) return ha.lo < hb.lo;
  if (a.size() <= 16 && b.size() <= 16) return a.size() < b.size();
  return compareBytes(a, b) < 0;
}

// Lists longer than the exchange sort's array: a stable merge sort on the same key and the same
// byte order, so equal keys keep their list order. Each entry holds the head of its key, so that
// nearly every comparison is decided without reading the scattered nodes; only keys that agree in
// their first 16 bytes are compared in the nodes (where two keys of up to 16 bytes agree there,
// the shorter is the smaller, as compareBytes has it). The progress line is written every few
// thousand comparisons, which keeps it turning without costing more than the comparisons.
void sortLongList(userarray& A, int N, ProgressReport& progress) {
  struct Entry {
    KeyHead head;
    ListPointer node;
    std::string_view key;
  };
  std::vector<Entry> entries;
  entries.reserve(static_cast<std::size_t>(N));
  for (int k = 1; k <= N; ++k) {
    std::string_view key = keyOf(A[k]);
    entries.push_back({headOf(key), A[k], key});
  }

  long comparisons = 0;
  progress.step(0);
  std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if ((++comparisons & 4095) == 0) progress.step(comparisons >> 12);
    return keyLess(a.head, a.key, b.head, b.key);
  });
  for (int k = 1; k <= N; ++k) A[k] = entries[static_cast<std::size_t>(k - 1)].node;
}

// The text a column sorts by.
std::string_view columnText(const ListBit* node, SortColumn column) {
  const usersrec& u = node->user;
  switch (column) {
    case SortColumn::Suburb: return u.Suburb.view();
    case SortColumn::Alias: return u.Alias.view();
    case SortColumn::Phone: return u.Phone.view();
    case SortColumn::Name: return surnameOf(u.Name.view());
    case SortColumn::Date: break;
  }
  return u.qcomplete.view();
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// The list's nodes in the order of their keys, stably, each key made once; `numbers` gets the
// nodes' numbers in the order they were in. Empty when the order is the same.
template <class Entry, class MakeEntry, class Less>
std::vector<ListPointer> sortedNodes(const UserStore& s, std::vector<std::uint32_t>& numbers, MakeEntry make,
                                     Less less) {
  const std::size_t n = static_cast<std::size_t>(s.count());
  std::vector<Entry> entries;
  entries.reserve(n);
  numbers.clear();
  numbers.reserve(n);
  for (ListPointer p = s.first(); p != nullptr; p = p->next()) {
    entries.push_back(make(p, static_cast<std::uint32_t>(numbers.size())));
    numbers.push_back(p->number());
  }
  std::stable_sort(entries.begin(), entries.end(), less);
  // Whether anybody moved, from the entries' own places: no node is read again.
  std::size_t k = 0;
  while (k < n && entries[k].place == k) ++k;
  std::vector<ListPointer> nodes;
  if (k == n) return nodes;
  nodes.reserve(n);
  for (const Entry& e : entries) nodes.push_back(e.node);
  return nodes;
}

std::vector<ListPointer> sortedNodes(const UserStore& s, SortColumn column, std::vector<std::uint32_t>& numbers) {
  if (column == SortColumn::Date) {
    struct Entry {
      std::uint32_t key, place;
      ListPointer node;
    };
    return sortedNodes<Entry>(
        s, numbers, [](ListPointer p, std::uint32_t place) { return Entry{datekey(p->user.qcomplete.view()), place, p}; },
        [](const Entry& a, const Entry& b) { return a.key < b.key; });
  }
  struct Entry {
    KeyHead head;
    std::string_view key;
    std::uint32_t place;
    ListPointer node;
  };
  return sortedNodes<Entry>(
      s, numbers,
      [column](ListPointer p, std::uint32_t place) {
        std::string_view key = columnText(p, column);
        return Entry{headOf(key), key, place, p};
      },
      [](const Entry& a, const Entry& b) {
        return keyLess(a.head, a.key, b.head, b.key);
      });
}

}  // namespace

std::uint32_t datekey(std::string_view d) {
  static constexpr std::string_view kMonths = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
  if (d.size() != 11 || d[2] != '-' || d[6] != '-') return kNoDate;
  for (std::size_t i : {0u, 1u, 7u, 8u, 9u, 10u})
    if (!digit(d[i])) return kNoDate;
  char m[3];
  for (std::size_t i = 0; i < 3; ++i) {
    const char c = d[3 + i];
    m[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  }
  const std::size_t at = kMonths.find(std::string_view(m, 3));
  if (at == std::string_view::npos || at % 3 != 0) return kNoDate;
  const auto num = [&](std::size_t i) { return static_cast<std::uint32_t>(d[i] - '0'); };
  const std::uint32_t day = num(0) * 10 + num(1);
  const std::uint32_t year = num(7) * 1000 + num(8) * 100 + num(9) * 10 + num(10);
  if (day < 1 || day > 31) return kNoDate;
  return year * 10000 + static_cast<std::uint32_t>(at / 3 + 1) * 100 + day;
}

bool sortusersby(UserStore& s, SortColumn column, std::vector<std::uint32_t>* before) {
  if (s.empty()) return false;
  std::vector<std::uint32_t> numbers;
  const std::vector<ListPointer> nodes = sortedNodes(s, column, numbers);
  if (before != nullptr) *before = std::move(numbers);
  if (nodes.empty()) return false;
  ListPointer current = s.current();
  s.reorder(nodes);
  s.makeCurrent(current);
  return true;
}

Str255 surname(const Str255& fullname) { return Str255(surnameOf(fullname.view())); }

void Swap(ListPointer& P, ListPointer& Q) {
  ListPointer Hold = P;
  P = Q;
  Q = Hold;
}

void BubbleSort(userarray& A, int N, ProgressReport& progress) {
  if (N < 2) return;
  // Each entry's key is taken once and moves with its entry; names do not change during the
  // sort, so this compares exactly what taking both keys at every comparison compares.
  std::vector<std::string_view> keys(static_cast<std::size_t>(N) + 1);
  for (int k = 1; k <= N; ++k) keys[static_cast<std::size_t>(k)] = keyOf(A[k]);
  long count = 0;
  for (int I = 1; I <= N - 1; ++I) {
    std::string_view& keyI = keys[static_cast<std::size_t>(I)];
    for (int J = I + 1; J <= N; ++J) {
      std::string_view& keyJ = keys[static_cast<std::size_t>(J)];
      if (compareBytes(keyI, keyJ) > 0) {
        Swap(A[I], A[J]);
        std::swap(keyI, keyJ);
      }
      progress.step(++count);
    }
  }
}

bool sortusers(UserStore& s, ProgressReport& progress, std::vector<std::uint32_t>* before) {
  if (s.empty()) return false;  // nothing to order; the editor never gets here with no users

  userarray megalist;
  megalist.reserve(static_cast<std::size_t>(s.count()) + 1);
  megalist.push_back(nullptr);  // entries count from 1
  for (ListPointer p = s.first(); p != nullptr; p = p->next()) megalist.push_back(p);
  const int N = static_cast<int>(megalist.size() - 1);
  std::vector<std::uint32_t> numbers;
  numbers.reserve(static_cast<std::size_t>(N));
  for (int k = 1; k <= N; ++k) numbers.push_back(megalist[k]->number());

  if (N <= maxusers) {
    BubbleSort(megalist, N, progress);
  } else {
    sortLongList(megalist, N, progress);
  }

  bool moved = false;
  for (int k = 1; k <= N && !moved; ++k) moved = megalist[k]->number() != numbers[static_cast<std::size_t>(k - 1)];
  if (moved) s.reorder(std::span<const ListPointer>(megalist).subspan(1));
  s.toLast();
  if (before != nullptr) *before = std::move(numbers);
  return moved;
}

}  // namespace kova
