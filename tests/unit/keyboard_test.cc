/*
 * Checks the set of key kinds and the step that turns typed bytes into a character, a function-key
 * flag and a kind. The set is compared with a plain vector of the same members. For the
 * classification, bytes are queued on a scripted application first; InKey then reads a key through
 * its crt and fills in three variables.
 */
#include "line_edit/keyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "test_app.h"

namespace kova {
namespace {

using testing::ext;
using testing::TestApp;

// A set holds exactly the kinds it was given, whichever of its bytes they fall in.
TEST(KeySetType, HoldsExactlyItsMembers) {
  const std::vector<std::vector<Keytype>> sets = {
      {},
      {Keytype::CarriageReturn, Keytype::EscapeKey},
      {Keytype::nullkey, Keytype::F7, Keytype::F8, Keytype::HomeKey, Keytype::EscapeKey},
      {Keytype::UpArrow, Keytype::DownArrow, Keytype::PgUp, Keytype::PgDn, Keytype::TabKey},
  };
  for (const auto& members : sets) {
    KeySetType s;
    for (Keytype k : members) s.add(k);
    // Walks the numbers rather than the names, so kinds that were not added are checked as well.
    // It stops at EscapeKey: a kind numbered above that would go untested.
    for (int n = 0; n <= static_cast<int>(Keytype::EscapeKey); ++n) {
      const auto k = static_cast<Keytype>(n);
      const bool member = std::find(members.begin(), members.end(), k) != members.end();
      EXPECT_EQ(s.contains(k), member) << "kind " << n << " in a set of " << members.size();
    }
  }
}

struct InKeyCase {
  std::string bytes;
  int ch;
  bool fk;
  Keytype key;
};

TEST(InKey, Classifies) {
  const Keytype kPrior = Keytype::CarriageReturn;  // what `key` held before: unlisted keys keep it
  // Neighbouring codes pin the edges of the digits: 47 and 58 are text, while 48 and 57 are
  // numbers. The code alone does not decide the kind: 72 is the letter H when fk is false and
  // UpArrow when it is true.
  InKeyCase cases[] = {
      {"\r", 13, false, Keytype::CarriageReturn}, {"\x1b", 27, false, Keytype::EscapeKey},
      {"\x08", 8, false, Keytype::BackSpaceKey},  {"\t", 9, false, Keytype::TabKey},
      {" ", 32, false, Keytype::SpaceKey},        {"0", 48, false, Keytype::NumberKey},
      {"9", 57, false, Keytype::NumberKey},       {"/", 47, false, Keytype::TextKey},
      {":", 58, false, Keytype::TextKey},         {"H", 72, false, Keytype::TextKey},
      {"\xB0", 176, false, Keytype::TextKey},     {"\xFF", 255, false, Keytype::TextKey},
      {"\x01", 1, false, kPrior},                 {"\x0A", 10, false, kPrior},
      {"\x1A", 26, false, kPrior},                {"\x1F", 31, false, kPrior},
      {ext(72), 72, true, Keytype::UpArrow},      {ext(80), 80, true, Keytype::DownArrow},
      {ext(75), 75, true, Keytype::LeftArrow},    {ext(77), 77, true, Keytype::RightArrow},
      {ext(71), 71, true, Keytype::HomeKey},      {ext(79), 79, true, Keytype::EndKey},
      {ext(73), 73, true, Keytype::PgUp},         {ext(81), 81, true, Keytype::PgDn},
      {ext(82), 82, true, Keytype::InsertKey},    {ext(83), 83, true, Keytype::DelKey},
      {ext(59), 59, true, Keytype::F1},           {ext(68), 68, true, Keytype::F10},
      {ext(64), 64, true, Keytype::F6},           {ext(119), 119, true, kPrior},
      {ext(15), 15, true, kPrior},                {ext(31), 31, true, kPrior},
  };
  for (const auto& c : cases) {
    // A fresh application for each row keeps a byte left unread in one row from reaching the next.
    TestApp t;
    t.type(c.bytes);
    std::uint8_t ch = 0;
    bool fk = false;
    Keytype key = kPrior;
    InKey(*t.crt, ch, fk, key);
    EXPECT_EQ(ch, c.ch) << "bytes[0..] = " << static_cast<int>(static_cast<unsigned char>(c.bytes[0]));
    EXPECT_EQ(fk, c.fk) << "ch " << c.ch;
    EXPECT_EQ(key, c.key) << "ch " << c.ch << " fk " << c.fk;
  }
}

}  // namespace
}  // namespace kova
