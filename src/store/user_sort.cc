// Sorting the user list by surname: an exchange sort over node pointers, then relinking.
#include "store/user_sort.h"

#include <algorithm>
#include <cstring>
#include <span>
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

// Lists longer than the exchange sort's array: a stable merge sort on the same key and the same
// byte order, so equal keys keep their list order. The keys are taken once (views into the nodes,
// which do not move); the progress line is written every few thousand comparisons, which keeps it
// turning without costing more than the comparisons themselves.
void sortLongList(userarray& A, int N, ProgressReport& progress) {
  struct Entry {
    std::string_view key;
    ListPointer node;
  };
  std::vector<Entry> entries;
  entries.reserve(static_cast<std::size_t>(N));
  for (int k = 1; k <= N; ++k) entries.push_back({keyOf(A[k]), A[k]});

  long comparisons = 0;
  progress.step(0);
  std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if ((++comparisons & 4095) == 0) progress.step(comparisons >> 12);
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
  long count = 0;
  for (int I = 1; I <= N - 1; ++I) {
    // The key of entry I is taken again whenever entry I changes; names do not change during the
    // sort, so this compares exactly what taking both keys at every comparison compares.
    std::string_view keyI = keyOf(A[I]);
    for (int J = I + 1; J <= N; ++J) {
      if (compareBytes(keyI, keyOf(A[J])) > 0) {
        Swap(A[I], A[J]);
        keyI = keyOf(A[I]);
      }
      progress.step(++count);
    }
  }
}

void sortusers(UserStore& s, ProgressReport& progress) {
  if (s.empty()) return;  // nothing to order; the editor never gets here with no users

  userarray megalist;
  megalist.reserve(static_cast<std::size_t>(s.count()) + 1);
  megalist.push_back(nullptr);  // entries count from 1
  for (ListPointer p = s.first(); p != nullptr; p = p->next()) megalist.push_back(p);
  const int N = static_cast<int>(megalist.size() - 1);

  if (N <= maxusers) {
    BubbleSort(megalist, N, progress);
  } else {
    sortLongList(megalist, N, progress);
  }

  s.reorder(std::span<const ListPointer>(megalist).subspan(1));
  s.toLast();
}

}  // namespace kova
