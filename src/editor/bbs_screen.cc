// The BBS details screen: the caller's own board and the Kestro flag, with its own key loop.
#include <string>

#include "editor/editor.h"
#include "editor/user_actions.h"
#include "platform/scan_codes.h"
#include "user_list.h"

namespace kova {

namespace {

constexpr int kFields = 6;
constexpr int kValueColumn = 16;

// Hands field 1 to 5 of the screen to `f`; the flag (6) and any other number do nothing.
template <typename F>
void withTextField(bbsrec& b, int field, F&& f) {
  switch (field) {
    case 1: f(b.name); break;
    case 2: f(b.hours); break;
    case 3: f(b.min); break;
    case 4: f(b.max); break;
    case 5: f(b.phone); break;
    default: break;
  }
}

}  // namespace

void gotobbsfield(App& app, int field) {
  if (field >= 1 && field <= kFields) app.crt.GotoXY(kValueColumn, 5 + field);
}

void showbbsdetails(App& app) {
  Console& crt = app.crt;
  const usersrec& u = app.users.current->user;
  displayscreen(app, EDITBBS);
  dispdate(app);

  crt.TextColor(3);
  crt.TextBackground(0);
  crt.GotoXY(kValueColumn, 6);
  crt.Write(u.bbs.name.view());
  crt.GotoXY(kValueColumn, 7);
  crt.Write(u.bbs.hours.view());
  crt.GotoXY(kValueColumn, 8);
  crt.Write(u.bbs.min.view());
  crt.GotoXY(kValueColumn, 9);
  crt.Write(u.bbs.max.view());
  crt.GotoXY(kValueColumn, 10);
  crt.Write(u.bbs.phone.view());
  crt.GotoXY(kValueColumn, 11);
  crt.Write(u.KestroBBS != 0 ? std::string_view("Yes") : std::string_view("No"));

  // The Sample lines are the record screen's summary, in the same place and colours.
  showbbssummary(app);
}

void changebbsdetails(App& app, int field) {
  usersrec& u = app.users.current->user;
  if (field >= 1 && field <= 5) {
    withTextField(u.bbs, field, [&](auto& value) {
      Str255 instr(value.view());
      // A value longer than 60 gives a length argument that wraps as a byte, as on the record screen.
      auto l = static_cast<std::uint8_t>(60 - static_cast<int>(value.length()));
      InputString(app.crt, app.video, app.kbd, instr, kValueColumn, static_cast<std::uint8_t>(5 + field), l, 15, 3,
                  KeySetType{Keytype::CarriageReturn, Keytype::EscapeKey});
      if (field == 1 && instr.empty()) instr = std::string_view("none");
      value = instr.view();  // keeps the field's first N characters
    });
  } else if (field == 6) {
    if (u.KestroBBS == 1) {
      u.KestroBBS = 0;
    } else if (u.KestroBBS == 0) {
      u.KestroBBS = 1;
    }
  }
  app.video.CursorSmall();
  showbbsdetails(app);
}

void deletebbs(App& app) {
  bbsrec& b = app.users.current->user.bbs;
  b.name = std::string_view("none");
  // Only the lengths: the old characters stay behind them and go to the file unchanged.
  b.hours.len = 0;
  b.min.len = 0;
  b.max.len = 0;
  b.phone.len = 0;
  app.users.current->user.KestroBBS = 0;
  showbbsdetails(app);
}

void checkbbskeys(App& app) {
  int currentfield = 1;
  int ch = 0;
  do {
    showbbsdetails(app);
    statusbar(app, "Editing " + app.users.current->user.Name.str() + "'s BBS Details");
    gotobbsfield(app, currentfield);
    ch = app.crt.ReadKey();

    // Raw bytes: an extended key's scan code and the plain character of the same value act alike.
    switch (ch) {
      case 13: changebbsdetails(app, currentfield); break;
      case scan::kShiftTab: --currentfield; break;     // Shift-Tab, Ctrl-O
      case scan::kF1: editorhelp(app); break;          // F1, ;
      case scan::kF2:                                  // F2, <
        saveuserdata(app, true);
        app.crt.ClrScr();
        showfirstuser(app.users);
        break;
      case scan::kHome: currentfield = 1; break;       // Home, G
      case scan::kUp: --currentfield; break;           // Up, H
      case scan::kEnd: currentfield = kFields; break;  // End, O
      case scan::kDown: ++currentfield; break;         // Down, P
      case scan::kDelete: deletebbs(app); break;       // Delete, S
      case scan::kCtrlF5: ++currentfield; break;       // Ctrl-F5, b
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
