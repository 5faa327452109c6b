// The stored 80x25 screen images of the record editor: user record, key help (two pages), BBS
// details, the list of users.
#pragma once

#include <array>
#include <cstdint>

namespace kova {

inline constexpr int EDITOR_WIDTH = 80, EDITOR_DEPTH = 25, EDITOR_LENGTH = 4000;
inline constexpr int HELP_WIDTH = 80, HELP_DEPTH = 25, HELP_LENGTH = 4000;
inline constexpr int HELP2_WIDTH = 80, HELP2_DEPTH = 25, HELP2_LENGTH = 4000;
inline constexpr int EDITBBS_WIDTH = 80, EDITBBS_DEPTH = 25, EDITBBS_LENGTH = 4000;
inline constexpr int LIST_WIDTH = 80, LIST_DEPTH = 25, LIST_LENGTH = 4000;

// 25 rows x 80 cells, each cell a code page 437 character byte then an attribute byte (bg*16+fg).
// The cell at column c, row r (both from 1) starts at byte ((r - 1) * 80 + (c - 1)) * 2.
using ScreenImage = std::array<std::uint8_t, 4000>;

extern const ScreenImage EDITOR;
extern const ScreenImage HELP;
extern const ScreenImage HELP2;  // the help screen's second page, after PgDn
extern const ScreenImage EDITBBS;
extern const ScreenImage LIST;  // the list of users, one a row in rows 4 to 19
extern const ScreenImage LISTHELP;  // the list's own help page, before the record screen's two

}  // namespace kova
