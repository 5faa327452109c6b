// The terminal back end interface: presents the text screen and delivers what the operator does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/terminal/input_event.h"
#include "platform/terminal/text_screen.h"

namespace kova {

// A place where the text screen is shown and keys come from: the real terminal (curses) or an
// in-memory stand-in for tests.
class Terminal {
 public:
  virtual ~Terminal() = default;
  // Enter the terminal's full-screen mode; leave it again so later text lands in the scrollback.
  virtual void enter() = 0;
  virtual void leave() = 0;
  virtual bool active() const = 0;
  // Show the screen: only the cells that changed since the last call need to reach the terminal.
  virtual void present(const TextScreen& screen) = 0;
  // The next key, mouse event or paste. Blocks; a window change, a stop or a hang-up is acted on
  // here and never handed out.
  virtual InputEvent nextEvent() = 0;
  // Whether an event is there already, without blocking and without taking it. Cheap: asks the
  // system at most every couple of milliseconds.
  virtual bool eventWaiting() = 0;
  // Puts a key or pasted text back in front of what is still to come, for the next nextEvent():
  // a reader that takes less than a whole event leaves the rest.
  virtual void putBack(const InputEvent& e) = 0;
  // Moves pasted text that has arrived (while setPasteAsText(true): bytes 32..255) to the end of
  // `out`, at most `max` bytes and without waiting; stops before anything that was not pasted.
  // A long paste is taken in a few calls instead of an event for every read of the terminal.
  // Returns how many were moved.
  virtual std::size_t takePaste(std::string& out, std::size_t max) = 0;
  // Throws away every key already typed, read from the terminal or not yet.
  virtual void discardTypeahead() = 0;
  // Throws away every key that arrives within the next `ms` milliseconds (see KeyReader::holdKeys).
  virtual void holdKeys(int ms) = 0;
  // While true, the text of a paste arrives as key bytes 32..255 (a line end or a TAB as one
  // blank, other control characters left out); while false a paste is thrown away whole.
  virtual void setPasteAsText(bool asText) = 0;
  // The text of the row below the text screen, where the window has one.
  virtual void setHintLine(std::string_view text) = 0;
  // How many colours the terminal shows (0 or less: none known), found without taking it over.
  virtual int colorCount() const = 0;
  // Outside full screen: shows or hides the terminal's cursor while plain lines are written.
  virtual void setLineCursorVisible(bool visible) = 0;
  // Acts on a pending SIGTSTP or SIGCONT (see signals.h): for a stop, hands the terminal back as
  // the operator had it, stops, and takes it again with the whole screen drawn anew.
  virtual void handleJobControl() = 0;
};

}  // namespace kova
