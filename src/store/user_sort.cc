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
    if (a.head.hi != b.head.hi) return a.head.hi < b.head.hi;
    if (a.head.lo != b.head.lo) return a.head.lo < b.head.lo;
    if (a.key.size() <= 16 && b.key.size() <= 16) return a.key.size() < b.key.size();
    return compareBytes(a.key, b.key) < 0;
  });
  for (int k = 1; k <= N; ++k) A[k] = entries[static_cast<std::size_t>(k - 1)].node;
}

}  // namespace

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
