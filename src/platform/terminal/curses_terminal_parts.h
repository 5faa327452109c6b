// The curses back end's class, shared by its files: set-up, modes, keys and job control in
// curses_terminal.cc, painting in curses_paint.cc.
#pragma once

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/color_pairs.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/cursor_shape.h"
#include "platform/terminal/line_text.h"
#include "platform/terminal/direct_paint.h"
#include "platform/errors.h"
#include "platform/files/file_system.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/key_reader.h"
#include "platform/terminal/reporting.h"
#include "platform/terminal/scan_codes.h"
#include "platform/signals.h"
#include "platform/terminal/view.h"
#include "platform/terminal/window_changes.h"

// Last, since curses.h and term.h define lower-case macros (timeout, lines, columns, ...).
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>
#undef timeout

namespace kova {

// What terminfo says about the terminal without taking it over: read before full screen, for the
// video unit's adapter query and the cursor of plain-line output.
struct LineCaps {
  int colors = -1;  // -1: no usable terminal description
  std::string civis, cnorm;
};
LineCaps lookUpLineCaps(int outFd);

// ncurses draws the screen (it owns the output and the terminal modes); the keyboard is read
// straight from the input descriptor by a KeyReader, so ncurses' own key handling and its
// one-second escape delay never come into play.
class CursesTerminal final : public Terminal {
 public:
  // Every byte of the screen goes out through `fs`, except those ncurses writes itself.
  CursesTerminal(FileSystem& fs, int inFd, int outFd)
      : fs_(fs), inFd_(inFd), outFd_(outFd), lineCaps_(lookUpLineCaps(outFd)), input_(inFd), keys_(input_, clock_) {}
  ~CursesTerminal() override { leave(); }
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  void enter() override;
  void leave() override;
  bool active() const override { return screen_ != nullptr; }
  void present(const TextScreen& screen) override;
  InputEvent nextEvent() override;
  bool eventWaiting() override;
  void putBack(const InputEvent& e) override;
  std::size_t takePaste(std::string& out, std::size_t max) override;
  void discardTypeahead() override;
  void holdKeys(int ms) override;
  void setPasteAsText(bool asText) override { keys_.setPasteAsText(asText); }
  void setHintLine(std::string_view text) override { hint_ = text; }
  int colorCount() const override { return lineCaps_.colors; }
  void setLineCursorVisible(bool visible) override;
  void handleJobControl() override;

 private:
  // enter()'s steps.
  void catchWindowChanges();
  void releaseWindowChanges();
  void startCurses();
  void setInputModes();
  void readCapabilities();
  void setUpColors();
  void setUpDirect();
  void setUpKeys();
  void addTerminfoKeys();
  // Mouse and bracketed paste reporting: on while the program has the terminal, off whenever it
  // is handed back.
  void setUpReporting();
  void startReporting();
  void stopReporting();
  // Hands the terminal back and takes it again, the screen drawn anew (the resumed terminal may
  // show anything and be in any mode).
  void suspend(bool stop);

  // Painting.
  void paint();
  void paintCurses();
  void paintDirect();
  void paintNotice();
  void leaveNotice();
  // Hands the terminal from the direct writer back to ncurses (`leaving`: for its last cursor
  // movement as it ends).
  void handBackToCurses(bool leaving);
  bool tooSmall() const { return !view_.fits(); }
  void updateView() { view_ = View::forWindow(COLS, LINES); }
  void checkSize();
  void paintCursesHint();
  cchar_t cursesCell(std::uint8_t ch, std::uint8_t attr) const;
  // The hint row's text and colours: from setHintLine and the status line, row 25.
  std::uint8_t hintAttr() const { return wanted_.attr(1, TextScreen::kRows); }
  bool hintChanged() const { return !hintValid_ || hintDrawn_ != hint_ || hintAttrDrawn_ != hintAttr(); }
  void hintPainted() {
    hintDrawn_ = hint_;
    hintAttrDrawn_ = hintAttr();
    hintValid_ = true;
  }
  // The cursor, shared by both paint paths: visibility through curses, the shape straight out.
  bool setVisibility(bool visible);
  void sendShape(CursorShape shape, bool visibilityChanged);
  void writeRaw(std::string_view s);

  // Acts on what the key reader found: true for a key, a paste or a mouse event, which the screens
  // get (none while the notice shows: the operator cannot see what it would do); the others are
  // acted on here.
  bool forScreens(const InputEvent& e);
  void dropKeys();
  MouseEvent onScreen(const MouseEvent& windowEvent) const;

  FileSystem& fs_;
  int inFd_, outFd_;
  LineCaps lineCaps_;
  FILE* outFile_ = nullptr;
  FILE* inFile_ = nullptr;
  SCREEN* screen_ = nullptr;

  bool utf8_ = false;
  bool acs_ = false;
  ColorMode colorMode_ = ColorMode::Mono;
  std::array<CellLook, 256> looks_{};

  // The screen the program presented last (drawn again after a resize) and the cells the
  // terminal holds now, to send only what changed.
  TextScreen wanted_;
  bool haveWanted_ = false;
  TextScreen::Cells drawn_{};
  bool drawnValid_ = false;
  View view_ = View::forWindow(TextScreen::kCols, TextScreen::kRows);
  bool noticeShown_ = false;
  int noticeRows_ = 0, noticeCols_ = 0;
  std::string hintDrawn_;
  std::uint8_t hintAttrDrawn_ = 0;
  bool hintValid_ = false;

  // The direct path: on a UTF-8 terminal with sixteen colours the changed cells are written
  // straight from terminfo's strings. ncurses sends each colour as two sequences and resets the
  // attributes at the end of every update, which for a small change (a field highlight moving on
  // a Down key) costs about as much as the change itself.
  bool direct_ = false;
  bool directDrawn_ = false;  // what ncurses believes of the terminal is stale
  DirectCaps caps_;
  DirectState termState_;
  std::string out_;

  int visibility_ = -1;  // what curs_set last set; -1 unknown
  CursorShapes shapes_;

  SystemClock clock_;
  FdKeyInput input_;
  KeyReader keys_;  // the keys decoded and not handed out: the only buffer of them
  std::string hint_;
  std::string reportOn_, reportOff_;  // mouse and paste reporting, terminfo's strings
  bool lineCursorHidden_ = false;     // the plain-line cursor, hidden outside full screen

  WindowChanges windowChanges_;
};

}  // namespace kova
