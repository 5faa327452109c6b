/*
 * Turns strings into character and attribute pairs, copies them to the console's text screen, and
 * maps cursor start lines to shapes.
 */
#include "video/video.h"

#include <cstring>

namespace kova {

int queryVideoMode(Console& crt) { return crt.terminalColors() >= 8 ? 3 : 7; }

Video::Video(Console& crt, int videoMode) : crt_(crt) {
  Stype = videoMode == 7 ? ScreenType::Mono : ScreenType::Color;
}

void Video::ShowScreen(const ScreenChars* Source, std::size_t videoCell, std::uint16_t Length) {
  // No retrace to wait for on a terminal: both adapter kinds take the block copy.
  if (Length == 0) return;
  // The cells go over as a plain byte pointer, so padding between the pairs would shift them.
  static_assert(sizeof(ScreenChars) == 2);
  crt_.screen().copyCells(videoCell, &Source->ch, Length);
}

void Video::XYstring(std::uint8_t x, std::uint8_t y, const Str255& s, std::uint8_t fg, std::uint8_t bg) {
  if (s.empty() || x > 80 || x < 1 || y > 25 || y < 1) return;
  // Background takes the high four bits: fg 7 on bg 1 gives 0x17.
  auto b = static_cast<std::uint8_t>((bg << 4) | fg);
  ScreenChars SA[255];
  // Sets both bytes of each cell; the loop then replaces only the characters.
  std::memset(SA, b, sizeof SA);
  std::size_t n = s.length();
  for (std::size_t i = 0; i < n; ++i) SA[i].ch = s.chars[i];
  // Cells count from 0: column 5, row 2 gives 84.
  std::size_t offset = static_cast<std::size_t>((y - 1) * 80 + (x - 1));
  ShowScreen(SA, offset, static_cast<std::uint16_t>(n));
}

void Video::setCursor(std::uint8_t ch) {
  CursorShape shape;
  if (ch & 0x20) {
    shape = CursorShape::Hidden;
  } else if (ch == 0) {
    shape = CursorShape::Big;
  } else {
    shape = CursorShape::Small;
  }
  crt_.setCursorShape(shape);
}

void Video::CursorOff() { setCursor(0x20); }
// Both values are nonzero with bit 5 clear, so either adapter gets Small.
void Video::CursorSmall() { setCursor(Stype == ScreenType::Mono ? 0x0C : 0x06); }
void Video::CursorBig() { setCursor(0x00); }

}  // namespace kova
