#include "pty_drive.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <utmp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace kova::bench {

namespace {

int decodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::string readSmallFile(const std::string& path) {
  // /proc files report a size of 0: read until the end.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buf[4096];
  std::string s;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    s.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return s;
}

std::vector<char*> cStrings(std::vector<std::string>& v) {
  std::vector<char*> out;
  for (std::string& s : v) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

double nowSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

PtyChild::PtyChild(const Options& opts) {
  if (opts.args.empty()) throw std::invalid_argument("PtyChild: no program");
  std::vector<std::string> args = opts.args;
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view v(*e);
    if (v.rfind("TERM=", 0) == 0 || v.rfind("LANG=", 0) == 0 || v.rfind("LC_ALL=", 0) == 0 ||
        v.rfind("LINES=", 0) == 0 || v.rfind("COLUMNS=", 0) == 0)
      continue;
    env.emplace_back(v);
  }
  env.push_back("TERM=" + opts.term);
  env.push_back("LANG=C.UTF-8");
  for (const std::string& e : opts.env) env.push_back(e);
  auto argv = cStrings(args);
  auto envp = cStrings(env);

  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int slave = -1;
  if (::openpty(&master_, &slave, nullptr, nullptr, &ws) != 0)
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  termios tio{};
  ::tcgetattr(slave, &tio);
  if (opts.raw) {
    cfmakeraw(&tio);
  } else {
    // No output processing: every byte the child writes arrives as it was written, so the count
    // read here can be compared with the count it wrote (a newline would otherwise gain a CR).
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  }
  ::tcsetattr(slave, TCSANOW, &tio);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid_ == 0) {
    ::close(master_);
    if (::login_tty(slave) != 0) _exit(125);
    if (::chdir(opts.cwd.c_str()) != 0) _exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  ::close(slave);
  int fl = ::fcntl(master_, F_GETFL);
  ::fcntl(master_, F_SETFL, fl | O_NONBLOCK);
  lastDataAt_ = nowSeconds();
}

PtyChild::~PtyChild() {
  if (pid_ > 0 && status_ < 0) {
    ::kill(pid_, SIGKILL);
    int st = 0;
    ::waitpid(pid_, &st, 0);
  }
  if (master_ >= 0) ::close(master_);
}

bool PtyChild::pump(long timeoutUs) {
  if (eof_) return false;
  pollfd p{master_, POLLIN, 0};
  timespec ts{timeoutUs / 1'000'000, (timeoutUs % 1'000'000) * 1000};
  int r = ::ppoll(&p, 1, &ts, nullptr);
  if (r <= 0) return true;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) {
      lastDataAt_ = nowSeconds();
      output_.append(buf, static_cast<std::size_t>(n));
      if (sink_) sink_(std::string_view(buf, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    eof_ = true;  // EIO: the child closed its side
    return false;
  }
}

void PtyChild::send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t w = ::write(master_, bytes.data(), bytes.size());
    if (w > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(w));
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The child is not reading: let its output drain so that it can go on.
      pollfd p{master_, POLLOUT | POLLIN, 0};
      ::poll(&p, 1, 10);
      pump(0);
      continue;
    }
    throw std::runtime_error(std::string("write to terminal: ") + std::strerror(errno));
  }
}

bool PtyChild::blockedOnInput() const {
  // "running", or the number of the system call the task sleeps in and its arguments.
  std::string s = readSmallFile("/proc/" + std::to_string(pid_) + "/syscall");
  if (s.empty() || s[0] < '0' || s[0] > '9') return false;
  long nr = std::strtol(s.c_str(), nullptr, 10);
  return nr == SYS_ppoll || nr == SYS_poll || nr == SYS_pselect6 || nr == SYS_select || nr == SYS_epoll_wait ||
         nr == SYS_epoll_pwait;
}

std::uint64_t PtyChild::bytesWritten() const {
  std::string s = readSmallFile("/proc/" + std::to_string(pid_) + "/io");
  auto p = s.find("wchar:");
  if (p == std::string::npos) return 0;
  return std::strtoull(s.c_str() + p + 6, nullptr, 10);
}

bool PtyChild::settle(std::uint64_t mark, int timeoutMs) {
  double deadline = nowSeconds() + timeoutMs / 1000.0;
  long waitUs = 0;
  for (;;) {
    if (!pump(waitUs)) return false;
    if (received() > mark && blockedOnInput()) {
      // Asleep now: what it wrote up to this moment is all it will write for this input.
      std::uint64_t written = bytesWritten();
      pump(0);
      if (written == received() + otherWrites_) return true;
    }
    if (nowSeconds() > deadline) {
      std::fprintf(stderr, "kova_benchrun: not settled: %llu bytes read, %llu written, %s\n",
                   static_cast<unsigned long long>(received()), static_cast<unsigned long long>(bytesWritten()),
                   blockedOnInput() ? "waiting for input" : "not waiting for input");
      return false;
    }
    // Short sleeps at first (a key takes well under a millisecond), longer ones for long work.
    waitUs = waitUs < 50 ? 50 : (waitUs < 2000 ? waitUs * 2 : 2000);
  }
}

bool PtyChild::receiveUntil(std::uint64_t count, int timeoutMs) {
  double deadline = nowSeconds() + timeoutMs / 1000.0;
  while (received() < count) {
    if (!pump(1000)) return false;
    if (nowSeconds() > deadline) return false;
  }
  return true;
}

int PtyChild::waitExit(int timeoutMs) {
  if (status_ >= 0) return decodeStatus(status_);
  double deadline = nowSeconds() + timeoutMs / 1000.0;
  for (;;) {
    pump(eof_ ? 0 : 1000);
    int st = 0;
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      status_ = st;
      while (pump(0)) {
      }
      return decodeStatus(st);
    }
    if (nowSeconds() > deadline) return -1;
    if (eof_) ::usleep(200);
  }
}

long PtyChild::peakRssKb() const {
  std::string s = readSmallFile("/proc/" + std::to_string(pid_) + "/status");
  auto p = s.find("VmHWM:");
  if (p == std::string::npos) return 0;
  return std::strtol(s.c_str() + p + 6, nullptr, 10);
}

TimedRun runTimed(const std::vector<std::vector<std::string>>& commands, const std::string& cwd) {
  TimedRun result;
  double start = nowSeconds();
  for (const auto& cmd : commands) {
    std::vector<std::string> args = cmd;
    auto argv = cStrings(args);
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
      if (::chdir(cwd.c_str()) != 0) _exit(126);
      int devnull = ::open("/dev/null", O_RDWR);
      if (devnull >= 0) {
        ::dup2(devnull, 0);
        ::dup2(devnull, 1);
      }
      ::execvp(argv[0], argv.data());
      _exit(127);
    }
    int st = 0;
    rusage ru{};
    while (::wait4(pid, &st, 0, &ru) < 0) {
      if (errno != EINTR) throw std::runtime_error(std::string("wait4: ") + std::strerror(errno));
    }
    if (ru.ru_maxrss > result.maxRssKb) result.maxRssKb = ru.ru_maxrss;
    int code = decodeStatus(st);
    if (code != 0) {
      result.exitCode = code;
      break;
    }
  }
  result.seconds = nowSeconds() - start;
  return result;
}

}  // namespace kova::bench
