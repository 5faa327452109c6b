// The field tables agree with the screen images and the record: labels where the images show
// them, values inside their black areas, limits equal to what the record keeps.
#include "editor/fields.h"

#include <gtest/gtest.h>

#include <string>

#include "screens/screens.h"

namespace kova {
namespace {

std::uint8_t chAt(const ScreenImage& img, int col, int row) {
  return img[static_cast<std::size_t>(((row - 1) * 80 + col - 1) * 2)];
}
std::uint8_t attrAt(const ScreenImage& img, int col, int row) {
  return img[static_cast<std::size_t>(((row - 1) * 80 + col - 1) * 2 + 1)];
}
std::string textAt(const ScreenImage& img, int first, int last, int row) {
  std::string s;
  for (int c = first; c <= last; ++c) s.push_back(static_cast<char>(chAt(img, c, row)));
  return s;
}

struct Screen {
  const char* what;
  const ScreenImage& image;
  const FieldSpec* fields;
  std::size_t count;
  std::uint8_t areaAttr;  // the value areas' colours in the image
  const char* labels[9];  // the label text in the image, field by field
};

TEST(FieldTables, AgreeWithTheScreenImages) {
  const Screen screens[] = {
      {"record", EDITOR, kRecordFields.data(), kRecordFields.size(), 0x07,
       {"User", "Address", "Suburb", "Phone", "Computer", "Modem", "Comms Program", "Languages", "BBS"}},
      {"BBS", EDITBBS, kBbsFields.data(), kBbsFields.size(), 0x08,
       // The cell between "Min" and "Baud" is light grey on light grey and holds a hidden "u".
       {"Name", "Hours", "MinuBaud", "Max Baud", "Phone", "Kestro"}},
  };
  for (const Screen& s : screens) {
    for (std::size_t i = 0; i < s.count; ++i) {
      const FieldSpec& f = s.fields[i];
      SCOPED_TRACE(std::string(s.what) + " field " + std::to_string(i + 1));
      EXPECT_EQ(textAt(s.image, f.labelFirst, f.labelLast, f.labelRow), s.labels[i]);
      // The area is black from areaFirst to its last column, and the cell after it is not.
      for (int row = f.row; row < f.row + f.rows; ++row) {
        std::uint8_t want = f.rows == 2 ? 0x07 : s.areaAttr;  // the record screen's summary rows
        for (int c = f.areaFirst; c <= f.areaLast(); ++c) EXPECT_EQ(attrAt(s.image, c, row), want) << "column " << c;
        EXPECT_NE(attrAt(s.image, f.areaLast() + 1, row) >> 4, 0) << "the area ends at column " << f.areaLast();
      }
      EXPECT_NE(attrAt(s.image, f.areaFirst - 1, f.row) >> 4, 0) << "the area starts at column " << f.areaFirst;
      EXPECT_LT(f.areaFirst, f.column);
    }
  }
}

// Each field of the two screens shows its own member of the record under its own name, and its
// limit is what that member keeps.
TEST(FieldTables, EachFieldShowsItsMemberAndKeepsWhatTheRecordKeeps) {
  struct Want {
    const FieldSpec& f;
    std::string_view name;
    std::size_t limit;
    std::uint8_t* (*len)(usersrec&);  // the member's length byte, reached through usersrec itself
  };
  const Want wants[] = {
      {kRecordFields[0], "User", 40, [](usersrec& u) { return &u.Name.len; }},
      {kRecordFields[1], "Address", 40, [](usersrec& u) { return &u.Address.len; }},
      {kRecordFields[2], "Suburb", 25, [](usersrec& u) { return &u.Suburb.len; }},
      {kRecordFields[3], "Phone", 20, [](usersrec& u) { return &u.Phone.len; }},
      {kRecordFields[4], "Computer", 40, [](usersrec& u) { return &u.Computer.len; }},
      {kRecordFields[5], "Modem", 40, [](usersrec& u) { return &u.Modem.len; }},
      {kRecordFields[6], "Comms Program", 30, [](usersrec& u) { return &u.Comms.len; }},
      {kRecordFields[7], "Languages", 80, [](usersrec& u) { return &u.Languages.len; }},
      {kBbsFields[0], "BBS Name", 80, [](usersrec& u) { return &u.bbs.name.len; }},
      {kBbsFields[1], "Hours", 40, [](usersrec& u) { return &u.bbs.hours.len; }},
      {kBbsFields[2], "Min Baud", 10, [](usersrec& u) { return &u.bbs.min.len; }},
      {kBbsFields[3], "Max Baud", 10, [](usersrec& u) { return &u.bbs.max.len; }},
      {kBbsFields[4], "BBS Phone", 20, [](usersrec& u) { return &u.bbs.phone.len; }},
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(std::string(w.name));
    ASSERT_TRUE(w.f.isText());
    EXPECT_EQ(w.f.name(), w.name);
    EXPECT_EQ(static_cast<std::size_t>(w.f.limit()), w.limit);
    usersrec u{};
    w.f.assign(u, std::string(300, 'x'));
    EXPECT_EQ(*w.len(u), w.limit) << "stored in its own member, cut to what it keeps";
    EXPECT_EQ(w.f.value(u), std::string(w.limit, 'x'));
    int set = 0;
    for (const FieldSpec& g : kRecordFields) set += g.isText() && !g.value(u).empty();
    for (const FieldSpec& g : kBbsFields) set += g.isText() && !g.value(u).empty();
    EXPECT_EQ(set, 1) << "no other field shows it";
  }
  // The BBS summary and the flag are no texts: nothing to edit in place.
  EXPECT_FALSE(kRecordFields[8].isText());
  EXPECT_EQ(kRecordFields[8].limit(), 0);
  EXPECT_FALSE(kBbsFields[5].isText());
  EXPECT_EQ(kBbsFields[5].name(), "Kestro flag");
}

}  // namespace
}  // namespace kova
