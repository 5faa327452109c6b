// Sorting the user list by surname: an exchange sort over node pointers, then relinking.
#include "store/user_sort.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/memory.h"
#include "platform/signals.h"

namespace kova {

namespace {

// The sort key of a name without copying it: everything after the first blank, or the whole
// name when it has none. Same result as surname(), as a view into the caller's characters.
inline std::string_view surnameOf(std::string_view fullname) {
  std::size_t p = fullname.find(' ');
  return p == std::string_view::npos ? fullname : fullname.substr(p + 1);
}

inline std::string_view keyOf(const ListBit* node) { return surnameOf(node->user.Name.view()); }

// The first 16 bytes of a key as two big-endian numbers, short keys padded with zero bytes, and
// its length: comparing the numbers compares those bytes as memcmp does, so nearly every
// comparison is decided without reading the key itself (from the scattered nodes). Only keys that
// agree in their first 16 bytes while one is longer are compared whole; where both have at most
// 16, they agree up to the padding, and the shorter is the smaller, as compareBytes has it.
struct KeyHead {
  std::uint64_t hi = 0, lo = 0;
  std::uint32_t size = 0;
  std::uint32_t at = 0;  // the long sort: where the key's node stands in the array sorted

  KeyHead() = default;
  KeyHead(std::string_view key, std::uint32_t where) : size(static_cast<std::uint32_t>(key.size())), at(where) {
    unsigned char b[16] = {};
    std::memcpy(b, key.data(), std::min<std::size_t>(key.size(), sizeof b));
    for (int i = 0; i < 8; ++i) hi = hi << 8 | b[i];
    for (int i = 8; i < 16; ++i) lo = lo << 8 | b[i];
  }
  // compareBytes(this key, o's key) < 0; `whole()` tells it where the heads do not.
  template <class Whole>
  bool before(const KeyHead& o, Whole&& whole) const {
    if (hi != o.hi) return hi < o.hi;
    if (lo != o.lo) return lo < o.lo;
    if (size <= 16 && o.size <= 16) return size < o.size;
    return whole();
  }
};

KeyHead headOf(std::string_view key) { return KeyHead(key, 0); }

// Key a before key b, byte by byte, mostly decided by their heads alone.
inline bool keyLess(const KeyHead& ha, std::string_view a, const KeyHead& hb, std::string_view b) {
  return ha.before(hb, [&] { return compareBytes(a, b) < 0; });
}

// The exchange sort's entry: the head and the key itself, moved with the node's entry.
struct HeadedKey {
  KeyHead head;
  std::string_view key;
  bool before(const HeadedKey& o) const { return keyLess(head, key, o.head, o.key); }
};

// The long sort's order of heads, the keys read from their nodes (in the array, which stays as it
// is while the heads are sorted) where the heads do not tell.
struct HeadLess {
  const userarray* A;
  bool operator()(const KeyHead& a, const KeyHead& b) const {
    return a.before(b, [&] { return compareBytes(keyOf((*A)[a.at]), keyOf((*A)[b.at])) < 0; });
  }
};

// The same on the thread that reports: the progress line is written every few thousand
// comparisons, which keeps it turning without costing more than the comparisons.
struct ReportingLess {
  HeadLess less;
  ProgressReport& progress;
  long& comparisons;
  bool operator()(const KeyHead& a, const KeyHead& b) const {
    if ((++comparisons & 4095) == 0) progress.step(comparisons >> 12);
    return less(a, b);
  }
};

// Parts the long sort splits a list of n into: one a core, up to four, a part no shorter than
// kLeastPart (below that the threads cost more than they save).
constexpr std::size_t kLeastPart = std::size_t{1} << 15;
constexpr unsigned kMostParts = 4;
unsigned partsFor(std::size_t n) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min<std::size_t>({cores, kMostParts, std::max<std::size_t>(1, n / kLeastPart)}));
}

// Lists longer than the exchange sort's array: a stable merge sort on the same key and the same
// byte order, so equal keys keep their list order. On a machine with cores to spare the entries
// are cut into parts in list order, each part sorted stably on a thread of its own (this thread
// sorts the first and reports the progress), and neighbouring parts merged, the left one's entry
// first among equal keys: the order of one stable sort of the whole. The workers only sort and
// merge entries this thread made; they take no signal, and a signal noticed while they work (the
// progress throws) waits for them to end before the entries go.
// Returns whether any node moved.
bool sortLongList(userarray& A, int N, ProgressReport& progress) {
  const auto n = static_cast<std::size_t>(N);
  LargeArray<KeyHead> entries(n);
  constexpr std::size_t kAhead = 8;  // the names a few nodes on are fetched while this one is read
  for (std::size_t k = 1; k <= n; ++k) {
    if (k + kAhead <= n) __builtin_prefetch(&A[k + kAhead]->user.Name);
    entries[k - 1] = KeyHead(keyOf(A[k]), static_cast<std::uint32_t>(k));
  }

  long comparisons = 0;
  const HeadLess quiet{&A};
  const ReportingLess reporting{quiet, progress, comparisons};
  progress.step(0);
  const unsigned parts = partsFor(n);
  if (parts == 1) {
    std::stable_sort(entries.begin(), entries.end(), reporting);
  } else {
    // Part p is entries [cut[p], cut[p + 1]). Every merge of two neighbours goes from `from` to
    // `to`, the parts not merged in a round copied across, and the two then change places.
    std::vector<std::size_t> cut(parts + 1);
    for (unsigned p = 0; p <= parts; ++p) cut[p] = n * p / parts;
    LargeArray<KeyHead> spare(n);
    LargeArray<KeyHead>* from = &entries;
    LargeArray<KeyHead>* to = &spare;
    auto range = [&cut](LargeArray<KeyHead>& v, std::size_t p, std::size_t q) {
      return std::pair(v.begin() + cut[p], v.begin() + cut[q]);
    };
    {
      std::vector<std::jthread> workers;
      for (unsigned p = 1; p < parts; ++p) {
        workers.push_back(startSignalFreeThread([&, p] {
          auto [b, e] = range(*from, p, p + 1);
          std::stable_sort(b, e, quiet);
        }));
      }
      auto [b, e] = range(*from, 0, 1);
      std::stable_sort(b, e, reporting);
    }
    for (std::size_t width = 1; width < parts; width *= 2) {
      auto mergeAt = [&, width](std::size_t p, auto less) {
        const std::size_t mid = std::min<std::size_t>(p + width, parts), end = std::min<std::size_t>(p + 2 * width, parts);
        auto [lb, le] = range(*from, p, mid);
        auto [rb, re] = range(*from, mid, end);
        std::merge(lb, le, rb, re, range(*to, p, end).first, less);
      };
      std::vector<std::jthread> workers;
      for (std::size_t p = 2 * width; p < parts; p += 2 * width)
        workers.push_back(startSignalFreeThread([&mergeAt, &quiet, p] { mergeAt(p, quiet); }));
      mergeAt(0, reporting);
      workers.clear();  // joined
      std::swap(from, to);
    }
    if (from != &entries) std::swap(entries, spare);
  }
  bool moved = false;
  for (std::size_t k = 1; k <= n && !moved; ++k) moved = entries[k - 1].at != k;
  if (moved) {
    const userarray nodes = A;
    for (std::size_t k = 1; k <= n; ++k) A[k] = nodes[entries[k - 1].at];
  }
  return moved;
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
  std::vector<HeadedKey> keys(static_cast<std::size_t>(N) + 1);
  for (int k = 1; k <= N; ++k) keys[static_cast<std::size_t>(k)] = {KeyHead(keyOf(A[k]), 0), keyOf(A[k])};
  long count = 0;
  for (int I = 1; I <= N - 1; ++I) {
    HeadedKey& keyI = keys[static_cast<std::size_t>(I)];
    for (int J = I + 1; J <= N; ++J) {
      HeadedKey& keyJ = keys[static_cast<std::size_t>(J)];
      if (keyJ.before(keyI)) {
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
  std::vector<std::uint32_t> numbers;
  numbers.reserve(static_cast<std::size_t>(s.count()));
  for (ListPointer p = s.first(); p != nullptr; p = p->next()) {
    s.prefetchAhead(p);
    megalist.push_back(p);
    numbers.push_back(p->number());
  }
  const int N = static_cast<int>(megalist.size() - 1);

  bool moved = false;
  if (N <= maxusers) {
    BubbleSort(megalist, N, progress);
    for (int k = 1; k <= N && !moved; ++k) moved = megalist[k]->number() != numbers[static_cast<std::size_t>(k - 1)];
  } else {
    moved = sortLongList(megalist, N, progress);
  }

  if (moved) s.reorder(std::span<const ListPointer>(megalist).subspan(1));
  s.toLast();
  if (before != nullptr) *before = std::move(numbers);
  return moved;
}

}  // namespace kova
