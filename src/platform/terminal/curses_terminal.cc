#include "platform/terminal/curses_terminal.h"

#include <sys/ioctl.h>

#include "platform/files/write_all.h"
#include "platform/terminal/curses_terminal_parts.h"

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

}  // namespace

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
  caps_.cub = cap("cub");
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
  // A terminal that went away is let go here: the next read reports it.
  writeAll(fs_, outFd_, s);
}












bool CursesTerminal::forScreens(const InputEvent& e) {
  switch (e.kind) {
    case InputEvent::None:
      return false;
    case InputEvent::Key:
    case InputEvent::Paste:
    case InputEvent::Mouse:
      // While the notice shows the operator cannot see what a key would do: none is acted on,
      // but for the notice's own way out.
      if (!noticeShown_) return true;
      dropKeys();
      if (e.isKey(3)) throw Interrupted::leavingUnseen();
      return false;
    case InputEvent::Resize:
      if (screen_ != nullptr) checkSize();
      return false;
    case InputEvent::Stop:
    case InputEvent::Continue:
      suspend(e.kind == InputEvent::Stop);
      return false;
    case InputEvent::HangUp:
      // The program ends as on SIGHUP, so the editor keeps its rescue copy.
      checkInterrupted();
      throw Interrupted(SIGHUP);
  }
  return false;
}

MouseEvent CursesTerminal::onScreen(const MouseEvent& e) const {
  MouseEvent m = e;
  m.col = view_.textCol(e.col);
  m.row = view_.textRow(e.row);
  if (m.col == 0 || m.row == 0) m.col = m.row = 0;
  return m;
}

void CursesTerminal::dropKeys() { keys_.dropKeys(); }

InputEvent CursesTerminal::nextEvent() {
  for (;;) {
    if (noticeShown_) dropKeys();
    InputEvent e = keys_.next();
    if (!forScreens(e)) continue;
    // The reader keeps window cells (a mouse event put back is read again): the text screen's
    // are worked out as it goes to a screen.
    if (e.kind == InputEvent::Mouse) e.mouse = onScreen(e.mouse);
    return e;
  }
}

bool CursesTerminal::eventWaiting() {
  if (noticeShown_) dropKeys();
  for (;;) {
    InputEvent e = keys_.poll();
    if (e.kind == InputEvent::None) return false;
    if (!forScreens(e)) continue;
    keys_.putBack(e);
    return true;
  }
}

void CursesTerminal::putBack(const InputEvent& e) {
  InputEvent back = e;
  // Back to window cells, as the reader holds them; a place outside the text screen stays outside.
  if (e.kind == InputEvent::Mouse) {
    back.mouse.col = e.mouse.col == 0 ? 0 : view_.windowCol(e.mouse.col);
    back.mouse.row = e.mouse.row == 0 ? 0 : view_.windowRow(e.mouse.row);
  }
  keys_.putBack(back);
}

std::size_t CursesTerminal::takePaste(std::string& out, std::size_t max) {
  if (noticeShown_) dropKeys();
  return keys_.takePaste(out, max);
}

void CursesTerminal::discardTypeahead() { keys_.discardTypeahead(); }

void CursesTerminal::holdKeys(int ms) { keys_.holdKeys(ms); }

std::unique_ptr<Terminal> makeCursesTerminal() {
  return std::make_unique<CursesTerminal>(systemFileSystem(), STDIN_FILENO, STDOUT_FILENO);
}

}  // namespace kova
