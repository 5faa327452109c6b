// The terminal as libvterm sees it, and the fewest bytes that take it from one screen to another.
#pragma once

#include <vterm.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace kova::bench {

// What an SGR sequence sets: palette colours (-1 the terminal's default) and the attributes.
struct Pen {
  int fg = -1, bg = -1;
  bool bold = false, underline = false, blink = false, reverse = false;
  bool operator==(const Pen&) const = default;
};

struct ScreenCell {
  std::uint32_t ch = ' ';
  Pen pen;
  bool operator==(const ScreenCell&) const = default;
};

struct ScreenState {
  static constexpr int kRows = 25, kCols = 80;
  std::array<ScreenCell, kRows * kCols> cells{};
  int row = 1, col = 1;  // cursor, 1-based
  bool cursorVisible = true;
  Pen pen;  // the pen the next character would be written with
};

// An 80x25 terminal fed with a program's output.
class VirtualTerminal {
 public:
  VirtualTerminal();
  ~VirtualTerminal();
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  void feed(std::string_view bytes);
  ScreenState snapshot() const;

 private:
  static int onTermProp(VTermProp prop, VTermValue* val, void* user);
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  bool cursorVisible_ = true;
};

// The bytes needed to redraw just the cells that differ between `from` and `to` and to leave the
// cursor where `to` has it: for each changed cell, the cheapest cursor move to it (CUP, CUF/CUB,
// CR, LF, or writing the unchanged cells in between again), an SGR setting only what changes
// (or a reset and what is needed, whichever is shorter) and the UTF-8 of its character.
long minimalUpdateBytes(const ScreenState& from, const ScreenState& to);

// The number of cells that differ.
int changedCells(const ScreenState& from, const ScreenState& to);

}  // namespace kova::bench
