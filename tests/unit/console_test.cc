#include "platform/console.h"

#include <gtest/gtest.h>

#include "test_app.h"

namespace kova {
namespace {

using testing::TestApp;

TEST(ConsoleStdout, CarriageReturnRewritesAndLinesEnd) {
  TestApp t;
  t.crt->Write("Backing up");
  t.crt->WriteLn();
  t.crt->Write("abc");
  t.crt->GotoXY(1, t.crt->WhereY());
  t.crt->Write("X");
  t.crt->WriteLn(" done");
  t.crt->WriteLn(42LL);
  EXPECT_EQ(t.out, "Backing up\nabc\rXbc\rX done\n42\n");
}

TEST(ConsoleStdout, OverwriteKeepsTheTailOfALongerLine) {
  TestApp t;
  t.crt->Write("abcdef");
  t.crt->GotoXY(1, t.crt->WhereY());
  t.crt->Write("XY");
  t.crt->WriteLn();
  EXPECT_EQ(t.out, "abcdef\rXYcdef\n");
}

TEST(ConsoleStdout, ThrottledRewritesStillEndInTheFinalState) {
  TextScreen screen;
  std::string out;
  Console::Options o;
  o.capture = &out;
  o.progressIntervalMs = 60000;  // nothing but the first state and the last goes out
  Console crt(screen, nullptr, o);
  for (int i = 0; i < 1000; ++i) {
    crt.GotoXY(1, crt.WhereY());
    crt.Write("n=" + std::to_string(i));
  }
  crt.WriteLn();
  EXPECT_EQ(out, "n=0\rn=999\n");
}

TEST(ConsoleStdout, NoControlSequencesWhenNotATerminal) {
  TextScreen screen;
  std::string out;
  Console::Options o;
  o.capture = &out;
  o.outIsTerminal = false;
  Console crt(screen, nullptr, o);
  crt.setCursorShape(CursorShape::Hidden);
  crt.WriteLn("x");
  crt.setCursorShape(CursorShape::Small);
  crt.restore();
  EXPECT_EQ(out, "x\n");
}

TEST(ConsoleScreen, WritesWrapAtColumn80AndScrollAtTheLastCell) {
  TestApp t;
  t.crt->beginFullScreen();
  t.crt->TextColor(14);
  t.crt->TextBackground(5);
  t.crt->GotoXY(79, 1);
  t.crt->Write("abc");
  EXPECT_EQ(t.text(79, 1, 2), "ab");
  EXPECT_EQ(t.text(1, 2, 1), "c");
  EXPECT_EQ(t.attr(80, 1), 0x5E);
  EXPECT_EQ(t.crt->WhereX(), 2);
  EXPECT_EQ(t.crt->WhereY(), 2);

  t.crt->GotoXY(1, 24);
  t.crt->Write("top of 24");
  t.crt->GotoXY(80, 25);
  t.crt->Write("Z");  // the last cell: the screen scrolls up
  EXPECT_EQ(t.text(1, 23, 9), "top of 24");
  EXPECT_EQ(t.text(80, 24, 1), "Z");
  EXPECT_EQ(t.row(25), std::string(80, ' '));
  EXPECT_EQ(t.crt->WhereY(), 25);
  EXPECT_EQ(t.crt->WhereX(), 1);
}

TEST(ConsoleScreen, GotoOutsideIsIgnoredAndClrEolUsesTheColours) {
  TestApp t;
  t.crt->beginFullScreen();
  t.crt->GotoXY(10, 5);
  for (auto [x, y] : {std::pair{0, 5}, {81, 5}, {10, 0}, {10, 26}}) {
    t.crt->GotoXY(x, y);
    EXPECT_EQ(t.crt->WhereX(), 10) << x << "," << y;
    EXPECT_EQ(t.crt->WhereY(), 5) << x << "," << y;
  }
  t.crt->TextBackground(5);
  t.crt->TextColor(14);
  t.crt->GotoXY(1, 25);
  t.crt->ClrEol();
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(t.attr(c, 25), 0x5E) << c;
  t.crt->WriteLn("x");
  EXPECT_EQ(t.crt->WhereY(), 25);  // WriteLn on the last row scrolls
}

TEST(ConsoleScreen, ControlCharactersShowAsGlyphs) {
  TestApp t;
  t.crt->beginFullScreen();
  t.crt->GotoXY(1, 3);
  t.crt->Write(std::string("a\rb\nc\x07", 6));
  EXPECT_EQ(t.text(1, 3, 6), std::string("a\rb\nc\x07", 6));
  EXPECT_EQ(t.crt->WhereX(), 7);
}

TEST(ConsoleScreen, ColoursMaskLikeTheRunTime) {
  TestApp t;
  t.crt->TextColor(15);
  t.crt->TextBackground(3);
  EXPECT_EQ(t.crt->textAttr(), 0x3F);
  t.crt->TextBackground(9);  // only 0..7 exist as backgrounds
  EXPECT_EQ(t.crt->textAttr(), 0x1F);
  t.crt->TextColor(2);
  EXPECT_EQ(t.crt->textAttr(), 0x12);
}

TEST(ConsoleScreen, ReadKeyPresentsTheScreenFirstAndEntersLazily) {
  TestApp t;
  t.type("k");
  t.crt->beginFullScreen();
  EXPECT_EQ(t.term->enters(), 0);
  t.crt->GotoXY(1, 1);
  t.crt->Write("hello");
  EXPECT_EQ(t.crt->ReadKey(), 'k');
  EXPECT_EQ(t.term->enters(), 1);
  EXPECT_EQ(t.term->lastPresented().ch(1, 1), 'h');
  t.crt->endFullScreen();
  EXPECT_EQ(t.term->leaves(), 1);
  EXPECT_FALSE(t.term->active());
}

}  // namespace
}  // namespace kova

namespace kova {
namespace {

TEST(ConsoleScreen, RewriteLineTurnsTheSpinnerAndRepairsForeignWrites) {
  testing::TestApp t;
  t.crt->beginFullScreen();
  t.crt->TextBackground(5);
  t.crt->TextColor(14);
  t.crt->GotoXY(1, 25);
  t.crt->rewriteLine("Sorting.../");
  t.crt->rewriteLine("Sorting...|");
  EXPECT_EQ(t.text(1, 25, 12), "Sorting...| ");
  EXPECT_EQ(t.crt->WhereX(), 12);
  // Something else writes over the line: the next rewrite puts all of it back.
  t.screen.put(3, 25, 'X', 0x07);
  t.crt->rewriteLine("Sorting...\\");
  EXPECT_EQ(t.text(1, 25, 11), "Sorting...\\");
  EXPECT_EQ(t.attr(3, 25), 0x5E);
  // Other colours or another text are new lines.
  t.crt->TextColor(15);
  t.crt->rewriteLine("Saving.../");
  EXPECT_EQ(t.text(1, 25, 11), "Saving.../\\");
  EXPECT_EQ(t.attr(1, 25), 0x5F);
}

}  // namespace
}  // namespace kova
