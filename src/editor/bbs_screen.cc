// The BBS details screen: the caller's own board and the Kestro flag, with its own key loop.
#include "editor/bbs_screen.h"

#include <string>

#include "editor/editor.h"
#include "editor/fields.h"
#include "editor/hint_line.h"
#include "editor/mouse.h"
#include "editor/user_actions.h"
#include "editor/frame.h"
#include "platform/terminal/scan_codes.h"
#include "store/user_store.h"

namespace kova {

namespace {

constexpr int kFields = static_cast<int>(kBbsFields.size());

}  // namespace

void gotobbsfield(App& app, int field) {
  if (const FieldSpec* f = fieldAt(kBbsFields, field)) app.crt.GotoXY(f->column, f->row);
}

void showbbsdetails(App& app) {
  Console& crt = app.crt;
  usersrec& u = app.users.current()->user;
  displayscreen(app, EDITBBS);
  dispdate(app);

  crt.TextColor(3);
  crt.TextBackground(0);
  for (const FieldSpec& f : kBbsFields) {
    if (f.isText()) showfieldvalue(crt, f, f.member(u).view());  // cut to its area, marked, when longer
  }
  const FieldSpec& flag = kBbsFields[5];
  crt.GotoXY(flag.column, flag.row);
  crt.Write(u.KestroBBS != 0 ? std::string_view("Yes") : std::string_view("No"));

  // The Sample lines are the record screen's summary, in the same place and colours.
  showbbssummary(app);
}

void changebbsdetails(App& app, int field) {
  usersrec& u = app.users.current()->user;
  const usersrec before = u;
  const FieldSpec* f = fieldAt(kBbsFields, field);
  if (f != nullptr && f->isText()) {
    FieldText value = f->member(u);
    Str255 instr(value.view());
    // Up to what the record keeps, scrolling within the value's area when that is narrower.
    editfieldtext(app, *f, instr, f->limit, f->width);
    if (field == 1 && instr.empty()) instr = std::string_view("none");
    value.assign(instr.view());
    keeprecordchange(app, before, std::string("edit of ").append(f->name));
  } else if (field == 6) {
    if (u.KestroBBS == 1) {
      u.KestroBBS = 0;
    } else if (u.KestroBBS == 0) {
      u.KestroBBS = 1;
    }
    keeprecordchange(app, before, "change of Kestro flag");
  }
  app.video.CursorSmall();
  showbbsdetails(app);
}

void deletebbs(App& app) {
  const usersrec before = app.users.current()->user;
  bbsrec& b = app.users.current()->user.bbs;
  b.name = std::string_view("none");
  // Only the lengths: the old characters stay behind them and go to the file unchanged.
  b.hours.len = 0;
  b.min.len = 0;
  b.max.len = 0;
  b.phone.len = 0;
  app.users.current()->user.KestroBBS = 0;
  keeprecordchange(app, before, "clearing of BBS details");
  showbbsdetails(app);
}

void checkbbskeys(App& app) {
  int currentfield = 1;
  int ch = 0;
  bool said = false;  // an undo or redo said what it did: that stays on the status line this turn
  do {
    showbbsdetails(app);
    if (!said) statusprompt(app, "Editing " + app.users.current()->user.Name.str() + "'s BBS Details");
    said = false;
    gotobbsfield(app, currentfield);
    showhint(app, HintScreen::Bbs);
    const InputEvent e = app.crt.nextEvent();
    if (e.kind == InputEvent::Mouse) {
      ch = 0;  // a turn of its own, in which no byte acts
      bbsscreenmouse(app, e.mouse, currentfield);
    } else {
      ch = app.crt.byteOf(e);  // an extended key's scan code comes back for the next turn
    }

    // Raw bytes: an extended key's scan code and the plain character of the same value act alike.
    switch (ch) {
      case 13: changebbsdetails(app, currentfield); break;
      case scan::kShiftTab: --currentfield; break;     // Shift-Tab, Ctrl-O
      case scan::kF1: editorhelp(app); break;          // F1, ;
      case scan::kF2:                                  // F2, <
        if (!saveandshowfirst(app)) said = true;  // the reason the save failed stays in sight
        break;
      case scan::kHome: currentfield = 1; break;       // Home, G
      case scan::kUp: --currentfield; break;           // Up, H
      case scan::kEnd: currentfield = kFields; break;  // End, O
      case scan::kDown: ++currentfield; break;         // Down, P
      case scan::kDelete: deletebbs(app); break;       // Delete, S
      case scan::kCtrlF5: ++currentfield; break;       // Ctrl-F5, b
      case kUndoKey:                                   // Ctrl-Z
        undouser(app);
        said = true;
        break;
      case kRedoKey:                                   // Ctrl-Y
        redouser(app);
        said = true;
        break;
      default: break;                                  // Tab among them: nothing here
    }

    if (currentfield > kFields) currentfield = 1;
    if (currentfield < 1) currentfield = kFields;
  } while (ch != 27);
  randomstatus(app);
}

void editbbsdetails(App& app) {
  displayscreen(app, EDITBBS);
  checkbbskeys(app);
}

}  // namespace kova
