// The editor's frame: image copy, date line, status line, random messages, help screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "editor/editor.h"
#include "file_size_limit.h"
#include "test_app.h"
#include "test_files.h"
#include "record_builder.h"
#include "user_list_check.h"

namespace kova {
namespace {

using testing::ext;
using testing::TestApp;

// The constructor body runs after member t is built, so t.crt exists when full-screen mode begins.
// The tests build a new Frame per case, so cursor, colours, screen cells and queued input from one
// case cannot reach the next.
struct Frame {
  Frame() { t.crt->beginFullScreen(); }
  TestApp t;
};

// A row is 80 cells of two bytes, character and attribute, hence 160 bytes. Rows count from 1: row
// 21 starts at byte 20 * 160 = 3200. Row 0 would read before the buffers, so callers must start at
// 1.
bool rowsEqual(const TextScreen& s, const ScreenImage& img, int row) {
  return std::memcmp(s.cells().data() + (row - 1) * 160, img.data() + (row - 1) * 160, 160) == 0;
}

TEST(DisplayScreen, CopiesRowsOneToTwentyFourAndLeavesTheStatusLine) {
  for (const ScreenImage* img : {&EDITOR, &HELP, &EDITBBS}) {
    Frame f;
    // Row 25 gets its text before the image copy, so a copy that ran one row too far would wipe it
    // and fail the checks below.
    statusbar(*f.t.app, "still here");
    f.t.crt->GotoXY(7, 9);
    f.t.crt->TextColor(4);
    // Taken after TextColor(4), so the value includes a colour set by the caller, which
    // displayscreen has to leave in force.
    const std::uint8_t attrBefore = f.t.nextWriteColours();
    displayscreen(*f.t.app, *img);
    for (int r = 1; r <= 24; ++r) EXPECT_TRUE(rowsEqual(f.t.screen, *img, r)) << "row " << r;
    // Twelve cells: the leading blank, the ten characters of the message and one blank of the
    // padding.
    EXPECT_EQ(f.t.text(1, 25, 12), " still here ");
    EXPECT_EQ(f.t.attr(1, 25), 0x5E);
    // The cursor and the colours stay as they were.
    EXPECT_EQ(f.t.crt->WhereX(), 7);
    EXPECT_EQ(f.t.crt->WhereY(), 9);
    EXPECT_EQ(f.t.nextWriteColours(), attrBefore);
  }
}

TEST(DisplayScreen, KeyCellsOnScreen) {
  Frame f;
  displayscreen(*f.t.app, EDITOR);
  EXPECT_EQ(f.t.text(8, 6, 4), "User");
  EXPECT_EQ(f.t.attr(8, 6), 0x79);   // label: light blue on light grey
  EXPECT_EQ(f.t.attr(13, 6), 0x07);  // value area: black
  EXPECT_EQ(f.t.attr(76, 6), 0x07);
  // This placeholder fills columns 67 to 77 of the image. The date line ends in column 77 too and
  // has at least 20 characters, so dispdate covers it completely.
  EXPECT_EQ(f.t.text(67, 21, 11), "dd-mmm-yyyy");

  // Drawn over EDITOR in the same Frame with no clearing between, so the cells checked next must
  // come from the second image.
  displayscreen(*f.t.app, EDITBBS);
  // The record screen's characters are still there, invisible in grey on grey.
  EXPECT_EQ(f.t.text(5, 7, 1), "A");
  // In 0x77 the background and the foreground are both 7, so the letter is stored in the cell but
  // cannot be seen.
  EXPECT_EQ(f.t.attr(5, 7), 0x77);
  EXPECT_EQ(f.t.text(10, 12, 8), "Computer");
  EXPECT_EQ(f.t.attr(10, 12), 0x77);
  EXPECT_EQ(f.t.text(6, 6, 4), "Name");
  EXPECT_EQ(f.t.attr(6, 6), 0x79);
}

// The last digit decides, except for 11, 12 and 13, which take "th" although 1, 21 and 31 take
// "st". Day 0 is no real date and falls to "th" as well.
TEST(Suffix, EnglishOrdinals) {
  struct Case {
    unsigned d;
    const char* want;
  } cases[] = {{1, "st"},  {21, "st"}, {31, "st"}, {2, "nd"},  {22, "nd"}, {3, "rd"}, {23, "rd"},
               {11, "th"}, {12, "th"}, {13, "th"}, {4, "th"}, {20, "th"}, {30, "th"}, {0, "th"}};
  for (const auto& c : cases) EXPECT_EQ(suffix(c.d), c.want) << "day " << c.d;
}

TEST(DispDate, EndsInColumnSeventySeven) {
  struct Case {
    // Year, month, day, then weekday with 0 for Sunday. The weekday is used as given, not worked
    // out: 22 June 2001 was a Friday by the calendar, yet its row expects "Sunday".
    DosDate date;
    std::string line;
    int from;
  } cases[] = {
      {{1994, 9, 21, 3}, "Wednesday 21st September, 1994", 48},  // 30 characters, the longest
      {{2000, 5, 1, 1}, "Monday 1st May, 2000", 58},              // 20 characters, the shortest
      {{2023, 1, 12, 4}, "Thursday 12th January, 2023", 51},
      {{1999, 12, 3, 5}, "Friday 3rd December, 1999", 53},
      {{2001, 6, 22, 0}, "Sunday 22nd June, 2001", 56},
  };
  for (const auto& c : cases) {
    Frame f;
    f.t.sys.date = c.date;
    // The image has to be drawn first, because dispdate writes only its own cells and the columns
    // to its left are expected to show the image.
    displayscreen(*f.t.app, EDITOR);
    dispdate(*f.t.app);
    EXPECT_EQ(f.t.text(c.from, 21, static_cast<int>(c.line.size())), c.line) << c.line;
    // Checks the table itself: the start column is 78 minus the length, so 30 characters start in
    // column 48 and 20 in column 58.
    EXPECT_EQ(static_cast<int>(c.line.size()), 78 - c.from) << c.line;
    for (int col = c.from; col <= 77; ++col) EXPECT_EQ(f.t.attr(col, 21), 0x17) << c.line << " column " << col;
    // Left of the line the image shows through.
    EXPECT_EQ(f.t.text(1, 21, c.from - 1), std::string(static_cast<std::size_t>(c.from - 1), ' ')) << c.line;
    EXPECT_EQ(f.t.attr(c.from - 1, 21), 0x1B) << c.line;
    EXPECT_EQ(f.t.text(78, 21, 3), "   ") << c.line;
    // The line end takes the cursor to the start of row 22.
    EXPECT_EQ(f.t.crt->WhereX(), 1);
    EXPECT_EQ(f.t.crt->WhereY(), 22);
  }
}

TEST(StatusBar, WholeRowYellowOnMagentaAndTheCursorBehind) {
  Frame f;
  f.t.crt->GotoXY(1, 25);
  // Old text longer than the new message, so the test fails if statusbar leaves a tail behind.
  // Writing 79 characters keeps clear of the bottom right cell.
  f.t.crt->Write(std::string(79, 'z'));
  statusbar(*f.t.app, "Press F1 for Help");
  // One leading blank, 17 characters of message and 62 blanks make the full 80 columns.
  EXPECT_EQ(f.t.row(25), " Press F1 for Help" + std::string(62, ' '));
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(f.t.attr(c, 25), 0x5E) << "column " << c;
  // The cursor stops behind the text, not behind the padding: 1 blank + 17 characters puts it in
  // column 19.
  EXPECT_EQ(f.t.crt->WhereX(), 19);
  EXPECT_EQ(f.t.crt->WhereY(), 25);
  EXPECT_EQ(f.t.nextWriteColours(), 0x5E);
}

TEST(RandomMessage, TheTable) {
  // Values 0 to 9 have lines of their own; 10 and above fall back to the help hint. With draws up
  // to 999, that hint is by far the most frequent message.
  struct Case {
    int x;
    const char* want;
  } cases[] = {{0, "Kestro User Editor"},
               {2, "I am a fish"},
               {5, "This program is brought to you by the letter G and the number 8"},
               {6, "How's ya farm?"},
               {7, "What did one farmer say to the other farmer?"},
               {10, "Press F1 for Help"},
               {500, "Press F1 for Help"},
               {999, "Press F1 for Help"}};
  for (const auto& c : cases) EXPECT_EQ(randomMessage(c.x), c.want) << "x = " << c.x;
  // Our own lines: a signature, an invitation and three boards as "name - number".
  for (int x : {1, 3, 4, 8, 9}) {
    std::string_view m = randomMessage(x);
    EXPECT_NE(m, "Press F1 for Help") << "x = " << x;
    // With the leading blank of the status line, 78 characters take 79 columns, so the message
    // fits on the row.
    EXPECT_LE(m.size(), 78u) << "x = " << x;
  }
  for (int x : {4, 8, 9}) EXPECT_NE(randomMessage(x).find(" - (555) 010-"), std::string_view::npos) << "x = " << x;
  EXPECT_NE(randomMessage(4), randomMessage(8));
  EXPECT_NE(randomMessage(8), randomMessage(9));
}

TEST(RandomStatus, DrawsBelowAThousand) {
  Frame f;
  // The scripted draws are used up in order, one for each randomstatus call: 2 first, then 9.
  f.t.sys.draws = {2, 9};
  randomstatus(*f.t.app);
  EXPECT_EQ(f.t.text(1, 25, 12), " I am a fish");
  randomstatus(*f.t.app);
  // The message starts in column 2 because statusbar puts a blank in column 1.
  EXPECT_EQ(f.t.text(2, 25, static_cast<int>(randomMessage(9).size())), randomMessage(9));
}

TEST(EditorHelp, ShowsHelpUntilEnterOrEscape) {
  for (const std::string& end : {std::string("\r"), std::string("\x1b")}) {
    Frame f;
    // F1's own scan code (59) and other keys do not end it.
    f.t.type(std::string("x") + ext(59) + ext(72) + end);
    editorhelp(*f.t.app);
    // If the help screen had ended on an earlier key, the rest of the script would be unread and
    // this would fail.
    EXPECT_TRUE(f.t.term->scriptDone()) << "ending byte " << static_cast<int>(end[0]);
    // Only rows 1 to 20 are compared, since the date line is written over row 21 of the image.
    for (int r = 1; r <= 20; ++r) EXPECT_TRUE(rowsEqual(f.t.screen, HELP, r)) << "row " << r;
    EXPECT_EQ(f.t.text(48, 21, 30), "Wednesday 21st September, 1994");
    EXPECT_EQ(f.t.text(1, 25, 20), " Press ESC to return");
    EXPECT_EQ(f.t.attr(1, 25), 0x5E);
  }
}

TEST(EditorHelp, PgDnAndPgUpTurnBetweenTheTwoPages) {
  struct Case {
    std::string keys;  // before the Enter that ends the help screen
    const ScreenImage* shown;
    const char* what;
  } cases[] = {
      {"", &HELP, "the first page first"},
      {ext(81), &HELP2, "PgDn"},
      {ext(81) + ext(73), &HELP, "PgDn, PgUp"},
      {ext(81) + ext(81), &HELP2, "PgDn on the last page stays"},
      {ext(73), &HELP, "PgUp on the first page stays"},
      {"QI", &HELP, "typed Q and I are ignored like any other key"},
      {ext(81) + "I", &HELP2, "a typed I is no PgUp"},
  };
  for (const Case& c : cases) {
    for (const char* end : {"\r", "\x1b"}) {
      Frame f;
      f.t.type(c.keys + end);
      editorhelp(*f.t.app);
      EXPECT_TRUE(f.t.term->scriptDone()) << c.what;
      for (int r = 1; r <= 20; ++r) EXPECT_TRUE(rowsEqual(f.t.screen, *c.shown, r)) << c.what << ", row " << r;
      // Copying a page also overwrites row 21, so the date has to be drawn again after each page
      // turn.
      EXPECT_EQ(f.t.text(48, 21, 30), "Wednesday 21st September, 1994") << c.what;
      EXPECT_EQ(f.t.text(1, 25, 20), " Press ESC to return") << c.what;
    }
  }
}

TEST(EditorHelp, AClickReturnsTheWheelDoesNot) {
  Frame f;
  f.t.type(ext(81));
  // Were the wheel to end the help screen, the click after it would stay unread and scriptDone
  // would be false.
  f.t.term->mouse(MouseEvent{MouseEvent::WheelDown, 0, 40, 10});
  f.t.term->mouse(MouseEvent{MouseEvent::Press, 2, 40, 10});  // any button
  editorhelp(*f.t.app);
  EXPECT_TRUE(f.t.term->scriptDone());
  for (int r = 1; r <= 20; ++r) EXPECT_TRUE(rowsEqual(f.t.screen, HELP2, r)) << "row " << r;
}

// The line left on standard output when the editor ends: its last status message that is no
// question and no prompt.
TEST(ExitLine, TheLastOutcomeOfTheSessionFollowsTheEditor) {
  // In the third row the first Escape closes the help opened by F1, the second leaves the editor
  // and "n" answers the question. In the fourth, F2 sets the save's line, but the later edit is
  // dropped with N, so that outcome replaces it.
  struct Case {
    std::vector<std::string> batches;  // each a key batch typed after the program looked
    std::string out;                  // standard output after the editor ended
    const char* what;
  } cases[] = {
      {{ext(60), "\x1b", "n"}, "3 users saved to disk\n", "F2, then leave: the save's line"},
      {{"\x1b", "y"}, "3 users saved to disk\n", "the save at the question"},
      {{"x", ext(59), "\x1b", "\x1b", "n"}, "", "random messages, help and the question are no outcome"},
      {{ext(60), "\r", "Z\r", "\x1b", "n"}, "Changes not saved\n", "an edit after the save, then N: never the save's line"},
      {{"\r", "Z\r", "\x1a", "\x1b", "n"}, "Undone: edit of User\n", "an edit undone: nothing to save"},
      {{"\r", "Z\r", std::string(1, '\0') + "\x1f", "Bob\r", "\x1b", "q", "\r", "n"}, "Changes not saved\n",
       "an edit, Alt-S finds a user, stray keys at the question, N: never the search's line"},
      {{ext(60), "\x1b", "q"}, "3 users saved to disk\n", "nothing to lose: any key leaves"},
  };
  for (const Case& c : cases) {
    // Declared before the app, so it is destroyed after it and the directory outlives everything
    // the app does.
    testing::ScratchDir dir;
    TestApp t;
    // Has to be in place before displayrecord runs. Its three users are the 3 in the expected save
    // line.
    testing::writeFile("KOVA.DAT", testing::namedUserFile({"Ann Lee", "Bob Ray", "Cy Dunn"}));
    for (const std::string& b : c.batches) t.type(b);
    displayrecord(*t.app);
    EXPECT_TRUE(t.term->scriptDone()) << c.what;
    EXPECT_EQ(t.out, c.out) << c.what;
  }
}

TEST(ExitLine, AFailedSaveThenNoSaysTheChangesAreGone) {
  testing::ScratchDir dir;
  TestApp t;
  testing::writeFile("KOVA.DAT", testing::namedUserFile({"Ann Lee", "Bob Ray", "Cy Dunn"}));
  // The failed save after "y" returns to the editor with the edit still pending, so a second
  // Escape and "n" are needed to get out.
  for (const char* b : {"\r", "Z\r", "\x1b", "y", "\x1b", "n"}) t.type(b);  // edit, leave, save fails, leave
  {
    // The limit starts after KOVA.DAT is written, as three records would not fit in 600 bytes, and
    // the inner block confines it to displayrecord.
    testing::FileSizeLimit full(600);  // one record fits, the second does not
    displayrecord(*t.app);
  }
  EXPECT_TRUE(t.term->scriptDone());
  // Compares the whole output, so neither a save line nor the message of the failed save may
  // appear beside this one.
  EXPECT_EQ(t.out, "Changes not saved\n");
}

}  // namespace
}  // namespace kova
