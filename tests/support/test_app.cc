#include "test_app.h"

namespace kova::testing {

std::uint8_t TestApp::nextWriteColours() {
  const int x = crt->WhereX(), y = crt->WhereY();
  const std::uint8_t ch = screen.ch(x, y), was = screen.attr(x, y);
  crt->Write('q');
  const std::uint8_t colours = screen.attr(x, y);
  screen.put(x, y, ch, was);
  crt->GotoXY(x, y);
  return colours;
}

std::string TestApp::row(int r) const { return text(1, r, 80); }

std::string TestApp::text(int col, int r, int n) const {
  std::string s;
  for (int i = 0; i < n; ++i) {
    int cell = (r - 1) * 80 + (col - 1) + i;
    if (cell >= 2000) break;
    s.push_back(static_cast<char>(screen.mem[cell * 2]));
  }
  return s;
}

}  // namespace kova::testing
