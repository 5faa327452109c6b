// The one comparison of two screens: which runs of cells both back ends send.
#include "platform/terminal/cell_diff.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace kova {
namespace {

// Rows and columns count from 1 and last is inclusive, so a single changed cell at column 10 has
// first and last both 10.
struct Changed {
  int row, first, last;
  bool operator==(const Changed&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so a failed comparison prints "row 5 10..12"
// instead of raw bytes.
void PrintTo(const Changed& c, std::ostream* os) { *os << "row " << c.row << " " << c.first << ".." << c.last; }

std::vector<Changed> runsOf(const TextScreen::Cells* before, const TextScreen& after) {
  std::vector<Changed> runs;
  forEachChangedRun(before, after.cells(), [&](int row, int first, int last) { runs.push_back({row, first, last}); });
  return runs;
}

struct DiffCase {
  const char* what;
  std::vector<std::pair<int, int>> chars;  // (col, row) given another character
  std::vector<std::pair<int, int>> attrs;  // (col, row) given another attribute
  std::vector<Changed> want;
};

TEST(CellDiff, GivesEveryRunOfChangedCellsAndNoOther) {
  const DiffCase cases[] = {
      {"nothing changed", {}, {}, {}},
      {"one character", {{10, 5}}, {}, {{5, 10, 10}}},
      {"one attribute", {}, {{10, 5}}, {{5, 10, 10}}},
      {"a run of both", {{10, 5}, {11, 5}}, {{12, 5}}, {{5, 10, 12}}},
      {"two runs on a row", {{1, 7}, {2, 7}, {79, 7}, {80, 7}}, {}, {{7, 1, 2}, {7, 79, 80}}},
      {"the first and the last cell", {{1, 1}, {80, 25}}, {}, {{1, 1, 1}, {25, 80, 80}}},
      {"rows top to bottom", {{40, 20}, {40, 3}}, {}, {{3, 40, 40}, {20, 40, 40}}},
  };
  // The fill gives neighbouring columns different letters, from 'a' to 'z' only, so putting 'Z' is
  // a real change in whichever cell a case picks. In the same way 0x17 differs from the 0x4E used
  // for attributes.
  TextScreen before;
  for (int row = 1; row <= TextScreen::kRows; ++row)
    for (int col = 1; col <= TextScreen::kCols; ++col) before.put(col, row, static_cast<std::uint8_t>('a' + col % 26), 0x17);
  for (const DiffCase& c : cases) {
    SCOPED_TRACE(c.what);
    TextScreen after = before;
    // The old attribute is put back with the new character, so a run reported here comes from the
    // character alone; the next loop does the reverse.
    for (auto [col, row] : c.chars) after.put(col, row, 'Z', after.attr(col, row));
    for (auto [col, row] : c.attrs) after.put(col, row, after.ch(col, row), 0x4E);
    // Vector equality also checks order: rows ascend even where a case lists row 20 before row 3.
    EXPECT_EQ(runsOf(&before.cells(), after), c.want);
  }
}

// A null before means that nothing is known of what is shown, so even a blank screen must give 25
// runs of 1..80, with no cell skipped as unchanged.
TEST(CellDiff, UnknownContentsAreEveryRowWhole) {
  const std::vector<Changed> runs = runsOf(nullptr, TextScreen{});
  ASSERT_EQ(runs.size(), static_cast<std::size_t>(TextScreen::kRows));
  for (int row = 1; row <= TextScreen::kRows; ++row) EXPECT_EQ(runs[static_cast<std::size_t>(row - 1)], (Changed{row, 1, 80}));
}

}  // namespace
}  // namespace kova
