// Test fixtures: the whole program state on an in-memory terminal, in a scratch directory.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "memory_terminal.h"
#include "program_harness.h"
#include "test_files.h"

namespace kova::testing {

// Services with a fixed date and scripted random draws (then 500: "Press F1 for Help").
class FakeServices : public SystemServices {
 public:
  DosDate date{1994, 9, 21, 3};  // Wednesday 21st September, 1994
  std::deque<int> draws;
  std::string home;  // no home directory unless a test gives one
  DosTime time{14, 5};
  DosDate GetDate() override { return date; }
  DosTime GetTime() override { return time; }
  std::string homeDirectory() override { return home; }
  int Random(int n) override {
    if (draws.empty()) return n > 500 ? 500 : 0;
    int v = draws.front();
    draws.pop_front();
    return v;
  }
};

// The program on an in-memory terminal: standard output captured, keys scripted.
struct TestApp : harness::Program<MemoryTerminal, FakeServices> {
  explicit TestApp(int videoMode = 3) : Program(harness::ProgramOptions{.videoMode = videoMode}) {}
  // Keys for the program: each call is one batch (see MemoryTerminal).
  void type(const std::string& bytes) { term->type(bytes); }
  // Screen helpers (columns and rows from 1).
  std::string row(int r) const;  // the 80 characters of a row
  std::string text(int col, int r, int n) const;
  std::uint8_t attr(int col, int r) const { return screen.attr(col, r); }
  // Full screen: the colours the next write gets, seen in a probe character written at the
  // cursor; the cell and the cursor are put back afterwards.
  std::uint8_t nextWriteColours();
};

// What runGuarded gave: its exit code, and what it wrote for standard error (the run-time report,
// a signal's line).
struct GuardedRun {
  int code = -1;
  std::string err;
};
GuardedRun runGuardedCapturing(App& app, const std::vector<std::string>& params);

// The status row as statusbar leaves it: a blank, the message, blanks to column 80.
inline std::string statusRow(const std::string& message) {
  std::string s = " " + message;
  s.resize(80, ' ');
  return s;
}

// Extended key bytes.
inline std::string ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

}  // namespace kova::testing
