#include "test_app.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kova::testing {

TestApp::TestApp(int videoMode) {
  Console::Options o;
  o.capture = &out;
  o.interactive = true;
  o.progressIntervalMs = 0;  // every progress rewrite goes out: deterministic
  o.refreshIntervalMs = 1 << 30;
  auto t = std::make_unique<MemoryTerminal>();
  term = t.get();
  auto holder = std::make_shared<std::unique_ptr<MemoryTerminal>>(std::move(t));
  crt = std::make_unique<Console>(screen, [holder]() -> std::unique_ptr<Terminal> { return std::move(*holder); }, o);
  video = std::make_unique<Video>(*crt, videoMode);
  app = std::make_unique<App>(App{*crt, *video, kbd, users, sys});
}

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
