// A child process on a pseudo-terminal: start, write keys, read output, resize, reap.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kova::pty {

// Milliseconds and seconds on the monotonic clock.
long nowMs();
double nowSeconds();

// The exit code of a waitpid() status, 128 + the signal for a killed child, -1 otherwise.
int decodeStatus(int status);

// The strings as the null-ended array of pointers that exec() takes; `v` must outlive it. Made
// before fork(), since the child may only call async-signal-safe functions until exec.
std::vector<char*> cStrings(std::vector<std::string>& v);

// Runs a program on the slave side of a new pseudo-terminal, as its session leader with the
// terminal as controlling terminal. The master side is non-blocking; everything read from it goes
// to the sink. The destructor kills and reaps a child that still runs.
class PtyProcess {
 public:
  // How the terminal's line discipline starts. A full-screen program sets its own modes; the
  // choice matters for what happens before that, and for programs that never change it.
  enum class LineMode {
    Cooked,        // the kernel's defaults: echo, line editing, LF sent as CR LF
    NoOutputPost,  // cooked input, but output arrives byte for byte as the child wrote it
    Raw,           // cfmakeraw(): no echo, no line editing, no output processing
  };
  struct Options {
    std::vector<std::string> argv;  // argv[0] is the program (a path, or a name looked up in PATH)
    std::string cwd;                // empty: the current directory
    // The child's environment is ours without the variables that would make a run depend on the
    // caller's terminal or locale (LC_ALL, LC_CTYPE, LC_MESSAGES, LINES, COLUMNS, ESCDELAY, TMUX,
    // STY), with LANG=C.UTF-8 and TERM set, then these NAME=VALUE entries applied.
    std::vector<std::string> env;
    std::string term = "xterm-256color";
    int rows = 25, cols = 80;
    LineMode lineMode = LineMode::Cooked;
  };
  using Sink = std::function<void(std::string_view)>;

  PtyProcess(const Options& opts, Sink sink);
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  // Writes all of `bytes`. While the terminal's input queue is full the child's output is read
  // (and passed to the sink), so that a child busy writing cannot block both sides; called from
  // inside the sink, it only waits.
  void write(std::string_view bytes);
  // Reads what arrives within `timeoutUs` microseconds (0: only what is already there) and
  // returns the number of bytes read. Once every holder of the slave side has closed it the
  // terminal is closed: reads return 0 at once.
  std::size_t read(long timeoutUs);
  bool closed() const { return closed_; }
  // Waits for the child to end while reading its output; after it ended, reads on until nothing
  // has come for `drainMs`. The exit code, 128 + signal, or -1 after `timeoutMs`.
  int waitExit(int timeoutMs, int drainMs);
  bool exited() const { return status_ >= 0; }
  // Sets the window size; the kernel tells the child with SIGWINCH.
  void resize(int rows, int cols);
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  bool closed_ = false;
  bool inSink_ = false;
  int status_ = -1;  // set once reaped
  Sink sink_;
};

}  // namespace kova::pty
