// The bytes that set the cursor's shape, on terminals with terminfo's Ss, the Linux console and
// terminals with neither; and that a shape the terminal shows already is not sent again.
#include "platform/terminal/cursor_shape.h"

#include <gtest/gtest.h>

#include <string>

namespace kova {
namespace {

TEST(CursorShapes, EachTerminalGetsItsOwnFormAndItsOwnShapeBackAtTheEnd) {
  struct Case {
    const char* what;
    std::string ss;
    bool linux;
    std::string big, small, reset;
  } cases[] = {
      {"DECSCUSR from terminfo", "\x1b[%p1%d q", false, "\x1b[1 q", "\x1b[3 q", "\x1b[0 q"},
      {"the Linux console", "", true, "\x1b[?6c", "\x1b[?2c", "\x1b[?0c"},
      {"neither", "", false, "", "", ""},
  };
  for (const Case& c : cases) {
    CursorShapes s(c.ss, c.linux);
    EXPECT_EQ(s.reset(), "") << c.what << ": nothing to give back before a shape was sent";
    EXPECT_EQ(s.change(CursorShape::Big, false), c.big) << c.what;
    EXPECT_EQ(s.change(CursorShape::Small, false), c.small) << c.what;
    EXPECT_EQ(s.reset(), c.reset) << c.what;
  }
}

TEST(CursorShapes, AShapeShownIsSentAgainOnlyAfterTheCursorWasShownAgain) {
  CursorShapes s("\x1b[%p1%d q", false);
  EXPECT_EQ(s.change(CursorShape::Small, false), "\x1b[3 q");
  EXPECT_EQ(s.change(CursorShape::Small, false), "");
  EXPECT_EQ(s.change(CursorShape::Small, true), "\x1b[3 q") << "showing the cursor may reset its shape";
  s.forget();
  EXPECT_EQ(s.change(CursorShape::Small, false), "\x1b[3 q") << "a new full screen shows a shape nobody sent";
  EXPECT_EQ(s.reset(), "\x1b[0 q");
}

}  // namespace
}  // namespace kova
