/*
 * Turns a terminal's colour abilities into a drawing table for DOS attribute bytes. The mode
 * picked from the colour and pair counts shapes a plan, and both the pair definitions and the 256
 * looks take their numbers from that plan's pairOf, so they agree.
 */
#include "platform/terminal/color_pairs.h"

#include "platform/terminal/direct_paint.h"

namespace kova {

ColorMode colorModeFor(bool hasColors, int colors, int colorPairs) {
  if (!hasColors) return ColorMode::Mono;
  // Each foreground needs a pair on each of 8 backgrounds: 16 * 8 = 128, or 8 * 8 = 64 below.
  if (colors >= 16 && colorPairs >= 128) return ColorMode::Sixteen;
  if (colors >= 8 && colorPairs >= 64) return ColorMode::Eight;
  return ColorMode::Mono;
}

PairPlan planPairs(ColorMode mode, int colorPairs) {
  PairPlan p;
  p.mode = mode;
  p.foregrounds = mode == ColorMode::Sixteen ? 16 : 8;
  // With exactly 64 pairs the valid numbers are 0 to 63, so numbering from 1 would run one past
  // the end.
  p.usePairZero = mode != ColorMode::Mono && colorPairs <= p.foregrounds * 8;
  return p;
}

int PairPlan::pairOf(int dosFg, int dosBg) const {
  constexpr int kGreyOnBlack = 7;
  // White (15) on blue (1) with 16 foregrounds: 1 * 16 + 15 = 31, hence pair 32 when pair 0 is
  // left alone.
  const int p = dosBg * foregrounds + dosFg;
  if (!usePairZero) return p + 1;
  if (p == kGreyOnBlack) return 0;
  if (p == 0) return kGreyOnBlack;
  return p;
}

std::vector<PairColors> pairDefinitions(const PairPlan& plan) {
  std::vector<PairColors> defs;
  if (plan.mode == ColorMode::Mono) return defs;
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < plan.foregrounds; ++fg) {
      const int p = plan.pairOf(fg, bg);
      if (p != 0) defs.push_back({static_cast<short>(p), static_cast<short>(dosToAnsi(fg)), static_cast<short>(dosToAnsi(bg))});
    }
  }
  return defs;
}

std::array<CellLook, 256> cellLooks(const PairPlan& plan) {
  std::array<CellLook, 256> looks{};
  for (int a = 0; a < 256; ++a) {
    const int fg = a & 0x0F;
    // Bit 7 is blink, not a bright background: 0x9E is colour 14 on 1, blinking.
    const int bg = (a >> 4) & 0x07;
    CellLook& look = looks[static_cast<std::size_t>(a)];
    look.blink = (a & 0x80) != 0;
    switch (plan.mode) {
      case ColorMode::Sixteen:
        look.pair = static_cast<short>(plan.pairOf(fg, bg));
        break;
      case ColorMode::Eight:
        // Colour 14 takes the pair of colour 6 and adds bold.
        look.pair = static_cast<short>(plan.pairOf(fg & 7, bg));
        look.bold = (fg & 8) != 0;
        break;
      case ColorMode::Mono:
        look.reverse = bg != 0;
        look.bold = (fg & 8) != 0;
        look.underline = bg == 0 && (fg & 7) == 1;
        break;
    }
  }
  return looks;
}

}  // namespace kova
