// The editor's frame: screen images, the date line, the status line and the help screen.
#include "editor/frame.h"

#include <span>

#include "editor/editor.h"
#include "editor/hint_line.h"
#include "line_edit/line_editor.h"
#include "platform/terminal/scan_codes.h"
#include "platform/terminal/screen_loop.h"

namespace kova {

void displayscreen(App& app, const ScreenImage& imagedata) {
  app.crt.screen().copyCells(0, imagedata.data(), TextScreen::kImageCells);
}

std::string suffix(unsigned d) {
  switch (d) {
    case 1:
    case 21:
    case 31:
      return "st";
    case 2:
    case 22:
      return "nd";
    case 3:
    case 23:
      return "rd";
    default:
      return "th";
  }
}

std::string IntToStr(long I) { return std::to_string(I); }

void dispdate(App& app) {
  DosDate d = app.sys.GetDate();
  std::string line;
  line += days[static_cast<std::size_t>(d.dayOfWeek) % days.size()];
  line += ' ';
  line += IntToStr(d.day);
  line += suffix(static_cast<unsigned>(d.day));
  line += ' ';
  line += months[static_cast<std::size_t>(d.month - 1) % months.size()];
  line += ", ";
  line += IntToStr(d.year);

  Console& crt = app.crt;
  crt.TextColor(7);
  crt.TextBackground(1);
  // Right-aligned so that the line always ends in column 77, over the image's placeholder.
  crt.GotoXY(78 - static_cast<int>(line.size()), 21);
  crt.WriteLn(line);
}

namespace {

void paintStatus(Console& crt, std::string_view message) {
  crt.TextBackground(5);
  crt.TextColor(14);
  crt.GotoXY(1, 25);
  crt.ClrEol();
  crt.Write(' ');
  crt.Write(message);
}

void setStatus(App& app, StatusLine::Kind kind, std::string_view message) {
  paintStatus(app.crt, message);
  app.status.kind = kind;
  app.status.text.assign(message);
  app.status.progress.clear();
}

}  // namespace

void statusprompt(App& app, std::string_view message) { setStatus(app, StatusLine::Kind::Prompt, message); }

void statusQuestion(App& app, std::string_view question) { setStatus(app, StatusLine::Kind::Question, question); }

void statusProgress(App& app, std::string_view line, std::uint8_t attr) {
  app.status.progress.assign(line);
  app.status.progressAttr = attr;
  ++app.status.said;
}

void statusCleared(App& app) {
  app.status.kind = StatusLine::Kind::Blank;
  app.status.blankAttr = app.crt.textAttr();
  app.status.text.clear();
  app.status.progress.clear();
}

void restoreStatus(App& app, const StatusLine& status) {
  // Painted as it was first painted: the text in the status line's colours, or blanks in the
  // colours of the clear, then the progress line over its start.
  TextScreen& screen = app.crt.screen();
  if (status.kind == StatusLine::Kind::Blank) {
    for (int col = 1; col <= TextScreen::kCols; ++col) screen.put(col, 25, ' ', status.blankAttr);
  } else {
    paintStatus(app.crt, status.text);
  }
  for (std::size_t i = 0; i < status.progress.size() && i < static_cast<std::size_t>(TextScreen::kCols); ++i)
    screen.put(static_cast<int>(i) + 1, 25, static_cast<std::uint8_t>(status.progress[i]), status.progressAttr);
  const std::uint64_t said = app.status.said;
  app.status = status;
  app.status.said = said;
}

void statusbar(App& app, std::string_view message) {
  setStatus(app, StatusLine::Kind::Message, message);
  ++app.status.said;
  // What the last action did is printed once the terminal is the operator's again.
  app.crt.setExitLine(std::string(message));
}

std::string_view randomMessage(int x) {
  switch (x) {
    case 0: return "Kestro User Editor";
    case 1: return "Written by the Kestro User Editor developers";
    case 2: return "I am a fish";
    case 3: return "Call The Sample Board for the latest Kestro news";
    case 4: return "The Sample Board - (555) 010-2368";
    case 5: return "This program is brought to you by the letter G and the number 8";
    case 6: return "How's ya farm?";
    case 7: return "What did one farmer say to the other farmer?";
    case 8: return "The Example Exchange - (555) 010-4417";
    case 9: return "Placeholder Point BBS - (555) 010-7731";
    default: return "Press F1 for Help";
  }
}

void randomstatus(App& app) { statusprompt(app, randomMessage(app.sys.Random(1000))); }

namespace {

// The help screen on `pages`, from the first, until Enter, Escape or a click; PgDn and PgUp turn
// them. Every byte counts, the second byte of an extended key too: F1's scan code is no way out.
class HelpScreen final : public Screen {
 public:
  HelpScreen(App& app, std::span<const ScreenImage* const> pages) : app_(app), pages_(pages) {}

  void paint() override {
    if (!repaint_) return;
    const int count = static_cast<int>(pages_.size());
    displayscreen(app_, *pages_[static_cast<std::size_t>(page_ - 1)]);
    dispdate(app_);
    statusprompt(app_, "Press ESC to return");
    app_.crt.setHintLine(helphint(page_, count));
    showstrip(app_, helpstrip(page_, count));
    repaint_ = false;
  }

  bool handle(const InputEvent& e) override {
    if (e.kind == InputEvent::Mouse) return e.mouse.kind != MouseEvent::Press;  // a click returns as Enter does
    const int ch = app_.crt.byteOf(e);
    if (ch == 13 || ch == 27) return false;
    // PgDn and PgUp turn the page only as extended keys: a typed Q or I stays ignored here, as
    // every other key is.
    if (previous_ == 0 && ch == scan::kPgDn && page_ < static_cast<int>(pages_.size())) {
      ++page_;
      repaint_ = true;
    } else if (previous_ == 0 && ch == scan::kPgUp && page_ > 1) {
      --page_;
      repaint_ = true;
    }
    previous_ = ch;
    return true;
  }

 private:
  App& app_;
  std::span<const ScreenImage* const> pages_;
  int page_ = 1;       // from 1
  bool repaint_ = true;
  int previous_ = -1;  // the byte before, to tell an extended key's scan code
};

void showhelp(App& app, std::span<const ScreenImage* const> pages) {
  const std::string hintBefore = app.crt.hintLine();
  HelpScreen help(app, pages);
  runScreen(app.crt, help);
  app.crt.setHintLine(hintBefore);
}

}  // namespace

void editorhelp(App& app) {
  static constexpr const ScreenImage* kPages[] = {&HELP, &HELP2};
  showhelp(app, kPages);
}

void listhelp(App& app) {
  static constexpr const ScreenImage* kPages[] = {&LISTHELP, &HELP, &HELP2};
  showhelp(app, kPages);
}

void editfieldtext(App& app, const FieldSpec& f, Str255& text, int limit, int room) {
  InputString(app.crt, app.video, app.kbd, text,
              {.x = f.column, .y = f.row, .l = limit, .fg = 15, .bg = 3,
               .KeySet = KeySetType{Keytype::CarriageReturn, Keytype::EscapeKey}, .room = room});
}

}  // namespace kova
