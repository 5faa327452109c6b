/*
 * Starts a child on a pseudo-terminal and pumps bytes through the master side until the child is
 * reaped. The constructor prepares arguments, environment, window size and line mode before it
 * forks, so the child finds them ready. Afterwards `read` is the one place that takes output and
 * feeds the sink; `write` and `waitExit` call it so that the child does not stall on a full
 * terminal. `closed_` records that the terminal has ended and `status_` that the child was reaped,
 * two events that can come in either order.
 */
#include "pty_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace kova::pty {
namespace {

// Built before fork(): the child only calls async-signal-safe functions until exec.
std::vector<std::string> childEnvironment(const PtyProcess::Options& opts) {
  static constexpr std::string_view kDropped[] = {"LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LINES", "COLUMNS",
                                                  "ESCDELAY", "TMUX", "STY", "LANG", "TERM"};
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view v(*e);
    std::string_view name = v.substr(0, v.find('='));
    bool drop = false;
    for (std::string_view d : kDropped) drop = drop || name == d;
    if (!drop) env.emplace_back(v);
  }
  env.push_back("LANG=C.UTF-8");
  env.push_back("TERM=" + opts.term);
  for (const std::string& e : opts.env) {
    std::string_view name = std::string_view(e).substr(0, e.find('='));
    // An entry replaces the variable of the same name: "TERM=vt100" removes "TERM=xterm-256color",
    // while the '=' check keeps "TERMINFO=...". The size test comes first so that
    // `have[name.size()]` stays in range.
    std::erase_if(env, [&](const std::string& have) {
      return have.size() > name.size() && have.compare(0, name.size(), name) == 0 && have[name.size()] == '=';
    });
    env.push_back(e);
  }
  return env;
}

}  // namespace

std::vector<char*> cStrings(std::vector<std::string>& v) {
  std::vector<char*> out;
  // The pointers lead into the strings' own buffers, so `v` must not be changed either while the
  // array is in use.
  for (std::string& s : v) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

long nowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long>(ts.tv_sec) * 1000L + ts.tv_nsec / 1'000'000L;
}

double nowSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

int decodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

PtyProcess::PtyProcess(const Options& opts, Sink sink) : sink_(std::move(sink)) {
  if (opts.argv.empty()) throw std::invalid_argument("PtyProcess: no program");
  // Copies, because exec takes pointers to non-const characters and `opts` is const.
  std::vector<std::string> args = opts.argv;
  std::vector<std::string> env = childEnvironment(opts);
  std::vector<char*> argv = cStrings(args);
  std::vector<char*> envp = cStrings(env);

  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(opts.rows);
  ws.ws_col = static_cast<unsigned short>(opts.cols);
  int slave = -1;
  if (::openpty(&master_, &slave, nullptr, nullptr, &ws) != 0)
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  // Set through the slave before the fork, so the mode holds from the child's first byte.
  if (opts.lineMode != LineMode::Cooked) {
    termios tio{};
    ::tcgetattr(slave, &tio);
    if (opts.lineMode == LineMode::Raw) {
      cfmakeraw(&tio);
    } else {
      tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    }
    ::tcsetattr(slave, TCSANOW, &tio);
  }
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);

  pid_ = ::fork();
  if (pid_ < 0) {
    // Saved first, since the close() calls may overwrite errno.
    int e = errno;
    ::close(slave);
    ::close(master_);
    throw std::runtime_error(std::string("fork: ") + std::strerror(e));
  }
  if (pid_ == 0) {
    ::close(master_);
    // A failed setup step shows only as an exit code: 125 for the terminal, 126 for the directory,
    // 127 for exec.
    if (::login_tty(slave) != 0) _exit(125);
    if (!opts.cwd.empty() && ::chdir(opts.cwd.c_str()) != 0) _exit(126);
    // A test runner may ignore or block signals; the program must start with the defaults.
    sigset_t none;
    // The signal mask and ignored signals survive exec, so both are reset here.
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE, SIGHUP, SIGTERM}) ::signal(sig, SIG_DFL);
    ::execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  ::close(slave);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyProcess::~PtyProcess() {
  // Once reaped, the pid may belong to another process, so it is signalled only while `status_` is
  // unset.
  if (pid_ > 0 && status_ < 0) {
    ::kill(pid_, SIGKILL);
    int st = 0;
    while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
  }
  if (master_ >= 0) ::close(master_);
}

void PtyProcess::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t w = ::write(master_, bytes.data(), bytes.size());
    if (w > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(w));
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Inside the sink only room for input is awaited: reading there would call the sink again
      // before it had finished with the current piece.
      pollfd p{master_, static_cast<short>(inSink_ ? POLLOUT : POLLOUT | POLLIN), 0};
      ::poll(&p, 1, 10);
      if (!inSink_) read(0);
      continue;
    }
    return;  // the terminal is gone (EIO): nobody reads what is left
  }
}

std::size_t PtyProcess::read(long timeoutUs) {
  if (closed_) return 0;
  pollfd p{master_, POLLIN, 0};
  // Splits microseconds into seconds and nanoseconds: 1500000 gives 1 s and 500000000 ns.
  timespec ts{timeoutUs / 1'000'000, (timeoutUs % 1'000'000) * 1000};
  if (::ppoll(&p, 1, &ts, nullptr) <= 0) return 0;
  char buf[65536];
  std::size_t total = 0;
  // Reads until the queue is empty; this ends only because the master is non-blocking.
  for (;;) {
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) {
      total += static_cast<std::size_t>(n);
      if (sink_) {
        inSink_ = true;
        sink_(std::string_view(buf, static_cast<std::size_t>(n)));
        inSink_ = false;
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    closed_ = true;  // EIO: the child and everything it started have closed the terminal
    break;
  }
  return total;
}

int PtyProcess::waitExit(int timeoutMs, int drainMs) {
  if (status_ >= 0) return decodeStatus(status_);
  long deadline = nowMs() + timeoutMs;
  for (;;) {
    int st = 0;
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      // Kept raw, where a clean exit is 0; hence -1 marks a child not yet reaped.
      status_ = st;
      while (read(static_cast<long>(drainMs) * 1000) > 0) {
      }
      return decodeStatus(st);
    }
    if (nowMs() >= deadline) return -1;
    // On a closed terminal `read` returns at once, so a short sleep keeps the loop from spinning
    // until the child ends.
    if (closed_) {
      ::usleep(200);
    } else {
      // Waits at most 1 ms for output, so an exit or the deadline is noticed soon.
      read(1000);
    }
  }
}

void PtyProcess::resize(int rows, int cols) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ::ioctl(master_, TIOCSWINSZ, &ws);
}

}  // namespace kova::pty
