/*
 * Drives a terminal that is made on first need and kept. Settings that arrive earlier are stored
 * and applied when it is made. begin only permits refreshes: the first one enters the terminal,
 * and end leaves it but keeps the object, so a later session can enter it again.
 */
#include "platform/terminal/screen_session.h"

#include "platform/terminal/coarse_clock.h"

namespace kova {

Terminal* ScreenSession::terminal() {
  // A factory that gave null is asked again at the next call.
  if (!terminal_ && factory_) {
    terminal_ = factory_();
    if (terminal_) {
      terminal_->setPasteAsText(pasteAsText_);
      terminal_->setHintLine(hintLine_);
    }
  }
  return terminal_.get();
}

std::string ScreenSession::end() {
  if (terminal_ && terminal_->active()) terminal_->leave();
  active_ = false;
  std::string line = std::move(exitLine_);
  // A moved-from string has no specified value; clearing it keeps an old line out of the next end.
  exitLine_.clear();
  return line;
}

void ScreenSession::refresh() {
  if (!active_) return;
  Terminal* t = terminal();
  if (!t) return;
  if (!t->active()) t->enter();
  t->present(screen_);
  lastRefresh_ = coarseMs();
}

void ScreenSession::refreshIfDue() {
  if (coarseMs() - lastRefresh_ >= static_cast<std::uint64_t>(refreshIntervalMs_)) refresh();
}

void ScreenSession::setPasteAsText(bool asText) {
  pasteAsText_ = asText;
  if (terminal_) terminal_->setPasteAsText(asText);
}

void ScreenSession::setHintLine(std::string_view text) {
  if (text == hintLine_) return;
  hintLine_ = text;
  if (terminal_) terminal_->setHintLine(hintLine_);
}

void ScreenSession::hideLineCursor(bool hide) {
  if (hide == lineCursorHidden_) return;
  Terminal* t = terminal();
  if (!t) return;
  t->setLineCursorVisible(!hide);
  lineCursorHidden_ = hide;
}

int ScreenSession::colorCount() {
  Terminal* t = terminal();
  return t ? t->colorCount() : 0;
}

}  // namespace kova
