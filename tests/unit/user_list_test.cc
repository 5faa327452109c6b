// Moving through the user list and unlinking users from it.
#include "store/user_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "user_list_check.h"

namespace kova {
namespace {

using testing::buildList;
using testing::listNames;

// Checks the links both ways: head has no prev, each next's prev points back, the last has no next.
void expectConsistent(const UserStore& s, const std::vector<std::string>& names) {
  EXPECT_EQ(listNames(s), names);
  ASSERT_NE(s.head, nullptr);
  EXPECT_EQ(s.head->prev, nullptr);
  for (ListPointer p = s.head; p->next != nullptr; p = p->next) EXPECT_EQ(p->next->prev, p);
}

// ---------------------------------------------------------------- navigation

TEST(Navigation, WrapsAtBothEnds) {
  struct Case {
    const char* what;
    int start;  // index of the current node
    void (*move)(UserStore&);
    int want;
  } cases[] = {
      {"next from the first", 0, shownextuser, 1},  {"next from the last", 3, shownextuser, 0},
      {"prev from the middle", 2, showprevuser, 1}, {"prev from the first", 0, showprevuser, 3},
      {"first from the last", 3, showfirstuser, 0}, {"last from the middle", 1, showlastuser, 3},
      {"last from the last", 3, showlastuser, 3},
  };
  for (const auto& c : cases) {
    UserStore s;
    auto nodes = buildList(s, {"A", "B", "C", "D"});
    s.current = nodes[static_cast<std::size_t>(c.start)];
    c.move(s);
    EXPECT_EQ(s.current, nodes[static_cast<std::size_t>(c.want)]) << c.what;
    expectConsistent(s, {"A", "B", "C", "D"});
  }
}

TEST(Navigation, ASingleUserStaysCurrent) {
  for (auto move : {showfirstuser, showlastuser, shownextuser, showprevuser}) {
    UserStore s;
    auto nodes = buildList(s, {"Solo"});
    move(s);
    EXPECT_EQ(s.current, nodes[0]);
  }
}

// ---------------------------------------------------------------- unlinking

TEST(UnlinkCurrent, UnlinksFirstMiddleOrLast) {
  struct Case {
    int at;
    std::vector<std::string> left;
    const char* current;
    const char* afterNext;  // where shownextuser goes from there
    const char* afterPrev;
  } cases[] = {
      {0, {"B", "C", "D"}, "B", "C", "D"},
      {1, {"A", "C", "D"}, "C", "D", "A"},
      {2, {"A", "B", "D"}, "D", "A", "B"},
      {3, {"A", "B", "C"}, "C", "A", "B"},
  };
  for (const auto& c : cases) {
    UserStore s;
    auto nodes = buildList(s, {"A", "B", "C", "D"});
    ListPointer gone = nodes[static_cast<std::size_t>(c.at)];
    ListPointer goneNext = gone->next, gonePrev = gone->prev;
    s.current = gone;
    EXPECT_TRUE(unlinkcurrent(s));
    const std::string what = "unlinking index " + std::to_string(c.at);
    expectConsistent(s, c.left);
    EXPECT_EQ(s.current->user.Name.str(), c.current) << what;
    // The unlinked node keeps its own links; no navigation leads back to it.
    EXPECT_EQ(gone->next, goneNext) << what;
    EXPECT_EQ(gone->prev, gonePrev) << what;
    ListPointer keep = s.current;
    shownextuser(s);
    EXPECT_EQ(s.current->user.Name.str(), c.afterNext) << what;
    s.current = keep;
    showprevuser(s);
    EXPECT_EQ(s.current->user.Name.str(), c.afterPrev) << what;
  }
}

TEST(UnlinkCurrent, TheOnlyUserStays) {
  UserStore s;
  auto nodes = buildList(s, {"Solo"});
  EXPECT_FALSE(unlinkcurrent(s));
  EXPECT_EQ(s.head, nodes[0]);
  EXPECT_EQ(s.current, nodes[0]);
  delfirst(s);  // asked directly, the first-user case refuses too
  EXPECT_EQ(s.head, nodes[0]);
}

}  // namespace
}  // namespace kova
