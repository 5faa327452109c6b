// The stored screen images against their golden dumps in tests/golden/: one text file per image
// that a reader can hold against the row descriptions in src/screens/screens.cc, compared whole.
// KOVA_UPDATE_GOLDEN=1 in the environment writes the dumps afresh instead (then read the diff).
#include "screens/screens.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/terminal/cp437.h"
#include "test_files.h"

namespace kova {
namespace {

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Each row as two lines: its 80 characters between bars, as the glyphs a screen shows for them,
// then its attributes as runs "first-last:AA" of equal cells (AA in hex: background digit, then
// foreground digit), the way screens.cc describes them.
std::string dump(const char* name, const ScreenImage& image) {
  std::string out = std::string("# ") + name +
                    ": 25 rows of 80 cells. Per row: \"NN c |characters|\" (code page 437 glyphs),\n"
                    "# then \"NN a\" and the attribute runs first-last:AA (AA hex, background then foreground).\n";
  char buf[32];
  for (int row = 1; row <= 25; ++row) {
    const std::size_t base = static_cast<std::size_t>((row - 1) * 80 * 2);
    std::snprintf(buf, sizeof buf, "%02d c |", row);
    out += buf;
    for (int col = 0; col < 80; ++col) {
      const std::uint8_t ch = image[base + static_cast<std::size_t>(col) * 2];
      // 0 and 32 both show blank: 0 gets a mark of its own so that the dump tells them apart.
      if (ch == 0) {
        out += "\xE2\x90\x80";  // U+2400, the symbol for NUL
      } else {
        appendUtf8(out, cp437ToUnicode(ch));
      }
    }
    out += "|\n";
    std::snprintf(buf, sizeof buf, "%02d a", row);
    out += buf;
    int first = 1;
    for (int col = 1; col <= 80; ++col) {
      const std::uint8_t attr = image[base + static_cast<std::size_t>(col - 1) * 2 + 1];
      const bool runEnds = col == 80 || image[base + static_cast<std::size_t>(col) * 2 + 1] != attr;
      if (!runEnds) continue;
      if (first == col) {
        std::snprintf(buf, sizeof buf, " %d:%02X", col, attr);
      } else {
        std::snprintf(buf, sizeof buf, " %d-%d:%02X", first, col, attr);
      }
      out += buf;
      first = col + 1;
    }
    out += "\n";
  }
  return out;
}

struct Image {
  const char* name;
  const ScreenImage& image;
};

void PrintTo(const Image& img, std::ostream* os) { *os << img.name; }

class ScreenImageDump : public ::testing::TestWithParam<Image> {};

TEST_P(ScreenImageDump, MatchesItsGoldenFile) {
  const Image& img = GetParam();
  const std::string path = std::string(KOVA_SOURCE_DIR) + "/tests/golden/" + img.name + ".txt";
  const std::string actual = dump(img.name, img.image);
  if (std::getenv("KOVA_UPDATE_GOLDEN") != nullptr) {
    testing::writeFile(path, actual);
    GTEST_SKIP() << "wrote " << path;
  }
  ASSERT_TRUE(testing::fileExists(path)) << path;
  EXPECT_EQ(actual, testing::readFile(path)) << "the image differs from " << path;
}

INSTANTIATE_TEST_SUITE_P(Images, ScreenImageDump,
                         ::testing::Values(Image{"EDITOR", EDITOR}, Image{"EDITBBS", EDITBBS}, Image{"HELP", HELP},
                                           Image{"HELP2", HELP2}, Image{"LIST", LIST},
                                           Image{"LISTHELP", LISTHELP}),
                         [](const ::testing::TestParamInfo<Image>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kova
