// The changes the editor can take back and make again: field edits, deletions, sorts. The store
// keeps them (UserStore::keep, undo, redo); the editor names them and says what was undone.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "store/user_store.h"

namespace kova {

// The change of `node`'s record from `before` to what it holds now.
ListChange recordchange(ListPointer node, const usersrec& before, std::string what);
// The unlinking of `node` from between `prev` and `next` (either null at an end).
ListChange deletechange(ListPointer node, ListPointer prev, ListPointer next, std::string what);
// The adding of `node` after `prev` (null: before the first user); it is in the list now.
ListChange insertchange(ListPointer node, ListPointer prev, std::string what);
// The list going by a sort from the order of the nodes numbered in `before` (nodenumbers), with
// `currentBefore` current, to its order now.
ListChange orderchange(std::vector<std::uint32_t> before, ListPointer currentBefore, std::string what);
// The unlinking of the nodes numbered in `gone` in one step, as UserStore::unlinkNodes did it
// (`goneAfter` as it gave them), with `currentBefore` current before.
ListChange deletemanychange(std::vector<std::uint32_t> gone, std::vector<std::uint32_t> goneAfter,
                            ListPointer currentBefore, std::string what);
// Twins merged: `stays` changed from `before` to what it holds now, and `gone`, unlinked by
// UserStore::unlinkNodes (which gave `goneAfter`), with `stays` current.
ListChange mergechange(ListPointer stays, const usersrec& before, std::uint32_t gone, std::uint32_t goneAfter,
                       std::string what);
// The numbers of these nodes (ListBit::number), in the same order.
std::vector<std::uint32_t> nodenumbers(std::span<const ListPointer> nodes);

}  // namespace kova
