#include "platform/terminal/curses_terminal.h"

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
namespace {

// How long a lone ESC waits for the rest of a sequence when the operator has not set ESCDELAY.
constexpr int kDefaultEscDelayMs = KeyTimings{}.escapeDelayMs;

const char* terminfoString(const char* name) {
  const char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return nullptr;
  return s;
}

int envMs(const char* name, int fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  char* end = nullptr;
  long n = std::strtol(v, &end, 10);
  if (*end != '\0' || n < 0 || n > 10000) return fallback;
  return static_cast<int>(n);
}

// What terminfo says about the terminal without taking it over: read before full screen, for the
// video unit's adapter query and the cursor of plain-line output.
struct LineCaps {
  int colors = -1;  // -1: no usable terminal description
  std::string civis, cnorm;
};

LineCaps lookUpLineCaps(int outFd) {
  LineCaps caps;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return caps;
  int err = 0;
  if (setupterm(term, outFd, &err) != OK) return caps;
  caps.colors = tigetnum(const_cast<char*>("colors"));
  if (const char* s = terminfoString("civis")) caps.civis = s;
  if (const char* s = terminfoString("cnorm")) caps.cnorm = s;
  del_curterm(cur_term);
  return caps;
}

// ncurses draws the screen (it owns the output and the terminal modes); the keyboard is read
// straight from the input descriptor by a KeyReader, so ncurses' own key handling and its
// one-second escape delay never come into play.
class CursesTerminal : public Terminal {
 public:
  CursesTerminal(int inFd, int outFd)
      : inFd_(inFd), outFd_(outFd), lineCaps_(lookUpLineCaps(outFd)), input_(inFd), keys_(input_, clock_) {}
  ~CursesTerminal() override { leave(); }
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  void enter() override;
  void leave() override;
  bool active() const override { return screen_ != nullptr; }
  void present(const TextScreen& screen) override;
  int readKey() override;
  bool keyWaiting() override;
  std::size_t takePaste(std::string& out, std::size_t max) override;
  MouseEvent takeMouse() override { return mouse_; }
  void discardTypeahead() override;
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

  // Acts on what the key reader found: a key, a paste or a mouse event becomes the bytes handed
  // out next; the others are acted on here.
  void take(KeyEvent e);
  int popKey();
  void dropKeys();
  MouseEvent onScreen(const MouseEvent& windowEvent) const;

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
  KeyReader keys_;
  // The bytes of the key, paste or mouse event being handed out.
  std::string ready_;
  std::size_t readyHead_ = 0;
  KeyEvent::Kind readyKind_ = KeyEvent::None;
  MouseEvent readyMouse_;

  MouseEvent mouse_;  // the event of the last "0, kMouse" handed out
  std::string hint_;
  std::string reportOn_, reportOff_;  // mouse and paste reporting, terminfo's strings
  bool lineCursorHidden_ = false;     // the plain-line cursor, hidden outside full screen

  WindowChanges windowChanges_;
};

void CursesTerminal::enter() {
  if (screen_ != nullptr) return;
  utf8_ = localeIsUtf8();
  catchWindowChanges();
  startCurses();
  updateView();
  setInputModes();
  readCapabilities();
  setUpColors();
  setUpDirect();
  setUpKeys();
  setUpReporting();
  startReporting();
  drawnValid_ = false;
  hintValid_ = false;
  noticeShown_ = false;
  visibility_ = -1;
  shapes_.forget();
}

void CursesTerminal::catchWindowChanges() {
  windowChanges_.catchThem();
  input_.setWaitMask(windowChanges_.waitMask());
}

void CursesTerminal::releaseWindowChanges() {
  input_.setWaitMask(nullptr);
  windowChanges_.release();
}

void CursesTerminal::startCurses() {
  outFile_ = outFd_ == STDOUT_FILENO ? stdout : fdopen(dup(outFd_), "w");
  inFile_ = inFd_ == STDIN_FILENO ? stdin : fdopen(dup(inFd_), "r");
  use_extended_names(TRUE);
  // Left alone, ncurses lets LINES and COLUMNS in the environment override the terminal's size; a
  // stale value there would fix the size for good, so only the terminal's own answer counts.
  use_env(FALSE);
  use_tioctl(TRUE);
  screen_ = (outFile_ && inFile_) ? newterm(nullptr, outFile_, inFile_) : nullptr;
  std::string why;
  if (screen_ != nullptr) {
    set_term(screen_);
    // A type that cannot put the cursor anywhere or clear the screen (dumb) would show one broken
    // line and take keys unseen: it is refused as an unknown one is.
    if (terminfoString("cup") != nullptr && terminfoString("clear") != nullptr) return;
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    why = ": it cannot move the cursor or clear the screen";
  }
  const char* term = std::getenv("TERM");
  releaseWindowChanges();
  if (outFile_ && outFile_ != stdout) fclose(outFile_);
  if (inFile_ && inFile_ != stdin) fclose(inFile_);
  outFile_ = inFile_ = nullptr;
  throw ProgramExit(1, std::string("KOVA /EDIT cannot use the terminal type \"") + (term ? term : "") + "\"" + why,
                    ProgramExit::Stream::Err);
}

void CursesTerminal::setInputModes() {
  raw();
  noecho();
  nonl();
  // Key bytes are read and decoded here, not by ncurses; and a refresh must never be cut short
  // because keys are waiting.
  keypad(stdscr, FALSE);
  typeahead(-1);
  intrflush(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
}

void CursesTerminal::readCapabilities() {
  const char* term = std::getenv("TERM");
  const char* ss = terminfoString("Ss");
  shapes_ = CursorShapes(ss ? ss : "", term != nullptr && std::strncmp(term, "linux", 5) == 0);
  acs_ = terminfoString("acsc") != nullptr;
}

void CursesTerminal::setUpColors() {
  const bool started = has_colors() && start_color() == OK;
  colorMode_ = colorModeFor(started, COLORS, COLOR_PAIRS);
  const PairPlan plan = planPairs(colorMode_, COLOR_PAIRS);
  if (plan.usePairZero) assume_default_colors(dosToAnsi(7), dosToAnsi(0));
  for (const PairColors& p : pairDefinitions(plan)) init_pair(p.pair, p.fg, p.bg);
  looks_ = cellLooks(plan);
}

void CursesTerminal::setUpKeys() {
  keys_.reset(utf8_, envMs("ESCDELAY", kDefaultEscDelayMs));
  addTerminfoKeys();
  dropKeys();
}

void CursesTerminal::addTerminfoKeys() {
  struct Named {
    const char* cap;
    std::uint8_t scan;
  };
  // What terminfo says the terminal sends, on top of the decoder's built-in xterm, tmux, screen
  // and Linux console forms. F29 is Ctrl-F5 on xterm-like entries (F25-F36 are the Ctrl row);
  // Ctrl-Home and Ctrl-End have only the extended names.
  using namespace scan;
  static constexpr Named kKeys[] = {
      {"khome", kHome},     {"kend", kEnd},       {"kcuu1", kUp},     {"kcud1", kDown},   {"kcub1", kLeft},
      {"kcuf1", kRight},    {"kpp", kPgUp},       {"knp", kPgDn},     {"kich1", kInsert}, {"kdch1", kDelete},
      {"kcbt", kShiftTab},  {"kf1", kF1},         {"kf2", kF2},       {"kf3", kF3},       {"kf4", kF4},
      {"kf5", kF5},         {"kf6", kF6},         {"kf7", kF7},       {"kf8", kF8},       {"kf9", kF9},
      {"kf10", kF10},       {"kf11", kF11},       {"kf12", kF12},     {"kf29", kCtrlF5},  {"kHOM5", kCtrlHome},
      {"kEND5", kCtrlEnd},
  };
  for (const Named& k : kKeys) {
    if (const char* s = terminfoString(k.cap)) keys_.decoder().addSequence(s, k.scan);
  }
}

void CursesTerminal::setUpReporting() {
  ReportingFacts f;
  auto cap = [](const char* name) {
    const char* v = terminfoString(name);
    return std::string(v ? v : "");
  };
  const char* term = std::getenv("TERM");
  f.term = term ? term : "";
  f.insideTmux = std::getenv("TMUX") != nullptr;
  const char* mouseEnv = std::getenv("KOVA_MOUSE");
  f.mouseWanted = mouseEnv == nullptr || std::strcmp(mouseEnv, "0") != 0;
  f.pasteOn = cap("BE");
  f.pasteOff = cap("BD");
  if (const char* xm = terminfoString("XM")) {
    if (const char* v = tiparm(xm, 1)) f.mouseOn = v;
    if (const char* v = tiparm(xm, 0)) f.mouseOff = v;
  }
  f.mouseKey = cap("kmous");
  const Reporting r = reportingFor(f);
  reportOn_ = r.on;
  reportOff_ = r.off;
}

void CursesTerminal::startReporting() {
  if (!reportOn_.empty()) writeRaw(reportOn_);
}

void CursesTerminal::stopReporting() {
  if (!reportOff_.empty()) writeRaw(reportOff_);
}

void CursesTerminal::setUpDirect() {
  direct_ = false;
  directDrawn_ = false;
  auto cap = [](const char* name) {
    const char* v = terminfoString(name);
    return std::string(v ? v : "");
  };
  caps_ = DirectCaps{};
  caps_.cup = cap("cup");
  caps_.cuf = cap("cuf");
  caps_.sgr0 = cap("sgr0");
  caps_.blink = cap("blink");
  caps_.clear = cap("clear");
  const std::string setaf = cap("setaf"), setab = cap("setab");
  // Writing the last cell of the screen must not scroll it: a terminal with automatic margins
  // needs the newline glitch (the cursor waits at the margin) for that.
  const bool lastCellSafe = tigetflag(const_cast<char*>("am")) <= 0 || tigetflag(const_cast<char*>("xenl")) > 0;
  if (!utf8_ || colorMode_ != ColorMode::Sixteen || caps_.cup.empty() || caps_.sgr0.empty() || caps_.clear.empty() ||
      setaf.empty() || setab.empty() || !lastCellSafe)
    return;
  for (int c = 0; c < 16; ++c) {
    const char* v = tiparm(setaf.c_str(), c);
    caps_.setaf[static_cast<std::size_t>(c)] = v ? v : "";
  }
  for (int c = 0; c < 8; ++c) {
    const char* v = tiparm(setab.c_str(), c);
    caps_.setab[static_cast<std::size_t>(c)] = v ? v : "";
  }
  direct_ = true;
}

void CursesTerminal::handBackToCurses(bool leaving) {
  if (!directDrawn_) return;
  // ncurses believes the terminal holds what it last drew, with normal attributes in its pair 0
  // (light grey on black) and the cursor where it left it: the attributes are made so.
  writeRaw(caps_.sgr0 + caps_.setaf[7] + caps_.setab[0]);
  if (leaving) {
    // ncurses ends by moving the cursor to the last line from where it believes it is: from
    // nowhere, then. mvcur writes through stdio: out now, on the full screen, not at the
    // program's exit, where it would move the cursor away from the lines printed after it.
    mvcur(-1, -1, LINES - 1, 0);
    if (outFile_) fflush(outFile_);
  } else {
    clearok(curscr, TRUE);  // its next update draws everything
  }
  directDrawn_ = false;
}

void CursesTerminal::leave() {
  if (screen_ == nullptr) return;
  set_term(screen_);
  stopReporting();
  handBackToCurses(true);
  setVisibility(true);
  endwin();
  // The terminal's own cursor shape (DECSCUSR 0, or the Linux console's default size).
  writeRaw(shapes_.reset());
  delscreen(screen_);
  screen_ = nullptr;
  if (outFile_ && outFile_ != stdout) fclose(outFile_);
  if (inFile_ && inFile_ != stdin) fclose(inFile_);
  outFile_ = inFile_ = nullptr;
  releaseWindowChanges();
  dropKeys();
  haveWanted_ = false;
}

void CursesTerminal::setLineCursorVisible(bool visible) {
  lineCursorHidden_ = !visible;
  if (screen_ != nullptr) return;  // full screen: the paint paths keep the cursor
  writeRaw(visible ? lineCaps_.cnorm : lineCaps_.civis);
}

void CursesTerminal::handleJobControl() {
  const int sig = pendingJobSignal();
  if (sig == 0) return;
  clearJobSignal();
  suspend(sig == SIGTSTP);
}

void CursesTerminal::suspend(bool stop) {
  if (screen_ == nullptr) {
    // Plain lines: the terminal is the operator's already, but for a hidden cursor.
    if (!stop) return;
    if (lineCursorHidden_) writeRaw(lineCaps_.cnorm);
    stopProcess();
    if (lineCursorHidden_) writeRaw(lineCaps_.civis);
    return;
  }
  const TextScreen keep = wanted_;
  const bool had = haveWanted_;
  // Normal screen, cooked mode, cursor visible in the terminal's own shape, no mouse reports.
  // The plain-line cursor hidden before full screen began is shown too: a terminal may bring it
  // back hidden when it leaves the alternate screen.
  leave();
  if (lineCursorHidden_) writeRaw(lineCaps_.cnorm);
  if (stop) stopProcess();
  if (lineCursorHidden_) writeRaw(lineCaps_.civis);
  enter();
  if (had) present(keep);
}

void CursesTerminal::writeRaw(std::string_view s) {
  while (!s.empty()) {
    ssize_t w = ::write(outFd_, s.data(), s.size());
    if (w < 0) {
      if (errno == EINTR) continue;
      return;  // a terminal that went away: the next read reports it
    }
    s.remove_prefix(static_cast<std::size_t>(w));
  }
}

bool CursesTerminal::setVisibility(bool visible) {
  const int v = visible ? 1 : 0;
  if (v == visibility_) return false;
  curs_set(v);
  visibility_ = v;
  // ncurses may set its own colours on the way (xterm's entry does): what the terminal writes in
  // is unknown until the next colour goes out.
  termState_.fg = termState_.bg = -1;
  return true;
}

// The cursor shape goes out after the screen's bytes, straight to the terminal.
void CursesTerminal::sendShape(CursorShape shape, bool visibilityChanged) {
  writeRaw(shapes_.change(shape, visibilityChanged));
}

void CursesTerminal::checkSize() {
  winsize ws{};
  if (ioctl(outFd_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
  if (ws.ws_row == LINES && ws.ws_col == COLS) return;
  resizeterm(ws.ws_row, ws.ws_col);
  updateView();
  // After a resize the terminal's contents are unknown: everything is drawn anew.
  clearok(curscr, TRUE);
  werase(stdscr);
  drawnValid_ = false;
  noticeShown_ = false;
  if (haveWanted_) paint();
}

void CursesTerminal::present(const TextScreen& screen) {
  if (screen_ == nullptr) return;
  handleJobControl();
  wanted_ = screen;
  haveWanted_ = true;
  checkSize();
  paint();
}

void CursesTerminal::paint() {
  if (tooSmall()) {
    paintNotice();
    return;
  }
  if (noticeShown_) leaveNotice();
  if (direct_) {
    paintDirect();
  } else {
    paintCurses();
  }
}

void CursesTerminal::paintNotice() {
  if (noticeShown_ && noticeRows_ == LINES && noticeCols_ == COLS) return;
  handBackToCurses(false);
  werase(stdscr);
  for (const NoticeLine& l : tooSmallNotice(COLS, LINES)) {
    mvwaddnstr(stdscr, l.row, l.col, l.text.c_str(), static_cast<int>(l.text.size()));
  }
  setVisibility(false);
  wnoutrefresh(stdscr);
  doupdate();
  noticeShown_ = true;
  noticeRows_ = LINES;
  noticeCols_ = COLS;
  drawnValid_ = false;
}

void CursesTerminal::leaveNotice() {
  werase(stdscr);
  clearok(curscr, TRUE);
  noticeShown_ = false;
  drawnValid_ = false;
}

void CursesTerminal::paintCurses() {
  const TextScreen& s = wanted_;
  std::array<cchar_t, TextScreen::kCols> run;
  auto changed = [&](int col, int row) {
    const int o = TextScreen::offset(col, row);
    return !drawnValid_ || s.cells()[o] != drawn_[o] || s.cells()[o + 1] != drawn_[o + 1];
  };
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    const int wrow = view_.windowRow(row);
    if (wrow == 0) continue;
    int col = 1;
    while (col <= TextScreen::kCols) {
      if (!changed(col, row)) {
        ++col;
        continue;
      }
      const int start = col;
      int n = 0;
      for (; col <= TextScreen::kCols && changed(col, row); ++col, ++n) {
        run[static_cast<std::size_t>(n)] = cursesCell(s.ch(col, row), s.attr(col, row));
      }
      mvwadd_wchnstr(stdscr, wrow - 1, view_.windowCol(start) - 1, run.data(), n);
    }
  }
  if (hintChanged() || !drawnValid_) paintCursesHint();
  drawn_ = s.cells();
  drawnValid_ = true;

  const bool visible = s.shape != CursorShape::Hidden;
  if (const int wrow = view_.windowRow(s.cursorY); wrow != 0) wmove(stdscr, wrow - 1, view_.windowCol(s.cursorX) - 1);
  const bool visibilityChanged = setVisibility(visible);
  wnoutrefresh(stdscr);
  doupdate();
  if (visible) sendShape(s.shape, visibilityChanged);
}

cchar_t CursesTerminal::cursesCell(std::uint8_t ch, std::uint8_t attr) const {
  ch = shownChar(ch, attr);
  const CellLook& look = looks_[attr];
  wchar_t wc[2] = {L' ', L'\0'};
  attr_t attrs = A_NORMAL;
  if (look.bold) attrs |= A_BOLD;
  if (look.blink) attrs |= A_BLINK;
  if (look.reverse) attrs |= A_REVERSE;
  if (look.underline) attrs |= A_UNDERLINE;
  if (utf8_) {
    wc[0] = static_cast<wchar_t>(cp437ToUnicode(ch));
  } else if (int acs = cp437AcsChar(ch); acs != 0 && acs_) {
    wc[0] = static_cast<wchar_t>(acs);
    attrs |= A_ALTCHARSET;
  } else {
    wc[0] = static_cast<wchar_t>(cp437Ascii(ch));
  }
  cchar_t cell;
  setcchar(&cell, wc, attrs, look.pair, nullptr);
  return cell;
}

void CursesTerminal::paintCursesHint() {
  const int wrow = view_.hintRow();
  hintPainted();
  if (wrow == 0) return;
  std::array<cchar_t, TextScreen::kCols> run;
  for (int col = 1; col <= TextScreen::kCols; ++col) {
    const std::size_t i = static_cast<std::size_t>(col - 1);
    run[i] = cursesCell(static_cast<std::uint8_t>(i < hint_.size() ? hint_[i] : ' '), hintAttr());
  }
  mvwadd_wchnstr(stdscr, wrow - 1, view_.windowCol(1) - 1, run.data(), TextScreen::kCols);
}

void CursesTerminal::paintDirect() {
  const TextScreen& s = wanted_;
  out_.clear();
  const bool fresh = !drawnValid_ || !directDrawn_;
  paintCells(caps_, fresh ? nullptr : &drawn_, s, view_, termState_, out_);
  if (fresh || hintChanged()) {
    paintHint(caps_, hint_, hintAttr(), view_, termState_, out_);
    hintPainted();
  }
  drawn_ = s.cells();
  drawnValid_ = true;

  const bool visible = s.shape != CursorShape::Hidden;
  if (!visible && visibility_ != 0) {
    // Hidden before the cursor moves to its place.
    writeRaw(out_);
    out_.clear();
    setVisibility(false);
  }
  moveCursor(caps_, s.cursorX, s.cursorY, view_, termState_, out_);
  writeRaw(out_);
  out_.clear();
  directDrawn_ = true;
  if (visible) sendShape(s.shape, setVisibility(true));
}

void CursesTerminal::take(KeyEvent e) {
  switch (e.kind) {
    case KeyEvent::None:
      return;
    case KeyEvent::Key:
    case KeyEvent::Paste:
    case KeyEvent::Mouse:
      // While the notice shows the operator cannot see what a key would do: none is acted on.
      if (noticeShown_) {
        dropKeys();
        return;
      }
      ready_ = e.kind == KeyEvent::Mouse ? std::string{'\0', static_cast<char>(scan::kMouse)} : std::move(e.bytes);
      readyHead_ = 0;
      readyKind_ = e.kind;
      readyMouse_ = e.mouse;
      return;
    case KeyEvent::Resize:
      if (screen_ != nullptr) checkSize();
      return;
    case KeyEvent::Stop:
    case KeyEvent::Continue:
      suspend(e.kind == KeyEvent::Stop);
      return;
    case KeyEvent::HangUp:
      // The program ends as on SIGHUP, so the editor keeps its rescue copy.
      checkInterrupted();
      throw Interrupted(SIGHUP);
  }
}

MouseEvent CursesTerminal::onScreen(const MouseEvent& e) const {
  MouseEvent m = e;
  m.col = view_.textCol(e.col);
  m.row = view_.textRow(e.row);
  if (m.col == 0 || m.row == 0) m.col = m.row = 0;
  return m;
}

int CursesTerminal::popKey() {
  const auto b = static_cast<unsigned char>(ready_[readyHead_++]);
  if (readyKind_ == KeyEvent::Mouse && readyHead_ == 2) mouse_ = onScreen(readyMouse_);
  return b;
}

void CursesTerminal::dropKeys() {
  ready_.clear();
  readyHead_ = 0;
  readyKind_ = KeyEvent::None;
  keys_.dropKeys();
}

int CursesTerminal::readKey() {
  for (;;) {
    if (noticeShown_) dropKeys();
    if (readyHead_ < ready_.size()) return popKey();
    take(keys_.next());
  }
}

bool CursesTerminal::keyWaiting() {
  if (noticeShown_) dropKeys();
  for (;;) {
    if (readyHead_ < ready_.size()) return true;
    KeyEvent e = keys_.poll();
    if (e.kind == KeyEvent::None) return false;
    take(std::move(e));
  }
}

std::size_t CursesTerminal::takePaste(std::string& out, std::size_t max) {
  if (noticeShown_) dropKeys();
  std::size_t n = 0;
  if (readyKind_ == KeyEvent::Paste && readyHead_ < ready_.size()) {
    n = std::min(max, ready_.size() - readyHead_);
    out.append(ready_, readyHead_, n);
    readyHead_ += n;
  }
  if (readyHead_ < ready_.size() || n == max) return n;
  return n + keys_.takePaste(out, max - n);
}

void CursesTerminal::discardTypeahead() {
  keys_.discardTypeahead();
  dropKeys();
}

}  // namespace

std::unique_ptr<Terminal> makeCursesTerminal() { return std::make_unique<CursesTerminal>(STDIN_FILENO, STDOUT_FILENO); }

}  // namespace kova
