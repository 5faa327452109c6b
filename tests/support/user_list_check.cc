#include "user_list_check.h"

#include <set>

namespace kova::testing {

std::vector<ListPointer> buildList(UserStore& s, const std::vector<std::string>& names) {
  std::vector<ListPointer> nodes;
  ListPointer prev = nullptr;
  for (const std::string& name : names) {
    ListPointer n = s.newNode();
    n->user.Name = name;
    n->user.index.set(static_cast<long>(nodes.size() + 1));
    n->prev = prev;
    if (prev) prev->next = n;
    prev = n;
    nodes.push_back(n);
  }
  s.head = nodes.empty() ? nullptr : nodes.front();
  s.current = s.head;
  return nodes;
}

std::vector<std::string> listNames(const UserStore& s) {
  std::vector<std::string> names;
  std::size_t limit = s.nodesAllocated() + 1;  // a cycle must not hang the test
  for (ListPointer p = s.head; p && names.size() <= limit; p = p->next) names.push_back(p->user.Name.str());
  return names;
}

::testing::AssertionResult listInvariantsHold(const UserStore& s, const std::vector<ListPointer>& members) {
  if (s.head == nullptr) return ::testing::AssertionFailure() << "head is null";
  if (s.head->prev != nullptr) return ::testing::AssertionFailure() << "the first node's prev is not null";
  std::set<ListPointer> expected(members.begin(), members.end());
  std::set<ListPointer> seen;
  bool currentSeen = false;
  std::size_t pos = 1;
  for (ListPointer p = s.head; p != nullptr; p = p->next, ++pos) {
    if (!seen.insert(p).second) return ::testing::AssertionFailure() << "node at position " << pos << " repeats";
    if (!expected.count(p)) return ::testing::AssertionFailure() << "node at position " << pos << " is not a member";
    if (p->next != nullptr && p->next->prev != p)
      return ::testing::AssertionFailure() << "the node after position " << pos << " does not point back";
    if (p == s.current) currentSeen = true;
  }
  if (seen.size() != expected.size())
    return ::testing::AssertionFailure() << "the list holds " << seen.size() << " of " << expected.size() << " nodes";
  if (!currentSeen) return ::testing::AssertionFailure() << "current is not a node of the list";
  return ::testing::AssertionSuccess();
}

}  // namespace kova::testing
