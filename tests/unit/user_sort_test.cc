// Sorting the list by surname: the key, the exchange sort's order and ties, the relinking.
#include "store/user_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/user_history.h"
#include "store/user_store.h"
#include "user_list_check.h"

namespace kova {
namespace {

using testing::buildList;
using testing::listInvariantsHold;
using testing::listNames;

// How many steps a pass reported, and the last count.
struct Counts : ProgressReport {
  long calls = 0, last = -1;
  void step(long count) override {
    ++calls;
    last = count;
  }
};

std::string join(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += (s.empty() ? "" : " | ") + x;
  return s;
}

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
  long comparisons;                // each one reported to the progress
};

// Every case: the new order, every node linked once, current the last node, records unchanged.
TEST(SortUsers, OrdersByKeyAndKeepsTheListWhole) {
  const SortCase cases[] = {
      {"one user", {"Ann Brown"}, {"Ann Brown"}, 0},
      {"two out of order", {"Zoe Young", "Al Adams"}, {"Al Adams", "Zoe Young"}, 1},
      {"already sorted, ties included",
       {"Ann Adams", "Bob Brown", "Ann Brown", "Cid Cole"},
       {"Ann Adams", "Bob Brown", "Ann Brown", "Cid Cole"},
       6},
      {"equal keys swapped by the exchange",
       {"Ann Brown", "Bob Brown", "Cid Adams"},
       {"Cid Adams", "Bob Brown", "Ann Brown"},
       3},
      {"a name without a blank is its own key", {"Amy Zimmer", "Zed", "Bo Zeal"}, {"Bo Zeal", "Zed", "Amy Zimmer"}, 3},
      {"an empty name sorts first", {"Al Adams", "", "Bo Best"}, {"", "Al Adams", "Bo Best"},
       3},
      {"a blank at the start: the rest is the key, a second blank leads it",
       {"Bo Best", " Cole", "Al  Zed"},
       {"Al  Zed", "Bo Best", " Cole"},
       3},
      {"capitals before small letters, bytes above 127 last",
       {"a \x82tienne", "b adams", "c Zoe", "d 9"},
       {"d 9", "c Zoe", "b adams", "a \x82tienne"},
       6},
      {"shorter key first when it begins the other", {"A Smithers", "B Smith"}, {"B Smith", "A Smithers"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + join(c.names));
    UserStore s;
    Counts counts;
    auto nodes = buildList(s, c.names);
    std::vector<usersrec> before;
    for (ListPointer p : nodes) before.push_back(p->user);

    sortusers(s, counts);

    EXPECT_EQ(join(listNames(s)), join(c.want));
    EXPECT_TRUE(listInvariantsHold(s, nodes));
    ListPointer last = s.first();
    while (last->next()) last = last->next();
    EXPECT_EQ(s.current(), last);
    for (std::size_t i = 0; i < nodes.size(); ++i)
      EXPECT_EQ(std::memcmp(&nodes[i]->user, &before[i], sizeof(usersrec)), 0) << "record " << i + 1 << " changed";
    EXPECT_EQ(counts.calls, c.comparisons);
    if (c.comparisons > 0) {
      EXPECT_EQ(counts.last, c.comparisons) << "the count runs with the comparisons";
    }
  }
}

TEST(SortUsers, PrevAndNextWrapAroundAfterTheSort) {
  UserStore s;
  Counts counts;
  auto nodes = buildList(s, {"Cy Cole", "Al Adams", "Bo Best"});
  sortusers(s, counts);
  ASSERT_TRUE(listInvariantsHold(s, nodes));
  s.toFirst();
  s.toPrevious();
  EXPECT_EQ(s.current()->user.Name.view(), "Cy Cole");
  s.toNext();
  EXPECT_EQ(s.current()->user.Name.view(), "Al Adams");
}

TEST(BubbleSort, LeavesEntriesAboveNAndReportsNothingBelowTwo) {
  UserStore s;
  Counts counts;
  auto nodes = buildList(s, {"C Cc", "B Bb", "A Aa", "D Dd"});
  userarray A = {nullptr, nodes[0], nodes[1], nodes[2], nodes[3]};

  BubbleSort(A, 1, counts);
  EXPECT_EQ(A[1], nodes[0]);
  EXPECT_EQ(counts.calls, 0);

  A[4] = nodes[0];  // outside the three sorted entries: must stay as it is
  BubbleSort(A, 3, counts);
  EXPECT_EQ(A[1], nodes[2]);
  EXPECT_EQ(A[2], nodes[1]);
  EXPECT_EQ(A[3], nodes[0]);
  EXPECT_EQ(A[4], nodes[0]);
}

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
  for (int i = static_cast<int>(names.size()); i < n; ++i) {
    std::snprintf(buf, sizeof buf, "F Z%06d", i);
    names.push_back(buf);
  }
  return names;
}

TEST(SortUsers, TheExchangeSortRunsUpToMaxusers) {
  UserStore s;
  Counts counts;
  auto nodes = buildList(s, tieThenFiller(maxusers));
  sortusers(s, counts);

  auto names = listNames(s);
  ASSERT_EQ(names.size(), static_cast<std::size_t>(maxusers));
  EXPECT_EQ(join({names[0], names[1], names[2], names[3]}), "Cid Adams | Bob Brown | Ann Brown | F Z000003");
  EXPECT_EQ(names.back(), "F Z001999");
  EXPECT_TRUE(listInvariantsHold(s, nodes));
  EXPECT_EQ(s.current()->user.Name.view(), "F Z001999");
  EXPECT_EQ(counts.calls, 1999L * 2000 / 2) << "one report per comparison";
}

TEST(SortUsers, LongerListsSortStablyOnTheSameKey) {
  UserStore s;
  Counts counts;
  auto names = tieThenFiller(maxusers + 1);
  auto nodes = buildList(s, names);
  sortusers(s, counts);
  auto after = listNames(s);
  ASSERT_EQ(after.size(), names.size());
  EXPECT_EQ(join({after[0], after[1], after[2]}), "Cid Adams | Ann Brown | Bob Brown");
  EXPECT_TRUE(listInvariantsHold(s, nodes));
  EXPECT_EQ(s.current(), nodes.back());
  EXPECT_GT(counts.calls, 0) << "the long sort still reports its progress";
}

// 100,000 users with many equal keys, in a scrambled order: ascending keys, equal keys in their
// old list order.
TEST(SortUsers, OneHundredThousandUsers) {
  UserStore s;
  Counts counts;
  const int n = 100000;
  std::vector<std::string> names;
  names.reserve(n);
  char buf[48];
  unsigned r = 12345;
  for (int i = 0; i < n; ++i) {
    r = r * 1103515245u + 12345u;
    unsigned k = (r >> 8) % 5000;  // about twenty users per key
    static const char* const kForms[] = {"First Sur%04u", "F Sur%04u x", "Sur%04u", "a b sur%04u"};
    std::snprintf(buf, sizeof buf, kForms[(r >> 4) & 3], k);
    names.push_back(buf);
  }
  auto nodes = buildList(s, names);
  sortusers(s, counts);

  ASSERT_TRUE(listInvariantsHold(s, nodes));
  std::unordered_map<ListPointer, int> oldPosition;
  for (int i = 0; i < n; ++i) oldPosition[nodes[static_cast<std::size_t>(i)]] = i;
  int disorder = 0;
  for (ListPointer p = s.first(); p->next(); p = p->next()) {
    Str255 a = surname(Str255(p->user.Name.view())), b = surname(Str255(p->next()->user.Name.view()));
    int c = compareBytes(a.view(), b.view());
    if (c > 0 || (c == 0 && oldPosition[p] >= oldPosition[p->next()])) ++disorder;
  }
  EXPECT_EQ(disorder, 0);
}

// Both sorts decide most comparisons on the first 16 bytes of the keys: keys that agree there,
// keys that end inside them, zero bytes and bytes above 127 must still come out in compareBytes
// order. Each key stands several times, in a scrambled order, behind first names that number the
// users. The exchange sort (up to maxusers) must give what its loop with compareBytes gives, ties
// and all; the long sort what one stable sort gives, whether it runs on one thread or cuts the
// list into parts sorted on threads of their own and merged (70,000 users and more).
std::vector<std::string> trickyKeyNames(int n) {
  using namespace std::string_literals;
  const std::vector<std::string> keys = {
      ""s,         "A"s,          "A\0"s,        "A\0\0"s,     "AB"s,        "ABCDEFG"s,    "ABCDEFGH"s,
      "ABCDEFGH\0"s, "ABCDEFGHI"s, "ABCDEFGHIJKLMNO"s, "ABCDEFGHIJKLMNOP"s, "ABCDEFGHIJKLMNOP\0"s,
      "ABCDEFGHIJKLMNOPA"s, "ABCDEFGHIJKLMNOPB"s, "ABCDEFGHIJKLMNOPAB"s, "ABCDEFGHIJKLMNOQ"s,
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ"s, "ABCDEFGHIJKLMNOPQRSTUVWXYY"s, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0"s,
      "ABCDEFGH\xff"s, "ABCDEFGH\x80"s, "ABCDEFGH\x7f"s, "\x80"s, "\xff\xff\xff\xff\xff\xff\xff\xff\xff"s,
      "a"s,        "Z"s,          " "s,          "A B"s};
  std::vector<std::string> names;
  unsigned r = 7;
  for (int i = 0; i < n; ++i) {
    r = r * 1103515245u + 12345u;
    std::string name = "N";
    name.append(std::to_string(i)).append(" ").append(keys[(r >> 8) % keys.size()]);
    names.push_back(name);
  }
  return names;
}

TEST(SortUsers, BothSortsOrderKeysThatAgreeInTheirFirstSixteenBytes) {
  // 70,000 users make two parts on a machine of two cores or more, 100,003 three (a part left
  // over in the first round of merges) on one of three or more.
  for (int n : {maxusers, maxusers + 1000, 70000, 100003}) {
    SCOPED_TRACE(std::to_string(n) + " users");
    const std::vector<std::string> names = trickyKeyNames(n);
    // What the order must be, by the keys taken the plain way.
    std::vector<std::pair<std::string, std::string>> keyed;  // key, name
    for (const std::string& name : names) keyed.emplace_back(surname(Str255(name)).view(), name);
    auto greater = [](const auto& a, const auto& b) { return compareBytes(a.first, b.first) > 0; };
    if (n <= maxusers) {
      for (std::size_t i = 0; i + 1 < keyed.size(); ++i)
        for (std::size_t j = i + 1; j < keyed.size(); ++j)
          if (greater(keyed[i], keyed[j])) std::swap(keyed[i], keyed[j]);
    } else {
      std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) { return greater(b, a); });
    }
    std::vector<std::string> want;
    for (const auto& k : keyed) want.push_back(k.second);
    UserStore s;
    Counts counts;
    auto nodes = buildList(s, names);
    EXPECT_TRUE(sortusers(s, counts));
    EXPECT_EQ(listNames(s), want);
    EXPECT_TRUE(listInvariantsHold(s, nodes));
    EXPECT_EQ(s.current(), s.last());
    EXPECT_GT(counts.calls, 0);
  }
}

// A signal noticed in the progress report stops the long sort, on one thread or several: the
// exception comes through once every worker has ended, and the list is as it was.
TEST(SortUsers, AStopInTheProgressLeavesTheListAsItWas) {
  struct Stops : ProgressReport {
    long calls = 0, at;
    explicit Stops(long when) : at(when) {}
    void step(long) override {
      if (++calls == at) throw std::runtime_error("stop");
    }
  };
  for (long at : {1L, 3L, 50L}) {
    SCOPED_TRACE("stopped at report " + std::to_string(at));
    UserStore s;
    auto nodes = buildList(s, trickyKeyNames(100003));
    const auto order = s.order();
    Stops stops(at);
    EXPECT_THROW(sortusers(s, stops), std::runtime_error);
    EXPECT_EQ(stops.calls, at);
    EXPECT_EQ(s.order(), order);
    EXPECT_TRUE(listInvariantsHold(s, nodes));
  }
}

// What F6 keeps for undo: the order before the sort, as node numbers, and whether anybody moved.
TEST(SortUsers, SaysWhetherAnybodyMovedAndGivesTheOrderBefore) {
  for (int n : {3, maxusers + 10}) {
    UserStore s;
    Counts counts;
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back("F Z" + std::to_string(100000 + (i * 7919) % n));
    auto nodes = buildList(s, names);
    std::vector<std::uint32_t> before;
    EXPECT_TRUE(sortusers(s, counts, &before)) << n;
    ASSERT_EQ(before.size(), nodes.size());
    for (std::size_t k = 0; k < nodes.size(); ++k) ASSERT_EQ(before[k], nodes[k]->number()) << n << " at " << k;
    auto sorted = s.order();
    EXPECT_FALSE(sortusers(s, counts, &before)) << "a sorted list: nobody moves (" << n << ")";
    EXPECT_EQ(s.order(), sorted);
    EXPECT_EQ(s.current(), s.last());
  }
}

// ---------------------------------------------------------------- the list's sort by column

TEST(DateKey, ReadsDdMmmYyyyAndNothingElse) {
  struct Case {
    const char* date;
    std::uint32_t key;
  } cases[] = {
      {"24-Dec-2026", 20261224}, {"01-jan-1994", 19940101}, {"31-MAY-2000", 20000531},
      {"21-09-94", kNoDate},     {"", kNoDate},             {"1-Jan-1994", kNoDate},
      {"01-Jan-94", kNoDate},    {"00-Jan-1994", kNoDate},  {"32-Jan-1994", kNoDate},
      {"01-Jnu-1994", kNoDate},  {"01-anf-1994", kNoDate},  {"01/Jan/1994", kNoDate},
      {"0a-Jan-1994", kNoDate},  {"01-Jan-1994 ", kNoDate},
  };
  for (const Case& c : cases) EXPECT_EQ(datekey(c.date), c.key) << c.date;
}

TEST(SortUsersBy, EachColumnOrdersStablyAndTheCurrentUserStays) {
  // Names "key-place": the key is the column's value, the place the user's before the sort.
  struct Case {
    SortColumn column;
    std::vector<std::string> values;  // in list order
    std::vector<int> order;           // the places after the sort
  } cases[] = {
      // Calendar order, not text order; dates that do not read go last, in their own order.
      {SortColumn::Date, {"02-Feb-1994", "bad", "01-Mar-1993", "01-Jan-1994", "", "02-Feb-1994"}, {2, 3, 0, 5, 1, 4}},
      {SortColumn::Suburb, {"Perth", "Adelaide", "perth", "Perth", ""}, {4, 1, 0, 3, 2}},
      {SortColumn::Alias, {"b", "a", "b", "a"}, {1, 3, 0, 2}},
      {SortColumn::Phone, {"555-02", "555-01", "(02)"}, {2, 1, 0}},
      {SortColumn::Name, {"Cy Best", "Al Adams", "Bo Best", "Adams"}, {1, 3, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.column));
    UserStore s;
    std::vector<std::string> names;
    for (std::size_t k = 0; k < c.values.size(); ++k) names.push_back(std::to_string(k));
    const std::vector<ListPointer> nodes = buildList(s, names);
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      usersrec& u = nodes[k]->user;
      const std::string& v = c.values[k];
      if (c.column == SortColumn::Date) u.qcomplete = v;
      if (c.column == SortColumn::Suburb) u.Suburb = v;
      if (c.column == SortColumn::Alias) u.Alias = v;
      if (c.column == SortColumn::Phone) u.Phone = v;
      if (c.column == SortColumn::Name) u.Name = v;
    }
    s.makeCurrent(nodes[1]);
    std::vector<std::uint32_t> before;
    EXPECT_TRUE(sortusersby(s, c.column, &before));
    std::vector<ListPointer> want;
    for (int k : c.order) want.push_back(nodes[static_cast<std::size_t>(k)]);
    EXPECT_EQ(s.order(), want);
    EXPECT_EQ(s.current(), nodes[1]);
    EXPECT_TRUE(listInvariantsHold(s, want));
    EXPECT_EQ(before, nodenumbers(nodes));
    // In order already: nobody moves.
    EXPECT_FALSE(sortusersby(s, c.column));
  }
}

}  // namespace
}  // namespace kova
