#include "pty_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace kova::bench {

namespace {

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

}  // namespace

PtyChild::PtyChild(const Options& opts) {
  if (opts.args.empty()) throw std::invalid_argument("PtyChild: no program");
  pty::PtyProcess::Options po;
  po.argv = opts.args;
  po.cwd = opts.cwd;
  po.env = opts.env;
  po.term = opts.term;
  // Without output processing every byte the child writes arrives as it was written, so the
  // count read here can be compared with the count it wrote (a newline would otherwise gain a CR).
  po.lineMode = opts.raw ? pty::PtyProcess::LineMode::Raw : pty::PtyProcess::LineMode::NoOutputPost;
  proc_ = std::make_unique<pty::PtyProcess>(po, [this](std::string_view b) { take(b); });
  lastDataAt_ = nowSeconds();
}

PtyChild::~PtyChild() = default;

void PtyChild::take(std::string_view bytes) {
  lastDataAt_ = nowSeconds();
  output_.append(bytes);
  if (sink_) sink_(bytes);
}

bool PtyChild::pump(long timeoutUs) {
  proc_->read(timeoutUs);
  return !proc_->closed();
}

void PtyChild::send(std::string_view bytes) { proc_->write(bytes); }

bool PtyChild::blockedOnInput() const {
  // "running", or the number of the system call the task sleeps in and its arguments.
  std::string s = readSmallFile("/proc/" + std::to_string(pid()) + "/syscall");
  if (s.empty() || s[0] < '0' || s[0] > '9') return false;
  long nr = std::strtol(s.c_str(), nullptr, 10);
  return nr == SYS_ppoll || nr == SYS_poll || nr == SYS_pselect6 || nr == SYS_select || nr == SYS_epoll_wait ||
         nr == SYS_epoll_pwait;
}

std::uint64_t PtyChild::bytesWritten() const {
  std::string s = readSmallFile("/proc/" + std::to_string(pid()) + "/io");
  auto p = s.find("wchar:");
  if (p == std::string::npos) return 0;
  return std::strtoull(s.c_str() + p + 6, nullptr, 10);
}

std::uint64_t PtyChild::openFileWrites() const {
  // Every regular file the child holds open for writing, by its offset: a file written from its
  // start (the lock file a mode holds for its whole run) has had that many bytes written.
  const std::string proc = "/proc/" + std::to_string(pid());
  DIR* d = ::opendir((proc + "/fd").c_str());
  if (d == nullptr) return 0;
  std::uint64_t total = 0;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    struct stat st {};
    if (::stat((proc + "/fd/" + e->d_name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    std::string info = readSmallFile(proc + "/fdinfo/" + e->d_name);
    auto pos = info.find("pos:");
    auto flags = info.find("flags:");
    if (pos == std::string::npos || flags == std::string::npos) continue;
    unsigned long mode = std::strtoul(info.c_str() + flags + 6, nullptr, 8) & O_ACCMODE;
    if (mode == O_WRONLY || mode == O_RDWR) total += std::strtoull(info.c_str() + pos + 4, nullptr, 10);
  }
  ::closedir(d);
  return total;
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
      if (written == received() + otherWrites_ + openFileWrites()) return true;
    }
    if (nowSeconds() > deadline) {
      std::fprintf(stderr, "kova_benchrun: not settled: %llu bytes read, %llu written (%llu to open files), %s\n",
                   static_cast<unsigned long long>(received()), static_cast<unsigned long long>(bytesWritten()),
                   static_cast<unsigned long long>(openFileWrites()),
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

int PtyChild::waitExit(int timeoutMs) { return proc_->waitExit(timeoutMs, 0); }

long PtyChild::peakRssKb() const {
  std::string s = readSmallFile("/proc/" + std::to_string(pid()) + "/status");
  auto p = s.find("VmHWM:");
  if (p == std::string::npos) return 0;
  return std::strtol(s.c_str() + p + 6, nullptr, 10);
}

double PtyChild::cpuSeconds() const {
  const std::string tasks = "/proc/" + std::to_string(pid()) + "/task";
  DIR* d = ::opendir(tasks.c_str());
  if (d == nullptr) return -1;
  double total = 0;
  bool any = false;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const std::string s = readSmallFile(tasks + "/" + e->d_name + "/schedstat");
    if (s.empty()) continue;
    total += static_cast<double>(std::strtoull(s.c_str(), nullptr, 10)) / 1e9;
    any = true;
  }
  ::closedir(d);
  return any ? total : -1;
}

TimedRun runTimed(const std::vector<std::vector<std::string>>& commands, const std::string& cwd) {
  TimedRun result;
  double start = nowSeconds();
  for (const auto& cmd : commands) {
    std::vector<std::string> args = cmd;
    auto argv = pty::cStrings(args);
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
    result.cpuSeconds += static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    int code = pty::decodeStatus(st);
    if (code != 0) {
      result.exitCode = code;
      break;
    }
  }
  result.seconds = nowSeconds() - start;
  return result;
}

}  // namespace kova::bench
