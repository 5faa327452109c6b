// Users as text for other programs: one CSV row or one JSON line per user, in UTF-8. Only the
// record's bytes go in; nothing here reads files or writes to a terminal.
//
// Text: bytes 32-126 are ASCII, 128-255 the code page 437 characters the screens show for them
// (130 is é, 255 the no-break space), and 0-31 and 127 the control characters of the same number,
// which CSV carries inside a quoted field and JSON as an escape. Only the bytes up to each field's
// length count; a length byte above the field's room reads as the whole field.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "store/user_fields.h"

namespace kova {

// The column names of the header row are those of the user fields' table (user_fields.h), in its
// order; the JSON keys are the same, but that the five bbs_ columns become the keys name, hours,
// min_speed, max_speed and phone of the "bbs" object.

// The most bytes one user's row or line can take (every byte a six-character JSON escape), with
// room to spare: a writer with this much room left needs no check per field.
inline constexpr std::size_t kMaxUserText = 4096;

// Each writes at `out`, which has at least kMaxUserText bytes of room, and returns the end of what
// it wrote.
//
// CSV (RFC 4180): fields separated by commas, a field holding a comma, a double quote, a control
// character or a line end in double quotes with its quotes doubled, the row ended by CR LF.
// `kestro` is yes or no (any byte but 0 is yes, as on the BBS screen); a user without a board
// (bbs.name exactly "none") has the five bbs_ columns empty.
//
// CsvStyle changes two things where asked, and nothing else: `showControls` (a terminal reads the
// rows) writes a carriage return, line feed and tab inside a value as ^M, ^J and ^I, as every
// other control byte is shown there; `spreadsheet` puts a ' before every text value that begins
// with = + - @ a tab, a carriage return or ' itself, which a spreadsheet would otherwise run as a
// formula (taking one ' off always gives the value back; index and kestro stay as they are).
struct CsvStyle {
  bool showControls = false;
  bool spreadsheet = false;
  bool plain() const { return !showControls && !spreadsheet; }
};
char* putCsvHeader(char* out);
char* putCsvRow(char* out, const usersrec& u, const CsvStyle& style = {});
// JSON Lines: one object per user and line, ended by LF. `index` a number, `kestro` true or
// false, `bbs` null without a board, else an object of its five fields; strings with \" \\ \b \f
// \n \r \t and \u00XX for the other control characters.
char* putJsonLine(char* out, const usersrec& u);

// The same as strings, for tests and short lists.
std::string csvHeader();
std::string csvRow(const usersrec& u, const CsvStyle& style = {});
std::string jsonLine(const usersrec& u);

}  // namespace kova
