// The BBS details screen: the caller's own board and the Kestro flag, with its own key loop.
#include "editor/bbs_screen.h"

#include <string>

#include "editor/editor.h"
#include "editor/fields.h"
#include "editor/hint_line.h"
#include "editor/key_table.h"
#include "editor/mouse.h"
#include "editor/user_actions.h"
#include "editor/frame.h"
#include "platform/terminal/scan_codes.h"
#include "platform/terminal/screen_loop.h"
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
    if (f.isText()) showfieldvalue(crt, f, f.value(u));  // cut to its area, marked, when longer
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
    Str255 instr(f->value(u));
    // Up to what the record keeps, scrolling within the value's area when that is narrower.
    editfieldtext(app, *f, instr, f->limit(), f->width);
    if (field == 1 && instr.empty()) instr = kNoBoard;
    f->assign(u, instr.view());
    keeprecordchange(app, before, std::string("edit of ").append(f->name()));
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
  b.name = kNoBoard;
  // Only the lengths: the old characters stay behind them and go to the file unchanged.
  b.hours.len = 0;
  b.min.len = 0;
  b.max.len = 0;
  b.phone.len = 0;
  app.users.current()->user.KestroBBS = 0;
  keeprecordchange(app, before, "clearing of BBS details");
  showbbsdetails(app);
}

namespace {

// What a key byte does on the BBS details screen.
enum class BbsAction : std::uint8_t {
  None, Change, PreviousField, NextField, FirstField, LastField, Help, Save, Clear, Undo, Redo,
};

// The BBS details screen's keys, read as the record screen's are. Every byte not listed (the zero
// byte, Escape and Tab among them) does nothing here.
constexpr ByteKey<BbsAction> kBbsKeys[] = {
    {13, BbsAction::Change},                      // Enter
    {scan::kShiftTab, BbsAction::PreviousField},  // Shift-Tab, Ctrl-O
    {scan::kF1, BbsAction::Help},                 // F1, ;
    {scan::kF2, BbsAction::Save},                 // F2, <
    {scan::kHome, BbsAction::FirstField},         // Home, G
    {scan::kUp, BbsAction::PreviousField},        // Up, H
    {scan::kEnd, BbsAction::LastField},           // End, O
    {scan::kDown, BbsAction::NextField},          // Down, P
    {scan::kDelete, BbsAction::Clear},            // Delete, S
    {scan::kCtrlF5, BbsAction::NextField},        // Ctrl-F5, b
    {kUndoKey, BbsAction::Undo},                  // Ctrl-Z
    {kRedoKey, BbsAction::Redo},                  // Ctrl-Y
};
constexpr std::array<BbsAction, 256> kBbsActions = actionsByByte(kBbsKeys);

// The BBS details screen until Escape; every turn repaints it whole.
class BbsScreen final : public Screen {
 public:
  explicit BbsScreen(App& app) : app_(app) {}

  void paint() override {
    showbbsdetails(app_);
    if (!said_) statusprompt(app_, "Editing " + app_.users.current()->user.Name.str() + "'s BBS Details");
    said_ = false;
    gotobbsfield(app_, currentfield_);
    showhint(app_, HintScreen::Bbs);
  }

  bool handle(const InputEvent& e) override {
    int ch = 0;  // a mouse event is a turn of its own, in which no byte acts
    if (e.kind == InputEvent::Mouse) {
      bbsscreenmouse(app_, e.mouse, currentfield_);
    } else {
      ch = app_.crt.byteOf(e);  // an extended key's scan code comes back for the next turn
    }
    act(kBbsActions[static_cast<std::uint8_t>(ch)]);
    if (currentfield_ > kFields) currentfield_ = 1;
    if (currentfield_ < 1) currentfield_ = kFields;
    return ch != 27;
  }

 private:
  void act(BbsAction a) {
    switch (a) {
      case BbsAction::None: break;
      case BbsAction::Change: changebbsdetails(app_, currentfield_); break;
      case BbsAction::PreviousField: --currentfield_; break;
      case BbsAction::NextField: ++currentfield_; break;
      case BbsAction::FirstField: currentfield_ = 1; break;
      case BbsAction::LastField: currentfield_ = kFields; break;
      case BbsAction::Help: editorhelp(app_); break;
      case BbsAction::Save:
        if (!saveandshowfirst(app_)) said_ = true;  // the reason the save failed stays in sight
        break;
      case BbsAction::Clear: deletebbs(app_); break;
      case BbsAction::Undo:
        undouser(app_);
        said_ = true;
        break;
      case BbsAction::Redo:
        redouser(app_);
        said_ = true;
        break;
    }
  }

  App& app_;
  int currentfield_ = 1;
  bool said_ = false;  // an undo or redo said what it did: that stays on the status line this turn
};

}  // namespace

void checkbbskeys(App& app) {
  BbsScreen screen(app);
  runScreen(app.crt, screen);
  randomstatus(app);
}

void editbbsdetails(App& app) {
  displayscreen(app, EDITBBS);
  checkbbskeys(app);
}

}  // namespace kova
