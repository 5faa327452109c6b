// The user store's nodes: fresh ones zeroed, and every node staying where it is as the store grows,
// since the list and the editor hold plain pointers to them.
#include "store/user_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace kova {
namespace {

std::string label(int i) {
  std::string s = "U";
  s += std::to_string(i);
  return s;
}

bool allZero(const usersrec& u) {
  const auto* p = reinterpret_cast<const unsigned char*>(&u);
  for (std::size_t i = 0; i < sizeof u; ++i)
    if (p[i] != 0) return false;
  return true;
}

TEST(UserStore, NodesStayPutAndKeepTheirRecordsAsTheStoreGrows) {
  UserStore s;
  EXPECT_EQ(s.nodesAllocated(), 0u);
  // Enough for several of the store's blocks of nodes, so that growing past one is covered.
  constexpr int kNodes = 20000;
  std::vector<ListPointer> nodes;
  for (int i = 0; i < kNodes; ++i) {
    ListPointer n = s.newNode();
    ASSERT_NE(n, nullptr);
    ASSERT_TRUE(allZero(n->user)) << "node " << i << " is not fresh";
    ASSERT_EQ(n->prev, nullptr);
    ASSERT_EQ(n->next, nullptr);
    n->user.index.set(i);
    n->user.Name = label(i);
    if (!nodes.empty()) {
      n->prev = nodes.back();
      nodes.back()->next = n;
    }
    nodes.push_back(n);
  }
  EXPECT_EQ(s.nodesAllocated(), static_cast<std::size_t>(kNodes));
  EXPECT_EQ(std::set<ListPointer>(nodes.begin(), nodes.end()).size(), nodes.size()) << "a node was handed out twice";
  for (int i = 0; i < kNodes; ++i) {
    const ListBit& n = *nodes[static_cast<std::size_t>(i)];
    ASSERT_EQ(n.user.index.get(), i);
    ASSERT_EQ(n.user.Name.str(), label(i));
    ASSERT_EQ(n.prev, i == 0 ? nullptr : nodes[static_cast<std::size_t>(i - 1)]);
  }
}

}  // namespace
}  // namespace kova
