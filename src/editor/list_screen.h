// The list of users (F3 on the record screen): a user a row, narrowed as the operator types, with
// users added, deleted, their Alias edited and twins shown together.
#pragma once

#include <string>

#include "app/app.h"
#include "store/user_store.h"

namespace kova {

// A column of the list: its first screen column and its width in cells.
struct ListColumn {
  int first, width;
  int last() const { return first + width - 1; }
};

// The columns of the list in the panel's 74 cells (columns 4 to 77) for a list of `count` users:
// the place in the list is as wide as the largest place (at least 3 digits), and the Name takes
// what the place leaves; the other columns keep their widths.
struct ListLayout {
  ListColumn place, name, alias, suburb, phone, date, mark;
};
ListLayout listlayout(long count);

// The users' rows: one a row from row kListTop, kListRows of them.
inline constexpr int kListTop = 4, kListRows = 16;
// The most characters the text typed to find users may have.
inline constexpr std::size_t kListFilterMax = 30;

// What the list keeps from one visit to the next within one run of the editor: the text typed to
// find users and whether only twins are shown.
struct ListState {
  std::string filter;
  bool twinsOnly = false;
};

// How the list was left.
enum class ListExit {
  Back,     // Escape: the record screen, on the user current before the list
  Open,     // Enter: the record screen, on the selected user
  OpenNew,  // Insert: the record screen, on the added user, its Name in the line editor
};

// The list, from the current user, until Escape, Enter or Insert. The selected user is always the
// current one, so the record screen, undo and the place on the hint line follow the selection.
ListExit listscreen(App& app, ListState& state);

// The list's mark for a user's board: K for a Kestro board, b for another, a blank for none.
char boardmark(const usersrec& u);

// An added user's questionnaire date, today: "24-Dec-2026".
std::string questionnairedate(const DosDate& d);

// The record of a user added by hand to a list whose highest index is `highest`: every text empty,
// no board ("none"), not a Kestro board, the next index, today's date.
usersrec addeduser(long highest, const DosDate& today);

}  // namespace kova
