// Undo and redo of changes to the list: each kind of change, past the start, redo, a new change
// after an undo, and the list counting as unmodified when it is back at the file's state.
#include "store/user_history.h"

#include <gtest/gtest.h>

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
    auto before = s.order();
    ListPointer current = s.current();
    Silent quiet;
    sortusers(s, quiet);
    s.keep(orderchange(before, s.order(), current, "sort by surname"));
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

}  // namespace
}  // namespace kova
