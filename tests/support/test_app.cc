/*
 * Reads back what the program under test produced: characters and colours from the in-memory
 * screen, and error output through a pipe.
 */
#include "test_app.h"

#include <unistd.h>

#include <stdexcept>

#include "shell/shell.h"

namespace kova::testing {

std::uint8_t TestApp::nextWriteColours() {
  const int x = crt->WhereX(), y = crt->WhereY();
  const std::uint8_t ch = screen.ch(x, y), was = screen.attr(x, y);
  crt->Write('q');
  const std::uint8_t colours = screen.attr(x, y);
  // The probe has overwritten the cell and moved the cursor, so both go back to what was saved
  // before it.
  screen.put(x, y, ch, was);
  crt->GotoXY(x, y);
  return colours;
}

GuardedRun runGuardedCapturing(App& app, const std::vector<std::string>& params) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe");
  GuardedRun run;
  // Nothing reads the pipe until runGuarded returns, so its output must fit the pipe's buffer.
  run.code = runGuarded(app, params, fds[1]);
  ::close(fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) run.err.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  return run;
}

std::string TestApp::row(int r) const { return text(1, r, 80); }

std::string TestApp::text(int col, int r, int n) const {
  std::string s;
  for (int i = 0; i < n; ++i) {
    // Two bytes per cell, character first: column 3 of row 2 is cell 82, byte 164. Text running
    // past column 80 continues on the next row.
    int cell = (r - 1) * 80 + (col - 1) + i;
    if (cell >= 2000) break;
    s.push_back(static_cast<char>(screen.cells()[cell * 2]));
  }
  return s;
}

}  // namespace kova::testing
