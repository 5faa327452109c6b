#include "keybrd2/field_input.h"

namespace kova {

namespace {
constexpr char kFill = static_cast<char>(176);  // the line editor's fill character
}  // namespace

bool lineeditorclick(const MouseEvent& e, int x, int y, const BStr<255>& s, std::uint8_t& p) {
  if (e.kind != MouseEvent::Press || e.button != 0) return false;
  // The cells the working text covers; the console does not draw past column 80.
  int last = x + static_cast<int>(s.length()) - 1;
  if (last > 80) last = 80;
  if (e.row != y || e.col < x || e.col > last) return true;
  int q = e.col - x + 1;
  std::size_t f = s.find(kFill);  // from 1; 0 when the text holds no fill character
  if (f != 0 && static_cast<std::size_t>(q) > f) q = static_cast<int>(f);
  p = static_cast<std::uint8_t>(q);
  return false;
}

}  // namespace kova
