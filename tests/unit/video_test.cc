/*
 * Drives Video through a new TestApp for each test or table row and reads the result back from the
 * app: characters, attributes, cursor shape. Positions are column then row, counted from 1 on 80
 * by 25 cells.
 */
#include "video/video.h"

#include <gtest/gtest.h>

#include "test_app.h"

namespace kova {
namespace {

using testing::TestApp;

TEST(VideoStartup, ModeSevenIsMonochrome) {
  struct Case {
    int mode;
    ScreenType type;
  } cases[] = {{7, ScreenType::Mono}, {3, ScreenType::Color}, {0x13, ScreenType::Color}};
  for (const auto& c : cases) {
    TestApp t(c.mode);
    EXPECT_EQ(t.video->Stype, c.type) << "mode " << c.mode;
  }
}

TEST(XYstring, WritesTheRunWithItsAttribute) {
  TestApp t;
  t.video->XYstring(79, 1, Str255("abcd"), 15, 3);  // not clipped at the row's end
  EXPECT_EQ(t.text(79, 1, 2), "ab");
  EXPECT_EQ(t.text(1, 2, 2), "cd");
  // The background fills the high four bits: 3 * 16 + 15 = 0x3F. Cell (3, 2), just after the run,
  // must keep 0x07.
  for (auto [c, r] : {std::pair{79, 1}, {80, 1}, {1, 2}, {2, 2}}) EXPECT_EQ(t.attr(c, r), 0x3F) << c << "," << r;
  EXPECT_EQ(t.attr(3, 2), 0x07);

  t.video->XYstring(1, 5, Str255("x"), 14, 5);
  EXPECT_EQ(t.attr(1, 5), 0x5E);
  t.video->XYstring(1, 6, Str255("y"), 0x1F, 0);  // a large fg is not masked: its bits reach the background
  EXPECT_EQ(t.attr(1, 6), 0x1F);
}

TEST(XYstring, OutOfRangeAndEmptyWriteNothing) {
  struct Case {
    int x, y;
    const char* s;
  } cases[] = {{0, 1, "a"}, {81, 1, "a"}, {1, 0, "a"}, {1, 26, "a"}, {5, 5, ""}};
  for (const auto& c : cases) {
    TestApp t;
    // The copy is taken before the call, so a changed character or attribute anywhere on the
    // screen fails the case.
    TextScreen before = t.screen;
    t.video->XYstring(static_cast<std::uint8_t>(c.x), static_cast<std::uint8_t>(c.y), Str255(c.s), 15, 3);
    EXPECT_EQ(t.screen.cells(), before.cells()) << c.x << "," << c.y << " \"" << c.s << '"';
  }
}

TEST(XYstring, ARunPastTheLastCellIsDropped) {
  TestApp t;
  // Two cells are left here, for a and b. Row 1 is read as well, since a wrap to the top would put
  // cdef there.
  t.video->XYstring(79, 25, Str255("abcdef"), 15, 3);
  EXPECT_EQ(t.text(79, 25, 2), "ab");
  EXPECT_EQ(t.text(1, 1, 4), "    ");
}

TEST(Cursor, ShapesOnEitherAdapter) {
  struct Case {
    int mode;
    void (Video::*op)();
    CursorShape shape;
  } cases[] = {
      {7, &Video::CursorSmall, CursorShape::Small}, {7, &Video::CursorBig, CursorShape::Big},
      {3, &Video::CursorSmall, CursorShape::Small}, {3, &Video::CursorBig, CursorShape::Big},
      {7, &Video::CursorOff, CursorShape::Hidden},  {3, &Video::CursorOff, CursorShape::Hidden},
  };
  for (const auto& c : cases) {
    TestApp t(c.mode);
    // Starting from Big makes the Small and Off cases real changes; the Big case needs CursorOff
    // first, or it would pass without doing anything.
    t.video->CursorBig();
    if (c.op == &Video::CursorBig) t.video->CursorOff();  // a change to see
    (t.video.get()->*c.op)();
    EXPECT_EQ(t.screen.shape, c.shape) << "mode " << c.mode;
  }
}

}  // namespace
}  // namespace kova
