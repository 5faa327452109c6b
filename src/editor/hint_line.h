// The hint row below the 80x25 screen (where the window has one): where the operator is, whether
// there are unsaved changes, and the main keys of the screen in sight.
#pragma once

#include <string>
#include <string_view>

#include "app/app.h"
#include "store/user_store.h"

namespace kova {

enum class HintScreen { Record, Bbs, List };

// "User N of M", ", modified" while the list differs from KOVA.DAT, then the screen's main keys,
// as many whole ones as fit in 79 columns (all of them are on the help screen).
std::string hinttext(HintScreen screen, long index, long count, bool modified);
// The help screen's hint: which page is shown and how to turn it.
std::string helphint(int page, int pages = 2);

// Puts the screen's hint on the hint row, and the place in the list on row 21's strip (placestrip,
// showstrip), for the current user. The store knows its place without a walk after a step to a
// neighbour or an end, so a key on a list of a million users stays cheap.
void showhint(App& app, HintScreen screen);

// The strip on row 21 of the text screen, left of the date line: the place in the list for the
// operator of an 80x24 or 80x25 window, which has no hint row. Every image is blank there in
// columns 1 to 46 (the longest date starts in 48), so the strip takes columns 3 to 46.
inline constexpr int kStripColumn = 3;
inline constexpr int kStripWidth = 44;
// "User N of M", then ", " and `note` where one is given, else ", modified" while the list differs
// from KOVA.DAT.
std::string placestrip(long index, long count, bool modified, std::string_view note = {});
// The note the strip shows after the place, while it still holds (see StripNote), or none.
std::string_view stripnote(const App& app);
// After a save: "saved at 14:05" (the time of the save, 24-hour) until the next change.
void notesave(App& app);
// After a sort: "sorted by <by>" until the next change or move.
void notesort(App& app, std::string_view by);
// The help screen's strip: "PgDn: more keys" on page 1, "PgUp: back" on page 2.
std::string helpstrip(int page, int pages = 2);
// Writes `text` on the strip in the row's own colours (light cyan on blue), blanking what an
// earlier, longer text left there; a text longer than the strip is cut. Straight into the text
// screen after the image is painted: the console cursor and colours stay as they were. A screen
// calls it after each repaint and before each key, as the record, BBS and help screens do.
void showstrip(App& app, std::string_view text);

}  // namespace kova
