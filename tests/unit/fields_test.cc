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

TEST(FieldTables, LimitsAreWhatTheRecordKeeps) {
  usersrec u{};
  auto check = [&u](const FieldSpec& f) {
    if (f.isText()) {
      EXPECT_EQ(static_cast<std::size_t>(f.limit), f.member(u).capacity) << f.name;
    } else {
      EXPECT_EQ(f.limit, 0) << f.name;
    }
  };
  for (const FieldSpec& f : kRecordFields) check(f);
  for (const FieldSpec& f : kBbsFields) check(f);
  // Each text field reaches its own member: writing one leaves the others empty.
  for (const FieldSpec& f : kRecordFields) {
    if (!f.isText()) continue;
    usersrec r{};
    f.member(r).assign("x");
    int set = 0;
    for (const FieldSpec& g : kRecordFields) set += g.isText() && g.member(r).view() == "x";
    for (const FieldSpec& g : kBbsFields) set += g.isText() && g.member(r).view() == "x";
    EXPECT_EQ(set, 1) << f.name;
  }
}

TEST(FieldText, AssignKeepsTheFirstCapacityCharactersAndTheBytesBehind) {
  BStr<5> b("abcde");
  FieldText t = textOf(b);
  t.assign("toolongvalue");
  EXPECT_EQ(b.view(), "toolo");
  t.assign("xy");
  EXPECT_EQ(b.view(), "xy");
  EXPECT_EQ(b.chars[2], 'o') << "the bytes behind the value stay";
}

}  // namespace
}  // namespace kova
