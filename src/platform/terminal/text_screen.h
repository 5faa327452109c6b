// The program's video memory: 80x25 cells of code page 437 character and attribute, cursor, cursor shape.
#pragma once

#include <array>
#include <cstdint>

namespace kova {

enum class CursorShape : std::uint8_t { Hidden, Small, Big };

// Laid out as colour text memory: cell (col,row) at byte ((row-1)*80 + col-1)*2, character first.
// Direct video writes and console writes both land here; a terminal back end presents it.
struct TextScreen {
  static constexpr int kCols = 80;
  static constexpr int kRows = 25;
  static constexpr int kCells = kCols * kRows;
  static constexpr int kBytes = kCells * 2;

  using Cells = std::array<std::uint8_t, kBytes>;
  Cells mem{};
  int cursorX = 1;  // column 1..80
  int cursorY = 1;  // row 1..25
  CursorShape shape = CursorShape::Small;
  // Raised by every write into `mem`; code that writes `mem` directly calls touch(). Lets a
  // progress line know that nobody has written over it since its last rewrite.
  std::uint32_t serial = 0;

  TextScreen() { clear(0x07); }

  static constexpr int offset(int col, int row) { return ((row - 1) * kCols + (col - 1)) * 2; }
  std::uint8_t ch(int col, int row) const { return mem[offset(col, row)]; }
  std::uint8_t attr(int col, int row) const { return mem[offset(col, row) + 1]; }
  void touch() { ++serial; }
  void put(int col, int row, std::uint8_t c, std::uint8_t a) {
    touch();
    mem[offset(col, row)] = c;
    mem[offset(col, row) + 1] = a;
  }
  void clear(std::uint8_t a) {
    touch();
    for (int i = 0; i < kBytes; i += 2) {
      mem[i] = ' ';
      mem[i + 1] = a;
    }
  }
};

}  // namespace kova
