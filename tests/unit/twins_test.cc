// Twins: the name and phone rule pair by pair, then the groups over a list of users.
#include "store/twins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_builder.h"

namespace kova {
namespace {

using testing::RecordBuilder;

// Two users, nothing alike but the fields named.
std::vector<usersrec> pair(std::string_view nameA, std::string_view phoneA, std::string_view nameB,
                           std::string_view phoneB) {
  return {RecordBuilder().name(nameA).phone(phoneA), RecordBuilder().name(nameB).phone(phoneB)};
}

// What the two users of a pair share, as findTwins says it: 0 for not twins.
int sharedBy(const std::vector<usersrec>& users) {
  Twins t = findTwins(std::span<const usersrec>(users));
  if (t.users.empty()) return 0;
  EXPECT_EQ(t.groups(), 1u);
  EXPECT_EQ(t.users.size(), 2u);
  EXPECT_EQ(t.users[0].shares, t.users[1].shares);
  return static_cast<int>(t.users[0].shares);
}

TEST(Twins, NamesThatAreAndAreNotTwins) {
  struct Case {
    std::string a, b;
    bool twins;
  } cases[] = {
      {"Ann Lee", "Ann Lee", true},
      {"Ann Lee", "ANN lee", true},         // letter case
      {"Ann Lee", "Ann    Lee", true},      // a run of blanks is one blank
      {"Ann Lee", "Ann \t Lee", true},      // tabs are blanks too
      {"Ann Lee", "  Ann Lee  ", true},     // blanks at the ends do not count
      {"Ann Lee", "AnnLee", false},         // but a blank is not nothing
      {"Ann Lee", "Ann Leek", false},
      {"Ann Lee", "Ann Le", false},
      {"\x8e" "mil", "\x84" "mil", false},  // only ASCII letters fold: code page 437 A and a umlaut differ
      {"Jos\x82", "JOS\x82", true},
      {"Zoe Zed", "zoe ZED", true},         // the ends of the alphabet fold too
      {"Al Ayz", "al ayz", true},
      // These two hash alike (the whole 64 bits): a shared hash is not a shared name.
      {"User 0020001", "User 0080000", false},
      {"", "", false},                      // no name is nobody's twin
      {"   ", " ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.a + "\" vs \"" + c.b + "\"");
    EXPECT_EQ(twinNameKey(c.a) == twinNameKey(c.b) && !twinNameKey(c.a).empty(), c.twins);
    EXPECT_EQ(sharedBy(pair(c.a, "", c.b, "")), c.twins ? 1 : 0);
  }
  EXPECT_EQ(twinNameKey("  Ann \t  LEE "), "ann lee");
}

TEST(Twins, PhonesThatAreAndAreNotTwins) {
  struct Case {
    std::string a, b;
    bool twins;
  } cases[] = {
      {"02 9555 1234", "02 9555 1234", true},
      {"(02) 9555-1234", "0295551234", true},  // digits only
      {"ph 02 9555 1234 (home)", "02-9555-1234", true},
      {"123456", "12-34-56", true},            // six digits are enough
      {"12345", "12345", false},               // five are not
      {"12345x", "1 2 3 4 5", false},
      {"02 9555 1234", "02 9555 1235", false},
      {"+61 2 9555 1234", "02 9555 1234", false},  // no guessing at country codes
      {"none", "none", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.a + "\" vs \"" + c.b + "\"");
    EXPECT_EQ(twinPhoneKey(c.a) == twinPhoneKey(c.b) && !twinPhoneKey(c.a).empty(), c.twins);
    EXPECT_EQ(sharedBy(pair("A", c.a, "B", c.b)), c.twins ? 2 : 0);
  }
  EXPECT_EQ(twinPhoneKey("(02) 9555-1234"), "0295551234");
  EXPECT_EQ(twinPhoneKey("12345"), "");
}

TEST(Twins, BothFieldsShared) {
  EXPECT_EQ(sharedBy(pair("Ann Lee", "555 0101", "ann lee", "5550101")), 3);
}

// Users as "name/phone" and the groups findTwins makes of them, as "position:N|P|B ..." per group.
std::vector<std::string> groupsOf(const std::vector<std::pair<std::string, std::string>>& namesAndPhones) {
  std::vector<usersrec> users;
  for (const auto& [name, phone] : namesAndPhones) users.push_back(RecordBuilder().name(name).phone(phone));
  std::vector<const usersrec*> nodes;
  for (const auto& u : users) nodes.push_back(&u);
  Twins byRecords = findTwins(std::span<const usersrec>(users));
  Twins byPointers = findTwins(std::span<const usersrec* const>(nodes));
  std::vector<std::string> out;
  for (std::size_t g = 0; g < byRecords.groups(); ++g) {
    std::string s;
    for (const Twin& t : byRecords.group(g)) {
      if (!s.empty()) s += ' ';
      s += std::to_string(t.user) + ":" + "?NPB"[static_cast<int>(t.shares)];
    }
    out.push_back(s);
  }
  EXPECT_EQ(byPointers.users.size(), byRecords.users.size());
  for (std::size_t i = 0; i < byRecords.users.size() && i < byPointers.users.size(); ++i) {
    EXPECT_EQ(byPointers.users[i].user, byRecords.users[i].user);
    EXPECT_EQ(byPointers.users[i].shares, byRecords.users[i].shares);
  }
  EXPECT_EQ(byPointers.groupStart, byRecords.groupStart);
  return out;
}

TEST(Twins, GroupsStandTogetherInTheOrderOfTheirFirstUser) {
  using G = std::vector<std::string>;
  EXPECT_EQ(groupsOf({}), G{});
  EXPECT_EQ(groupsOf({{"Ann Lee", "111111"}}), G{});
  EXPECT_EQ(groupsOf({{"Ann Lee", "111111"}, {"Bob Roe", "222222"}}), G{});
  // Two groups interleaved in the list come out each in one piece, first user first.
  EXPECT_EQ(groupsOf({{"Ann Lee", "1"}, {"Bob Roe", "222222"}, {"ann lee", "2"}, {"Cy Dee", "222-222"},
                      {"ANN LEE", "3"}}),
            (G{"0:N 2:N 4:N", "1:P 3:P"}));
  // Linked through a third: 0 has 2's name, 2 has 1's phone; user 3 shares nothing.
  EXPECT_EQ(groupsOf({{"Ann Lee", "111111"}, {"Bob Roe", "333333"}, {"Ann Lee", "333333"}, {"Cy Dee", "444444"}}),
            (G{"0:N 1:P 2:B"}));
  // Two chains that meet late make one group, still in list order.
  EXPECT_EQ(groupsOf({{"A", "111111"}, {"B", "222222"}, {"C", "111111"}, {"D", "222222"}, {"C", "222222"}}),
            (G{"0:P 1:P 2:B 3:P 4:B"}));
  // Users without a name or with a short phone are never twins by them.
  EXPECT_EQ(groupsOf({{"", "12"}, {"", "12"}, {"  ", ""}, {"X", "12345"}, {"Y", "12345"}}), G{});
}

TEST(Twins, OnlyTheBytesUpToEachLengthCount) {
  // Same value, different stale bytes behind it: twins. Same stale bytes, different values: not.
  usersrec a = RecordBuilder::overNoise(1).name("Ann Lee").phone("123");
  usersrec b = RecordBuilder::overNoise(99).name("Ann Lee").phone("456");
  usersrec c = RecordBuilder::overNoise(1).name("Ann Leex").phone("123");
  c.Name.len = 7;  // "Ann Lee" again, its stale 'x' behind the length
  usersrec d = RecordBuilder::overNoise(1).name("Zed").phone("123");
  std::vector<usersrec> users{a, b, c, d};
  Twins t = findTwins(std::span<const usersrec>(users));
  ASSERT_EQ(t.groups(), 1u);
  ASSERT_EQ(t.users.size(), 3u);
  EXPECT_EQ(t.users[0].user, 0u);
  EXPECT_EQ(t.users[1].user, 1u);
  EXPECT_EQ(t.users[2].user, 2u);
  // A length byte above the field's room reads as the whole field, never beyond it.
  usersrec e = RecordBuilder().name(std::string(40, 'q'));
  usersrec f = e;
  e.Name.len = 255;
  f.Name.len = 40;
  std::vector<usersrec> odd{e, f};
  EXPECT_EQ(findTwins(std::span<const usersrec>(odd)).users.size(), 2u);
}

TEST(Twins, ManyUsersOfOneKeyMakeOneGroup) {
  // Every user shares one phone: one group, every user once, in order (the worst case for the
  // joining, which must stay linear).
  std::vector<usersrec> users(20000, RecordBuilder().phone("02 9555 1234"));
  for (std::size_t i = 0; i < users.size(); ++i) users[i].Name.assign("User " + std::to_string(i));
  Twins t = findTwins(std::span<const usersrec>(users));
  ASSERT_EQ(t.groups(), 1u);
  ASSERT_EQ(t.users.size(), users.size());
  for (std::size_t i = 0; i < users.size(); ++i) {
    ASSERT_EQ(t.users[i].user, i);
    ASSERT_EQ(t.users[i].shares, TwinShare::Phone);
  }
}

// ---------------------------------------------------------------- merging a pair

usersrec twin(long index, std::string_view date, std::string_view name) {
  usersrec u{};
  u.index.set(index);
  u.qcomplete.assign(date);
  u.Name.assign(name);
  u.bbs.name.assign("none");
  return u;
}

TEST(MergeTwins, TheEarlierDateStaysThenTheLowerIndex) {
  struct Case {
    const char* what;
    usersrec a, b;
    bool aStays;
  } cases[] = {
      {"earlier date", twin(9, "01-Jan-1994", "A"), twin(1, "02-Jan-1994", "B"), true},
      {"calendar, not text", twin(1, "01-Feb-1994", "A"), twin(9, "31-Jan-1994", "B"), false},
      {"a date that does not read is later", twin(1, "21-09-94", "A"), twin(9, "01-Jan-2026", "B"), false},
      {"same date: lower index", twin(7, "01-Jan-1994", "A"), twin(3, "01-Jan-1994", "B"), false},
      {"neither reads: lower index", twin(2, "", "A"), twin(3, "bad", "B"), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(staysOfTwins(c.a, c.b), c.aStays) << c.what;
    EXPECT_EQ(staysOfTwins(c.b, c.a), !c.aStays) << c.what;
  }
}

TEST(MergeTwins, EmptyTextsTakeTheOthersValueAndABoardComesWhole) {
  usersrec stays = twin(1, "01-Jan-1994", "Tess Twin");
  stays.Phone.assign("555-0101");
  usersrec other = twin(2, "02-Jan-1994", "TESS  twin");
  other.Alias.assign("Tessie");
  other.Phone.assign("555-0199");
  other.Address.assign("1 Other St");
  other.bbs.name.assign("Twin Board");
  other.bbs.hours.assign("24h");
  other.bbs.phone.assign("555-0177");
  other.KestroBBS = 1;
  usersrec merged = stays;
  mergeTwin(merged, other);
  EXPECT_EQ(merged.Name.view(), "Tess Twin");    // its own values stay
  EXPECT_EQ(merged.Phone.view(), "555-0101");
  EXPECT_EQ(merged.qcomplete.view(), "01-Jan-1994");
  EXPECT_EQ(merged.Alias.view(), "Tessie");      // the empty ones take the other's
  EXPECT_EQ(merged.Address.view(), "1 Other St");
  EXPECT_EQ(merged.Suburb.view(), "");           // empty on both
  EXPECT_EQ(merged.bbs.name.view(), "Twin Board");
  EXPECT_EQ(merged.bbs.hours.view(), "24h");
  EXPECT_EQ(merged.bbs.min.view(), "");
  EXPECT_EQ(merged.bbs.phone.view(), "555-0177");
  EXPECT_EQ(merged.KestroBBS, 1);
  EXPECT_EQ(merged.index.get(), 1);
  // A board of its own is kept whole: nothing of the other's mixes in.
  usersrec own = twin(1, "01-Jan-1994", "Tess Twin");
  own.bbs.name.assign("Own Board");
  mergeTwin(own, other);
  EXPECT_EQ(own.bbs.name.view(), "Own Board");
  EXPECT_EQ(own.bbs.hours.view(), "");
  EXPECT_EQ(own.KestroBBS, 0);
}

}  // namespace
}  // namespace kova
