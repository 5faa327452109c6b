// The one comparison of the screen the terminal shows with the next: both back ends turn only the
// runs it finds into bytes.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/terminal/text_screen.h"

namespace kova {

// Calls `run(row, first, last)` for every run of cells (columns first to last of text row `row`)
// that differs between `before` and `after`, rows top to bottom and runs left to right; with
// `before` null (the terminal's contents unknown) every row is one run. A row whose cells are all
// equal costs one comparison of its 160 bytes: a key changes a row or two of the 25.
template <class Run>
void forEachChangedRun(const TextScreen::Cells* before, const TextScreen::Cells& after, Run&& run) {
  constexpr int kRowBytes = TextScreen::kCols * 2;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    if (before == nullptr) {
      run(row, 1, TextScreen::kCols);
      continue;
    }
    const std::uint8_t* b = before->data() + TextScreen::offset(1, row);
    const std::uint8_t* a = after.data() + TextScreen::offset(1, row);
    if (std::memcmp(b, a, kRowBytes) == 0) continue;
    auto same = [&](int col) { return b[2 * (col - 1)] == a[2 * (col - 1)] && b[2 * col - 1] == a[2 * col - 1]; };
    for (int col = 1; col <= TextScreen::kCols;) {
      if (same(col)) {
        ++col;
        continue;
      }
      const int first = col;
      while (col <= TextScreen::kCols && !same(col)) ++col;
      run(row, first, col - 1);
    }
  }
}

}  // namespace kova
