// How the sixteen DOS colours become curses colour pairs and attributes on a given terminal.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kova {

// What the terminal can show: sixteen foregrounds, eight (bright ones as bold), or none.
enum class ColorMode { Mono, Eight, Sixteen };

ColorMode colorModeFor(bool hasColors, int colors, int colorPairs);

// Which pair number each DOS foreground and background get.
struct PairPlan {
  ColorMode mode = ColorMode::Mono;
  int foregrounds = 8;  // DOS foregrounds with a pair of their own
  // Pair 0 cannot be defined, only declared as the terminal's defaults. With room to spare every
  // combination gets a pair from 1 up; with exactly enough (xterm: 64), light grey on black, the
  // most common one, becomes pair 0 and black on black takes its number.
  bool usePairZero = false;

  int pairOf(int dosFg, int dosBg) const;
};

PairPlan planPairs(ColorMode mode, int colorPairs);

// One pair to define, in ANSI (terminfo) colour numbers.
struct PairColors {
  short pair, fg, bg;
};
// Every pair the plan uses but pair 0, which assume_default_colors() declares.
std::vector<PairColors> pairDefinitions(const PairPlan& plan);

// How a DOS attribute byte is drawn.
struct CellLook {
  short pair = 0;
  bool bold = false, blink = false, reverse = false, underline = false;
};
// Indexed by the attribute byte. Monochrome looks as a monochrome adapter shows it: a light
// background is inverse video, bright is bold, blue on black is underlined.
std::array<CellLook, 256> cellLooks(const PairPlan& plan);

}  // namespace kova
