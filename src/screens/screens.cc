// The stored screen images, painted at compile time.
#include "screens/screens.h"

#include <string_view>

#include "screens/image_builder.h"

namespace kova {
namespace {

using namespace cp437;

// Rows 1-3 and 20-25, shared by all the images. Only the black rows 1 and 23 differ: light grey on
// black behind the record screen, white on black behind the others.
constexpr void commonRows(ImageBuilder& b, std::uint8_t blackRows) {
  b.attr(1, 1, 80, blackRows);

  // Title: the three capitals light grey, the other letters white, all on blue.
  b.text(2, 58, "\xFA Kestro User Editor \xFA");
  b.runs(2, {{1, 59, 0x1B}, {60, 60, 0x17}, {61, 66, 0x1F}, {67, 67, 0x17}, {68, 71, 0x1F},
             {72, 72, 0x17}, {73, 78, 0x1F}, {79, 80, 0x1B}});

  b.put(3, 2, kTopLeft).repeat(3, 3, 78, kHorizontal).put(3, 79, kTopRight);
  b.runs(3, {{1, 2, 0x1B}, {3, 78, 0x19}, {79, 80, 0x1B}});

  b.put(20, 2, kBottomLeft).repeat(20, 3, 78, kHorizontal).put(20, 79, kBottomRight);
  b.runs(20, {{1, 1, 0x19}, {2, 2, 0x1B}, {3, 78, 0x19}, {79, 80, 0x1B}});

  // The date line is written over this placeholder whenever the screen gets a date; a screen shown
  // without one (the search prompt) leaves it visible.
  b.text(21, 67, "dd-mmm-yyyy");
  b.runs(21, {{1, 66, 0x1B}, {67, 80, 0x17}});

  b.attr(22, 1, 80, 0x17);
  b.attr(23, 1, 80, blackRows);
  // Row 25 is never copied to the screen (the status line lives there), but the image keeps it.
  b.attr(24, 1, 80, 0x0F);
  b.attr(25, 1, 80, 0x0F);
}

// Sides of rows 4-19 on the record and BBS screens: box line, then a half block that rounds off the
// grey panel (columns 4-77) on each side.
constexpr void boxSides(ImageBuilder& b, int row) {
  b.attr(row, 1, row == 4 ? 0x1B : 0x19);
  b.put(row, 2, kVertical).attr(row, 2, 0x19);
  b.put(row, 3, kRightHalf).attr(row, 3, 0x17);
  b.put(row, 78, kLeftHalf).attr(row, 78, 0x17);
  b.put(row, 79, kVertical).attr(row, 79, 0x19);
  b.attr(row, 80, 0x19);
}

// Section ruler across the grey panel: "──── Caption ────…─" from column 6 to 75.
constexpr void ruler(ImageBuilder& b, int row, std::string_view caption) {
  const int lineFrom = 11 + static_cast<int>(caption.size()) + 1;
  b.repeat(row, 6, 9, kHorizontal).text(row, 11, caption).repeat(row, lineFrom, 75, kHorizontal);
  b.runs(row, {{4, 5, 0x77}, {6, 77, 0x78}});
}

// Sides of rows 4-19 on the help screen: box line only, the blue panel runs from column 3 to 78.
constexpr void helpSides(ImageBuilder& b, int row) {
  b.attr(row, 1, row == 4 ? 0x1B : 0x19);
  b.put(row, 2, kVertical).attr(row, 2, 0x19);
  b.put(row, 79, kVertical).attr(row, 79, 0x19);
  b.attr(row, 80, 0x19);
}

constexpr ScreenImage paintEditor() {
  ImageBuilder b;
  commonRows(b, 0x07);
  for (int row = 4; row <= 19; ++row) boxSides(b, row);

  // Labels in light blue on the grey panel, each followed by its black value area up to column 76.
  b.runs(4, {{4, 77, 0x77}});
  ruler(b, 5, "Personal");
  b.text(6, 8, "User").runs(6, {{4, 7, 0x77}, {8, 12, 0x79}, {13, 76, 0x07}, {77, 77, 0x79}});
  b.text(7, 5, "Address").runs(7, {{4, 4, 0x77}, {5, 12, 0x79}, {13, 76, 0x07}, {77, 77, 0x79}});
  b.text(8, 6, "Suburb").runs(8, {{4, 5, 0x77}, {6, 12, 0x79}, {13, 76, 0x07}, {77, 77, 0x79}});
  b.text(9, 7, "Phone").runs(9, {{4, 6, 0x77}, {7, 12, 0x79}, {13, 76, 0x07}, {77, 77, 0x79}});
  b.runs(10, {{4, 77, 0x77}});
  ruler(b, 11, "Computer Related");
  b.text(12, 10, "Computer").runs(12, {{4, 9, 0x77}, {10, 18, 0x79}, {19, 76, 0x07}, {77, 77, 0x79}});
  b.text(13, 13, "Modem").runs(13, {{4, 12, 0x77}, {13, 18, 0x79}, {19, 76, 0x07}, {77, 77, 0x79}});
  b.text(14, 5, "Comms Program").runs(14, {{4, 4, 0x77}, {5, 18, 0x79}, {19, 76, 0x07}, {77, 77, 0x79}});
  b.text(15, 8, "Languages").runs(15, {{4, 7, 0x77}, {8, 18, 0x79}, {19, 76, 0x07}, {77, 77, 0x79}});
  ruler(b, 16, "BBS");
  // The BBS summary of the user goes on rows 17 and 18.
  b.runs(17, {{4, 4, 0x77}, {5, 76, 0x07}, {77, 77, 0x77}});
  b.runs(18, {{4, 4, 0x77}, {5, 76, 0x07}, {77, 77, 0x77}});
  b.runs(19, {{4, 77, 0x77}});
  return b.image();
}

constexpr ScreenImage paintEditBbs() {
  ImageBuilder b;
  commonRows(b, 0x0F);
  for (int row = 4; row <= 19; ++row) boxSides(b, row);

  b.runs(4, {{4, 77, 0x77}});
  ruler(b, 5, "BBS");
  b.text(6, 6, "Name").runs(6, {{4, 5, 0x77}, {6, 14, 0x79}, {15, 76, 0x08}, {77, 77, 0x79}});
  b.text(7, 6, "Hours")
      .runs(7, {{4, 5, 0x77}, {6, 11, 0x79}, {12, 14, 0x77}, {15, 76, 0x08}, {77, 77, 0x79}});
  // "Min" and "Baud" are two labels with a plain grey cell between them.
  b.text(8, 6, "Min").text(8, 10, "Baud");
  b.runs(8, {{4, 5, 0x77}, {6, 8, 0x79}, {9, 9, 0x77}, {10, 14, 0x79}, {15, 76, 0x08}, {77, 77, 0x79}});
  b.text(9, 6, "Max Baud").runs(9, {{4, 5, 0x77}, {6, 14, 0x79}, {15, 76, 0x08}, {77, 77, 0x79}});
  b.text(10, 6, "Phone")
      .runs(10, {{4, 5, 0x77}, {6, 10, 0x79}, {11, 14, 0x77}, {15, 76, 0x08}, {77, 77, 0x77}});
  // The Kestro flag only needs room for "Yes" or "No".
  b.text(11, 6, "Kestro")
      .runs(11, {{4, 5, 0x77}, {6, 11, 0x79}, {12, 14, 0x77}, {15, 19, 0x08}, {20, 77, 0x78}});
  for (int row = 12; row <= 15; ++row) b.runs(row, {{4, 76, 0x77}, {77, 77, 0x79}});
  ruler(b, 16, "Sample");
  b.runs(17, {{4, 4, 0x77}, {5, 76, 0x09}, {77, 77, 0x77}});
  b.runs(18, {{4, 4, 0x77}, {5, 76, 0x09}, {77, 77, 0x77}});
  b.runs(19, {{4, 77, 0x77}});

  // This panel was drawn over a copy of the record panel, and these characters of it were left in
  // cells that are grey on grey. They never show, but the stored image has always carried them, so
  // a byte comparison with it holds.
  b.text(7, 5, "A").text(8, 9, "u").text(11, 12, "omp");
  b.text(12, 10, "Computer").text(13, 13, "Modem").text(14, 5, "Comms Program").text(15, 8, "Languages");
  return b.image();
}

constexpr ScreenImage paintHelp() {
  ImageBuilder b;
  commonRows(b, 0x0F);
  for (int row = 4; row <= 19; ++row) helpSides(b, row);

  // Key names white, each ■ and the blank after it cyan, descriptions light grey, all on blue.
  b.runs(4, {{3, 3, 0x1B}, {4, 78, 0x1F}});
  b.text(5, 7, "Help \xFE Edit Mode");
  b.runs(5, {{3, 3, 0x1B}, {4, 4, 0x1F}, {5, 6, 0x19}, {7, 11, 0x1B}, {12, 13, 0x13}, {14, 75, 0x19},
             {76, 76, 0x1F}, {77, 77, 0x19}, {78, 78, 0x1F}});
  b.runs(6, {{3, 3, 0x19}, {4, 4, 0x1F}, {5, 75, 0x19}, {76, 76, 0x1F}, {77, 77, 0x19}, {78, 78, 0x1F}});

  b.text(7, 9, "Up/Down").text(7, 23, "\xFE Previous/Next Field").text(7, 62, "F1 \xFE Help");
  b.runs(7, {{3, 3, 0x19}, {4, 4, 0x1F}, {5, 8, 0x19}, {9, 22, 0x1F}, {23, 24, 0x13}, {25, 49, 0x17},
             {50, 59, 0x1F}, {60, 61, 0x17}, {62, 64, 0x1F}, {65, 66, 0x13}, {67, 75, 0x17},
             {76, 76, 0x1F}, {77, 77, 0x19}, {78, 78, 0x1F}});
  b.text(8, 9, "Home/End").text(8, 23, "\xFE First/Last Field").text(8, 62, "F2 \xFE Save");
  b.runs(8, {{3, 3, 0x19}, {4, 5, 0x1F}, {6, 8, 0x19}, {9, 22, 0x1F}, {23, 24, 0x13}, {25, 49, 0x17},
             {50, 59, 0x1F}, {60, 61, 0x17}, {62, 64, 0x1F}, {65, 66, 0x13}, {67, 75, 0x17},
             {76, 76, 0x1F}, {77, 77, 0x19}, {78, 78, 0x1F}});
  b.text(9, 9, "Left/Right").text(9, 23, "\xFE Previous/Next User");
  b.runs(9, {{3, 3, 0x19}, {4, 5, 0x1F}, {6, 8, 0x19}, {9, 22, 0x1F}, {23, 24, 0x13}, {25, 75, 0x17},
             {76, 76, 0x1F}, {77, 77, 0x19}, {78, 78, 0x1F}});
  b.text(10, 9, "Ctrl-Home/End").text(10, 23, "\xFE First/Last User");
  b.text(11, 9, "Enter").text(11, 23, "\xFE Edit Current Field");
  b.text(12, 9, "Escape").text(12, 23, "\xFE Exit Kestro User Editor");
  for (int row = 10; row <= 12; ++row) {
    b.runs(row, {{3, 3, 0x19}, {4, 4, 0x1F}, {5, 8, 0x19}, {9, 22, 0x1F}, {23, 24, 0x13}, {25, 75, 0x17},
                 {76, 76, 0x1F}, {77, 77, 0x19}, {78, 78, 0x1F}});
  }
  for (int row = 13; row <= 18; ++row) {
    b.runs(row, {{3, 3, 0x19}, {4, 4, 0x1F}, {5, 75, 0x19}, {76, 76, 0x1F}, {77, 77, 0x19}, {78, 78, 0x1F}});
  }
  b.runs(19, {{3, 3, 0x19}, {4, 76, 0x1F}, {77, 77, 0x1B}, {78, 78, 0x1F}});
  return b.image();
}

// A key line of a help page: the key in white from column 9, its meaning from column 23.
struct KeyLine {
  int row;
  std::string_view key, what;
};

// A help page of single-column key lines under a title: the frame, heading and colours of the
// first page. Every key row has the layout of the first page's single-column rows.
template <std::size_t N>
constexpr ScreenImage paintKeyPage(std::string_view title, const KeyLine (&lines)[N]) {
  ImageBuilder b;
  commonRows(b, 0x0F);
  for (int row = 4; row <= 19; ++row) helpSides(b, row);

  b.runs(4, {{3, 3, 0x1B}, {4, 78, 0x1F}});
  b.text(5, 7, title);
  b.runs(5, {{3, 3, 0x1B}, {4, 4, 0x1F}, {5, 6, 0x19}, {7, 11, 0x1B}, {12, 13, 0x13}, {14, 75, 0x19},
             {76, 76, 0x1F}, {77, 77, 0x19}, {78, 78, 0x1F}});
  for (int row = 6; row <= 18; ++row) {
    bool keyRow = false;
    for (const KeyLine& l : lines) {
      if (l.row != row) continue;
      b.text(row, 9, l.key).text(row, 23, l.what);
      keyRow = true;
    }
    if (keyRow) {
      b.runs(row, {{3, 3, 0x19}, {4, 4, 0x1F}, {5, 8, 0x19}, {9, 22, 0x1F}, {23, 24, 0x13}, {25, 75, 0x17},
                   {76, 76, 0x1F}, {77, 77, 0x19}, {78, 78, 0x1F}});
    } else {
      b.runs(row, {{3, 3, 0x19}, {4, 4, 0x1F}, {5, 75, 0x19}, {76, 76, 0x1F}, {77, 77, 0x19}, {78, 78, 0x1F}});
    }
  }
  b.runs(19, {{3, 3, 0x19}, {4, 76, 0x1F}, {77, 77, 0x1B}, {78, 78, 0x1F}});
  return b.image();
}

// The second help page: the keys the first page has no room for.
constexpr KeyLine kMoreKeys[] = {
    {6, "Row 21", "\xFE Saved at, Sorted by; Ctrl-C Leaves a Small Window"},
    {7, "PgUp/PgDn", "\xFE Previous/Next User"},
    {8, "Tab/Shift-Tab", "\xFE Next/Previous Field"},
    {9, "Alt-S", "\xFE Search the Current Field"},
    {10, "F6", "\xFE Sort the Users by Surname"},
    {11, "Delete", "\xFE Delete the User, Y Half a Second Later (BBS: Clear)"},
    {12, "Insert", "\xFE Insert/Overwrite in a Field; in the List: Add a User"},
    {13, "Ctrl-Z/Ctrl-Y", "\xFE Undo/Redo the Last Change"},
    {14, "Mouse", "\xFE Click Selects a Field, a Second Click Edits"},
    {15, "Mouse Wheel", "\xFE Previous/Next User"},
    {16, "Letters", "\xFE Act as Keys, not Text: H Up, P Down, S Delete"},
    {17, "F3 List", "\xFE F4 Alias, F5 Twins, F7/^A Mark, F8 Sort, F9 Merge"},
    {18, "PgUp", "\xFE Back to the First Help Page"},
};

// The list's own help page, shown first by F1 in the list; PgDn goes on to the record screen's.
constexpr KeyLine kListKeys[] = {
    {7, "Letters", "\xFE Find the Users Holding the Text (Backspace)"},
    {8, "Escape", "\xFE Clear the Text; Again: Back to the Record Screen"},
    {9, "Enter/Click", "\xFE Open the Selected User"},
    {10, "Insert/Delete", "\xFE Add a User / Delete the User or the Marked Ones"},
    {11, "F4/F5", "\xFE Edit the Alias / Only Twins (Same Name or Phone)"},
    {12, "F7", "\xFE Mark or Unmark the User and Move to the Next"},
    {13, "Ctrl-A/Alt-A", "\xFE Mark Every User Shown (All Marked: Unmark)"},
    {14, "F8", "\xFE Sort: Date, Suburb, Alias, Phone, Name in Turn"},
    {15, "F9", "\xFE Twins: Merge the User with the Next of its Group"},
    {16, "PgUp/PgDn", "\xFE A Whole Page of Users; \x1E \x1F: More Above/Below"},
    {17, "K  b  \xFB", "\xFE Kestro Board, Another Board, Marked"},
    {18, "PgDn", "\xFE The Keys of the Record Screen"},
};

constexpr ScreenImage paintHelpMore() { return paintKeyPage("Help \xFE More Keys", kMoreKeys); }
constexpr ScreenImage paintListHelp() { return paintKeyPage("Help \xFE List of Users", kListKeys); }

// The list: the frame and box of the record screen around one black panel, a user a row. The
// column headings go into the box's top line and the rows' values over the panel when it is shown.
constexpr ScreenImage paintList() {
  ImageBuilder b;
  commonRows(b, 0x0F);
  for (int row = 4; row <= 19; ++row) {
    boxSides(b, row);
    b.attr(row, 4, 77, 0x07);
  }
  return b.image();
}

}  // namespace

constexpr ScreenImage EDITOR = paintEditor();
constexpr ScreenImage LIST = paintList();
constexpr ScreenImage EDITBBS = paintEditBbs();
constexpr ScreenImage HELP = paintHelp();
constexpr ScreenImage HELP2 = paintHelpMore();
constexpr ScreenImage LISTHELP = paintListHelp();

static_assert(everyCellColoured(EDITOR) && everyCellColoured(EDITBBS) && everyCellColoured(HELP) &&
              everyCellColoured(HELP2) && everyCellColoured(LIST) && everyCellColoured(LISTHELP));
static_assert(LIST.size() == LIST_LENGTH && LIST_LENGTH == LIST_WIDTH * LIST_DEPTH * 2);
static_assert(EDITOR.size() == EDITOR_LENGTH && EDITOR_LENGTH == EDITOR_WIDTH * EDITOR_DEPTH * 2);
static_assert(HELP.size() == HELP_LENGTH && HELP_LENGTH == HELP_WIDTH * HELP_DEPTH * 2);
static_assert(HELP2.size() == HELP2_LENGTH && HELP2_LENGTH == HELP2_WIDTH * HELP2_DEPTH * 2);
static_assert(EDITBBS.size() == EDITBBS_LENGTH && EDITBBS_LENGTH == EDITBBS_WIDTH * EDITBBS_DEPTH * 2);

// A few landmarks: title dot, top-left corner, a label and its value area, a hidden leftover, a ■.
static_assert(cellOf(EDITOR, 58, 2).ch == kMiddleDot && cellOf(EDITOR, 58, 2).attr == 0x1B);
static_assert(cellOf(EDITOR, 60, 2).ch == 'K' && cellOf(EDITOR, 60, 2).attr == 0x17);
static_assert(cellOf(HELP, 2, 3).ch == kTopLeft && cellOf(EDITBBS, 79, 20).ch == kBottomRight);
static_assert(cellOf(EDITOR, 8, 6).ch == 'U' && cellOf(EDITOR, 8, 6).attr == 0x79);
static_assert(cellOf(EDITOR, 13, 6).attr == 0x07 && cellOf(EDITOR, 76, 6).attr == 0x07);
static_assert(cellOf(EDITOR, 77, 6).attr == 0x79 && cellOf(EDITOR, 78, 6).ch == kLeftHalf);
static_assert(cellOf(EDITBBS, 5, 7).ch == 'A' && cellOf(EDITBBS, 5, 7).attr == 0x77);
static_assert(cellOf(EDITBBS, 10, 12).ch == 'C' && cellOf(EDITBBS, 10, 12).attr == 0x77);
static_assert(cellOf(HELP, 12, 5).ch == kSquare && cellOf(HELP, 12, 5).attr == 0x13);

}  // namespace kova
