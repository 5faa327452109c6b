// Test helpers for the user list: building a list of named users and checking its invariants.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/user_store.h"

namespace kova::testing {

// Appends one user per name to the list in `s` and returns the nodes in list order (the first
// becomes current when the list was empty). Each record's `index` is its position from 1.
std::vector<ListPointer> buildList(UserStore& s, const std::vector<std::string>& names);

// The names of the list from first, in order.
std::vector<std::string> listNames(const UserStore& s);

// The store's rules between two editor operations: the first node has a null prev, neighbours
// point at each other, the last node is last() and has a null next, count() and currentIndex()
// are right, current is a node of the list, and the list holds every node of `members` exactly
// once and nothing else.
::testing::AssertionResult listInvariantsHold(const UserStore& s, const std::vector<ListPointer>& members);

}  // namespace kova::testing
