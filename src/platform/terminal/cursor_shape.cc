#include "platform/terminal/cursor_shape.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>

namespace kova {

std::string CursorShapes::sequence(int param) const {
  if (!setShapeCap_.empty()) {
    const char* s = tiparm(setShapeCap_.c_str(), param);
    return s ? s : "";
  }
  if (!linuxConsole_) return "";
  // The Linux console counts the size instead: 6 a block, 2 an underline, 0 its default.
  return param == 1 ? "\x1b[?6c" : param == 3 ? "\x1b[?2c" : "\x1b[?0c";
}

std::string CursorShapes::change(CursorShape shape, bool visibilityChanged) {
  if (sent_ && shown_ == shape && !visibilityChanged) return "";
  // Blinking like the PC's hardware cursor: 1 block, 3 underline.
  std::string seq = sequence(shape == CursorShape::Big ? 1 : 3);
  if (seq.empty()) return seq;
  sent_ = true;
  shown_ = shape;
  return seq;
}

std::string CursorShapes::reset() const { return sent_ ? sequence(0) : ""; }

}  // namespace kova
