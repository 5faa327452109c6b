// The list of users (F3 on the record screen): a user a row, narrowed as the operator types, with
// users added, deleted, their Alias edited and twins shown together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "store/twins.h"
#include "store/user_marks.h"
#include "store/user_sort.h"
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
// find users, whether only twins are shown, and the users marked.
struct ListState {
  std::string filter;
  bool twinsOnly = false;
  UserMarks marks;
  // The column the list was last sorted by with F8 (its heading shows ▲), if any.
  std::optional<SortColumn> sortedBy;
};

// What the list shows: every user (no text typed, not only twins), or the rows found, with the
// selection and where it stands on screen. The selected row is always the store's current user.
// Every user shown costs nothing; the rows found take four bytes each (a text that finds every
// user of a million takes 4 MB), and a longer text narrows them in place.
class ListView {
 public:
  ListView(UserStore& users, ListState& state) : s_(users), state_(state) {}

  bool all() const { return !state_.twinsOnly && state_.filter.empty(); }
  long size() const { return all() ? s_.count() : static_cast<long>(rows_.size()); }
  bool selected() const { return all() || selPos_ >= 0; }
  // The selected row, from 0 (-1: none).
  long selPos() const { return all() ? s_.currentIndex() : selPos_; }
  int selRow() const { return selRow_; }
  long top() const { return top_; }

  // Finds the rows anew from the whole list: on entering, and after every change of the list.
  void refresh();
  // The selection and the rows after it, taken before a delete, for refreshAfterDelete.
  struct Place {
    ListPointer node = nullptr;        // the selected user, when rows were found
    std::vector<std::uint32_t> after;  // the rows after it
  };
  Place place() const;
  // Finds the rows anew after a delete (or a delete declined): the selection stays on its user
  // when it is still shown, or goes to the first of the rows after it that is.
  void refreshAfterDelete(const Place& before);

  // A character typed: the text grows, so the rows found can only become fewer.
  void type(char c);
  void backspace();
  void clearfilter();
  void toggletwins();

  // Moves the selection by `delta` rows (down for positive), stopping at the ends.
  void move(long delta);
  // PgDn (1) and PgUp (-1): a whole page on.
  void page(int direction);
  // Where the list opens: the selection on the row of its own page.
  void opening();
  void tofirst();
  void tolast();
  // Selects the row shown on screen row `r` (from 0); false when no user stands there.
  bool pick(int r);

  // Twins only: the user of the selected one's group that F9 merges it with, the one after it (the
  // one before, for the last of its group); null when there is none.
  ListPointer pairedtwin() const;

  // Ctrl-A: marks every user shown, or, when each of them is marked already, unmarks them.
  void markall(UserMarks& marks) const;
  // How many of the users shown are marked.
  long markedshown(const UserMarks& marks) const;

  // The rows in sight, for painting: node, place in the list (from 1) and, for twins, what they
  // share. Puts the selection's screen row where the list allows.
  struct Row {
    ListPointer node;
    long place;
    TwinShare shares;
  };
  std::vector<Row> visible();

 private:
  void find();
  void findtwins();

  // Selects row `at` of the rows found, or the last when it lies beyond them.
  void select(std::size_t at);

  UserStore& s_;
  ListState& state_;
  std::vector<std::uint32_t> rows_;  // what was found, by the store's numbers; empty while every user is shown
  std::vector<std::uint64_t> tag_;   // twins only: place, share and group of each row
  std::vector<std::uint32_t> twinsRows_;
  std::vector<std::uint64_t> twinsTag_;
  bool twinsStale_ = true;
  long selPos_ = -1;
  int selRow_ = 0;
  long top_ = 0;
};

// Paints the list as `view` has it over the frame, with the place strip and the hint line, and
// (with `findLine`) the text typed and how many users are shown on the status line, the cursor
// after the text.
void paintlist(App& app, ListView& view, const ListState& state, bool findLine = true);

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
