// Undo and redo of the editor's changes to the list: field edits, deletions, sorts. List work only:
// the editor names the changes and says what was undone.
#pragma once

#include <string>
#include <vector>

#include "store/user_record.h"

namespace kova {

// The change of `node`'s record from `before` to what it holds now.
ListChange recordchange(ListPointer node, const usersrec& before, std::string what);
// The unlinking of `node` from between `prev` and `next` (either null at an end).
ListChange deletechange(ListPointer node, ListPointer prev, ListPointer next, std::string what);
// The list's order from head, for a sort's before and after.
std::vector<ListPointer> listorder(const UserStore& s);
// The list going from `before` (with `currentBefore` current) to `after`, its order now (the
// caller has it already: a million-user list is walked once less).
ListChange orderchange(std::vector<ListPointer> before, std::vector<ListPointer> after, ListPointer currentBefore,
                       std::string what);

// Keeps a change just made. Whatever was undone can no longer be redone.
void keepchange(UserStore& s, ListChange c);

// Takes back the last change in effect and makes its user current (for a sort, the user current
// before it); returns the change, or null when there is nothing to undo.
const ListChange* undochange(UserStore& s);
// Makes the next undone change again, its user current; null when there is nothing to redo.
const ListChange* redochange(UserStore& s);

// The list now matches KOVA.DAT: just saved. The history stays.
void markfilestate(UserStore& s);
// A new list was loaded: no history, and the list matches the file.
void clearhistory(UserStore& s);

}  // namespace kova
