#include "platform/bstring.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kova {
namespace {

TEST(BStr, AssignKeepsFirstNAndLeavesBytesBehind) {
  BStr<5> s;
  s.assign("abcdefgh");
  EXPECT_EQ(s.view(), "abcde");
  s.assign("xy");
  EXPECT_EQ(s.view(), "xy");
  // The tail of the longer value stays behind the length, as a record file keeps it.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.chars), 5), "xycde");
  EXPECT_EQ(sizeof(s), 6u);
}

TEST(BStr, LengthByteAboveCapacityReadsAsCapacity) {
  BStr<4> s;
  std::memcpy(s.chars, "wxyz", 4);
  s.len = 200;
  EXPECT_EQ(s.length(), 4u);
  EXPECT_EQ(s.view(), "wxyz");
}

TEST(BStr, InsertEraseOnFullAndEdges) {
  Str255 s("abc");
  s.insert(1, 'X');
  EXPECT_EQ(s.view(), "Xabc");
  s.insert(99, 'Y');  // beyond the end appends
  EXPECT_EQ(s.view(), "XabcY");
  s.erase(2, 2);
  EXPECT_EQ(s.view(), "XcY");
  s.erase(9);  // beyond the end deletes nothing
  EXPECT_EQ(s.view(), "XcY");

  Str255 full(std::string(255, 'a'));
  full.insert(1, 'b');  // the last character falls off
  EXPECT_EQ(full.length(), 255u);
  EXPECT_EQ(full.at(0), 'b');
  full.push_back('c');  // a full string drops it
  EXPECT_EQ(full.length(), 255u);
  EXPECT_EQ(full.at(254), 'a');
}

TEST(BStr, FindAndAtCountFromZero) {
  Str255 s("Ann Lee completed");
  EXPECT_EQ(s.find("Ann"), 0u);  // found at the start
  EXPECT_EQ(s.find("completed"), 8u);
  EXPECT_EQ(s.find(' '), 3u);
  EXPECT_EQ(s.find("zzz"), Str255::npos);
  EXPECT_EQ(s.find('z'), Str255::npos);
  EXPECT_EQ(s.find(""), Str255::npos);
  EXPECT_EQ(s.at(0), 'A');
  EXPECT_EQ(s.at(s.length() - 1), 'd');
  // Only the value counts: what lies behind its length is not searched.
  BStr<10> b("abcdef");
  b.truncate(2);
  EXPECT_EQ(b.find("cd"), BStr<10>::npos);
  EXPECT_EQ(b.find('c'), BStr<10>::npos);
}

TEST(CompareBytes, UnsignedShorterFirst) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  } cases[] = {
      {"Adams", "Brown", -1}, {"Brown", "Brown", 0}, {"Brow", "Brown", -1}, {"brown", "Brown", 1},
      {" x", "A", -1},        {"", "A", -1},         {"\x82", "z", 1},      {"", "", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compareBytes(c.a, c.b), c.want) << '"' << c.a << "\" vs \"" << c.b << '"';
  }
}

}  // namespace
}  // namespace kova
