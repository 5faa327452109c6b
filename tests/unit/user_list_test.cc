// Moving through the user list and unlinking users from it.
#include "store/user_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "store/user_history.h"
#include "user_list_check.h"

namespace kova {
namespace {

using testing::buildList;
using testing::listInvariantsHold;
using testing::listNames;

// Checks the links both ways: head has no prev, each next's prev points back, the last has no next.
void expectConsistent(const UserStore& s, const std::vector<std::string>& names) {
  EXPECT_EQ(listNames(s), names);
  ASSERT_NE(s.first(), nullptr);
  EXPECT_EQ(s.first()->prev(), nullptr);
  for (ListPointer p = s.first(); p->next() != nullptr; p = p->next()) EXPECT_EQ(p->next()->prev(), p);
}

// ---------------------------------------------------------------- navigation

TEST(Navigation, WrapsAtBothEnds) {
  struct Case {
    const char* what;
    int start;  // index of the current node
    void (UserStore::*move)();
    int want;
  } cases[] = {
      {"next from the first", 0, &UserStore::toNext, 1},      {"next from the last", 3, &UserStore::toNext, 0},
      {"prev from the middle", 2, &UserStore::toPrevious, 1}, {"prev from the first", 0, &UserStore::toPrevious, 3},
      {"first from the last", 3, &UserStore::toFirst, 0},     {"last from the middle", 1, &UserStore::toLast, 3},
      {"last from the last", 3, &UserStore::toLast, 3},
  };
  for (const auto& c : cases) {
    UserStore s;
    auto nodes = buildList(s, {"A", "B", "C", "D"});
    s.makeCurrent(nodes[static_cast<std::size_t>(c.start)]);
    (s.*c.move)();
    EXPECT_EQ(s.current(), nodes[static_cast<std::size_t>(c.want)]) << c.what;
    expectConsistent(s, {"A", "B", "C", "D"});
    EXPECT_TRUE(listInvariantsHold(s, nodes)) << c.what;
  }
}

TEST(Navigation, ASingleUserStaysCurrent) {
  for (auto move : {&UserStore::toFirst, &UserStore::toLast, &UserStore::toNext, &UserStore::toPrevious}) {
    UserStore s;
    auto nodes = buildList(s, {"Solo"});
    (s.*move)();
    EXPECT_EQ(s.current(), nodes[0]);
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
    ListPointer goneNext = gone->next(), gonePrev = gone->prev();
    s.makeCurrent(gone);
    EXPECT_TRUE(s.unlinkCurrent());
    const std::string what = "unlinking index " + std::to_string(c.at);
    expectConsistent(s, c.left);
    EXPECT_EQ(s.count(), 3) << what;
    EXPECT_EQ(s.currentIndex(), std::min(c.at, 2)) << what;
    EXPECT_EQ(s.current()->user.Name.str(), c.current) << what;
    // The unlinked node keeps its own links; no navigation leads back to it.
    EXPECT_EQ(gone->next(), goneNext) << what;
    EXPECT_EQ(gone->prev(), gonePrev) << what;
    ListPointer keep = s.current();
    s.toNext();
    EXPECT_EQ(s.current()->user.Name.str(), c.afterNext) << what;
    s.makeCurrent(keep);
    s.toPrevious();
    EXPECT_EQ(s.current()->user.Name.str(), c.afterPrev) << what;
  }
}

TEST(UnlinkCurrent, TheOnlyUserStays) {
  UserStore s;
  auto nodes = buildList(s, {"Solo"});
  EXPECT_FALSE(s.unlinkCurrent());
  EXPECT_EQ(s.first(), nodes[0]);
  EXPECT_EQ(s.current(), nodes[0]);
  EXPECT_EQ(s.count(), 1);
}


// ---------------------------------------------------------------- the current user's place

// The place the store keeps for the current user (so the hint row needs no walk after a step) must
// equal a fresh count after any mix of changes. The check runs after some steps only, so that runs
// of changes with the place known are covered too. The first half builds and breaks the list as a
// load and the store's own calls can; the second half changes it as the editor does, through the
// history, which expects the list to change no other way meanwhile; there every undo and redo must
// give back the very order the list had at that point, a delete of many users in one step too.
TEST(CurrentIndex, FollowsEveryChangeLikeAFreshWalk) {
  UserStore s;
  buildList(s, {"A", "B", "C", "D", "E", "F"});
  std::mt19937 rng(1994);
  auto pick = [&rng](long n) { return static_cast<long>(rng() % static_cast<unsigned long>(n)); };
  auto anyOrNone = [&] {
    const long k = pick(s.count() + 1) - 1;
    return k < 0 ? nullptr : s.at(k);
  };
  std::vector<ListPointer> unlinked;
  // The editor half: the order after each change in effect, orders[done] the one now.
  std::vector<std::vector<ListPointer>> orders;
  std::size_t done = 0;
  auto kept = [&](ListChange c) {
    s.keep(std::move(c));
    orders.resize(done + 1);
    orders.push_back(s.order());
    ++done;
  };
  for (int step = 0; step < 4000; ++step) {
    const bool editor = step >= 2000;
    if (step == 2000) orders = {s.order()};
    switch (rng() % 10) {
      case 0: s.toNext(); break;
      case 1: s.toPrevious(); break;
      case 2: s.toFirst(); break;
      case 3: s.toLast(); break;
      case 4: s.makeCurrent(s.at(pick(s.count()))); break;
      case 5: {
        ListPointer gone = s.current(), prev = gone->prev(), next = gone->next();
        if (!s.unlinkCurrent()) break;
        if (editor) {
          kept(deletechange(gone, prev, next, "delete"));
        } else {
          unlinked.push_back(gone);
        }
        break;
      }
      case 6: {  // a reverse, as a sort relinks the same nodes
        std::vector<ListPointer> before = s.order(), after(before.rbegin(), before.rend());
        ListPointer current = s.current();
        s.reorder(after);
        if (editor) kept(orderchange(nodenumbers(before), current, "sort"));
        break;
      }
      case 7: {  // marked users deleted in one step: any of them, in any order, never all
        if (!editor || s.count() < 2) break;
        std::vector<ListPointer> all = s.order();
        std::shuffle(all.begin(), all.end(), rng);
        all.resize(static_cast<std::size_t>(1 + pick(s.count() - 1)));
        std::vector<std::uint32_t> gone = nodenumbers(all), after;
        ListPointer current = s.current();
        s.unlinkNodes(gone, after);
        ASSERT_TRUE(s.linked(s.current())) << "step " << step;
        kept(deletemanychange(std::move(gone), std::move(after), current, "delete of many"));
        break;
      }
      default:
        if (editor && s.count() < 12 && rng() % 3 == 0) {  // an added user keeps the list long
          ListPointer where = anyOrNone();
          kept(insertchange(s.insertAfter(where, usersrec{}), where, "adding"));
        } else if (editor) {
          const bool undo = rng() % 2 != 0;
          if (undo ? s.undo() != nullptr : s.redo() != nullptr) {
            done = undo ? done - 1 : done + 1;
            ASSERT_EQ(s.order(), orders[done]) << "step " << step;
          }
        } else if (!unlinked.empty() && rng() % 2 != 0) {
          s.relinkAfter(unlinked.back(), anyOrNone());
          unlinked.pop_back();
        } else if (s.count() < 12) {
          usersrec r{};
          std::string name = "N";  // appended: GCC 12 warns falsely (-Wrestrict) about "N" + std::string&& at -O3
          name += std::to_string(step);
          r.Name = name;
          s.insertAfter(anyOrNone(), r);
        }
        break;
    }
    if (rng() % 3 == 0) {
      ASSERT_TRUE(listInvariantsHold(s, s.order())) << "step " << step;
    }
  }
}

// ---------------------------------------------------------------- numbers of nodes

TEST(NodeSerials, EveryNodeHasItsOwnNumberAndTheNumberItsNode) {
  UserStore s;
  // Several chunks of nodes, the list in another order than they were made.
  for (int k = 0; k < 10000; ++k) s.insertAfter(k % 3 == 0 ? nullptr : s.last(), usersrec{});
  std::vector<std::uint32_t> seen;
  for (ListPointer p = s.first(); p != nullptr; p = p->next()) {
    const std::uint32_t n = s.serialOf(p);
    EXPECT_EQ(s.nodeOf(n), p);
    EXPECT_LT(n, s.nodesAllocated());
    seen.push_back(n);
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "two nodes share a number";
  EXPECT_EQ(seen.size(), 10000u);
}

}  // namespace
}  // namespace kova
