#include "platform/terminal/console.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "platform/errors.h"
#include "platform/files/write_all.h"
#include "platform/signals.h"
#include "platform/terminal/scan_codes.h"

namespace kova {

Console::Console(TextScreen& screen, TerminalFactory factory, Options options)
    : screen_(screen), factory_(std::move(factory)), options_(options) {}

Console::~Console() {
  try {
    restore();
  } catch (...) {
  }
}

std::uint64_t Console::nowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec / 1000000);
}

Terminal* Console::terminal() {
  if (!terminal_ && factory_) {
    terminal_ = factory_();
    if (terminal_) {
      terminal_->setPasteAsText(pasteAsText_);
      terminal_->setHintLine(hintLine_);
    }
  }
  return terminal_.get();
}

void Console::beginFullScreen() {
  emitLine(true);
  fullScreen_ = true;
}

void Console::endFullScreen() {
  if (terminal_ && terminal_->active()) terminal_->leave();
  fullScreen_ = false;
  if (!exitLine_.empty()) {
    std::string line = std::move(exitLine_);
    exitLine_.clear();
    WriteLn(line);
  }
}

void Console::restore() {
  if (fullScreen_) endFullScreen();
  emitLine(true);
  if (cursorHiddenOnTerminal_) {
    if (Terminal* t = terminal()) t->setLineCursorVisible(true);
    cursorHiddenOnTerminal_ = false;
  }
}

void Console::refresh() {
  if (!fullScreen_) return;
  Terminal* t = terminal();
  if (!t) return;
  if (!t->active()) t->enter();
  t->present(screen_);
  lastRefresh_ = nowMs();
}

void Console::refreshIfDue() {
  std::uint64_t now = nowMs();
  if (now - lastRefresh_ >= static_cast<std::uint64_t>(options_.refreshIntervalMs)) refresh();
}

void Console::ClrScr() {
  if (fullScreen_) {
    screen_.clear(attr_);
    screen_.cursorX = 1;
    screen_.cursorY = 1;
  }
}

void Console::ClrEol() {
  if (fullScreen_) {
    for (int c = screen_.cursorX; c <= TextScreen::kCols; ++c) screen_.put(c, screen_.cursorY, ' ', attr_);
  }
}

int Console::WhereX() const { return fullScreen_ ? screen_.cursorX : static_cast<int>(col_) + 1; }
int Console::WhereY() const { return fullScreen_ ? screen_.cursorY : outRow_; }

void Console::TextColor(int color) { attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | (color & 0x8F)); }
void Console::TextBackground(int color) {
  attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((color & 0x07) << 4));
}

void Console::scrollUp() {
  screen_.scrollUp(attr_);
}

void Console::newLine() {
  screen_.cursorX = 1;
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
  if (fullScreen_) {
    const char* p = s.data();
    std::size_t n = s.size();
    while (n > 0) {
      // The cells that fit on the cursor's row in one go; the row's last cell wraps or scrolls.
      std::size_t room = static_cast<std::size_t>(TextScreen::kCols - screen_.cursorX);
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
  // Over what the line holds from the column on, the rest appended: one copy, not a call a byte.
  std::size_t over = std::min(s.size(), line_.size() - col_);
  line_.replace(col_, over, s.data(), s.size());
  col_ += s.size();
  if (!s.empty()) lineDirty_ = true;
  emitLine(false);
}

void Console::writeProgressLine(std::string_view info, char spinner) {
  char buf[300];
  const std::size_t m = info.size() > 255 ? 255 : info.size();
  std::memcpy(buf, info.data(), m);
  std::memcpy(buf + m, "...", 3);
  buf[m + 3] = spinner;
  const std::size_t n = m + 4;
  if (!fullScreen_ || n >= static_cast<std::size_t>(TextScreen::kCols)) {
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
  progSerial_ = screen_.serial();
}

void Console::Write(long long n) { Write(std::string_view(std::to_string(n))); }

void Console::WriteLn(std::string_view s) {
  Write(s);
  if (fullScreen_) {
    newLine();
    return;
  }
  emitLine(true);
  writeOut("\n");
  line_.clear();
  col_ = 0;
  lineSent_ = false;
  lineDirty_ = false;
  if (outRow_ < TextScreen::kRows) ++outRow_;
}

void Console::emitLine(bool force) {
  // Batch work outside full screen writes lines all along: where a stop asked for is acted on.
  if (pendingJobSignal() != 0) {
    if (Terminal* t = terminal()) {
      t->handleJobControl();
    } else if (pendingJobSignal() == SIGTSTP) {
      stopProcess();
    }
    clearJobSignal();
  }
  if (!lineDirty_) return;
  std::uint64_t now = 0;
  if (!force) {
    now = nowMs();
    if (lastEmit_ != 0 && now - lastEmit_ < static_cast<std::uint64_t>(options_.progressIntervalMs)) return;
  }
  if (lineSent_) writeOut("\r");
  lineOut_.clear();
  appendLineText(lineOut_, line_, options_.charset);
  writeOut(lineOut_);
  lineSent_ = true;
  lineDirty_ = false;
  lastEmit_ = force ? nowMs() : now;
  if (lastEmit_ == 0) lastEmit_ = 1;
}

void Console::writeOut(std::string_view s) {
  if (options_.capture) {
    options_.capture->append(s);
    return;
  }
  const int r = writeAll(*options_.fs, linesFd_ >= 0 ? linesFd_ : options_.outFd, s);
  // A reader that went away gets nothing more said to it.
  if (r != 0 && r != EPIPE) throw RunError(dosError(r, true), "standard output");
}

void Console::giveStandardOutputToData() {
  linesFd_ = STDERR_FILENO;
  dataToTerminal_ = dataToTerminal_ || options_.outIsTerminal;
  options_.outIsTerminal = false;
}

InputEvent Console::nextEvent() {
  if (fullScreen_) refresh();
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
      putBack(InputEvent::key(e.code));
      return 0;
    case InputEvent::Mouse:
      putBack(InputEvent::key(scan::kMouse));
      return 0;
    case InputEvent::Paste: {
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

int Console::terminalColors() {
  Terminal* t = terminal();
  return t ? t->colorCount() : 0;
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

void Console::setPasteAsText(bool asText) {
  pasteAsText_ = asText;
  if (terminal_) terminal_->setPasteAsText(asText);
}

void Console::setHintLine(std::string_view text) {
  if (text == hintLine_) return;
  hintLine_ = text;
  if (terminal_) terminal_->setHintLine(hintLine_);
}

void Console::setCursorShape(CursorShape shape) {
  screen_.shape = shape;
  if (fullScreen_ || !options_.outIsTerminal || options_.capture) return;
  const bool hide = shape == CursorShape::Hidden;
  if (hide == cursorHiddenOnTerminal_) return;
  Terminal* t = terminal();
  if (!t) return;
  t->setLineCursorVisible(!hide);
  cursorHiddenOnTerminal_ = hide;
}

}  // namespace kova
