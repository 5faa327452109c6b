// End-to-end test harness: runs a program in a pseudo-terminal and reads its screen through libvterm.
#pragma once

#include <sys/types.h>
#include <vterm.h>

#include <memory>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pty_process.h"

namespace kova::e2e {

// The programs the tests run: the ones this build made (KOVA_BUILT_BINARY, KOVA_BUILT_TERMPROBE),
// or those named by KOVA_E2E_BINARY and KOVA_E2E_TERMPROBE, so that the same tests run against
// the program of another build (./test.sh runs them against the Release build's too).
const char* kovaBinary();
const char* kovaTermprobe();
#define KOVA_BINARY (::kova::e2e::kovaBinary())
#define KOVA_TERMPROBE (::kova::e2e::kovaTermprobe())

// Runs a program in a pseudo-terminal and reads its screen through libvterm, as a terminal shows
// it: characters, palette colours, attributes, cursor. Terminal queries are answered.
class PtySession {
 public:
  struct Options {
    std::vector<std::string> args;
    std::string cwd;
    std::vector<std::string> env;  // extra NAME=VALUE, applied last
    int rows = 25, cols = 80;
    std::string term = "xterm-256color";
  };

  // Starts `program` with LANG=C.UTF-8, the given TERM and window size.
  PtySession(const std::string& program, Options opts);
  ~PtySession();  // kills the child if still running
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void send(std::string_view bytes);
  // What a terminal in the current mode (cursor-key mode, keypad mode) would send for the key.
  void sendKey(VTermKey key, VTermModifier mod = VTERM_MOD_NONE);
  // Reads output until none has come for `quietMs`; false if it never went quiet in `timeoutMs`.
  bool settle(int quietMs = 150, int timeoutMs = 5000);
  // Reads output until `utf8` shows anywhere on the screen; false on timeout.
  bool waitForText(std::string_view utf8, int timeoutMs = 5000);

  std::string row(int r) const;  // 1-based row as UTF-8, erased cells as blanks, full width
  std::string screenText() const;  // all rows, each ended by '\n'
  struct Cell {
    std::string utf8;
    int fg;  // palette index 0-255, -1 the default colour, -2 an RGB colour
    int bg;
    bool bold;
    bool reverse;
  };
  Cell cell(int col, int row) const;  // 1-based
  std::pair<int, int> cursor() const;  // (col,row) 1-based
  bool cursorVisible() const { return cursorVisible_; }
  int cursorShape() const { return cursorShape_; }  // VTERM_PROP_CURSORSHAPE_*
  bool altScreen() const { return altScreen_; }

  // Waits for the child to end: its exit code, 128 + signal, or -1 on timeout.
  int waitExit(int timeoutMs = 10000);
  const std::string& rawOutput() const { return raw_; }  // every byte the program wrote
  void resize(int rows, int cols);
  pid_t pid() const { return proc_->pid(); }
  int rows() const { return rows_; }
  int cols() const { return cols_; }

 private:
  // Reads what the child wrote within `waitMs`; false when nothing came (or the child is gone).
  bool pump(int waitMs);
  void take(std::string_view bytes);
  static void onOutput(const char* s, size_t len, void* user);
  static int onTermProp(VTermProp prop, VTermValue* val, void* user);

  int rows_, cols_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  std::string raw_;
  bool cursorVisible_ = true;
  int cursorShape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
  bool altScreen_ = false;
  std::unique_ptr<pty::PtyProcess> proc_;  // last: its output goes to the members above
};

// Runs a program without a terminal: stdin from a string, stdout and stderr captured.
struct RunResult {
  int exitCode;  // or 128 + signal
  std::string out, err;
};
RunResult runCaptured(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                      const std::string& stdinText = "");

// The last cursor show/hide sequence in `raw`: "\x1b[?25h", "\x1b[?25l", or "" when there is none.
std::string lastCursorVisibility(std::string_view raw);

}  // namespace kova::e2e
