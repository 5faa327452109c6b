/*
 * Checks how an 80 by 25 text screen is placed in a terminal window of another size, and what is
 * shown when the window is too small. View::forWindow works out the margins, and the row and
 * column mappings then convert between window and text positions, with 0 meaning outside the
 * screen. A window of 24 rows still fits by giving up one text row.
 */
#include "platform/terminal/view.h"

#include <gtest/gtest.h>

namespace kova {
namespace {

TEST(View, PlacesTheScreenInTheWindow) {
  struct Case {
    int cols, rows;
    bool fits, drops;
    int left, top, hint;
  };
  const Case cases[] = {
      {80, 25, true, false, 0, 0, 0},   {80, 24, true, true, 0, 0, 0},    {100, 40, true, false, 10, 7, 33},
      {81, 26, true, false, 0, 0, 26},  {132, 27, true, false, 26, 1, 27}, {80, 23, false, false, 0, 0, 0},
      {79, 30, false, false, 0, 0, 0},  {120, 24, true, true, 20, 0, 0},
  };
  for (const Case& c : cases) {
    // Spare space is halved and rounded down: 100x40 gives left (100 - 80) / 2 = 10 and top (40 -
    // 25) / 2 = 7. The screen then takes window rows 8 to 32, and the hint goes on row 33. With no
    // spare row below, the hint row is 0.
    const View v = View::forWindow(c.cols, c.rows);
    const std::string at = std::to_string(c.cols) + "x" + std::to_string(c.rows);
    EXPECT_EQ(v.fits(), c.fits) << at;
    // For a window that does not fit, only fits() is checked; the zeros in those table rows are
    // fillers.
    if (!c.fits) continue;
    EXPECT_EQ(v.dropsRow, c.drops) << at;
    EXPECT_EQ(v.left, c.left) << at;
    EXPECT_EQ(v.top, c.top) << at;
    EXPECT_EQ(v.hintRow(), c.hint) << at;
  }
}

TEST(View, WindowAndTextPositionsMapBothWays) {
  for (const auto& [cols, rows] : {std::pair{80, 25}, {80, 24}, {100, 40}, {81, 26}}) {
    const View v = View::forWindow(cols, rows);
    const std::string at = std::to_string(cols) + "x" + std::to_string(rows);
    int shown = 0;
    for (int r = 1; r <= 25; ++r) {
      const int w = v.windowRow(r);
      if (w == 0) continue;
      ++shown;
      EXPECT_GE(w, 1) << at;
      EXPECT_LE(w, rows) << at;
      EXPECT_EQ(v.textRow(w), r) << at << " row " << r;
    }
    EXPECT_EQ(shown, rows == 24 ? 24 : 25) << at;
    EXPECT_EQ(v.textCol(v.windowCol(1)), 1) << at;
    EXPECT_EQ(v.textCol(v.windowCol(80)), 80) << at;
    // The margins and the hint row are outside the screen.
    EXPECT_EQ(v.textCol(v.left), 0) << at;
    // With left = 10 the screen covers window columns 11 to 90, so 10 and 91 are the nearest
    // columns outside it.
    EXPECT_EQ(v.textCol(v.left + 81), 0) << at;
    if (v.hintRow() != 0) {
      EXPECT_EQ(v.textRow(v.hintRow()), 0) << at;
    }
  }
  const View small = View::forWindow(80, 24);
  EXPECT_EQ(small.windowRow(1), 0);   // the blank top row is the one left out
  EXPECT_EQ(small.windowRow(25), 24);  // the status line stays at the bottom
  EXPECT_EQ(small.textRow(1), 2);
}

TEST(TooSmallNotice, ThreeCentredLinesCutToTheWindow) {
  const std::vector<NoticeLine> at60x20 = tooSmallNotice(60, 20);
  ASSERT_EQ(at60x20.size(), 3u);
  EXPECT_EQ(at60x20[0].text, "kova needs a terminal of at least 80x24");
  // Notice rows and columns count from 0, unlike View's window rows. The first text has 39
  // characters, so its column is (60 - 39) / 2 = 10.
  EXPECT_EQ(at60x20[0].row, 9);
  EXPECT_EQ(at60x20[0].col, 10);
  EXPECT_EQ(at60x20[1].text, "this one is 60x20");
  EXPECT_EQ(at60x20[1].row, 10);
  EXPECT_EQ(at60x20[1].col, 21);
  EXPECT_EQ(at60x20[2].text, "Ctrl-C: leave");
  EXPECT_EQ(at60x20[2].row, 11);
  EXPECT_EQ(at60x20[2].col, 23);
  // Narrower than the text: cut, from the first column; one row: the first line only.
  const std::vector<NoticeLine> at20x1 = tooSmallNotice(20, 1);
  ASSERT_EQ(at20x1.size(), 1u);
  EXPECT_EQ(at20x1[0].text, "kova needs a termina");
  EXPECT_EQ(at20x1[0].row, 0);
  EXPECT_EQ(at20x1[0].col, 0);
}

}  // namespace
}  // namespace kova
