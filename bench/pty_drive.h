// A program run in a pseudo-terminal for timing: keys in, output bytes counted, "settled" detected exactly.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pty_process.h"

namespace kova::bench {

// Seconds on the monotonic clock.
using pty::nowSeconds;

// Runs `args` in a new pseudo-terminal of 25 rows and 80 columns, in `cwd`, with TERM, LANG and
// the `env` entries (NAME=VALUE) set. With `raw` the terminal starts in raw mode (no echo, no
// line editing, no output processing), as a full-screen program would set it.
//
// Settled means: the child sleeps waiting for input, and every byte it has written so far has
// arrived here. The first half comes from /proc/PID/syscall (a poll-type system call), the second
// from /proc/PID/io (wchar, the bytes the child passed to write) compared with the bytes read
// from the terminal plus what went to files. No quiet period is waited for, so the detection adds
// no fixed delay.
class PtyChild {
 public:
  struct Options {
    std::vector<std::string> args;
    std::string cwd = ".";
    std::vector<std::string> env;
    std::string term = "xterm-256color";
    bool raw = false;
  };
  explicit PtyChild(const Options& opts);
  ~PtyChild();  // kills the child if it still runs
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  // Writes all of `bytes` to the terminal, reading output meanwhile so that neither side blocks.
  void send(std::string_view bytes);
  // Reads what arrives within `timeoutUs` microseconds (0: only what is there). False once the
  // child has closed the terminal.
  bool pump(long timeoutUs);
  // Waits until settled with more than `mark` bytes received; false after `timeoutMs`.
  bool settle(std::uint64_t mark, int timeoutMs = 60000);
  // The child is about to write `n` bytes to files it closes again (a save): not terminal output
  // to wait for. Files it keeps open for writing are counted by their offsets.
  void expectFileWrites(std::uint64_t n) { otherWrites_ += n; }
  // Reads until `count` bytes have arrived in all; false after `timeoutMs`.
  bool receiveUntil(std::uint64_t count, int timeoutMs = 60000);
  // Waits for the child to end, draining its output: the exit code, 128 + signal, -1 on timeout.
  int waitExit(int timeoutMs = 60000);

  std::uint64_t received() const { return output_.size(); }
  const std::string& output() const { return output_; }
  // When the last byte so far arrived (nowSeconds()).
  double lastDataAt() const { return lastDataAt_; }
  // Called with every piece of output as it arrives.
  void onOutput(std::function<void(std::string_view)> f) { sink_ = std::move(f); }
  // The child's peak resident set (VmHWM) in kB, 0 when unknown.
  long peakRssKb() const;
  pid_t pid() const { return proc_->pid(); }
  // The seconds the child has spent on a processor so far, every thread of it
  // (/proc/PID/task/*/schedstat, in nanoseconds there); -1 when the kernel does not say.
  double cpuSeconds() const;

 private:
  void take(std::string_view bytes);
  bool blockedOnInput() const;
  std::uint64_t bytesWritten() const;
  std::uint64_t openFileWrites() const;

  std::string output_;
  double lastDataAt_ = 0;
  std::uint64_t otherWrites_ = 0;
  std::function<void(std::string_view)> sink_;
  std::unique_ptr<pty::PtyProcess> proc_;  // last: its output goes to the members above
};

struct TimedRun {
  double seconds = 0;
  long maxRssKb = 0;  // the largest of the commands' peak resident sets
  double cpuSeconds = 0;  // user and system time of the commands, all their threads
  int exitCode = 0;   // the first non-zero one
};

// Runs the commands one after the other in `cwd`, standard input and output on /dev/null, and
// times the whole sequence; it stops at the first command that fails.
TimedRun runTimed(const std::vector<std::vector<std::string>>& commands, const std::string& cwd);

}  // namespace kova::bench
