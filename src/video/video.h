// The video unit: adapter kind, direct writes of cell runs into the text screen, cursor shapes.
#pragma once

#include <cstdint>

#include "platform/bstring.h"
#include "platform/terminal/console.h"

namespace kova {

enum class ScreenType : std::uint8_t { Mono = 0, Color = 1 };

// One cell of text memory: the character, then its attribute.
struct ScreenChars {
  std::uint8_t ch;
  std::uint8_t at;
};

// The mode our terminal reports for the adapter query: 7 (monochrome text) when it has fewer than
// eight colours, else 3.
int queryVideoMode(Console& crt);

// Direct video output onto the console's text screen.
class Video {
 public:
  // The unit's start-up: decides the adapter kind from the video mode.
  Video(Console& crt, int videoMode);

  ScreenType Stype = ScreenType::Color;

  // Copies `Length` cells from `Source` to the text screen from cell `videoCell` (0-based).
  // Cells past the last one of the screen are dropped.
  void ShowScreen(const ScreenChars* Source, std::size_t videoCell, std::uint16_t Length);
  // Writes `s` at column x, row y in fg on bg; not clipped at the row's end. Nothing happens for
  // an empty string or a start off the screen.
  void XYstring(std::uint8_t x, std::uint8_t y, const Str255& s, std::uint8_t fg, std::uint8_t bg);

  void CursorOff();
  void CursorSmall();
  void CursorBig();

 private:
  // The shape that the cursor start line `ch` gives: bit 5 hides the cursor, line 0 makes it a block.
  void setCursor(std::uint8_t ch);
  Console& crt_;
};

}  // namespace kova
