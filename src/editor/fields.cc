/*
 * Fits coloured text into a fixed number of cells by measuring the whole line before writing any
 * of it.
 */
#include "editor/fields.h"

#include <cstring>

namespace kova {

void writeclipped(Console& crt, std::initializer_list<LinePiece> pieces, int room) {
  std::size_t total = 0;
  for (const LinePiece& p : pieces) total += p.text.size();
  const bool cut = total > static_cast<std::size_t>(room);
  // Cutting keeps one cell for the mark, so room must be at least 1. With room 10 and pieces of 6
  // and 8 bytes, left starts at 9: 6 and 3 bytes go out, then the mark.
  std::size_t left = cut ? static_cast<std::size_t>(room - 1) : total;
  for (const LinePiece& p : pieces) {
    if (p.colour >= 0) crt.TextColor(p.colour);
    std::size_t n = p.text.size() < left ? p.text.size() : left;
    if (n > 0) crt.Write(p.text.substr(0, n));
    left -= n;
    if (left == 0) {
      if (cut) crt.Write(kCutMark);  // in the colour of the piece that was cut
      return;
    }
  }
}

void showfieldvalue(Console& crt, const FieldSpec& f, std::string_view value) {
  crt.GotoXY(f.column, f.row);
  writeclipped(crt, {{-1, value}}, f.width);
}

}  // namespace kova
