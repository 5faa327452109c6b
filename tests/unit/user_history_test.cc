// Undo and redo of changes to the list: each kind of change, past the start, redo, a new change
// after an undo, and the list counting as unmodified when it is back at the file's state.
#include "store/user_history.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "store/user_store.h"
#include "user_list_check.h"
#include "store/user_sort.h"

namespace kova {
namespace {

using testing::buildList;
using testing::listInvariantsHold;
using testing::listNames;

struct Silent : ProgressReport {
  void step(long) override {}
};

using Names = std::vector<std::string>;

// A list of four users, as just loaded.
struct History {
  History() { nodes = buildList(s, {"Cy Cole", "Di Dent", "Al Adams", "Bo Best"}); }
  void editAddress(ListPointer node, const std::string& to) {
    usersrec before = node->user;
    node->user.Address = to;
    s.keep(recordchange(node, before, "edit of Address"));
  }
  void remove(ListPointer node) {
    s.makeCurrent(node);
    ListPointer prev = node->prev(), next = node->next();
    ASSERT_TRUE(s.unlinkCurrent());
    s.keep(deletechange(node, prev, next, "delete of " + node->user.Name.str()));
  }
  void sort() {
    std::vector<std::uint32_t> before;
    ListPointer current = s.current();
    Silent quiet;
    if (sortusers(s, quiet, &before)) s.keep(orderchange(std::move(before), current, "sort by surname"));
  }
  // The nodes of these users, for checking the links.
  std::vector<ListPointer> members(const Names& names) const {
    std::vector<ListPointer> m;
    for (const auto& n : names)
      for (ListPointer p : nodes)
        if (p->user.Name.view() == n) m.push_back(p);
    return m;
  }
  UserStore s;
  std::vector<ListPointer> nodes;
};

TEST(UserHistory, EachKindOfChangeIsTakenBackWithItsUserCurrent) {
  History h;
  h.editAddress(h.nodes[1], "2 New Rd");
  h.remove(h.nodes[0]);  // the first user: the head moves
  h.remove(h.nodes[3]);  // the last user
  h.s.makeCurrent(h.nodes[2]);
  h.sort();  // Di Dent, Al Adams becomes Al Adams, Di Dent
  ASSERT_EQ(listNames(h.s), (Names{"Al Adams", "Di Dent"}));
  EXPECT_EQ(h.s.current(), h.nodes[1]) << "the sort ends on the last user";
  EXPECT_TRUE(h.s.modified());

  struct Step {
    const char* what;
    Names order;
    ListPointer current;
  } steps[] = {
      {"sort by surname", {"Di Dent", "Al Adams"}, h.nodes[2]},  // the order and current before it
      {"delete of Bo Best", {"Di Dent", "Al Adams", "Bo Best"}, h.nodes[3]},
      {"delete of Cy Cole", {"Cy Cole", "Di Dent", "Al Adams", "Bo Best"}, h.nodes[0]},
      {"edit of Address", {"Cy Cole", "Di Dent", "Al Adams", "Bo Best"}, h.nodes[1]},
  };
  for (const Step& st : steps) {
    const ListChange* c = h.s.undo();
    ASSERT_NE(c, nullptr) << st.what;
    EXPECT_EQ(c->what, st.what);
    EXPECT_EQ(listNames(h.s), st.order) << st.what;
    EXPECT_EQ(h.s.current(), st.current) << st.what;
    EXPECT_TRUE(listInvariantsHold(h.s, h.members(st.order))) << st.what;
  }
  EXPECT_EQ(h.nodes[1]->user.Address.view(), "") << "the record as it was";
  EXPECT_FALSE(h.s.modified()) << "back at the loaded state";
  EXPECT_EQ(h.s.undo(), nullptr) << "nothing before the load";
  EXPECT_EQ(listNames(h.s), (Names{"Cy Cole", "Di Dent", "Al Adams", "Bo Best"}));
}

TEST(UserHistory, ADeleteOfManyUsersIsOneStep) {
  // Al, Bo and Cy go at once (in an order of their own, not the list's); one undo brings all three
  // back in their places with Di current as before, one redo takes them again.
  UserStore s;
  const std::vector<ListPointer> nodes = buildList(s, {"Al", "Bo", "Cy", "Di", "Ed"});
  s.makeCurrent(nodes[1]);
  const std::vector<ListPointer> goneNodes = {nodes[2], nodes[0], nodes[1]};
  std::vector<std::uint32_t> gone = nodenumbers(goneNodes), after;
  s.unlinkNodes(gone, after);
  EXPECT_EQ(listNames(s), (Names{"Di", "Ed"}));
  EXPECT_EQ(s.current(), nodes[3]) << "the first user after the current one that stays";
  EXPECT_EQ(after, (std::vector<std::uint32_t>{nodes[1]->number(), UserStore::kNoNode, UserStore::kNoNode}));
  s.keep(deletemanychange(gone, after, nodes[1], "delete of 3 users"));
  EXPECT_TRUE(listInvariantsHold(s, {nodes[3], nodes[4]}));

  const ListChange* c = s.undo();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->what, "delete of 3 users");
  EXPECT_EQ(listNames(s), (Names{"Al", "Bo", "Cy", "Di", "Ed"}));
  EXPECT_EQ(s.current(), nodes[1]);
  EXPECT_TRUE(listInvariantsHold(s, nodes));
  EXPECT_FALSE(s.modified());
  ASSERT_NE(s.redo(), nullptr);
  EXPECT_EQ(listNames(s), (Names{"Di", "Ed"}));
  EXPECT_EQ(s.current(), nodes[3]);

  // The last users gone with the current one: the one before them is current.
  UserStore t;
  const std::vector<ListPointer> tn = buildList(t, {"Al", "Bo", "Cy"});
  t.makeCurrent(tn[1]);
  const std::vector<ListPointer> tail = {tn[1], tn[2]};
  t.unlinkNodes(nodenumbers(tail), after);
  EXPECT_EQ(t.current(), tn[0]);
  EXPECT_TRUE(listInvariantsHold(t, {tn[0]}));
}

TEST(UserHistory, RedoMakesTheChangesAgainUntilANewChange) {
  History h;
  h.editAddress(h.nodes[1], "2 New Rd");
  h.remove(h.nodes[2]);
  h.sort();
  const Names sorted = listNames(h.s);
  for (int i = 0; i < 3; ++i) ASSERT_NE(h.s.undo(), nullptr);

  const ListChange* c = h.s.redo();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->what, "edit of Address");
  EXPECT_EQ(h.nodes[1]->user.Address.view(), "2 New Rd");
  EXPECT_EQ(h.s.current(), h.nodes[1]);
  c = h.s.redo();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->what, "delete of Al Adams");
  EXPECT_EQ(listNames(h.s), (Names{"Cy Cole", "Di Dent", "Bo Best"}));
  EXPECT_EQ(h.s.current(), h.nodes[3]) << "the user after the deleted one, as after the delete";
  c = h.s.redo();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(listNames(h.s), sorted);
  EXPECT_EQ(h.s.current()->user.Name.view(), sorted.back());
  EXPECT_EQ(h.s.redo(), nullptr) << "nothing left to redo";

  // After an undo, a new change drops what could have been redone.
  ASSERT_NE(h.s.undo(), nullptr);
  h.editAddress(h.nodes[0], "3 Other St");
  EXPECT_EQ(h.s.redo(), nullptr);
  EXPECT_TRUE(listInvariantsHold(h.s, h.members({"Cy Cole", "Di Dent", "Bo Best"})));
}

TEST(UserHistory, ModifiedComparesWithTheLastLoadOrSave) {
  History h;
  EXPECT_FALSE(h.s.modified());
  h.editAddress(h.nodes[0], "1 A St");
  EXPECT_TRUE(h.s.modified());
  h.s.matchesFile(h.s.fileSeen());  // saved
  EXPECT_FALSE(h.s.modified());
  ASSERT_NE(h.s.undo(), nullptr);
  EXPECT_TRUE(h.s.modified()) << "an undo past the save differs from the file";
  ASSERT_NE(h.s.redo(), nullptr);
  EXPECT_FALSE(h.s.modified()) << "a redo back to the saved state";
  ASSERT_NE(h.s.undo(), nullptr);
  h.editAddress(h.nodes[1], "2 B St");  // the saved state is now out of reach
  EXPECT_TRUE(h.s.modified());
  ASSERT_NE(h.s.undo(), nullptr);
  EXPECT_TRUE(h.s.modified()) << "the file holds the dropped edit; the list does not";
  h.s.clear();  // a new load begins
  EXPECT_FALSE(h.s.modified());
  EXPECT_TRUE(h.s.empty());
  EXPECT_EQ(h.s.undo(), nullptr);
}

// A list of 20,000 users, where the history may take an eighth of the nodes' memory, and each sort
// keeps an order of 80,000 bytes: a renamed user moves, the sort puts it back in its place.
struct LongHistory {
  LongHistory() {
    Names names;
    for (int i = 0; i < 20000; ++i) names.push_back("U Sur" + std::to_string(100000 + i));
    nodes = buildList(s, names);
  }
  // Renames user `i` to sort after everyone, then sorts; returns the order the sort left.
  Names renameAndSort(int i) {
    usersrec before = nodes[static_cast<std::size_t>(i)]->user;
    nodes[static_cast<std::size_t>(i)]->user.Name = "U Zz" + std::to_string(100000 + i);
    s.keep(recordchange(nodes[static_cast<std::size_t>(i)], before, "edit of Name"));
    std::vector<std::uint32_t> before_order;
    ListPointer current = s.current();
    Silent quiet;
    EXPECT_TRUE(sortusers(s, quiet, &before_order));
    s.keep(orderchange(std::move(before_order), current, "sort by surname"));
    return listNames(s);
  }
  UserStore s;
  std::vector<ListPointer> nodes;
};

TEST(UserHistory, TheOldestChangesGoWhenTheHistoryOutgrowsAnEighthOfTheList) {
  LongHistory h;
  EXPECT_EQ(h.s.historyLimit(), h.s.nodesAllocated() * sizeof(ListBit) / 8) << "an eighth of the nodes' memory";
  std::vector<Names> orders{listNames(h.s)};  // orders[k]: the list after k renames and sorts
  const int kSorts = 30;
  for (int i = 0; i < kSorts; ++i) {
    orders.push_back(h.renameAndSort(i));
    EXPECT_LE(h.s.historyBytes(), h.s.historyLimit()) << "after sort " << i + 1;
  }
  const long dropped = h.s.changesDropped();
  ASSERT_GT(dropped, 0) << "30 sorts of 20,000 users outgrow the limit";
  ASSERT_EQ(dropped % 2, 0) << "with this history an edit and its sort go together";
  const int kept = kSorts - static_cast<int>(dropped / 2);
  EXPECT_GE(kept, 10) << "the limit holds at least ten of these sorts";
  EXPECT_TRUE(h.s.modified());

  // Every kept change still undoes to the state before it, down to the oldest one kept.
  for (int k = kSorts; k > kSorts - kept; --k) {
    ASSERT_NE(h.s.undo(), nullptr);  // the sort
    ASSERT_NE(h.s.undo(), nullptr);  // the rename
    ASSERT_EQ(listNames(h.s), orders[static_cast<std::size_t>(k - 1)]) << "undone to before sort " << k;
  }
  EXPECT_EQ(h.s.undo(), nullptr) << "the dropped changes are gone";
  EXPECT_TRUE(h.s.modified()) << "the loaded state can no longer be reached";
  EXPECT_TRUE(listInvariantsHold(h.s, h.nodes));
  for (int k = kSorts - kept + 1; k <= kSorts; ++k) {
    ASSERT_NE(h.s.redo(), nullptr);
    ASSERT_NE(h.s.redo(), nullptr);
    ASSERT_EQ(listNames(h.s), orders[static_cast<std::size_t>(k)]) << "redone to after sort " << k;
  }
  EXPECT_EQ(h.s.redo(), nullptr);
  EXPECT_EQ(h.s.changesDropped(), dropped) << "undo and redo drop nothing";
}

TEST(UserHistory, AShortListKeepsAMegabyteOfChanges) {
  History h;
  EXPECT_EQ(h.s.historyLimit(), std::size_t{1} << 20);
  for (int i = 0; i < 500; ++i) h.editAddress(h.nodes[static_cast<std::size_t>(i % 4)], std::to_string(i));
  EXPECT_EQ(h.s.changesDropped(), 0);
  int undone = 0;
  while (h.s.undo() != nullptr) ++undone;
  EXPECT_EQ(undone, 500);
  EXPECT_FALSE(h.s.modified()) << "back to the loaded state";
}

}  // namespace
}  // namespace kova
