#include "platform/terminal/cp437.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace kova {
namespace {

// What the text-mode screen shows for each byte. 0 is blank because an empty cell holds 0.
constexpr std::array<char32_t, 256> kGlyphs = {
    // 0-31: blank, then the picture glyphs the adapter's character generator draws.
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // ☺☻♥♦♣♠•
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // ◘○◙♂♀♪♫☼
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // ►◄↕‼¶§▬↨
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // ↑↓→←∟↔▲▼
    // 32-126: ASCII; 127: ⌂.
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x2302,
    // 128-255.
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // Çüéâäàåç
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // êëèïîìÄÅ
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // ÉæÆôöòûù
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // ÿÖÜ¢£¥₧ƒ
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // áíóúñÑªº
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // ¿⌐¬½¼¡«»
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // ░▒▓│┤╡╢╖
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // ╕╣║╗╝╜╛┐
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // └┴┬├─┼╞╟
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // ╚╔╩╦╠═╬╧
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // ╨╤╥╙╘╒╓╫
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // ╪┘┌█▄▌▐▀
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // αßΓπΣσµτ
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // ΦΘΩδ∞φε∩
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // ≡±≥≤⌠⌡÷≈
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // °∙·√ⁿ²■ and no-break space
};

struct ReverseEntry {
  char32_t code;
  std::uint8_t byte;
};

// Characters people type or paste for a code page 437 glyph they resemble.
constexpr std::array<ReverseEntry, 7> kLookAlikes = {{
    {0x03B2, 225},  // β for ß
    {0x03BC, 230},  // μ for µ
    {0x2126, 234},  // ohm sign for Ω
    {0x2211, 228},  // ∑ for Σ
    {0x2208, 238},  // ∈ for ε
    {0x03D5, 237},  // ϕ for φ
    {0x2205, 237},  // ∅ for φ
}};

// Every non-ASCII glyph with its byte, sorted by code point for binary search. ASCII is handled
// before the search, so only the picture glyphs (1-31, 127), 128-255 and the look-alikes are here.
constexpr std::size_t kReverseSize = 31 + 1 + 128 + kLookAlikes.size();
constexpr std::array<ReverseEntry, kReverseSize> kReverse = [] {
  std::array<ReverseEntry, kReverseSize> table{};
  std::size_t n = 0;
  for (int b = 1; b < 256; ++b) {
    if (b >= 32 && b < 127) continue;
    table[n++] = {kGlyphs[static_cast<std::size_t>(b)], static_cast<std::uint8_t>(b)};
  }
  for (const ReverseEntry& e : kLookAlikes) table[n++] = e;
  std::sort(table.begin(), table.end(),
            [](const ReverseEntry& a, const ReverseEntry& b) { return a.code < b.code; });
  return table;
}();

constexpr bool reverseIsUsable() {
  for (std::size_t i = 0; i < kReverse.size(); ++i) {
    if (kReverse[i].code < 0x80) return false;  // would shadow the ASCII identity
    if (i > 0 && kReverse[i - 1].code == kReverse[i].code) return false;
  }
  return true;
}
static_assert(reverseIsUsable(), "glyph table has an ASCII or duplicated code point");

// Plain-ASCII stand-ins, one character per byte.
constexpr std::string_view kAscii =
    " oov+%^*#o#mfdd*"  // 0-15:  blank ☺☻♥♦♣♠•◘○◙♂♀♪♫☼
    "><|!PS_|^v><L-^v"  // 16-31: ►◄↕‼¶§▬↨↑↓→←∟↔▲▼
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"
    "^"                 // 127:   ⌂
    "CueaaaaceeeiiiAA"  // 128-143: ÇüéâäàåçêëèïîìÄÅ
    "EaAooouuyOUcLYPf"  // 144-159: ÉæÆôöòûùÿÖÜ¢£¥₧ƒ
    "aiounNao?--//!<>"  // 160-175: áíóúñÑªº¿⌐¬½¼¡«»
    "###|++++++|+++++"  // 176-191: ░▒▓│┤╡╢╖╕╣║╗╝╜╛┐
    "++++-++++++++-++"  // 192-207: └┴┬├─┼╞╟╚╔╩╦╠═╬╧
    "+++++++++++#####"  // 208-223: ╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀
    "aBGpSsutFOOd8fen"  // 224-239: αßΓπΣσµτΦΘΩδ∞φε∩
    "=+><||/~o..vn2* "; // 240-255: ≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ no-break space
static_assert(kAscii.size() == 256, "one stand-in per byte");

constexpr std::uint8_t kFirstBox = 179;
constexpr std::uint8_t kLastBox = 218;

// Alternate-character-set letters for the box characters 179-218.
constexpr std::string_view kBoxAcs =
    "xuuukkuxkjjjk"     // 179-191: │┤╡╢╖╕╣║╗╝╜╛┐
    "mvwtqnttmlvwtqnv"  // 192-207: └┴┬├─┼╞╟╚╔╩╦╠═╬╧
    "vwwmmllnnjl";      // 208-218: ╨╤╥╙╘╒╓╫╪┘┌
static_assert(kBoxAcs.size() == kLastBox - kFirstBox + 1, "one letter per box character");

constexpr std::array<char, 256> kAcs = [] {
  std::array<char, 256> table{};
  for (std::size_t i = 0; i < kBoxAcs.size(); ++i) table[kFirstBox + i] = kBoxAcs[i];
  table[176] = table[177] = table[178] = 'a';  // shades: checkerboard
  table[219] = '0';                            // full block
  table[7] = table[249] = table[250] = table[254] = '~';  // bullets
  table[248] = 'f';                            // degree
  table[241] = 'g';                            // plus-minus
  table[243] = 'y';                            // less-or-equal
  table[242] = 'z';                            // greater-or-equal
  table[227] = '{';                            // pi
  table[156] = '}';                            // pound
  table[4] = '`';                              // diamond
  table[16] = table[26] = '+';                 // right arrow
  table[17] = table[27] = ',';                 // left arrow
  table[24] = table[30] = '-';                 // up arrow
  table[25] = table[31] = '.';                 // down arrow
  return table;
}();

}  // namespace

char32_t cp437ToUnicode(std::uint8_t b) { return kGlyphs[b]; }

int unicodeToCp437(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  const auto it = std::lower_bound(kReverse.begin(), kReverse.end(), c,
                                   [](const ReverseEntry& e, char32_t v) { return e.code < v; });
  if (it == kReverse.end() || it->code != c) return -1;
  return it->byte;
}

char cp437Ascii(std::uint8_t b) { return kAscii[b]; }

bool cp437IsLineDrawing(std::uint8_t b) { return b >= kFirstBox && b <= kLastBox; }

int cp437AcsChar(std::uint8_t b) { return kAcs[b]; }

namespace {
std::array<Utf8Glyph, 256> makeUtf8Glyphs() {
  std::array<Utf8Glyph, 256> t{};
  for (int b = 0; b < 256; ++b) {
    const auto u = static_cast<std::uint32_t>(cp437ToUnicode(static_cast<std::uint8_t>(b)));
    Utf8Glyph& g = t[static_cast<std::size_t>(b)];
    std::uint8_t n = 0;
    if (u < 0x80) {
      g.bytes[n++] = static_cast<char>(u);
    } else if (u < 0x800) {
      g.bytes[n++] = static_cast<char>(0xC0 | (u >> 6));
      g.bytes[n++] = static_cast<char>(0x80 | (u & 0x3F));
    } else {  // every glyph of the code page is in the Basic Multilingual Plane
      g.bytes[n++] = static_cast<char>(0xE0 | (u >> 12));
      g.bytes[n++] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      g.bytes[n++] = static_cast<char>(0x80 | (u & 0x3F));
    }
    g.size = n;
  }
  return t;
}
}  // namespace

const Utf8Glyph& cp437Utf8(std::uint8_t b) {
  static const std::array<Utf8Glyph, 256> kUtf8 = makeUtf8Glyphs();
  return kUtf8[b];
}

}  // namespace kova
