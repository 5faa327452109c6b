// The program's video memory: 80x25 cells of code page 437 character and attribute, cursor, cursor shape.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kova {

enum class CursorShape : std::uint8_t { Hidden, Small, Big };

// Laid out as colour text memory: cell (col,row) at byte ((row-1)*80 + col-1)*2, character first.
// Console writes, direct video writes and screen images all land here, and a terminal back end
// presents it. The cells are written only through the calls below, each of which counts the write
// (serial), so a progress line can tell that nobody has written over it since its last rewrite.
class TextScreen {
 public:
  // Cells, cursor and cursor shape alike (the serial aside: it counts writes, not what they left).
  friend bool sameScreen(const TextScreen& a, const TextScreen& b) {
    return a.cursorX == b.cursorX && a.cursorY == b.cursorY && a.shape == b.shape && a.mem_ == b.mem_;
  }
  static constexpr int kCols = 80;
  static constexpr int kRows = 25;
  static constexpr int kCells = kCols * kRows;
  static constexpr int kBytes = kCells * 2;
  // Rows 1 to 24: what a screen image covers. Row 25 is the status line, which keeps whatever
  // was last written there.
  static constexpr int kImageCells = (kRows - 1) * kCols;

  using Cells = std::array<std::uint8_t, kBytes>;
  int cursorX = 1;  // column 1..80
  int cursorY = 1;  // row 1..25
  CursorShape shape = CursorShape::Small;

  TextScreen() { clear(0x07); }

  static constexpr int cell(int col, int row) { return (row - 1) * kCols + (col - 1); }
  static constexpr int offset(int col, int row) { return cell(col, row) * 2; }
  const Cells& cells() const { return mem_; }
  std::uint8_t ch(int col, int row) const { return mem_[offset(col, row)]; }
  std::uint8_t attr(int col, int row) const { return mem_[offset(col, row) + 1]; }
  // Changes with every write into the cells.
  std::uint32_t serial() const { return serial_; }

  void put(int col, int row, std::uint8_t c, std::uint8_t a) {
    touch();
    mem_[offset(col, row)] = c;
    mem_[offset(col, row) + 1] = a;
  }
  // `n` characters from (col,row) on, all in attribute `a`; they must fit on the row.
  void putText(int col, int row, const char* text, std::size_t n, std::uint8_t a) {
    touch();
    std::uint8_t* p = mem_.data() + offset(col, row);
    for (std::size_t i = 0; i < n; ++i) {
      p[2 * i] = static_cast<std::uint8_t>(text[i]);
      p[2 * i + 1] = a;
    }
  }
  // `n` cells of character and attribute bytes, laid out as the cells are, from cell `first` (0 the
  // top left) on; what would pass the last cell is dropped.
  void copyCells(std::size_t first, const std::uint8_t* pairs, std::size_t n) {
    if (first >= static_cast<std::size_t>(kCells)) return;
    if (n > kCells - first) n = kCells - first;
    touch();
    std::memcpy(mem_.data() + first * 2, pairs, n * 2);
  }
  // Rows 2 to 25 up one; the last row blank in attribute `a`.
  void scrollUp(std::uint8_t a) {
    touch();
    std::memmove(mem_.data(), mem_.data() + kCols * 2, (kRows - 1) * kCols * 2);
    for (int i = offset(1, kRows); i < kBytes; i += 2) {
      mem_[i] = ' ';
      mem_[i + 1] = a;
    }
  }
  void clear(std::uint8_t a) {
    touch();
    for (int i = 0; i < kBytes; i += 2) {
      mem_[i] = ' ';
      mem_[i + 1] = a;
    }
  }

 private:
  void touch() { ++serial_; }

  Cells mem_{};
  std::uint32_t serial_ = 0;
};

}  // namespace kova
