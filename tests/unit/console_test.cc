/*
 * Drives the console through its two ways of output and its input, with the text screen, the
 * captured output and a scripted terminal held together by TestApp. Outside full screen, writes
 * become lines in a captured string; after beginFullScreen they change the cells of the text
 * screen, and the terminal is entered only when a key is read. Input is queued on the terminal in
 * batches, and the tests check what ReadKey, nextEvent and KeyPressed make of it. Two groups also
 * cover the progress line's partial rewrite and what is held back until a terminal exists or full
 * screen ends.
 */
#include "platform/terminal/console.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor/frame.h"
#include "screens/screens.h"
#include "test_app.h"
#include "video/video.h"

namespace kova {
namespace {

using testing::TestApp;

// The current line is kept as text and sent again from its start after an overwrite. 'X' over
// "abc" gives "Xbc", sent after a carriage return; " done" then starts at column 2, replaces "bc"
// and makes the line go out once more as "X done".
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

// Moving to column 1 clears nothing: "XY" replaces two characters, and "cdef" is sent again with
// them.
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
  // With an interval of a minute the loop ends long before a second timed write is due: "n=0" goes
  // out at once, the 998 states after it are held back, and WriteLn has to send the pending
  // "n=999" before the line end.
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
  // With output going to a file or pipe, hiding and showing the cursor must add no bytes, or they
  // would end up in the saved text.
  o.outIsTerminal = false;
  Console crt(screen, nullptr, o);
  crt.setCursorShape(CursorShape::Hidden);
  crt.WriteLn("x");
  crt.setCursorShape(CursorShape::Small);
  crt.restore();
  EXPECT_EQ(out, "x\n");
}

TEST(ConsoleStdout, CursorHiddenOnATerminalIsShownAgainAtTheEnd) {
  TextScreen screen;
  // Borrowed pointer: the console owns the terminal that the factory returns, so this is valid
  // only while crt lives.
  MemoryTerminal* term = nullptr;
  Console::Options o;
  o.outFd = -1;  // nothing may be written but through the terminal
  o.outIsTerminal = true;
  // The factory must have run by the time the cursor is first hidden, although full screen was
  // never begun; the ASSERT_NE below guards the dereferences after it.
  Console crt(screen, [&term] {
    auto t = std::make_unique<MemoryTerminal>();
    term = t.get();
    return t;
  }, o);
  crt.setCursorShape(CursorShape::Hidden);
  ASSERT_NE(term, nullptr);
  EXPECT_FALSE(term->lineCursorVisible());
  crt.setCursorShape(CursorShape::Small);
  EXPECT_TRUE(term->lineCursorVisible());
  crt.setCursorShape(CursorShape::Hidden);
  // The cursor is hidden again just before this, so restore itself has to show it; otherwise the
  // user's shell would be left without one.
  crt.restore();
  EXPECT_TRUE(term->lineCursorVisible());
}

TEST(ConsoleScreen, WritesWrapAtColumn80AndScrollAtTheLastCell) {
  TestApp t;
  t.crt->beginFullScreen();
  t.crt->TextColor(14);
  t.crt->TextBackground(5);
  t.crt->GotoXY(79, 1);
  // 'a' and 'b' fill columns 79 and 80 and 'c' wraps to column 1 of row 2, leaving the cursor at
  // column 2. The attribute is background * 16 + foreground: 5 * 16 + 14 = 0x5E.
  t.crt->Write("abc");
  EXPECT_EQ(t.text(79, 1, 2), "ab");
  EXPECT_EQ(t.text(1, 2, 1), "c");
  EXPECT_EQ(t.attr(80, 1), 0x5E);
  EXPECT_EQ(t.crt->WhereX(), 2);
  EXPECT_EQ(t.crt->WhereY(), 2);

  // A marker on row 24 shows the scroll: it has to turn up on row 23, while the 'Z' written at row
  // 25 ends on row 24 above a new blank row.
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
  // One step outside each edge of the 80 by 25 screen: the whole move is dropped, not clamped, so
  // the valid coordinate of the pair is not taken over either.
  for (auto [x, y] : {std::pair{0, 5}, {81, 5}, {10, 0}, {10, 26}}) {
    t.crt->GotoXY(x, y);
    EXPECT_EQ(t.crt->WhereX(), 10) << x << "," << y;
    EXPECT_EQ(t.crt->WhereY(), 5) << x << "," << y;
  }
  t.crt->TextBackground(5);
  t.crt->TextColor(14);
  t.crt->GotoXY(1, 25);
  // The cleared cells take the current colours, not those they had, from the cursor to column 80
  // inclusive.
  t.crt->ClrEol();
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(t.attr(c, 25), 0x5E) << c;
  t.crt->WriteLn("x");
  EXPECT_EQ(t.crt->WhereY(), 25);  // WriteLn on the last row scrolls
}

TEST(ConsoleScreen, ControlCharactersShowAsGlyphs) {
  TestApp t;
  t.crt->beginFullScreen();
  t.crt->GotoXY(1, 3);
  // In full screen a carriage return, line feed or bell is a glyph that takes one cell, so six
  // bytes move the cursor from column 1 to 7. Captured line output treats column moves and line
  // ends differently.
  t.crt->Write(std::string("a\rb\nc\x07", 6));
  EXPECT_EQ(t.text(1, 3, 6), std::string("a\rb\nc\x07", 6));
  EXPECT_EQ(t.crt->WhereX(), 7);
}

TEST(ConsoleScreen, WritesTakeTheColoursMaskedLikeTheRunTime) {
  TestApp t;
  t.crt->beginFullScreen();
  t.crt->GotoXY(1, 1);
  t.crt->TextColor(15);
  t.crt->TextBackground(3);
  t.crt->Write('a');
  // 9 & 7 is 1, so the attribute becomes 0x1F: the extra bit must not spill into bit 7, which is
  // blink.
  t.crt->TextBackground(9);  // only 0..7 exist as backgrounds
  t.crt->Write('b');
  t.crt->TextColor(2);
  t.crt->Write('c');
  // 0x8C is colour 12 plus the blink bit; over background 1 that gives 0x80 + 0x10 + 0x0C = 0x9C.
  t.crt->TextColor(0x8C);  // the blink bit is kept
  t.crt->Write('d');
  EXPECT_EQ(t.text(1, 1, 4), "abcd");
  EXPECT_EQ(t.attr(1, 1), 0x3F);
  EXPECT_EQ(t.attr(2, 1), 0x1F);
  EXPECT_EQ(t.attr(3, 1), 0x12);
  EXPECT_EQ(t.attr(4, 1), 0x9C);
}

TEST(ConsoleScreen, ReadKeyPresentsTheScreenFirstAndEntersLazily) {
  TestApp t;
  t.type("k");
  t.crt->beginFullScreen();
  // Beginning full screen only switches the mode; the terminal is entered at the first ReadKey,
  // which also presents the cells written so far before it returns the key.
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

TEST(ConsoleScreen, ProgressLineTurnsItsSpinnerAndNewTextsReplaceIt) {
  testing::TestApp t;
  t.crt->beginFullScreen();
  t.crt->TextBackground(5);
  t.crt->TextColor(14);
  t.crt->GotoXY(1, 25);
  t.crt->rewriteProgress("Sorting", '/');
  t.crt->rewriteProgress("Sorting", '|');
  // "Sorting...|" fills 11 columns and leaves the cursor at 12, yet the next call starts again at
  // column 1 of that row without a GotoXY.
  EXPECT_EQ(t.text(1, 25, 12), "Sorting...| ");
  EXPECT_EQ(t.crt->WhereX(), 12);
  // Other colours or another text are a new line over the old one.
  t.crt->TextColor(15);
  t.crt->rewriteProgress("Saving", '/');
  // "Saving.../" is one character shorter, so the '|' in column 11 is left over from the old line.
  // The progress line does not clear what lies behind it.
  EXPECT_EQ(t.text(1, 25, 11), "Saving.../|");
  EXPECT_EQ(t.attr(1, 25), 0x5F);
  t.crt->rewriteProgress("Saving", '-');
  EXPECT_EQ(t.text(1, 25, 11), "Saving...-|");
  EXPECT_EQ(t.crt->WhereX(), 11);
}

// A new text of the same length in the same place and colours is a new line, wherever it differs:
// only a turn of the spinner alone keeps the rest of the line.
TEST(ConsoleScreen, ProgressLineOfAnotherTextOfTheSameLengthIsWrittenWhole) {
  // Both texts of a pair have equal length, so comparing lengths or only part of the text would
  // wrongly take the second for a mere turn of the spinner.
  struct Case {
    const char* first;
    const char* second;
  } cases[] = {
      {"Saving", "Sorted"},                                            // shorter than a word
      {"Processing User Information", "Xrocessing User Information"},  // the first word
      {"Processing User Information", "Processing Xser Information"},  // a middle word
      {"Processing User Information", "Processing User InformatioX"},  // the last bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    testing::TestApp t;
    t.crt->beginFullScreen();
    t.crt->GotoXY(1, 25);
    t.crt->rewriteProgress(c.first, '/');
    t.crt->rewriteProgress(c.second, '|');
    // The 4 extra columns are the three dots and the spinner character.
    EXPECT_EQ(t.text(1, 25, static_cast<int>(std::strlen(c.second)) + 4), std::string(c.second) + "...|");
  }
}

// Whatever else writes over the progress line's row between two turns of its spinner, the next
// turn shows the whole line again, in its own colours: every writer of the text screen's cells
// tells the console that the screen changed.
TEST(ConsoleScreen, ProgressLineIsRepaintedWholeAfterOtherWritesOverItsRow) {
  struct Case {
    const char* what;
    int row;  // of the progress line
    // A plain function pointer suffices because the lambdas capture nothing; each works on the
    // TestApp passed to it.
    void (*overwrite)(testing::TestApp&);
  } cases[] = {
      {"a status message written through the console", 25,
       [](testing::TestApp& t) {
         t.crt->TextColor(0);
         t.crt->TextBackground(7);
         t.crt->GotoXY(1, 25);
         t.crt->Write("Press F1 for Help");
         // Position and colours are put back as they were, so the changed cells are the only sign
         // that the line has to be painted again.
         t.crt->GotoXY(1, 25);
         t.crt->TextBackground(5);
         t.crt->TextColor(14);
       }},
      {"one cell put into the screen", 25, [](testing::TestApp& t) { t.screen.put(3, 25, 'X', 0x07); }},
      {"the screen cleared", 25,
       [](testing::TestApp& t) {
         t.crt->ClrScr();
         // The next progress call uses the cursor's row, so the cursor must return to row 25 after
         // the clear.
         t.crt->GotoXY(1, 25);
       }},
      {"a direct video write", 25, [](testing::TestApp& t) { t.video->XYstring(2, 25, Str255("Direct"), 15, 1); }},
      {"a screen image", 12, [](testing::TestApp& t) { displayscreen(*t.app, EDITOR); }},
      {"the rows scrolled up", 25, [](testing::TestApp& t) { t.screen.scrollUp(0x07); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TestApp t;
    t.crt->beginFullScreen();
    t.crt->TextBackground(5);
    t.crt->TextColor(14);
    t.crt->GotoXY(1, c.row);
    t.crt->rewriteProgress("Sorting", '/');
    c.overwrite(t);
    // Same text, colours and row as the first call: a shortcut that wrote only the spinner here
    // would leave the foreign cells in columns 1 to 10.
    t.crt->rewriteProgress("Sorting", '|');
    EXPECT_EQ(t.text(1, c.row, 11), "Sorting...|");
    std::vector<int> attrs;
    for (int col = 1; col <= 11; ++col) attrs.push_back(t.attr(col, c.row));
    EXPECT_EQ(attrs, std::vector<int>(11, 0x5E));
    EXPECT_EQ(t.crt->WhereX(), 12);
  }
}

}  // namespace
}  // namespace kova

namespace kova {
namespace {

using testing::ext;
using testing::TestApp;

TEST(ConsoleInput, DiscardTypeaheadDropsOnlyWhatWasTypedBefore) {
  TestApp t;
  t.crt->beginFullScreen();
  t.type("Sydney");
  EXPECT_EQ(t.crt->ReadKey(), 'S');
  // 'S' has been taken, so five letters are dropped; the 'n' queued afterwards must survive, since
  // it answers the question.
  t.crt->discardTypeahead();  // "ydney" was typed before the question appeared
  t.type("n");
  EXPECT_EQ(t.crt->ReadKey(), 'n');
  EXPECT_TRUE(t.term->scriptDone());
}

TEST(ConsoleInput, PasteIsTextOnlyWhileAFieldIsEdited) {
  TestApp t;
  t.crt->beginFullScreen();
  const std::string pasted = std::string("ab\x1b\r\n") + "c\x1f\x7f\xe9";
  t.term->paste(pasted);
  t.type("x");
  EXPECT_EQ(t.crt->ReadKey(), 'x');  // thrown away whole: the paste never reaches the screen

  t.crt->setPasteAsText(true);
  t.term->paste(pasted);
  std::string got;
  // Of the nine pasted bytes, escape, carriage return, line feed and 0x1F are left out, which
  // leaves the five read here. 0x7F and 0xE9 are not below 32 and stay.
  for (int i = 0; i < 5; ++i) got += static_cast<char>(t.crt->ReadKey());
  EXPECT_EQ(got, "abc\x7f\xe9");  // control bytes below 32 left out, line ends end nothing
  EXPECT_TRUE(t.term->scriptDone());
}

TEST(ConsoleInput, EventsComeTypedAndReadKeyGivesTheirBytes) {
  TestApp t;
  t.crt->beginFullScreen();
  t.term->mouse(MouseEvent{MouseEvent::Press, 0, 12, 7});
  t.type(ext(scan::kF10));
  t.type("q");
  InputEvent e = t.crt->nextEvent();
  ASSERT_EQ(e.kind, InputEvent::Mouse);
  EXPECT_EQ(e.mouse.kind, MouseEvent::Press);
  EXPECT_EQ(e.mouse.col, 12);
  EXPECT_EQ(e.mouse.row, 7);
  e = t.crt->nextEvent();
  EXPECT_TRUE(e.isExtended(scan::kF10));
  EXPECT_TRUE(t.crt->nextEvent().isKey('q'));

  // DOS's two bytes of an extended key, and of a mouse event.
  t.term->mouse(MouseEvent{MouseEvent::WheelDown, 0, 1, 1});
  t.type(ext(scan::kUp));
  // ReadKey splits one event over two calls, a 0 and then the code; the wheel event comes out as 0
  // and scan::kMouse, without its position or kind.
  EXPECT_EQ(t.crt->ReadKey(), 0);
  EXPECT_EQ(t.crt->ReadKey(), scan::kMouse);
  EXPECT_EQ(t.crt->ReadKey(), 0);
  EXPECT_EQ(t.crt->ReadKey(), scan::kUp);
  EXPECT_TRUE(t.term->scriptDone());
}

TEST(ConsoleInput, TheRestOfAKeyPutBackIsTypeAhead) {
  TestApp t;
  t.crt->beginFullScreen();
  t.type(ext('H'));
  t.type("k");  // a later batch: not typed yet when the program looks
  // Reading the 0 leaves the scan code pending in the console. nextEvent then returns it as the
  // plain key 'H', because the 0 that marked it as extended is gone.
  EXPECT_EQ(t.crt->ReadKey(), 0);
  EXPECT_TRUE(t.crt->KeyPressed()) << "the scan code waits";
  EXPECT_TRUE(t.crt->nextEvent().isKey('H')) << "and reads as the byte it is";
  EXPECT_FALSE(t.crt->KeyPressed()) << "nothing typed ahead: no wait for the next batch";
  EXPECT_TRUE(t.crt->nextEvent().isKey('k'));
  t.type(ext(scan::kDown));
  EXPECT_EQ(t.crt->ReadKey(), 0);
  // If the pending half key survived, the next ReadKey would return scan::kDown instead of 'c'.
  t.crt->discardTypeahead();  // the scan code not read yet is type-ahead too
  t.type("c");
  EXPECT_EQ(t.crt->ReadKey(), 'c');
  EXPECT_TRUE(t.term->scriptDone());
}

TEST(ConsoleInput, HintLineReachesATerminalCreatedLater) {
  TestApp t;
  // The hint is set before the terminal is entered, so the console has to remember it and pass it
  // on; once the terminal is there, a new hint reaches it without another key read.
  t.crt->setHintLine("User 1 of 3");
  t.crt->beginFullScreen();
  t.type("k");
  t.crt->ReadKey();
  EXPECT_EQ(t.term->hintLine(), "User 1 of 3");
  t.crt->setHintLine("User 2 of 3  modified");
  EXPECT_EQ(t.term->hintLine(), "User 2 of 3  modified");
}

TEST(ConsoleStdout, AStopAskedForDuringBatchWorkGoesToTheTerminal) {
  TestApp t;
  // Setting the recorded value instead of raising the signal keeps the test process from being
  // stopped. Output is where batch work notices it: the request is handed on once, cleared, and
  // leaves no trace in the text.
  detail::gJobSignal = SIGTSTP;  // as the handler records it
  t.crt->Write("Processing User Information...|");
  t.crt->WriteLn();
  EXPECT_EQ(t.term->jobControls(), 1);
  EXPECT_EQ(pendingJobSignal(), 0);
  EXPECT_EQ(t.out, "Processing User Information...|\n");
}

TEST(ConsoleStdout, ExitLineFollowsTheEndOfFullScreenOnce) {
  TestApp t;
  t.crt->beginFullScreen();
  t.type("k");
  t.crt->ReadKey();
  // The line waits while full screen is active, when it would be written over the screen image.
  // endFullScreen prints it after leaving the terminal, and the later restore must not print it
  // again.
  t.crt->setExitLine("20 users saved to disk");
  EXPECT_EQ(t.out, "");
  t.crt->endFullScreen();
  EXPECT_FALSE(t.term->active());
  EXPECT_EQ(t.out, "20 users saved to disk\n");
  t.crt->restore();
  EXPECT_EQ(t.out, "20 users saved to disk\n");
}

}  // namespace
}  // namespace kova
