// Sorting the user list by surname. List work only: the caller shows the progress.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/bstring.h"
#include "store/user_store.h"

namespace kova {

// Puts the list in surname order and makes its last node current. `progress` hears a running
// count after every comparison. Returns whether anybody moved; `before`, when given, gets the
// numbers of the nodes (ListBit::number) in their order before the sort, for its undo record.
bool sortusers(UserStore& s, ProgressReport& progress, std::vector<std::uint32_t>* before = nullptr);
// Orders entries 1..N of A (A[0] unused) by the surname keys of their nodes; entries above N stay.
void BubbleSort(userarray& A, int N, ProgressReport& progress);
void Swap(ListPointer& P, ListPointer& Q);
Str255 surname(const Str255& fullname);

}  // namespace kova
