#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "test_app.h"

namespace kova {
namespace {

using testing::ScratchDir;
using testing::writeFile;

// Every line the reader gives while it is not at the end.
std::vector<std::string> readAll(TextReader& r) {
  std::vector<std::string> lines;
  Str255 line;
  while (!r.eof()) {
    r.readLine(line);
    lines.push_back(line.str());
  }
  return lines;
}

std::string printable(const std::string& s) {
  std::string r;
  for (unsigned char c : s) {
    if (c == '\r') r += "\\r";
    else if (c == '\n') r += "\\n";
    else if (c < 32 || c > 126) r += "\\x" + std::to_string(c);
    else r.push_back(static_cast<char>(c));
  }
  return r;
}

struct LineCase {
  std::string bytes;
  std::vector<std::string> lines;
};

TEST(TextReader, LineRules) {
  const std::string x300(300, 'x');
  const LineCase cases[] = {
      {"", {}},
      {"\r\n", {""}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\r\ntwo", {"one", "two"}},                   // no line break after the last line
      {"one\r\n\r\n", {"one", ""}},                     // an empty last line
      {"a\nb\r\nc", {"a\nb", "c"}},                     // a lone line feed belongs to the line
      {"a\r\n\nb\r\n", {"a", "\nb"}},                   // only one line feed is skipped
      {"a\rb\r\r\nc", {"a", "b", "", "c"}},             // a lone carriage return ends a line too
      {"\n\n\r\n", {"\n\n"}},
      {"a\r\nb\x1a" "c\r\nd\r\n", {"a", "b"}},          // Ctrl-Z ends the text inside a line
      {"a\r\n\x1a\r\nb\r\n", {"a"}},                    // ... and at the start of one
      {"\x1a" "abc", {}},
      {x300 + "\r\nnext\r\n", {std::string(255, 'x'), "next"}},  // the rest of a long line is skipped
      {std::string(255, 'y') + "\r\n", {std::string(255, 'y')}},
      {"\x82\xff\x01\r\n", {"\x82\xff\x01"}},           // bytes pass unchanged
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    writeFile("NEWUSER2.1", c.bytes);
    TextReader r;
    ASSERT_EQ(r.open("newuser2.1"), 0);
    EXPECT_EQ(readAll(r), c.lines) << "input: " << printable(c.bytes);
  }
}

TEST(TextReader, AReadAtTheEndGivesTheEmptyLine) {
  for (const std::string bytes : {"", "last\r\n", "last", "last\x1a" "more\r\n"}) {
    ScratchDir dir;
    writeFile("T.TXT", bytes);
    TextReader r;
    ASSERT_EQ(r.open("t.txt"), 0);
    readAll(r);
    Str255 line("left over");
    for (int i = 0; i < 3; ++i) {
      r.readLine(line);
      EXPECT_EQ(line.view(), "") << "input: " << printable(bytes);
      EXPECT_TRUE(r.eof()) << "input: " << printable(bytes);
    }
  }
}

// The reader works through a buffer; lines that run across its edge must read the same.
TEST(TextReader, LinesAcrossTheBufferEdge) {
  ScratchDir dir;
  const std::size_t kBuf = 1 << 16;
  std::string bytes;
  bytes += std::string(kBuf - 1, 'a') + "\r\n";          // carriage return last in the buffer, line feed first in the next
  bytes += "second\r\n";
  bytes += std::string(2 * kBuf, 'b') + "\r\nthird\r\n";  // a line longer than the buffer
  bytes += std::string(kBuf - bytes.size() % kBuf - 2, 'c') + "\r\n";  // ends exactly at an edge
  bytes += "\nfourth\r\n";
  writeFile("NEWUSER2.1", bytes);
  TextReader r;
  ASSERT_EQ(r.open("NEWUSER2.1"), 0);
  std::vector<std::string> want = {std::string(255, 'a'), "second", std::string(255, 'b'), "third",
                                   std::string(255, 'c'), "\nfourth"};
  EXPECT_EQ(readAll(r), want);
}

TEST(TextReader, OpenedAgainStartsFromTheTop) {
  ScratchDir dir;
  writeFile("A.TXT", "a1\r\na2\r\n");
  writeFile("B.TXT", "b1\r\n");
  TextReader r;
  ASSERT_EQ(r.open("A.TXT"), 0);
  Str255 line;
  r.readLine(line);
  ASSERT_EQ(r.open("B.TXT"), 0);
  EXPECT_EQ(readAll(r), std::vector<std::string>{"b1"});
}

}  // namespace
}  // namespace kova
