/*
 * Turns code page 437 text, or data already in the terminal's character set, into bytes a terminal
 * shows instead of obeying. Both paths append to the caller's string and write a control byte as a
 * caret and a character. The first also translates bytes from 128 and escapes line feeds and tabs,
 * which the second keeps, so writeTextLine adds its line feed after the translation.
 */
#include "platform/terminal/line_text.h"

#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/files/write_all.h"
#include "platform/terminal/cp437.h"

namespace kova {

bool localeIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

LineCharset lineCharsetOfLocale() { return localeIsUtf8() ? LineCharset::Utf8 : LineCharset::Ascii; }

void appendLineText(std::string& out, std::string_view text, LineCharset charset) {
  std::size_t i = 0;
  while (i < text.size()) {
    // The printable ASCII run, copied whole: most messages are nothing else.
    std::size_t run = i;
    while (run < text.size() && static_cast<unsigned char>(text[run]) >= 32 && static_cast<unsigned char>(text[run]) < 127)
      ++run;
    out.append(text.data() + i, run - i);
    // The run reached the end of the text, so there is no byte at text[run] to translate.
    if (run == text.size()) break;
    const auto b = static_cast<std::uint8_t>(text[run]);
    if (b < 32) {
      out.push_back('^');
      // Adding 64 gives the character after the caret: ESC is 27, 27 + 64 is 91, and it shows as
      // ^[.
      out.push_back(static_cast<char>(b + 64));
    } else if (b == 127) {
      out.append("^?");
    } else if (charset == LineCharset::Utf8) {
      const Utf8Glyph& g = cp437Utf8(b);
      out.append(g.bytes.data(), g.size);
    } else {
      out.push_back(cp437Ascii(b));
    }
    i = run + 1;
  }
}

std::string lineText(std::string_view text, LineCharset charset) {
  std::string out;
  out.reserve(text.size());
  appendLineText(out, text, charset);
  return out;
}

namespace {
bool controlInData(unsigned char b) { return (b < 32 && b != '\n' && b != '\r' && b != '\t') || b == 127; }
}  // namespace

bool terminalDataIsClean(std::string_view data) {
  for (char c : data)
    if (controlInData(static_cast<unsigned char>(c))) return false;
  return true;
}

void appendTerminalData(std::string& out, std::string_view data) {
  for (char c : data) {
    const auto b = static_cast<unsigned char>(c);
    if (!controlInData(b)) {
      out.push_back(c);
    } else {
      out.push_back('^');
      out.push_back(b == 127 ? '?' : static_cast<char>(b + 64));
    }
  }
}

void writeTextLine(FileSystem& fs, int fd, std::string_view text, LineCharset charset) noexcept {
  // An exception leaving a noexcept function would terminate the program, so even a failed
  // allocation ends here.
  try {
    std::string s = lineText(text, charset);
    s.push_back('\n');
    writeAll(fs, fd, s);
  } catch (...) {
  }
}

}  // namespace kova
