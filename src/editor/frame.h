// The editor's frame: screen images, the date line, the status line and the help screen.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "app/app.h"
#include "editor/fields.h"
#include "screens/screens.h"

namespace kova {

void displayscreen(App& app, const ScreenImage& imagedata);  // rows 1..24 only
void dispdate(App& app);
std::string suffix(unsigned d);
std::string IntToStr(long I);
inline constexpr std::array<std::string_view, 7> days = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                                         "Thursday", "Friday", "Saturday"};
inline constexpr std::array<std::string_view, 12> months = {"January", "February", "March",     "April",
                                                            "May",     "June",     "July",      "August",
                                                            "September", "October", "November", "December"};
// The longest message the status line shows whole: a blank comes before it, and the last column
// stays free.
inline constexpr std::size_t kStatusRoom = 78;
// The status line on row 25 (app.status says what it holds). The last message is also the line
// the editor leaves on standard output when it ends.
void statusbar(App& app, std::string_view message);
// A Y/N question on the status line: no outcome of anything, so never the line left at the end.
void statusQuestion(App& app, std::string_view question);
// A progress line `line` has just been written over the start of the status line in the colours
// `attr` (the console's, at column 1 of row 25), and is left there.
void statusProgress(App& app, std::string_view line, std::uint8_t attr);
// The screen was cleared (ClrScr, in the console's colours of the moment): the status line holds
// nothing.
void statusCleared(App& app);
// Paints the status line as `status` had it (taken from app.status before a question), and
// makes it the status line's state again.
void restoreStatus(App& app, const StatusLine& status);
// Edits `text` in field f's place with the line editor, white on cyan, up to `limit` characters,
// scrolling sideways within `room` cells (0: no bound), until Enter or Escape (then in app.kbd.Key).
void editfieldtext(App& app, const FieldSpec& f, Str255& text, int limit, int room);
// The same line for a prompt or a passing remark (the random messages, "Press ESC to return"):
// never the line left at the end.
void statusprompt(App& app, std::string_view message);
std::string_view randomMessage(int x);  // the status text for a draw of 0..999
void randomstatus(App& app);
void editorhelp(App& app);
// F1 in the list: the list's own keys first, then, with PgDn, the record screen's two pages.
void listhelp(App& app);

}  // namespace kova
