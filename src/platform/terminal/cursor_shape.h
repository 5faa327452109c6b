// The cursor's shape on the terminal: the bytes that set it (the insert mode's block, the
// underline otherwise) and give the terminal its own shape back at the end.
#pragma once

#include <string>

#include "platform/terminal/text_screen.h"

namespace kova {

class CursorShapes {
 public:
  CursorShapes() = default;
  // `setShapeCap`: terminfo's Ss (the DECSCUSR form), empty where the entry has none; the Linux
  // console has a form of its own.
  CursorShapes(std::string setShapeCap, bool linuxConsole)
      : setShapeCap_(std::move(setShapeCap)), linuxConsole_(linuxConsole) {}

  // What to send for `shape` now: empty when the terminal shows it already, unless the cursor was
  // just shown again (which resets the shape on the Linux console), or when the terminal has no
  // way to set it.
  std::string change(CursorShape shape, bool visibilityChanged);
  // The terminal's own shape again, when a shape was ever sent (empty otherwise).
  std::string reset() const;
  // The terminal shows a shape nobody sent (a new full screen).
  void forget() { sent_ = false; }

 private:
  std::string sequence(int param) const;

  std::string setShapeCap_;
  bool linuxConsole_ = false;
  bool sent_ = false;
  CursorShape shown_ = CursorShape::Small;
};

}  // namespace kova
