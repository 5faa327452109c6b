#include "keybrd2/field_input.h"

namespace kova {

bool lineeditorclick(const MouseEvent& e, int x, int y, int cells, int offset, int len, int& p) {
  if (e.kind != MouseEvent::Press || e.button != 0) return false;
  // The cells the field covers; the console does not draw past column 80.
  int last = x + cells - 1;
  if (last > 80) last = 80;
  if (e.row != y || e.col < x || e.col > last) return true;
  int q = offset + e.col - x + 1;
  if (q > len + 1) q = len + 1;
  p = q;
  return false;
}

}  // namespace kova
