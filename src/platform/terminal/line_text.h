// Text that leaves kova as a plain line, on standard output or standard error: code page 437 made
// into the terminal's character set, with no byte that a terminal would take as a command.
#pragma once

#include <string>
#include <string_view>

#include "platform/files/file_system.h"

namespace kova {

// The character set plain lines are written in: the one the screens use for their glyphs.
enum class LineCharset { Utf8, Ascii };

// The choice the screens make: UTF-8 where the locale's character set is UTF-8, printable ASCII
// stand-ins elsewhere. Meaningful once the program has set its locale.
bool localeIsUtf8();
LineCharset lineCharsetOfLocale();

// The one way a message reaches a terminal outside the full screen. Names, search texts, lock
// file contents and link targets come from files others may write, and a byte such as ESC, BEL or
// 0x9B (CSI on a terminal that takes C1 controls) would act on the terminal instead of showing.
// Bytes 32-126 stay as they are, so a message of printable ASCII comes out byte for byte. A byte
// below 32 comes out as ^@ .. ^_ and 127 as ^?, the way the values' control characters are
// usually written. Bytes 128-255 become their code page 437 glyph in UTF-8 (none of those glyphs
// is a C1 control), or the screens' ASCII stand-in for them.
void appendLineText(std::string& out, std::string_view text, LineCharset charset);
std::string lineText(std::string_view text, LineCharset charset);

// Data that is text already in the terminal's character set (users as CSV or JSON) on its way
// to a terminal: a value may hold control bytes, which are shown as ^X the same way; line feeds,
// carriage returns and tabs, which the format itself writes, stay, and so does every byte from 128
// (the format's UTF-8). terminalDataIsClean says whether there is anything to change.
bool terminalDataIsClean(std::string_view data);
void appendTerminalData(std::string& out, std::string_view data);

// Writes lineText(text) and a line feed to `fd` through `fs`, all of it. A write that fails is let
// go: this says what happened while the program ends, when there is no one left to tell of a
// failure.
void writeTextLine(FileSystem& fs, int fd, std::string_view text, LineCharset charset) noexcept;

}  // namespace kova
