// The user record screen: the /EDIT mode's key loop, painting a user and editing its fields.
#include "editor/record_screen.h"

#include <array>
#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor.h"
#include "editor/fields.h"
#include "editor/hint_line.h"
#include "editor/key_table.h"
#include "editor/list_screen.h"
#include "editor/mouse.h"
#include "editor/rescue.h"
#include "editor/user_actions.h"
#include "editor/frame.h"
#include "platform/errors.h"
#include "platform/terminal/scan_codes.h"
#include "platform/terminal/screen_loop.h"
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
  if (b.name.view() == kNoBoard) {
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
    showfieldvalue(crt, f, f.value(u));  // cut to its area, marked, when longer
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
    usersrec& u = app.users.current()->user;
    const usersrec before = u;
    Str255 instr(f->value(u));
    // Up to what the record keeps, scrolling within the value's area when that is narrower.
    editfieldtext(app, *f, instr, f->limit(), f->width);
    f->assign(u, instr.view());
    keeprecordchange(app, before, std::string("edit of ").append(f->name()));
  } else if (field == 9) {
    editbbsdetails(app);
  }
  app.video.CursorSmall();
}

namespace {

// What a key byte does on the record screen.
enum class RecordAction : std::uint8_t {
  None,  // no action: the next turn writes a random message instead of repainting
  NextField, PreviousField, FirstField, LastField, Edit,
  PreviousUser, NextUser, FirstUser, LastUser,
  Search, Help, Save, List, Sort, Delete, Undo, Redo,
};

// The record screen's keys. Every byte not listed (the zero byte, Escape among them) is no action.
constexpr ByteKey<RecordAction> kRecordKeys[] = {
    {9, RecordAction::NextField},                    // Tab
    {13, RecordAction::Edit},                        // Enter
    {scan::kShiftTab, RecordAction::PreviousField},  // Shift-Tab, Ctrl-O
    {scan::kAltS, RecordAction::Search},             // Alt-S, Ctrl-minus
    {scan::kF1, RecordAction::Help},                 // F1, ;
    {scan::kF2, RecordAction::Save},                 // F2, <
    {scan::kF3, RecordAction::List},                 // F3, =
    {scan::kF6, RecordAction::Sort},                 // F6, @
    {scan::kHome, RecordAction::FirstField},         // Home, G
    {scan::kUp, RecordAction::PreviousField},        // Up, H
    {scan::kPgUp, RecordAction::PreviousUser},       // PgUp, I
    {scan::kLeft, RecordAction::PreviousUser},       // Left, K
    {scan::kRight, RecordAction::NextUser},          // Right, M
    {scan::kEnd, RecordAction::LastField},           // End, O
    {scan::kDown, RecordAction::NextField},          // Down, P
    {scan::kPgDn, RecordAction::NextUser},           // PgDn, Q
    {scan::kDelete, RecordAction::Delete},           // Delete, S
    {scan::kCtrlEnd, RecordAction::LastUser},        // Ctrl-End, u
    {scan::kCtrlHome, RecordAction::FirstUser},      // Ctrl-Home, w
    {kUndoKey, RecordAction::Undo},                  // Ctrl-Z
    {kRedoKey, RecordAction::Redo},                  // Ctrl-Y
};
constexpr std::array<RecordAction, 256> kRecordActions = actionsByByte(kRecordKeys);

constexpr std::uint8_t kEscape = 27;

// The record screen from the first user to Escape and the question whether to save. Escape at
// the question, or a save that failed, goes back to the screen as it was.
class RecordScreen final : public Screen {
 public:
  RecordScreen(App& app, std::string_view notice) : app_(app), notice_(notice) {}

  void paint() override {
    if (valid_) {
      showuser(app_, currentfield_);
    } else if (!notice_.empty()) {
      statusbar(app_, notice_);
      notice_ = {};
      valid_ = true;
    } else {
      randomstatus(app_);
      valid_ = true;
    }
    gotofield(app_, currentfield_);
    showhint(app_, HintScreen::Record);
  }

  bool handle(const InputEvent& e) override {
    if (e.kind == InputEvent::Mouse) {
      recordscreenmouse(app_, e.mouse, currentfield_);
      return true;
    }
    // A byte a turn: an extended key's scan code comes back for the next turn.
    const auto ch = static_cast<std::uint8_t>(app_.crt.byteOf(e));
    act(kRecordActions[ch]);
    if (currentfield_ > 9) currentfield_ = 1;
    if (currentfield_ < 1) currentfield_ = 9;
    if (ch != kEscape) return true;
    const SaveResult result = saveuserdata(app_, false);
    if (result == SaveResult::Saved || result == SaveResult::Declined) return false;
    valid_ = true;  // the status line keeps what the question left there
    return true;
  }

 private:
  void act(RecordAction a) {
    UserStore& s = app_.users;
    switch (a) {
      case RecordAction::None: valid_ = false; break;
      case RecordAction::NextField: ++currentfield_; break;
      case RecordAction::PreviousField: --currentfield_; break;
      case RecordAction::FirstField: currentfield_ = 1; break;
      case RecordAction::LastField: currentfield_ = 9; break;
      case RecordAction::Edit: edit(app_, currentfield_); break;
      case RecordAction::PreviousUser: s.toPrevious(); break;
      case RecordAction::NextUser: s.toNext(); break;
      case RecordAction::FirstUser: s.toFirst(); break;
      case RecordAction::LastUser: s.toLast(); break;
      case RecordAction::Search: search(app_, currentfield_); break;
      case RecordAction::Help: editorhelp(app_); break;
      case RecordAction::Save: saveandshowfirst(app_); break;
      case RecordAction::List: openList(); break;
      case RecordAction::Sort: sortusers(app_); break;
      case RecordAction::Delete: deleteuser(app_); break;
      case RecordAction::Undo: undouser(app_); break;
      case RecordAction::Redo: redouser(app_); break;
    }
  }

  // F3: the list, and back on the user it leaves current. The list's find line is no state of
  // this screen: a random message takes its place, as on a first turn. An added user comes back
  // with its Name in the line editor, the strip, the status line and the hint row already this
  // screen's.
  void openList() {
    if (listscreen(app_, list_) != ListExit::OpenNew) {
      randomstatus(app_);
      return;
    }
    currentfield_ = 1;
    showuser(app_, currentfield_);
    showhint(app_, HintScreen::Record);
    edit(app_, currentfield_);
  }

  App& app_;
  int currentfield_ = 1;
  bool valid_ = false;       // the last byte was a listed key: the next turn repaints
  std::string_view notice_;  // shown in place of the first random message, when not empty
  ListState list_;           // what the list keeps from one F3 to the next
};

void runrecordscreen(App& app, std::string_view notice) {
  app.crt.ClrScr();
  app.users.toFirst();
  showuser(app, 1);
  RecordScreen r(app, notice);
  runScreen(app.crt, r);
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
  // Copies of other accounts are named, with their owner, and left alone.
  std::vector<std::string> others;
  const std::vector<std::string> copies = rescueCopies(app.fs, &others);
  const std::string notice = rescueNotice(copies, takenRescueNameCount(app.fs), others);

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
