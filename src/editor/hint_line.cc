/*
 * Builds the texts that tell the operator where the current user stands in the list, and puts them
 * on the hint row and on the strip of row 21. showhint takes the place and the modified flag from
 * the store once and feeds both texts from them. notesave and notesort leave a note in
 * app.stripNote, and stripnote tests it against the store at each reading, so changes to the list
 * need not clear it.
 */
#include "editor/hint_line.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <initializer_list>
#include <string_view>

namespace kova {

namespace {

// The hint row is as wide as the text screen; like the status line it leaves the last column free.
constexpr std::size_t kWidth = 79;

// Keys are taken in order up to the first that does not fit, so their order is their priority. On
// the record screen " User 1 of 5" (12 characters) grows to 68 with "^Y Redo"; "Alt-S Find" would
// make 80, so the loop ends, though "F6 Sort" would still fit.
std::string fit(std::string text, std::initializer_list<std::string_view> keys) {
  std::string_view gap = "   ";
  for (std::string_view k : keys) {
    if (text.size() + gap.size() + k.size() > kWidth) break;
    text += gap;
    text += k;
    gap = "  ";
  }
  return text;
}

}  // namespace

std::string placestrip(long index, long count, bool modified, std::string_view note) {
  std::string where = "User ";
  where += std::to_string(index);
  where += " of ";
  where += std::to_string(count);
  if (!note.empty()) {
    where += ", ";
    where += note;
  } else if (modified) {
    where += ", modified";
  }
  return where;
}

// The view returned points into app.stripNote, so use it before another note replaces that one.
std::string_view stripnote(const App& app) {
  const StripNote& n = app.stripNote;
  switch (n.kind) {
    case StripNote::Kind::None: break;
    case StripNote::Kind::Saved:
      if (!app.users.modified()) return n.text;
      break;
    case StripNote::Kind::Sorted:
      if (app.users.changeSerial() == n.changes && app.users.current() == n.current) return n.text;
      break;
  }
  return {};
}

void notesave(App& app) {
  const DosTime t = app.sys.GetTime();
  char text[32];
  std::snprintf(text, sizeof text, "saved at %02d:%02d", t.hour % 24, t.minute % 60);
  // The serial and the node stay empty: for a Saved note stripnote asks only whether the store is
  // modified.
  app.stripNote = StripNote{StripNote::Kind::Saved, text, 0, nullptr};
}

// Call it once the sort is done, since the note shows only while the serial and current user
// stored here still match.
void notesort(App& app, std::string_view by) {
  app.stripNote = StripNote{StripNote::Kind::Sorted, "sorted by " + std::string(by), app.users.changeSerial(),
                            app.users.current()};
}

std::string helpstrip(int page, int pages) { return page < pages ? "PgDn: more keys" : "PgUp: back"; }

void showstrip(App& app, std::string_view text) {
  constexpr int kRow = 21;
  constexpr std::uint8_t kColours = 0x1B;  // the row's own: light cyan on blue
  TextScreen& screen = app.crt.screen();
  for (int i = 0; i < kStripWidth; ++i) {
    const char c = static_cast<std::size_t>(i) < text.size() ? text[static_cast<std::size_t>(i)] : ' ';
    screen.put(kStripColumn + i, kRow, static_cast<std::uint8_t>(c), kColours);
  }
}

std::string hinttext(HintScreen screen, long index, long count, bool modified) {
  std::string where = " ";
  where += placestrip(index, count, modified);
  if (screen == HintScreen::Bbs) {
    return fit(where, {"F1 Help", "F2 Save", "Esc Back", "^Z Undo", "^Y Redo", "Enter Edit", "Del Clear"});
  }
  if (screen == HintScreen::List) {
    // The list's own keys first: the others work as on the record screen.
    return fit(where, {"Enter Open", "Ins Add", "F4 Alias", "F5 Twins", "Del Delete", "Esc Back", "F1 Help",
                       "F2 Save", "^Z Undo"});
  }
  // The ways out and back first: what a new operator needs before the keys of the work itself.
  return fit(where, {"F1 Help", "F2 Save", "Esc Quit", "F3 List", "^Z Undo", "^Y Redo", "Alt-S Find",
                     "F6 Sort", "Del Delete"});
}

std::string helphint(int page, int pages) {
  const std::string where = " Help page " + std::to_string(page) + " of " + std::to_string(pages);
  if (page == 1) return fit(where, {"PgDn Next page", "Enter or Esc Return"});
  if (page == pages) return fit(where, {pages == 2 ? "PgUp First page" : "PgUp Previous page", "Enter or Esc Return"});
  return fit(where, {"PgUp Previous page", "PgDn Next page", "Enter or Esc Return"});
}

void showhint(App& app, HintScreen screen) {
  const UserStore& s = app.users;
  // The store counts from 0, the operator from 1: index 2 shows as "User 3".
  const long index = s.currentIndex() + 1, count = s.count();
  const bool modified = s.modified();
  app.crt.setHintLine(hinttext(screen, index, count, modified));
  showstrip(app, placestrip(index, count, modified, stripnote(app)));
}

}  // namespace kova
