// The user record screen: the /EDIT mode's key loop, painting a user and editing its fields.
#include <sys/stat.h>

#include <csignal>
#include <cstdint>

#include "editor/editor.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/scan_codes.h"
#include "platform/signals.h"
#include "shell.h"
#include "editor/user_actions.h"
#include "user_list.h"

namespace kova {

namespace {

// Field 1 to 8 of the record screen, as the record holds it. Calls f with the bounded string,
// whatever its size; other numbers call nothing.
template <class F>
void withField(usersrec& u, int field, F&& f) {
  switch (field) {
    case 1: f(u.Name); break;
    case 2: f(u.Address); break;
    case 3: f(u.Suburb); break;
    case 4: f(u.Phone); break;
    case 5: f(u.Computer); break;
    case 6: f(u.Modem); break;
    case 7: f(u.Comms); break;
    case 8: f(u.Languages); break;
    default: break;
  }
}

// The first four fields stand from column 14, the computer fields from column 20; value and fill
// characters together end in column 75.
int fieldColumn(int field) { return field <= 4 ? 14 : 20; }
int fieldRow(int field) { return field <= 4 ? 5 + field : 7 + field; }
int fieldArea(int field) { return field <= 4 ? 62 : 56; }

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

// The rescue copy: where the edits go when the editor is ended from outside before they are saved.
constexpr std::string_view kRescueFile = "KOVA.SAV";
constexpr std::string_view kRescueNotice = "KOVA.SAV holds unsaved edits - rename it to KOVA.DAT to use them";

// The line dropped (SIGHUP) or the system is going down (SIGTERM): the whole list, in list order
// and in the KOVA.DAT format, goes to KOVA.SAV beside it, written as safely as a save. KOVA.DAT
// itself is never touched: whether the edits are wanted is the operator's decision. Whatever goes
// wrong here must not hide why the program ends, so a failure only means there is no copy.
void writeRescueCopy(const UserStore& s) noexcept {
  try {
    ReplacingWriter w(kRescueFile);
    for (ListPointer p = s.head; p != nullptr; p = p->next) w.write(&p->user, sizeof p->user);
    w.commit();
  } catch (...) {
  }
}

bool rescueCopyExists() {
  struct stat st {};
  return ::lstat(resolveName(kRescueFile).c_str(), &st) == 0;
}

}  // namespace

void gotofield(App& app, int field) {
  if (field >= 1 && field <= 8) {
    app.crt.GotoXY(fieldColumn(field), fieldRow(field));
  } else if (field == 9) {
    app.crt.GotoXY(6, 17);
  }
}

void showbbssummary(App& app) {
  Console& crt = app.crt;
  const bbsrec& b = app.users.current->user.bbs;
  crt.TextBackground(0);
  crt.TextColor(3);
  crt.GotoXY(6, 17);
  // Only the exact word means "no board": "None" or an empty name is a board with that name.
  if (b.name.view() == "none") {
    crt.Write(b.name.view());
    return;
  }
  auto sep = [&crt](std::string_view s) {
    crt.TextColor(2);
    crt.Write(s);
  };
  auto val = [&crt](std::string_view s) {
    crt.TextColor(10);
    crt.Write(s);
  };
  sep("[");
  val(b.name.view());
  sep("] - [");
  val(b.hours.view());
  sep("]");
  crt.GotoXY(6, 18);
  sep("[");
  val(b.min.view());
  sep(" to ");
  val(b.max.view());
  val(" baud");
  sep("] - [");
  val(b.phone.view());
  sep("]");
}

void showuser(App& app, int field) {
  Console& crt = app.crt;
  usersrec& u = app.users.current->user;
  displayscreen(app, EDITOR);
  dispdate(app);
  crt.TextBackground(0);
  for (int i = 1; i <= 8; ++i) {
    crt.TextColor(i == field ? 15 : 3);
    gotofield(app, i);
    withField(u, i, [&crt](const auto& value) { crt.Write(value.view()); });
  }
  crt.TextBackground(7);
  crt.TextColor(field == 9 ? 15 : 8);
  crt.GotoXY(11, 16);
  crt.Write("BBS");
  showbbssummary(app);
}

void edit(App& app, int field) {
  if (field >= 1 && field <= 8) {
    usersrec& u = app.users.current->user;
    withField(u, field, [&](auto& value) {
      Str255 instr(value.view());
      // A 16-bit difference handed over as a byte: a value longer than the area wraps round to
      // a large fill count (a 60-character Languages value gives 252).
      auto diff = static_cast<std::int16_t>(fieldArea(field) - static_cast<int>(instr.length()));
      auto l = static_cast<std::uint8_t>(static_cast<std::uint16_t>(diff) & 0xFF);
      InputString(app.crt, app.video, app.kbd, instr, static_cast<std::uint8_t>(fieldColumn(field)),
                  static_cast<std::uint8_t>(fieldRow(field)), l, 15, 3,
                  KeySetType{Keytype::CarriageReturn, Keytype::EscapeKey});
      value.assign(instr.view());  // cut to the field's width
    });
  } else if (field == 9) {
    editbbsdetails(app);
  }
  app.video.CursorSmall();
}

void displayrecord(App& app) {
  Console& crt = app.crt;
  UserStore& s = app.users;
  if (!crt.interactive())
    throw ProgramExit(1, "KOVA /EDIT needs an interactive terminal", ProgramExit::Stream::Err);

  // Loaded before the screen is taken over: a read error or an empty file is reported as a plain
  // line, and an empty file ends only this mode.
  assigndatatolist(app);
  if (s.head == nullptr) {
    crt.WriteLn("No users in KOVA.DAT - Please Run KOVA /MAINT");
    return;
  }

  // Edits kept by an earlier session that was cut off: the operator hears of them first.
  bool rescueNotice = rescueCopyExists();

  FullScreenMode mode(crt);
  try {
    crt.ClrScr();
    int currentfield = 1;
    showfirstuser(s);
    bool valid = false;
    showuser(app, currentfield);

    // One raw byte per turn: an extended key is its zero byte in one turn and its scan code in the
    // next, and a plain character acts like the scan code of the same value (H is Up, S is Delete).
    std::uint8_t ch = 0;
    do {
      if (valid) {
        showuser(app, currentfield);
      } else if (rescueNotice) {
        statusbar(app, kRescueNotice);  // in place of the first random message
        rescueNotice = false;
        valid = true;
      } else {
        randomstatus(app);
        valid = true;
      }
      gotofield(app, currentfield);
      ch = static_cast<std::uint8_t>(crt.ReadKey());
      switch (ch) {
        case 9:   // Tab
        case scan::kDown:
          ++currentfield;
          break;
        case 13:  // Enter
          edit(app, currentfield);
          break;
        case scan::kShiftTab:
        case scan::kUp:
          --currentfield;
          break;
        case scan::kAltS:
          search(app, currentfield);
          break;
        case scan::kF1:
          editorhelp(app);
          break;
        case scan::kF2:  // the save leaves no user current
          saveuserdata(app, true);
          crt.ClrScr();
          showfirstuser(s);
          break;
        case scan::kF6:
          sortusers(app);
          break;
        case scan::kHome:
          currentfield = 1;
          break;
        case scan::kPgUp:
        case scan::kLeft:
          showprevuser(s);
          break;
        case scan::kRight:
        case scan::kPgDn:
          shownextuser(s);
          break;
        case scan::kEnd:
          currentfield = 9;
          break;
        case scan::kDelete:
          deleteuser(app);
          break;
        case scan::kCtrlEnd:
          showlastuser(s);
          break;
        case scan::kCtrlHome:
          showfirstuser(s);
          break;
        default:  // the zero byte of an extended key, Escape, anything unlisted
          valid = false;
          break;
      }
      if (currentfield > 9) currentfield = 1;
      if (currentfield < 1) currentfield = 9;
    } while (ch != 27);

    saveuserdata(app, false);
  } catch (const Interrupted& e) {
    // Still in full screen: the terminal is given back when the exception leaves this function.
    if (e.signal() == SIGHUP || e.signal() == SIGTERM) writeRescueCopy(s);
    throw;
  }
}

}  // namespace kova
