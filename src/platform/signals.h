// Termination signals (SIGTERM, SIGHUP, SIGINT) turned into an orderly end of the program; the job
// control signals (SIGTSTP, SIGCONT) into a terminal handed back and taken again.
#pragma once

#include <csignal>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kova {

// Thrown where the program notices that a termination signal arrived: unwinding leaves the full
// screen, removes temporary files and lets the editor keep a rescue copy; the exit code is 128 + the
// signal's number.
class Interrupted : public std::runtime_error {
 public:
  explicit Interrupted(int sig, std::vector<std::string> notes = {})
      : std::runtime_error("interrupted by signal " + std::to_string(sig)), sig_(sig), notes_(std::move(notes)) {}
  Interrupted(int sig, std::string note) : Interrupted(sig, std::vector<std::string>{std::move(note)}) {}
  int signal() const { return sig_; }
  // Whether a changed editing session is kept as a rescue copy: when the terminal went away or the
  // run was told to end, and when the operator left with Ctrl-C a window too small to show the
  // screen (nobody could see the question a save would ask). Ctrl-C otherwise asks first.
  bool keepsEdits() const { return sig_ == SIGHUP || sig_ == SIGTERM || leftUnseen_; }
  // Ctrl-C at the notice of a window too small for the screen: ends the run as SIGINT does.
  static Interrupted leavingUnseen() {
    Interrupted e(SIGINT);
    e.leftUnseen_ = true;
    return e;
  }
  // Lines for standard error once the terminal is restored (where a rescue copy went), or none.
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  int sig_;
  std::vector<std::string> notes_;
  bool leftUnseen_ = false;
};

namespace detail {
// The process-wide mutable state, signal numbers: a signal handler can reach nothing else, and may
// do nothing but store a number. Read inline, since the long passes look at it for every step.
inline volatile std::sig_atomic_t gSignal = 0;
inline volatile std::sig_atomic_t gJobSignal = 0;  // SIGTSTP or SIGCONT, until acted on
[[noreturn]] void throwInterrupted();
}  // namespace detail

// A worker thread that takes no signal: it starts with every signal blocked and keeps them so, so
// every signal reaches the thread that looks for them between the steps of its pass. The calling
// thread's own mask is as it was when this returns. The thread joins when the object goes.
std::jthread startSignalFreeThread(std::function<void()> work);

// Installs handlers that only record the signal (no SA_RESTART, so a blocking read wakes up).
void installTerminationHandlers();
// The signal that arrived, or 0.
int pendingSignal();
// Throws Interrupted when a termination signal has arrived.
inline void checkInterrupted() {
  if (detail::gSignal != 0) detail::throwInterrupted();
}

// Installs handlers that only record SIGTSTP and SIGCONT. A stop asked for from outside is acted
// on where the terminal can be handed back in one piece: the terminal back end does it.
void installJobControlHandlers();
// SIGTSTP (a stop is asked for), SIGCONT (the process went on after a stop it did not see
// coming), or 0. A stop asked for stays pending when SIGCONT follows before it is acted on.
inline int pendingJobSignal() { return detail::gJobSignal; }
void clearJobSignal();
// Stops the process as SIGTSTP does by default, and returns when it is continued (at once, when
// its process group has no job-control shell to continue it, which the system then ignores).
void stopProcess();

}  // namespace kova
