#include "platform/terminal/color_pairs.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>


namespace kova {
namespace {

// The terminal's number for each DOS colour: red and blue change places.
constexpr int kAnsiOf[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

TEST(ColorPairs, ModeFollowsColoursAndPairs) {
  struct Case {
    bool has;
    int colors, pairs;
    ColorMode want;
  };
  const Case cases[] = {
      {false, 256, 32767, ColorMode::Mono},   {true, 256, 32767, ColorMode::Sixteen},
      {true, 16, 128, ColorMode::Sixteen},    {true, 16, 64, ColorMode::Eight},
      {true, 8, 64, ColorMode::Eight},        {true, 8, 32, ColorMode::Mono},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(colorModeFor(c.has, c.colors, c.pairs), c.want) << c.colors << " colours, " << c.pairs << " pairs";
  }
}

// Every attribute byte, drawn through its pair, shows the DOS colours it names: a wrong colour
// index or pair number anywhere shows up here.
TEST(ColorPairs, EveryAttributeDrawsInItsOwnColours) {
  struct Case {
    ColorMode mode;
    int pairs;
  };
  for (const Case& c : {Case{ColorMode::Sixteen, 32767}, Case{ColorMode::Sixteen, 128}, Case{ColorMode::Eight, 64},
                        Case{ColorMode::Eight, 256}}) {
    const PairPlan plan = planPairs(c.mode, c.pairs);
    std::map<short, std::pair<short, short>> defined;
    if (plan.usePairZero) defined[0] = {7, 0};  // declared as the terminal's defaults
    for (const PairColors& p : pairDefinitions(plan)) {
      EXPECT_GT(p.pair, 0);
      EXPECT_LT(p.pair, c.pairs);
      EXPECT_TRUE(defined.emplace(p.pair, std::pair{p.fg, p.bg}).second) << "pair " << p.pair << " defined twice";
    }
    const auto looks = cellLooks(plan);
    for (int a = 0; a < 256; ++a) {
      const int fg = a & 0x0F, bg = (a >> 4) & 7;
      const CellLook& look = looks[static_cast<std::size_t>(a)];
      ASSERT_TRUE(defined.count(look.pair)) << "attribute " << a;
      const auto [pf, pb] = defined[look.pair];
      // With eight colours a bright foreground is its dim colour in bold.
      EXPECT_EQ(pf + (look.bold ? 8 : 0), kAnsiOf[fg]) << "attribute " << a;
      EXPECT_EQ(pb, kAnsiOf[bg]) << "attribute " << a;
      EXPECT_EQ(look.blink, (a & 0x80) != 0) << "attribute " << a;
    }
  }
}

TEST(ColorPairs, MonochromeLooksAsTheAdapterShowsIt) {
  const auto looks = cellLooks(planPairs(ColorMode::Mono, 0));
  struct Case {
    std::uint8_t attr;
    bool bold, reverse, underline;
  };
  const Case cases[] = {
      {0x07, false, false, false}, {0x0F, true, false, false}, {0x70, false, true, false},
      {0x01, false, false, true},  {0x1F, true, true, false},
  };
  for (const Case& c : cases) {
    const CellLook& l = looks[c.attr];
    EXPECT_EQ(l.bold, c.bold) << int(c.attr);
    EXPECT_EQ(l.reverse, c.reverse) << int(c.attr);
    EXPECT_EQ(l.underline, c.underline) << int(c.attr);
  }
}

}  // namespace
}  // namespace kova
