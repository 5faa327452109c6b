// What reaches a field being edited besides keys: pasted text, and mouse clicks.
#pragma once

#include <cstdint>

#include "platform/bstring.h"
#include "platform/terminal/console.h"

namespace kova {

// While it lives, pasted text arrives as typed characters: the line editor is editing a field.
// Anywhere else the platform throws a paste away whole.
class PasteAsText {
 public:
  explicit PasteAsText(Console& crt) : crt_(crt) { crt_.setPasteAsText(true); }
  ~PasteAsText() { crt_.setPasteAsText(false); }
  PasteAsText(const PasteAsText&) = delete;
  PasteAsText& operator=(const PasteAsText&) = delete;

 private:
  Console& crt_;
};

// A mouse event during an edit of a text of `len` characters whose field covers `cells` cells
// from column x of row y, showing the text from position offset + 1 (a field scrolled sideways),
// with the editing position p (from 1). A left click on the field moves p there, and on the fill
// characters after the text to just after its end; a left click anywhere else ends the edit as
// Enter does (the result is true). The wheel and the other buttons change nothing.
bool lineeditorclick(const MouseEvent& e, int x, int y, int cells, int offset, int len, int& p);

}  // namespace kova
