// Compile-time painter for 80x25 colour text-mode screen images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "screens/screens.h"

namespace kova {

// Code page 437 bytes of the frame and panel characters. Images hold these bytes, never UTF-8.
namespace cp437 {
inline constexpr std::uint8_t kVertical = 179;     // │
inline constexpr std::uint8_t kTopRight = 191;     // ┐
inline constexpr std::uint8_t kBottomLeft = 192;   // └
inline constexpr std::uint8_t kHorizontal = 196;   // ─
inline constexpr std::uint8_t kBottomRight = 217;  // ┘
inline constexpr std::uint8_t kTopLeft = 218;      // ┌
inline constexpr std::uint8_t kLeftHalf = 221;     // ▌
inline constexpr std::uint8_t kRightHalf = 222;    // ▐
inline constexpr std::uint8_t kMiddleDot = 250;    // ·
inline constexpr std::uint8_t kSquare = 254;       // ■
}  // namespace cp437

// One run of an attribute over the columns first..last of a row.
struct AttrRun {
  int first;
  int last;
  std::uint8_t attr;
};

// Paints a ScreenImage cell by cell during constant evaluation. Rows and columns count from 1, as on
// screen. Every cell starts as a blank with attribute 0, which no screen uses; an attribute may be
// set only once per cell, so overlapping runs and, through everyCellColoured, forgotten cells both
// fail the build instead of showing up as wrong colours on the operator's screen.
class ImageBuilder {
 public:
  static constexpr int kWidth = 80;
  static constexpr int kDepth = 25;

  constexpr ImageBuilder() {
    for (std::size_t i = 0; i < cells_.size(); i += 2) {
      cells_[i] = ' ';
      cells_[i + 1] = kUncoloured;
    }
  }

  // Characters of `s` from column `col` on, one byte per cell.
  constexpr ImageBuilder& text(int row, int col, std::string_view s) {
    for (char c : s) {
      cells_[offset(row, col)] = static_cast<std::uint8_t>(c);
      ++col;
    }
    return *this;
  }

  constexpr ImageBuilder& put(int row, int col, std::uint8_t ch) {
    cells_[offset(row, col)] = ch;
    return *this;
  }

  // The character `ch` in columns c1..c2.
  constexpr ImageBuilder& repeat(int row, int c1, int c2, std::uint8_t ch) {
    checkSpan(c1, c2);
    for (int col = c1; col <= c2; ++col) put(row, col, ch);
    return *this;
  }

  constexpr ImageBuilder& attr(int row, int col, std::uint8_t a) { return attr(row, col, col, a); }

  constexpr ImageBuilder& attr(int row, int c1, int c2, std::uint8_t a) {
    checkSpan(c1, c2);
    if (a == kUncoloured) throw "attribute 0 marks an unpainted cell";
    for (int col = c1; col <= c2; ++col) {
      std::uint8_t& cell = cells_[offset(row, col) + 1];
      if (cell != kUncoloured) throw "cell coloured twice: overlapping attribute runs";
      cell = a;
    }
    return *this;
  }

  // Consecutive attribute runs of one row, written as in a row table: {first, last, attribute}.
  constexpr ImageBuilder& runs(int row, std::initializer_list<AttrRun> list) {
    int expectedFirst = -1;
    for (const AttrRun& run : list) {
      if (expectedFirst != -1 && run.first != expectedFirst) throw "attribute runs must follow each other";
      attr(row, run.first, run.last, run.attr);
      expectedFirst = run.last + 1;
    }
    return *this;
  }

  constexpr const ScreenImage& image() const { return cells_; }

 private:
  static constexpr std::uint8_t kUncoloured = 0x00;

  static constexpr std::size_t offset(int row, int col) {
    if (row < 1 || row > kDepth || col < 1 || col > kWidth) throw "cell outside the 80x25 screen";
    return static_cast<std::size_t>(((row - 1) * kWidth + (col - 1)) * 2);
  }

  static constexpr void checkSpan(int c1, int c2) {
    if (c1 > c2) throw "empty column span";
  }

  ScreenImage cells_{};
};

// True when no cell of the image kept the builder's "not yet coloured" attribute.
constexpr bool everyCellColoured(const ScreenImage& image) {
  for (std::size_t i = 1; i < image.size(); i += 2) {
    if (image[i] == 0x00) return false;
  }
  return true;
}

// Character and attribute byte of the cell at column `col`, row `row` (from 1).
struct ImageCell {
  std::uint8_t ch;
  std::uint8_t attr;
};

constexpr ImageCell cellOf(const ScreenImage& image, int col, int row) {
  const auto at = static_cast<std::size_t>(((row - 1) * ImageBuilder::kWidth + (col - 1)) * 2);
  return {image[at], image[at + 1]};
}

}  // namespace kova
