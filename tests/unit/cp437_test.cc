/*
 * Checks the tables that tie the 256 bytes of code page 437 to Unicode, UTF-8, plain ASCII and the
 * terminal's alternate character set. The expected glyphs are written as literal text and decoded
 * by a small helper, so the tables are compared with something readable rather than with a copy of
 * themselves. The way back from Unicode is tested separately, because several code points can lead
 * to one byte and many lead to none. The last tests cover the fallbacks for terminals that cannot
 * show the real glyphs.
 */
#include "platform/terminal/cp437.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kova {
namespace {

std::string codePoint(char32_t c) {
  char buf[16];
  // At least four hex digits, more where needed: the largest 32-bit value takes ten characters and
  // the terminator, which fits in 16.
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

// Code points of a UTF-8 literal (the test's own small decoder, enough for valid text).
std::vector<char32_t> codePoints(std::string_view utf8) {
  std::vector<char32_t> r;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    // The lead byte alone gives the length. A stray continuation byte would be counted as a lead,
    // and a cut-off sequence would be read past the end, so the text must be valid and complete.
    int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    // Each continuation byte adds six bits: for é, 0xC3 0xA9, the lead leaves 3, and (3 << 6) |
    // 0x29 is 0xE9.
    for (int k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    r.push_back(c);
    i += static_cast<std::size_t>(len);
  }
  return r;
}

// The glyphs as a reader sees them on a PC screen, written out as text rather than numbers.
constexpr std::string_view kPictureGlyphs = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";  // 1-31
// Position in the string is the byte minus 128, so no glyph may be added, dropped or moved. The
// last one, for byte 255, is a no-break space, written as an escape because it can't be told from
// a blank.
constexpr std::string_view kUpperHalf =                                            // 128-255
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
    "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

TEST(Cp437Test, EveryByteShowsItsPcGlyph) {
  const std::vector<char32_t> pictures = codePoints(kPictureGlyphs);
  const std::vector<char32_t> upper = codePoints(kUpperHalf);
  // The sizes are asserted first, since the loop indexes both lists without a check.
  ASSERT_EQ(pictures.size(), 31u);
  ASSERT_EQ(upper.size(), 128u);
  for (int b = 0; b < 256; ++b) {
    char32_t want;
    if (b == 0) {
      want = U' ';
    } else if (b < 32) {
      want = pictures[static_cast<std::size_t>(b - 1)];
    } else if (b < 127) {
      want = static_cast<char32_t>(b);
    } else if (b == 127) {
      want = U'⌂';
    } else {
      want = upper[static_cast<std::size_t>(b - 128)];
    }
    // Compared as text so that a failure shows U+2502 and the like instead of a bare number.
    EXPECT_EQ(codePoint(cp437ToUnicode(static_cast<std::uint8_t>(b))), codePoint(want))
        << "byte " << b;
  }
}

// The UTF-8 of every byte, against the glyphs written out above as the compiler encodes them.
TEST(Cp437Test, EveryByteInUtf8IsItsGlyphAsText) {
  // The pieces must follow byte order: a space for byte 0, pictures for 1 to 31, ASCII up to 126,
  // the house for 127, then the upper half.
  std::string want = " " + std::string(kPictureGlyphs);
  for (int b = 32; b < 127; ++b) want.push_back(static_cast<char>(b));
  want += "⌂" + std::string(kUpperHalf);
  std::string got;
  for (int b = 0; b < 256; ++b) {
    const Utf8Glyph& g = cp437Utf8(static_cast<std::uint8_t>(b));
    got.append(g.bytes.data(), g.size);
    // The bytes end in a zero just behind size, so a glyph can also be used as a C string.
    EXPECT_EQ(g.bytes[g.size], '\0') << "byte " << b;
  }
  EXPECT_EQ(got, want);
}

TEST(Cp437Test, GlyphsOfTheScreenMapBackToTheirBytes) {
  // Starts at 1 because byte 0 is shown as a space, and a space maps back to 32.
  for (int b = 1; b < 256; ++b) {
    const char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(b));
    EXPECT_EQ(unicodeToCp437(glyph), b) << "byte " << b << " glyph " << codePoint(glyph);
  }
}

TEST(Cp437Test, AsciiAndControlCharactersMapToThemselves) {
  // Values below 32 are accepted as control codes as well as through their pictures: U+0001 and ☺
  // both give 1.
  for (char32_t c = 0; c < 128; ++c) {
    EXPECT_EQ(unicodeToCp437(c), static_cast<int>(c)) << codePoint(c);
  }
}

TEST(Cp437Test, UnicodeLookups) {
  struct Case {
    char32_t in;
    int want;
  };
  // -1 means that the code page has no such character. That includes U+0080 and U+009B, which must
  // not pass as the bytes of the same value, and numbers beyond U+10FFFF, which must not index
  // outside a table.
  const Case cases[] = {
      {U'é', 130},    {U'░', 176},    {U'▒', 177},    {U'▓', 178},    {U'·', 250},
      {U'∙', 249},    {U'■', 254},    {0x00A0, 255},  {U'☺', 1},      {U'⌂', 127},
      {U'β', 225},    {U'μ', 230},    {0x2126, 234},  // look-alikes typed for ß, µ, Ω
      {U'€', -1},     {U'ø', -1},     {U'中', -1},     {0x0080, -1},   {0x009B, -1},
      {0xFFFD, -1},   {0x1F600, -1},  {0x10FFFF, -1}, {0x110000, -1}, {0xFFFFFFFF, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unicodeToCp437(c.in), c.want) << codePoint(c.in);
  }
}

TEST(Cp437Test, AsciiStandIns) {
  struct Case {
    std::uint8_t in;
    char want;
  };
  // Accented letters lose their accent, shades and the full block become '#', and single and
  // double lines share '-', '|' and '+'.
  const Case cases[] = {
      {0, ' '},   {'A', 'A'}, {'~', '~'}, {130, 'e'}, {128, 'C'}, {142, 'A'}, {164, 'n'},
      {176, '#'}, {177, '#'}, {178, '#'}, {219, '#'}, {196, '-'}, {205, '-'}, {179, '|'},
      {186, '|'}, {218, '+'}, {197, '+'}, {188, '+'}, {249, '.'}, {250, '.'}, {254, '*'},
      {255, ' '}, {16, '>'},  {17, '<'},  {24, '^'},  {25, 'v'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437Ascii(c.in), c.want) << "byte " << int{c.in};
  }
  // Whatever the byte, the stand-in is a printable ASCII character.
  for (int b = 0; b < 256; ++b) {
    const char c = cp437Ascii(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << "byte " << b << " gives " << int{c};
  }
}

TEST(Cp437Test, AlternateCharsetLetters) {
  struct Case {
    std::uint8_t in;
    int want;
  };
  // The letters select line-drawing glyphs in the terminal's alternate set, which has single lines
  // only, so 196 and 205 both give 'q'. 0 means no counterpart, and the caller needs another way
  // to draw the byte.
  const Case cases[] = {
      {196, 'q'}, {205, 'q'}, {179, 'x'}, {186, 'x'}, {218, 'l'}, {201, 'l'}, {191, 'k'},
      {187, 'k'}, {192, 'm'}, {200, 'm'}, {217, 'j'}, {188, 'j'}, {195, 't'}, {204, 't'},
      {180, 'u'}, {185, 'u'}, {194, 'w'}, {203, 'w'}, {193, 'v'}, {202, 'v'}, {197, 'n'},
      {206, 'n'}, {176, 'a'}, {177, 'a'}, {178, 'a'}, {219, '0'}, {250, '~'}, {254, '~'},
      {248, 'f'}, {241, 'g'}, {'A', 0},   {130, 0},   {0, 0},     {32, 0},    {220, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437AcsChar(c.in), c.want) << "byte " << int{c.in};
  }
}

TEST(Cp437Test, LineDrawingIsTheBoxRange) {
  for (int b = 0; b < 256; ++b) {
    const auto u = static_cast<std::uint8_t>(b);
    // Both ends belong to the range, 40 bytes in all; the shades just below and the blocks just
    // above are not lines.
    const bool box = b >= 179 && b <= 218;
    EXPECT_EQ(cp437IsLineDrawing(u), box) << "byte " << b;
    // Every box character can be drawn from the alternate set, and its stand-in is a line.
    if (box) {
      EXPECT_NE(cp437AcsChar(u), 0) << "byte " << b;
      EXPECT_NE(std::string_view("-|+").find(cp437Ascii(u)), std::string_view::npos)
          << "byte " << b;
    }
  }
}

}  // namespace
}  // namespace kova
