// The user store's nodes: fresh ones zeroed, and every node staying where it is as the store grows,
// since the list and the editor hold plain pointers to them.
#include "store/user_store.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace kova {
namespace {

std::string label(int i) {
  std::string s = "U";
  s += std::to_string(i);
  return s;
}

TEST(UserStore, NodesStayPutAndKeepTheirRecordsAsTheStoreGrows) {
  UserStore s;
  EXPECT_EQ(s.nodesAllocated(), 0u);
  // Enough for several of the store's blocks of nodes, so that growing past one is covered.
  constexpr int kNodes = 20000;
  std::vector<ListPointer> nodes;
  for (int i = 0; i < kNodes; ++i) {
    usersrec r{};
    r.index.set(i);
    r.Name = label(i);
    ListPointer n = s.append(r);
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(n->prev(), nodes.empty() ? nullptr : nodes.back());
    ASSERT_EQ(n->next(), nullptr);
    nodes.push_back(n);
  }
  EXPECT_EQ(s.nodesAllocated(), static_cast<std::size_t>(kNodes));
  EXPECT_EQ(s.count(), kNodes);
  EXPECT_EQ(std::set<ListPointer>(nodes.begin(), nodes.end()).size(), nodes.size()) << "a node was handed out twice";
  for (int i = 0; i < kNodes; ++i) {
    const ListBit& n = *nodes[static_cast<std::size_t>(i)];
    ASSERT_EQ(n.user.index.get(), i);
    ASSERT_EQ(n.user.Name.str(), label(i));
    ASSERT_EQ(n.prev(), i == 0 ? nullptr : nodes[static_cast<std::size_t>(i - 1)]);
  }
  // Walked to from the nearer end, either way the same node.
  for (int i : {0, 1, kNodes / 2 - 1, kNodes / 2, kNodes / 2 + 1, kNodes - 1})
    EXPECT_EQ(s.at(i), nodes[static_cast<std::size_t>(i)]) << i;
  EXPECT_EQ(s.at(-1), nullptr);
  EXPECT_EQ(s.at(kNodes), nullptr);
}

// A cleared store makes new nodes for the next list; the old ones stay where they were, records
// as they were, since an undo record or a caller may still point at them.
TEST(UserStore, ClearKeepsTheOldNodesAndStartsAnEmptyList) {
  UserStore s;
  usersrec r{};
  r.Name = "Old";
  ListPointer old = s.append(r);
  s.clear();
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.count(), 0);
  EXPECT_EQ(s.current(), nullptr);
  EXPECT_EQ(s.currentIndex(), -1);
  EXPECT_EQ(s.nodesAllocated(), 1u);
  EXPECT_EQ(old->user.Name.str(), "Old");
  r.Name = "New";
  ListPointer fresh = s.append(r);
  EXPECT_NE(fresh, old);
  EXPECT_EQ(s.current(), fresh);
  EXPECT_EQ(s.first(), fresh);
  EXPECT_EQ(s.last(), fresh);
}

}  // namespace
}  // namespace kova
