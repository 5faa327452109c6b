// What reaches a field being edited besides keys: pasted text, and mouse clicks.
#pragma once

#include <cstdint>

#include "bstring.h"
#include "platform/console.h"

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

// A mouse event during an edit of the working text `s` (text, then fill characters) drawn from
// column x of row y, with the editing position p (from 1). A left click on the text moves p
// there, on the fill characters to the end of the text; a left click anywhere else ends the edit
// as Enter does (the result is true). The wheel and the other buttons change nothing.
bool lineeditorclick(const MouseEvent& e, int x, int y, const BStr<255>& s, std::uint8_t& p);

}  // namespace kova
