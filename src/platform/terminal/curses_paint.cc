// The curses back end's painting: the direct writer, ncurses, the too-small notice, the cursor.
#include <sys/ioctl.h>

#include "platform/terminal/cell_diff.h"
#include "platform/terminal/curses_terminal_parts.h"

namespace kova {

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

// The window's size is read when it changes (a resize event, see WindowChanges) and when full
// screen begins, never for a present: a key costs no question to the terminal.
void CursesTerminal::present(const TextScreen& screen) {
  if (screen_ == nullptr) return;
  handleJobControl();
  // The screen the terminal shows already (a key that changed nothing, a second look before the
  // next key): nothing to compare cell by cell, nothing to send.
  if (haveWanted_ && drawnValid_ && !hintChanged() && sameScreen(screen, wanted_)) return;
  wanted_ = screen;
  haveWanted_ = true;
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
  // ncurses is handed only the changed runs, so its own update compares no more than those.
  forEachChangedRun(drawnValid_ ? &drawn_ : nullptr, s.cells(), [&](int row, int first, int last) {
    const int wrow = view_.windowRow(row);
    if (wrow == 0) return;
    int n = 0;
    for (int col = first; col <= last; ++col, ++n) run[static_cast<std::size_t>(n)] = cursesCell(s.ch(col, row), s.attr(col, row));
    mvwadd_wchnstr(stdscr, wrow - 1, view_.windowCol(first) - 1, run.data(), n);
  });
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

}  // namespace kova
