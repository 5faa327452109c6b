// Where the 80x25 text screen sits in a terminal window of any size.
#pragma once

#include <string>
#include <vector>

namespace kova {

// The text screen stays 80x25 inside; only its view on the window changes. A window of exactly 80
// columns and 24 rows leaves out text row 1, which is blank on every screen: the frame then begins
// at the top edge, and the question row, the blank row below it and the status line keep their
// places under the frame. A larger window shows the screen centred, and a row below the screen
// carries the hint line. Rows and columns count from 1.
struct View {
  static constexpr int kLeftOut = 1;  // the text row a 24-row window does without

  int windowCols = 80, windowRows = 25;
  int left = 0, top = 0;  // window cells before the screen's first column and row
  bool dropsRow = false;  // a 24-row window: text row kLeftOut is not shown

  static View forWindow(int cols, int rows);

  // Whether the screen fits at all (80x24 and up); when not, the window shows a notice instead.
  bool fits() const;
  // The window row of text row `row`, or 0 when the view leaves it out.
  int windowRow(int row) const;
  int windowCol(int col) const { return col + left; }
  // The text cell at a window position, or 0 for a place outside the screen.
  int textRow(int windowRowNumber) const;
  int textCol(int windowColNumber) const;
  // The window row for the hint line, 0 when there is none.
  int hintRow() const;
};

// A line of the notice a window too small for the screen shows instead; row and column count from
// 0, as curses does.
struct NoticeLine {
  int row = 0, col = 0;
  std::string text;
};
// The notice for a window of `cols` x `rows`: two lines centred, each cut to the window's width,
// as many as the window has rows for.
std::vector<NoticeLine> tooSmallNotice(int cols, int rows);

}  // namespace kova
