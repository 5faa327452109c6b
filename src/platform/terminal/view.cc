/*
 * Converts between cells of the 80x25 text screen and window positions. The offsets are worked out
 * once per window size, and the row and column lookups add or subtract them. A window too small
 * for the screen gets a few centred lines instead.
 */
#include "platform/terminal/view.h"

#include <algorithm>

#include "platform/terminal/text_screen.h"

namespace kova {

View View::forWindow(int cols, int rows) {
  View v;
  v.windowCols = cols;
  v.windowRows = rows;
  // Past this check there are at least 24 rows, so dropsRow means exactly 24.
  if (!v.fits()) return v;
  v.left = (cols - TextScreen::kCols) / 2;
  v.dropsRow = rows < TextScreen::kRows;
  v.top = v.dropsRow ? 0 : (rows - TextScreen::kRows) / 2;
  return v;
}

bool View::fits() const { return windowCols >= TextScreen::kCols && windowRows >= TextScreen::kRows - 1; }

int View::windowRow(int row) const {
  if (!dropsRow) return row + top;
  if (row == kLeftOut) return 0;
  return row < kLeftOut ? row : row - 1;
}

int View::textRow(int w) const {
  if (dropsRow) {
    if (w < 1 || w > TextScreen::kRows - 1) return 0;
    // Undoes windowRow: window row 1 shows text row 2, row 24 shows 25.
    return w < kLeftOut ? w : w + 1;
  }
  const int r = w - top;
  return r >= 1 && r <= TextScreen::kRows ? r : 0;
}

int View::textCol(int w) const {
  const int c = w - left;
  return c >= 1 && c <= TextScreen::kCols ? c : 0;
}

int View::hintRow() const {
  if (dropsRow) return 0;
  // With 40 rows, top is 7 and this is 33; with 25 it is 26, past the window, so 0.
  const int below = top + TextScreen::kRows + 1;
  return below <= windowRows ? below : 0;
}

std::vector<NoticeLine> tooSmallNotice(int cols, int rows) {
  // The last line is the way out: no other key is acted on while the operator cannot see what
  // it would do.
  const std::string text[3] = {
      "kova needs a terminal of at least " + std::to_string(TextScreen::kCols) + "x" +
          std::to_string(TextScreen::kRows - 1),
      "this one is " + std::to_string(cols) + "x" + std::to_string(rows),
      "Ctrl-C: leave",
  };
  std::vector<NoticeLine> lines;
  // 10 rows start the notice at 4; 1 row would give -1, hence the floor.
  const int top = rows / 2 - 1 < 0 ? 0 : rows / 2 - 1;
  for (int i = 0; i < 3 && top + i < rows; ++i) {
    const int len = std::min(static_cast<int>(text[i].size()), cols);
    lines.push_back(NoticeLine{top + i, (cols - len) / 2, text[i].substr(0, static_cast<std::size_t>(len))});
  }
  return lines;
}

}  // namespace kova
