// The table of the record's fields: each entry reaches the bytes of its own usersrec member, and
// the names the other programs know a field by find it.
#include "store/user_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace kova {
namespace {

// Each text field, written through its member, reads back through the table alone, and no other
// entry sees that value: an entry that points at a neighbour or has the wrong room fails here.
TEST(UserFields, EachTextEntryReadsAndWritesItsOwnMember) {
  usersrec u{};
  u.qcomplete = "01-Jan-1994";
  u.Name = "Ann Lee";
  u.Alias = "Annie";
  u.Address = "1 High St";
  u.Suburb = "Carlton";
  u.Phone = "555 1234";
  u.Computer = "XT";
  u.Modem = "2400";
  u.Comms = "Telix";
  u.Languages = "C, Pascal";
  u.bbs.name = "The Board";
  u.bbs.hours = "24h";
  u.bbs.min = "300";
  u.bbs.max = "9600";
  u.bbs.phone = "555 9999";
  const std::string want[] = {"",      "01-Jan-1994", "Ann Lee", "Annie",     "1 High St", "Carlton",
                              "555 1234", "XT",       "2400",    "Telix",     "C, Pascal", "",
                              "The Board", "24h",     "300",     "9600",      "555 9999"};
  for (const UserField& f : kUserFields) {
    if (!f.isText()) continue;
    EXPECT_EQ(fieldText(u, f), want[static_cast<std::size_t>(f.id)]) << f.column;
  }

  // Written through the table: the member changes, cut to its room, and the bytes behind the new
  // value stay as they were.
  for (const UserField& f : kUserFields) {
    if (!f.isText()) continue;
    usersrec v = u;
    setFieldText(v, f, std::string(200, 'x'));
    EXPECT_EQ(fieldText(v, f), std::string(f.capacity, 'x')) << f.column;
    setFieldText(v, f, "y");
    EXPECT_EQ(fieldText(v, f), "y") << f.column;
    for (const UserField& g : kUserFields) {
      if (g.isText() && g.id != f.id) {
        EXPECT_EQ(fieldText(v, g), fieldText(u, g)) << f.column << " changed " << g.column;
      }
    }
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v) + f.at;
    EXPECT_EQ(p[2], 'x') << f.column << ": the byte behind the value";
  }
  usersrec w = u;
  setFieldText(w, userField(UserFieldId::Phone), "555 0000");
  EXPECT_EQ(w.Phone.view(), "555 0000");
  EXPECT_EQ(w.bbs.phone.view(), "555 9999");

  // A length byte over the room reads as the whole room, never past it.
  usersrec x = u;
  x.Suburb.len = 200;
  EXPECT_EQ(fieldText(x, userField(UserFieldId::Suburb)).size(), 25u);
}

TEST(UserFields, TheNumberAndTheFlagStandWhereTheRecordHasThem) {
  usersrec u{};
  u.index.set(-2);
  u.KestroBBS = 7;
  const auto* raw = reinterpret_cast<const std::uint8_t*>(&u);
  EXPECT_EQ(raw[userField(UserFieldId::Index).at], 0xFE);
  EXPECT_EQ(raw[userField(UserFieldId::Index).at + 1], 0xFF);
  EXPECT_EQ(raw[userField(UserFieldId::Kestro).at], 7);
}

TEST(UserFields, FoundByTheirCsvColumnAndJsonKey) {
  const struct {
    std::string_view name;
    bool inBbs;
    const UserField* want;
  } cases[] = {
      {"index", false, &userField(UserFieldId::Index)},
      {"completed", false, &userField(UserFieldId::Completed)},
      {"phone", false, &userField(UserFieldId::Phone)},
      {"kestro", false, &userField(UserFieldId::Kestro)},
      {"bbs_min_speed", false, &userField(UserFieldId::BbsMin)},
      {"phone", true, &userField(UserFieldId::BbsPhone)},  // inside the "bbs" object
      {"min_speed", true, &userField(UserFieldId::BbsMin)},
      {"min_speed", false, nullptr},
      {"bbs_name", true, nullptr},
      {"alias", true, nullptr},  // not a board field
      {"Phone", false, nullptr},  // exactly, case and all
      {"", false, nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(userFieldByColumn(c.name, c.inBbs), c.want) << c.name << " " << c.inBbs;

  std::set<std::string_view> columns;
  for (const UserField& f : kUserFields) columns.insert(f.column);
  EXPECT_EQ(columns.size(), kUserFields.size()) << "two fields share a column name";
}

}  // namespace
}  // namespace kova
