// Sorting the user list by surname. List work only: the caller shows the progress.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/bstring.h"
#include "store/user_store.h"

namespace kova {

// Puts the list in surname order and makes its last node current. `progress` hears a running
// count after every comparison. Returns whether anybody moved; `before`, when given, gets the
// numbers of the nodes (ListBit::number) in their order before the sort, for its undo record.
bool sortusers(UserStore& s, ProgressReport& progress, std::vector<std::uint32_t>* before = nullptr);
// The columns the list sorts by. Every one of them sorts stably: users with equal keys keep their
// order. Text compares byte by byte as the surname sort does; the Name by its surname.
enum class SortColumn : std::uint8_t { Date, Suburb, Alias, Phone, Name };
// The questionnaire date "dd-Mmm-yyyy" (the month's three letters in any case) as yyyymmdd, a number
// that orders as the calendar does; kNoDate, which orders after every date, for anything else.
inline constexpr std::uint32_t kNoDate = 0xFFFFFFFF;
std::uint32_t datekey(std::string_view date);
// Puts the list in the order of `column`; the current user stays current. Returns whether anybody
// moved; `before`, when given, gets the numbers of the nodes in their order before, for undo.
bool sortusersby(UserStore& s, SortColumn column, std::vector<std::uint32_t>* before = nullptr);

// Orders entries 1..N of A (A[0] unused) by the surname keys of their nodes; entries above N stay.
void BubbleSort(userarray& A, int N, ProgressReport& progress);
void Swap(ListPointer& P, ListPointer& Q);
Str255 surname(const Str255& fullname);

}  // namespace kova
