// The user record screen: the /EDIT mode's key loop, painting a user and editing its fields.
#include "editor/record_screen.h"

#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor.h"
#include "editor/fields.h"
#include "editor/hint_line.h"
#include "editor/list_screen.h"
#include "editor/mouse.h"
#include "editor/rescue.h"
#include "editor/user_actions.h"
#include "editor/frame.h"
#include "platform/errors.h"
#include "platform/terminal/scan_codes.h"
#include "platform/signals.h"
#include "store/user_store.h"

namespace kova {

namespace {

// Full screen for as long as the editor runs, however it ends: a failed save or a read error must
// find the terminal back in its normal mode before the report is printed.
class FullScreenMode {
 public:
  explicit FullScreenMode(Console& crt) : crt_(crt) { crt_.beginFullScreen(); }
  ~FullScreenMode() {
    try {
      crt_.endFullScreen();
    } catch (...) {
    }
  }
  FullScreenMode(const FullScreenMode&) = delete;
  FullScreenMode& operator=(const FullScreenMode&) = delete;

 private:
  Console& crt_;
};

}  // namespace

void gotofield(App& app, int field) {
  if (const FieldSpec* f = fieldAt(kRecordFields, field)) app.crt.GotoXY(f->column, f->row);
}

void showbbssummary(App& app) {
  Console& crt = app.crt;
  const bbsrec& b = app.users.current()->user.bbs;
  const FieldSpec& area = kRecordFields[8];
  crt.TextBackground(0);
  crt.TextColor(3);
  crt.GotoXY(area.column, area.row);
  // Only the exact word means "no board": "None" or an empty name is a board with that name.
  if (b.name.view() == "none") {
    crt.Write(b.name.view());
    return;
  }
  // Brackets and separators in green, the values in light green; a long name is cut at the area's
  // end rather than running over the frame.
  constexpr int kSep = 2, kVal = 10;
  writeclipped(crt, {{kSep, "["}, {kVal, b.name.view()}, {kSep, "] - ["}, {kVal, b.hours.view()}, {kSep, "]"}},
               area.width);
  crt.GotoXY(area.column, area.row + 1);
  writeclipped(crt,
               {{kSep, "["},
                {kVal, b.min.view()},
                {kSep, " to "},
                {kVal, b.max.view()},
                {kVal, " baud"},
                {kSep, "] - ["},
                {kVal, b.phone.view()},
                {kSep, "]"}},
               area.width);
}

void showuser(App& app, int field) {
  Console& crt = app.crt;
  usersrec& u = app.users.current()->user;
  displayscreen(app, EDITOR);
  dispdate(app);
  crt.TextBackground(0);
  for (int i = 1; i <= 8; ++i) {
    const FieldSpec& f = *fieldAt(kRecordFields, i);
    crt.TextColor(i == field ? 15 : 3);
    showfieldvalue(crt, f, f.member(u).view());  // cut to its area, marked, when longer
  }
  crt.TextBackground(7);
  crt.TextColor(field == 9 ? 15 : 8);
  crt.GotoXY(11, 16);
  crt.Write("BBS");
  showbbssummary(app);
}

void edit(App& app, int field) {
  const FieldSpec* f = fieldAt(kRecordFields, field);
  if (f != nullptr && f->isText()) {
    const usersrec before = app.users.current()->user;
    FieldText value = f->member(app.users.current()->user);
    Str255 instr(value.view());
    // Up to what the record keeps, scrolling within the value's area when that is narrower.
    editfieldtext(app, *f, instr, f->limit, f->width);
    value.assign(instr.view());
    keeprecordchange(app, before, std::string("edit of ").append(f->name));
  } else if (field == 9) {
    editbbsdetails(app);
  }
  app.video.CursorSmall();
}

namespace {

// The record screen's state between turns.
struct RecordScreen {
  int currentfield = 1;
  bool valid = false;  // the last byte was a listed key: the next turn repaints
  std::string_view notice;  // shown in place of the first random message, when not empty
  ListState list;           // the list's text to find and twins view, from one F3 to the next
};

// F3: the list, and back on the user it leaves current. The list's find line is no state of this
// screen: a random message takes its place, as on a first turn. An added user comes back with its
// Name in the line editor, the strip, the status line and the hint row already this screen's.
void openlist(App& app, RecordScreen& r) {
  if (listscreen(app, r.list) != ListExit::OpenNew) {
    randomstatus(app);
    return;
  }
  r.currentfield = 1;
  showuser(app, r.currentfield);
  showhint(app, HintScreen::Record);
  edit(app, r.currentfield);
}

// One key byte of the record screen: an extended key is its zero byte in one turn and its scan
// code in the next, and a plain character acts like the scan code of the same value (H is Up, S
// is Delete). Returns false for Escape, which ends the loop.
bool recordscreenkey(App& app, RecordScreen& r, std::uint8_t ch) {
  UserStore& s = app.users;
  switch (ch) {
    case 9:  // Tab
    case scan::kDown:
      ++r.currentfield;
      break;
    case 13:  // Enter
      edit(app, r.currentfield);
      break;
    case scan::kShiftTab:
    case scan::kUp:
      --r.currentfield;
      break;
    case scan::kAltS:
      search(app, r.currentfield);
      break;
    case scan::kF1:
      editorhelp(app);
      break;
    case scan::kF2:
      saveandshowfirst(app);
      break;
    case scan::kF3:
      openlist(app, r);
      break;
    case scan::kF6:
      sortusers(app);
      break;
    case scan::kHome:
      r.currentfield = 1;
      break;
    case scan::kPgUp:
    case scan::kLeft:
      s.toPrevious();
      break;
    case scan::kRight:
    case scan::kPgDn:
      s.toNext();
      break;
    case scan::kEnd:
      r.currentfield = 9;
      break;
    case scan::kDelete:
      deleteuser(app);
      break;
    case scan::kCtrlEnd:
      s.toLast();
      break;
    case scan::kCtrlHome:
      s.toFirst();
      break;
    case kUndoKey:
      undouser(app);
      break;
    case kRedoKey:
      redouser(app);
      break;
    default:  // the zero byte of an extended key, Escape, anything unlisted
      r.valid = false;
      break;
  }
  if (r.currentfield > 9) r.currentfield = 1;
  if (r.currentfield < 1) r.currentfield = 9;
  return ch != 27;
}

// The key loop from the first user to Escape and the question whether to save. Escape at the
// question, or a save that failed, goes back to the loop with the screen as it was.
void runrecordscreen(App& app, std::string_view notice) {
  RecordScreen r;
  r.notice = notice;
  app.crt.ClrScr();
  app.users.toFirst();
  showuser(app, r.currentfield);
  for (;;) {
    if (r.valid) {
      showuser(app, r.currentfield);
    } else if (!r.notice.empty()) {
      statusbar(app, r.notice);
      r.notice = {};
      r.valid = true;
    } else {
      randomstatus(app);
      r.valid = true;
    }
    gotofield(app, r.currentfield);
    showhint(app, HintScreen::Record);
    const InputEvent e = app.crt.nextEvent();
    if (e.kind == InputEvent::Mouse) {
      recordscreenmouse(app, e.mouse, r.currentfield);
      continue;
    }
    // A byte a turn: an extended key's scan code comes back for the next turn.
    if (recordscreenkey(app, r, static_cast<std::uint8_t>(app.crt.byteOf(e)))) continue;
    SaveResult result = saveuserdata(app, false);
    if (result == SaveResult::Saved || result == SaveResult::Declined) return;
    r.valid = true;  // the status line keeps what the question left there
  }
}

}  // namespace

void displayrecord(App& app) {
  Console& crt = app.crt;
  if (!crt.interactive())
    throw ProgramExit(1, "KOVA /EDIT needs an interactive terminal", ProgramExit::Stream::Err);

  // Loaded before the screen is taken over: a read error or an empty file is reported as a plain
  // line, and an empty file ends only this mode.
  assigndatatolist(app);
  if (app.users.empty()) {
    crt.WriteLn("No users in KOVA.DAT - Please Run KOVA /MAINT");
    return;
  }

  // Edits kept by earlier sessions that were cut off: the operator hears of them first, and of
  // the rescue names running out.
  const std::string notice = rescueNotice(rescueCopies(app.fs), takenRescueNameCount(app.fs));

  std::vector<std::string> rescued;  // where this session's edits went, if a signal ends it
  try {
    FullScreenMode mode(crt);
    try {
      runrecordscreen(app, notice);
    } catch (const Interrupted& e) {
      // Still in full screen: the terminal is given back when the exception leaves this block.
      if (e.keepsEdits() && app.users.modified())
        rescued = rescueReport(keepUnsavedEdits(app.fs, app.users, app.sys.homeDirectory()));
      throw;
    }
  } catch (const Interrupted& e) {
    if (rescued.empty()) throw;
    throw Interrupted(e.signal(), std::move(rescued));
  }
}

}  // namespace kova
