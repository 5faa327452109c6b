/*
 * Builds user lists through the store's own append and walks them by their links to check them.
 * Both walks are bounded, so a list damaged into a cycle gives a wrong result or a failure rather
 * than an endless loop.
 */
#include "user_list_check.h"

#include <set>

namespace kova::testing {

std::vector<ListPointer> buildList(UserStore& s, const std::vector<std::string>& names) {
  std::vector<ListPointer> nodes;
  for (const std::string& name : names) {
    usersrec r{};
    r.Name = name;
    // The size before the append plus one: the first name gets 1. Numbering restarts with each
    // call, even when the store already holds users.
    r.index.set(static_cast<long>(nodes.size() + 1));
    nodes.push_back(s.append(r));
  }
  return nodes;
}

std::vector<std::string> listNames(const UserStore& s) {
  std::vector<std::string> names;
  // With 3 nodes allocated the limit is 4, and a cycle stops after 5 names, more than the list
  // could hold.
  std::size_t limit = s.nodesAllocated() + 1;  // a cycle must not hang the test
  for (ListPointer p = s.first(); p && names.size() <= limit; p = p->next()) names.push_back(p->user.Name.str());
  return names;
}

::testing::AssertionResult listInvariantsHold(const UserStore& s, const std::vector<ListPointer>& members) {
  if (s.first() == nullptr) return ::testing::AssertionFailure() << "the list is empty";
  if (s.first()->prev() != nullptr) return ::testing::AssertionFailure() << "the first node's prev is not null";
  std::set<ListPointer> expected(members.begin(), members.end());
  std::set<ListPointer> seen;
  long currentAt = -1;
  long pos = 0;
  // at() walks from the nearer end, so asking it for every place of a long list takes quadratic
  // time: on 100,000 nodes, minutes. Short lists are asked everywhere; long ones at both ends,
  // where the walk turns, and every 1,000th place between.
  const long count = s.count();
  auto checkAt = [count](long i) {
    // For 10,000 nodes this picks 0 to 99, 9,900 to 9,999, each full thousand, and 4,999 beside
    // the middle.
    return count <= 5000 || i < 100 || count - i <= 100 || (i - count / 2) % 1000 == 0 || i == count / 2 - 1;
  };
  ListPointer last = nullptr;
  // last takes p before p moves on, so after the loop it is the final node, or null if there was
  // none.
  for (ListPointer p = s.first(); p != nullptr; last = p, p = p->next(), ++pos) {
    if (!seen.insert(p).second) return ::testing::AssertionFailure() << "node at index " << pos << " repeats";
    if (!expected.count(p)) return ::testing::AssertionFailure() << "node at index " << pos << " is not a member";
    if (p->next() != nullptr && p->next()->prev() != p)
      return ::testing::AssertionFailure() << "the node after index " << pos << " does not point back";
    if (checkAt(pos) && s.at(pos) != p) return ::testing::AssertionFailure() << "at(" << pos << ") is another node";
    if (p == s.current()) currentAt = pos;
  }
  // Each node seen was a distinct member, so equal sizes prove that no member is missing.
  if (seen.size() != expected.size())
    return ::testing::AssertionFailure() << "the list holds " << seen.size() << " of " << expected.size() << " nodes";
  if (s.count() != pos) return ::testing::AssertionFailure() << "count() is " << s.count() << " for " << pos << " nodes";
  if (s.last() != last) return ::testing::AssertionFailure() << "last() is not the last node";
  // Still -1 when current is null or points at a node the walk didn't meet.
  if (currentAt < 0) return ::testing::AssertionFailure() << "current is not a node of the list";
  if (s.currentIndex() != currentAt)
    return ::testing::AssertionFailure() << "currentIndex() is " << s.currentIndex() << ", current is at " << currentAt;
  return ::testing::AssertionSuccess();
}

}  // namespace kova::testing
