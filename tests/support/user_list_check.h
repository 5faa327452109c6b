// Test helpers for the user list: building a list of named users and checking its link invariants.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/user_record.h"

namespace kova::testing {

// Appends one node per name to a fresh list in `s` (head and current the first node) and returns
// the nodes in list order. Each record's `index` is its position from 1.
std::vector<ListPointer> buildList(UserStore& s, const std::vector<std::string>& names);

// The names of the list from head, in order.
std::vector<std::string> listNames(const UserStore& s);

// The list's link rules between two editor operations: head is the first node with a null prev,
// neighbours point at each other, the last node's next is null, current is a node of the list,
// and the list holds every node of `members` exactly once and nothing else.
::testing::AssertionResult listInvariantsHold(const UserStore& s, const std::vector<ListPointer>& members);

}  // namespace kova::testing
