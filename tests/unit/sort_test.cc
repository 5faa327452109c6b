/*
 * Tests the sorting of the user list: the key taken from a name, the pointer exchange, the array
 * sort, and the whole sort from list to relinked list. The key is compared byte by byte and is
 * whatever follows the first blank of the name. Most tests build a list, keep its node pointers in
 * the old order, call sortusers and then check the new order, the links, the current node and the
 * progress line on row 25. Lists of up to maxusers and longer ones are told apart by how they
 * leave equal keys: the first may reverse them, the second keeps their old order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "test_app.h"
#include "user_list.h"
#include "user_list_check.h"

namespace kova {
namespace {

using testing::buildList;
using testing::listInvariantsHold;
using testing::listNames;
using testing::TestApp;

std::string join(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += (s.empty() ? "" : " | ") + x;
  return s;
}

// Only the first blank splits the name, so "Tom  Two" keeps its second blank at the head of the
// key and "Trail " has an empty key. Without a blank the whole name is the key.
TEST(Surname, EverythingAfterTheFirstBlank) {
  struct Case {
    std::string name, key;
  } cases[] = {{"John Smith", "Smith"},   {"Mary Ann Lee", "Ann Lee"}, {"Cher", "Cher"},
               {" Lead", "Lead"},         {"Tom  Two", " Two"},        {"", ""},
               {"Trail ", ""},            {"  ", " "},                 {"A\xE9 B\x82z", "B\x82z"}};
  for (const auto& c : cases) {
    EXPECT_EQ(surname(Str255(c.name)).view(), c.key) << "name '" << c.name << "'";
  }
}

struct SortCase {
  const char* what;
  std::vector<std::string> names;  // list order before the sort
  std::vector<std::string> want;   // list order after it
  std::string row25;               // the progress line left on row 25 (columns 1 to 25)
};

// Every case: the new order, every node linked once, current the last node, records unchanged.
TEST(SortUsers, OrdersByKeyAndKeepsTheListWhole) {
  const std::string blank(25, ' ');
  // The spinner shows how many comparisons were made: n users take n(n-1)/2, even when already in
  // order. Two users make 1 and leave '|', three make 3 and leave '-', four make 6 and leave '\',
  // while one user makes none and row 25 stays blank. Equal keys can change places because distant
  // entries are exchanged: for Ann Brown, Bob Brown, Cid Adams, the first and third swap, which
  // puts Ann behind Bob.
  const SortCase cases[] = {
      {"one user", {"Ann Brown"}, {"Ann Brown"}, blank},
      {"two out of order", {"Zoe Young", "Al Adams"}, {"Al Adams", "Zoe Young"}, "Sorting Users by Name...|"},
      {"already sorted, ties included",
       {"Ann Adams", "Bob Brown", "Ann Brown", "Cid Cole"},
       {"Ann Adams", "Bob Brown", "Ann Brown", "Cid Cole"},
       "Sorting Users by Name...\\"},  // six comparisons
      {"equal keys swapped by the exchange",
       {"Ann Brown", "Bob Brown", "Cid Adams"},
       {"Cid Adams", "Bob Brown", "Ann Brown"},
       "Sorting Users by Name...-"},
      {"a name without a blank is its own key", {"Amy Zimmer", "Zed", "Bo Zeal"}, {"Bo Zeal", "Zed", "Amy Zimmer"},
       "Sorting Users by Name...-"},
      {"an empty name sorts first", {"Al Adams", "", "Bo Best"}, {"", "Al Adams", "Bo Best"},
       "Sorting Users by Name...-"},
      {"a blank at the start: the rest is the key, a second blank leads it",
       {"Bo Best", " Cole", "Al  Zed"},
       {"Al  Zed", "Bo Best", " Cole"},
       "Sorting Users by Name...-"},
      {"capitals before small letters, bytes above 127 last",
       {"a \x82tienne", "b adams", "c Zoe", "d 9"},
       {"d 9", "c Zoe", "b adams", "a \x82tienne"},
       "Sorting Users by Name...\\"},
      {"shorter key first when it begins the other", {"A Smithers", "B Smith"}, {"B Smith", "A Smithers"},
       "Sorting Users by Name...|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + join(c.names));
    TestApp t;
    t.crt->beginFullScreen();
    auto nodes = buildList(t.users, c.names);
    // These copies follow the old list order, as nodes does, so index i means the same user in
    // both after the sort. A sort that moved records between nodes instead of relinking the nodes
    // would fail the byte comparison below.
    std::vector<usersrec> before;
    for (ListPointer p : nodes) before.push_back(p->user);

    sortusers(*t.app);

    EXPECT_EQ(join(listNames(t.users)), join(c.want));
    EXPECT_TRUE(listInvariantsHold(t.users, nodes));
    ListPointer last = t.users.head;
    while (last->next) last = last->next;
    EXPECT_EQ(t.users.current, last);
    for (std::size_t i = 0; i < nodes.size(); ++i)
      EXPECT_EQ(std::memcmp(&nodes[i]->user, &before[i], sizeof(usersrec)), 0) << "record " << i + 1 << " changed";
    EXPECT_EQ(t.text(1, 25, 25), c.row25);
  }
}

// The sorted order is Adams, Best, Cole. Going back from the first user must reach Cole, and going
// on from there must return to Adams.
TEST(SortUsers, PrevAndNextWrapAroundAfterTheSort) {
  TestApp t;
  t.crt->beginFullScreen();
  auto nodes = buildList(t.users, {"Cy Cole", "Al Adams", "Bo Best"});
  sortusers(*t.app);
  ASSERT_TRUE(listInvariantsHold(t.users, nodes));
  showfirstuser(t.users);
  showprevuser(t.users);
  EXPECT_EQ(t.users.current->user.Name.view(), "Cy Cole");
  shownextuser(t.users);
  EXPECT_EQ(t.users.current->user.Name.view(), "Al Adams");
}

TEST(BubbleSort, LeavesEntriesAboveNAndShowsNothingBelowTwo) {
  TestApp t;
  t.crt->beginFullScreen();
  auto nodes = buildList(t.users, {"C Cc", "B Bb", "A Aa", "D Dd"});
  // Entries count from 1, so slot 0 is only a filler. With n = 1 there is no pair to compare,
  // hence no progress line.
  userarray A = {nullptr, nodes[0], nodes[1], nodes[2], nodes[3]};

  BubbleSort(*t.app, A, 1);
  EXPECT_EQ(A[1], nodes[0]);
  EXPECT_EQ(t.text(1, 25, 10), std::string(10, ' '));

  A[4] = nodes[0];  // outside the three sorted entries: must stay as it is
  BubbleSort(*t.app, A, 3);
  EXPECT_EQ(A[1], nodes[2]);
  EXPECT_EQ(A[2], nodes[1]);
  EXPECT_EQ(A[3], nodes[0]);
  EXPECT_EQ(A[4], nodes[0]);
}

// The pointer variables themselves change; the two nodes stay where they are.
TEST(Swap, ExchangesThePointers) {
  ListBit a, b;
  ListPointer p = &a, q = &b;
  Swap(p, q);
  EXPECT_EQ(p, &b);
  EXPECT_EQ(q, &a);
}

// The exchange sort's tie order and the stable sort's differ on this list: Ann Brown, Bob Brown,
// Cid Adams, then users whose keys sort after "Brown" and already stand in order.
std::vector<std::string> tieThenFiller(int n) {
  std::vector<std::string> names = {"Ann Brown", "Bob Brown", "Cid Adams"};
  char buf[32];
  // The number continues from the three names above, so the fourth name is "F Z000003" and a list
  // of 2000 ends with "F Z001999". Zero padding makes byte order agree with number order.
  for (int i = static_cast<int>(names.size()); i < n; ++i) {
    std::snprintf(buf, sizeof buf, "F Z%06d", i);
    names.push_back(buf);
  }
  return names;
}

// Chooses the time limits: a build with assertions on or with the address sanitizer is not held to
// the strict ones.
bool optimizedBuild() {
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
  return true;
#else
  return false;
#endif
}

// The steady clock never goes back, so a change of the system time cannot distort the measurement.
long elapsedMs(std::chrono::steady_clock::time_point since) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

TEST(SortUsers, TheExchangeSortRunsUpToMaxusers) {
  TestApp t;
  t.crt->beginFullScreen();
  auto nodes = buildList(t.users, tieThenFiller(maxusers));
  auto start = std::chrono::steady_clock::now();
  sortusers(*t.app);
  long ms = elapsedMs(start);
  ::testing::Test::RecordProperty("sort_2000_ms", static_cast<int>(ms));

  auto names = listNames(t.users);
  ASSERT_EQ(names.size(), static_cast<std::size_t>(maxusers));
  // Bob before Ann is the mark of the exchange sort; a stable sort would leave Ann first.
  EXPECT_EQ(join({names[0], names[1], names[2], names[3]}), "Cid Adams | Bob Brown | Ann Brown | F Z000003");
  EXPECT_EQ(names.back(), "F Z001999");
  EXPECT_TRUE(listInvariantsHold(t.users, nodes));
  EXPECT_EQ(t.users.current->user.Name.view(), "F Z001999");
  EXPECT_EQ(t.text(1, 25, 24).substr(0, 24), "Sorting Users by Name...");
  // Almost two million comparisons, each with its progress line, must pass unnoticed.
  if (optimizedBuild()) {
    EXPECT_LT(ms, 1000) << "sorting 2000 users took " << ms << " ms";
  }
}

TEST(SortUsers, LongerListsSortStablyOnTheSameKey) {
  TestApp t;
  t.crt->beginFullScreen();
  // One user more than the exchange sort takes. The same three leading names now come out with Ann
  // still before Bob.
  auto names = tieThenFiller(maxusers + 1);
  auto nodes = buildList(t.users, names);
  sortusers(*t.app);
  auto after = listNames(t.users);
  ASSERT_EQ(after.size(), names.size());
  EXPECT_EQ(join({after[0], after[1], after[2]}), "Cid Adams | Ann Brown | Bob Brown");
  EXPECT_TRUE(listInvariantsHold(t.users, nodes));
  // The last filler name has the greatest key, so the node that was last stays last and becomes
  // current.
  EXPECT_EQ(t.users.current, nodes.back());
  EXPECT_EQ(t.text(1, 25, 24), "Sorting Users by Name...");
}

// 100,000 users with many equal keys, in a scrambled order: ascending keys, equal keys in their
// old list order, and well under a second.
TEST(SortUsers, OneHundredThousandUsers) {
  TestApp t;
  t.crt->beginFullScreen();
  const int n = 100000;
  std::vector<std::string> names;
  names.reserve(n);
  char buf[48];
  unsigned r = 12345;
  for (int i = 0; i < n; ++i) {
    // Unsigned arithmetic wraps by definition, and the seed is fixed, so each run sorts the same
    // scrambled list.
    r = r * 1103515245u + 12345u;
    unsigned k = (r >> 8) % 5000;  // about twenty users per key
    // The first and third forms give the same key, for example "Sur0042", once after a blank and
    // once as a whole name, so ties also run across forms. The second adds " x" to the key, and
    // the last gives "b sur0042", which sorts after the capitals.
    static const char* const kForms[] = {"First Sur%04u", "F Sur%04u x", "Sur%04u", "a b sur%04u"};
    std::snprintf(buf, sizeof buf, kForms[(r >> 4) & 3], k);
    names.push_back(buf);
  }
  auto nodes = buildList(t.users, names);

  auto start = std::chrono::steady_clock::now();
  sortusers(*t.app);
  long ms = elapsedMs(start);
  ::testing::Test::RecordProperty("sort_100000_ms", static_cast<int>(ms));

  // This must stop the test on failure, because the walk below relies on the links reaching a null
  // end.
  ASSERT_TRUE(listInvariantsHold(t.users, nodes));
  std::unordered_map<ListPointer, int> oldPosition;
  for (int i = 0; i < n; ++i) oldPosition[nodes[static_cast<std::size_t>(i)]] = i;
  // Neighbours are enough to check, since order between each adjacent pair implies order over the
  // whole list. Counting the faults gives one failure message instead of thousands.
  int disorder = 0;
  for (ListPointer p = t.users.head; p->next; p = p->next) {
    Str255 a = surname(Str255(p->user.Name.view())), b = surname(Str255(p->next->user.Name.view()));
    int c = compareBytes(a.view(), b.view());
    // With equal keys the node that stood earlier in the old list must still come first.
    if (c > 0 || (c == 0 && oldPosition[p] >= oldPosition[p->next])) ++disorder;
  }
  EXPECT_EQ(disorder, 0);
  // The regression this guards against is a quadratic sort, which would take minutes.
  EXPECT_LT(ms, optimizedBuild() ? 1000 : 20000) << "sorting 100000 users took " << ms << " ms";
}

}  // namespace
}  // namespace kova
