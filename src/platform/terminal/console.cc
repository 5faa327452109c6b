/*
 * Routes console calls to one of two targets, chosen at each call by whether full screen is
 * active: the text screen, with its own cursor and colours, or plain lines. Input comes only from
 * the session's terminal, as whole events that can be split into DOS key bytes by putting the
 * remainder back. Pending job signals are acted on before lines go out and around the switch
 * between the two targets, and repeated screen writes trigger a throttled refresh.
 */
#include "platform/terminal/console.h"

#include <cstring>
#include <string>

#include "platform/errors.h"
#include "platform/signals.h"
#include "platform/terminal/scan_codes.h"

namespace kova {

Console::Console(TextScreen& screen, TerminalFactory factory, Options options)
    : screen_(screen),
      options_(options),
      session_(screen, std::move(factory), options.refreshIntervalMs),
      lines_(LineOutput::Options{options.outFd, options.fs, options.capture, options.charset, options.progressIntervalMs}) {}

Console::~Console() {
  try {
    // An exception leaving a destructor would end the program, so a failed last write is dropped
    // here; call restore() directly to learn of it.
    restore();
  } catch (...) {
  }
}

void Console::beginFullScreen() {
  actOnJobSignal();
  // Lines still held back go out before the full screen takes over the terminal.
  lines_.send();
  session_.begin();
}

void Console::endFullScreen() {
  const std::string line = session_.end();
  if (!line.empty()) WriteLn(line);
}

void Console::restore() {
  // Full screen ends first, so that its exit line is among the lines sent below.
  if (fullScreen()) endFullScreen();
  actOnJobSignal();
  lines_.send();
  session_.hideLineCursor(false);
}

void Console::actOnJobSignal() {
  if (pendingJobSignal() == 0) return;
  // With a terminal, its back end handles both signals. Without one only SIGTSTP needs action, and
  // a SIGCONT is simply cleared.
  if (Terminal* t = terminal()) {
    t->handleJobControl();
  } else if (pendingJobSignal() == SIGTSTP) {
    stopProcess();
  }
  clearJobSignal();
}

void Console::ClrScr() {
  if (fullScreen()) {
    screen_.clear(attr_);
    screen_.cursorX = 1;
    screen_.cursorY = 1;
  }
}

void Console::ClrEol() {
  if (fullScreen()) {
    // Fills up to the last column in the current colours and leaves the cursor where it was.
    for (int c = screen_.cursorX; c <= TextScreen::kCols; ++c) screen_.put(c, screen_.cursorY, ' ', attr_);
  }
}

int Console::WhereX() const { return fullScreen() ? screen_.cursorX : lines_.column(); }
int Console::WhereY() const { return fullScreen() ? screen_.cursorY : lines_.row(); }

// Keeps the background and takes blink from bit 7 of `color`: 14 on attribute 0x17 gives 0x1E, and
// a plain colour switches blink off. TextBackground leaves blink as it is.
void Console::TextColor(int color) { attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | (color & 0x8F)); }
void Console::TextBackground(int color) {
  attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((color & 0x07) << 4));
}

void Console::scrollUp() {
  screen_.scrollUp(attr_);
}

void Console::newLine() {
  screen_.cursorX = 1;
  // On the bottom row the text moves up and the cursor's row stays the same.
  if (screen_.cursorY == TextScreen::kRows) {
    scrollUp();
  } else {
    ++screen_.cursorY;
  }
}

void Console::putChar(std::uint8_t c) {
  // Every byte is shown as its glyph: a value holding a control character must not move the
  // cursor or garble the screen.
  screen_.put(screen_.cursorX, screen_.cursorY, c, attr_);
  if (screen_.cursorX == TextScreen::kCols) {
    newLine();
  } else {
    ++screen_.cursorX;
  }
}

void Console::Write(std::string_view s) {
  if (fullScreen()) {
    const char* p = s.data();
    std::size_t n = s.size();
    while (n > 0) {
      // The cells that fit on the cursor's row in one go; the row's last cell wraps or scrolls.
      std::size_t room = static_cast<std::size_t>(TextScreen::kCols - screen_.cursorX);
      // Column 80 is left to putChar, which alone wraps. Five bytes from column 78: two fill 78
      // and 79, the third goes to 80 and moves the cursor to the next row, and the last two start
      // there.
      std::size_t run = n < room ? n : room;
      screen_.putText(screen_.cursorX, screen_.cursorY, p, run, attr_);
      screen_.cursorX += static_cast<int>(run);
      p += run;
      n -= run;
      if (n > 0) {
        putChar(static_cast<std::uint8_t>(*p++));
        --n;
      }
    }
    countScreenWrite();
    return;
  }
  actOnJobSignal();
  lines_.write(s);
}

void Console::writeProgressLine(std::string_view info, char spinner) {
  char buf[300];
  // At most 255 + 3 + 1 = 259 bytes, within the 300 of `buf`.
  const std::size_t m = info.size() > 255 ? 255 : info.size();
  std::memcpy(buf, info.data(), m);
  std::memcpy(buf + m, "...", 3);
  buf[m + 3] = spinner;
  const std::size_t n = m + 4;
  // A line of 80 cells or more would wrap off its row, so it is written without being remembered.
  // What is remembered below therefore has at most 79 bytes and fits progText_.
  if (!fullScreen() || n >= static_cast<std::size_t>(TextScreen::kCols)) {
    GotoXY(1, WhereY());
    Write(std::string_view(buf, n));
    return;
  }
  const int row = screen_.cursorY;
  screen_.cursorX = 1;
  Write(std::string_view(buf, n));
  // What the next call compares with to tell a spinner turn; the serial tells whether anything
  // else has written into the screen since.
  progRow_ = row;
  progAttr_ = attr_;
  progLen_ = n;
  std::memcpy(progText_, buf, n);
  // Taken after the Write, so the line's own cells do not count as a change by someone else.
  progSerial_ = screen_.serial();
}

void Console::Write(long long n) { Write(std::string_view(std::to_string(n))); }

void Console::WriteLn(std::string_view s) {
  Write(s);
  if (fullScreen()) {
    newLine();
    return;
  }
  actOnJobSignal();
  lines_.endLine();
}

void Console::giveStandardOutputToData() {
  lines_.toStandardError();
  // Read before the next line clears it, and combined with the old value so that a second call
  // does not lose the answer.
  dataToTerminal_ = dataToTerminal_ || options_.outIsTerminal;
  options_.outIsTerminal = false;
}

InputEvent Console::nextEvent() {
  // Comes before terminal() is asked for, since the first refresh is what enters the terminal.
  if (fullScreen()) refresh();
  Terminal* t = terminal();
  if (!t) throw RunError(6, "terminal");
  return t->nextEvent();
}

void Console::putBack(const InputEvent& e) {
  if (Terminal* t = terminal()) t->putBack(e);
}

int Console::byteOf(const InputEvent& e) {
  switch (e.kind) {
    case InputEvent::Key:
      if (!e.extended) return e.code;
      // Put back as a plain key, so the next read returns the scan code itself instead of another
      // 0.
      putBack(InputEvent::key(e.code));
      return 0;
    case InputEvent::Mouse:
      putBack(InputEvent::key(scan::kMouse));
      return 0;
    case InputEvent::Paste: {
      // Needs a paste of at least one character. "abc" gives 'a' and puts "bc" back; the last
      // character puts nothing back.
      const auto first = static_cast<unsigned char>(e.text.front());
      if (e.text.size() > 1) putBack(InputEvent::pasted(e.text.substr(1)));
      return first;
    }
    default:
      return 0;
  }
}

bool Console::KeyPressed() {
  Terminal* t = terminal();
  return t != nullptr && t->eventWaiting();
}

std::size_t Console::takePaste(std::string& out, std::size_t max) {
  Terminal* t = terminal();
  return t != nullptr ? t->takePaste(out, max) : 0;
}

void Console::discardTypeahead() {
  if (Terminal* t = terminal()) t->discardTypeahead();
}

void Console::holdKeys(int ms) {
  if (Terminal* t = terminal()) t->holdKeys(ms);
}

void Console::setPasteAsText(bool asText) { session_.setPasteAsText(asText); }

void Console::setCursorShape(CursorShape shape) {
  screen_.shape = shape;
  // In full screen the shape is only stored with the text screen. Captured or redirected output
  // has no cursor to hide.
  if (fullScreen() || !options_.outIsTerminal || options_.capture) return;
  session_.hideLineCursor(shape == CursorShape::Hidden);
}

}  // namespace kova
