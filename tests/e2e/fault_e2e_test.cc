// Faults on the real binary: a full disk, permissions, a directory for KOVA.DAT, SIGKILL in a save, signals, the rescue copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_util.h"
#include "pty_harness.h"
#include "test_app.h"

namespace kova {
namespace {

using e2e::kNameAt;
using e2e::kRec;
using e2e::lastCursorVisibility;
using e2e::PtySession;
using e2e::runCaptured;
using e2e::snapshot;
using testing::fileExists;
using testing::listDir;
using testing::readFile;
using testing::ScratchDir;
using testing::writeFile;

constexpr uid_t kNobody = 65534;
const std::string kKova = KOVA_BINARY;
const VTermKey kF2 = static_cast<VTermKey>(VTERM_KEY_FUNCTION(2));
const std::string kSeparator = "<---New User--->\r\n";
constexpr std::size_t kManyAnswers = 100000;

using Clock = std::chrono::steady_clock;

// Answer text for n users: the example answer sets over and over, each user with a name of its
// own ("User 1", "User 2", ...).
std::string answers(int n) {
  const std::string example = readFile(std::string(KOVA_SOURCE_DIR) + "/examples/NEWUSER2.1");
  std::vector<std::string> sets;
  for (std::size_t at = example.find(kSeparator); at != std::string::npos;) {
    std::size_t next = example.find(kSeparator, at + kSeparator.size());
    sets.push_back(example.substr(at + kSeparator.size(), next == std::string::npos ? next : next - at - kSeparator.size()));
    at = next;
  }
  std::string out;
  for (int k = 0; k < n; ++k) {
    std::string set = sets[static_cast<std::size_t>(k) % sets.size()];
    std::size_t end = set.find(" completed");
    set.replace(4, end - 4, "User " + std::to_string(k + 1));
    out += kSeparator + set;
  }
  return out;
}

// KOVA.DAT for n users, made by the program's own import in the current directory; NEWUSER2.1
// keeps the answers it came from.
std::string importUsers(int n) {
  writeFile("NEWUSER2.1", answers(n));
  e2e::RunResult r = runCaptured(kKova, {"/MAINT"}, ".");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  return readFile("KOVA.DAT");
}

std::string shQuote(const std::string& s) { return "'" + s + "'"; }

// Leaves the alternate screen after the last time it entered it.
bool leftAlternateScreen(const std::string& raw) {
  std::size_t in = raw.rfind("\x1b[?1049h");
  std::size_t out = raw.rfind("\x1b[?1049l");
  return in != std::string::npos && out != std::string::npos && out > in;
}

// A directory for what a wrapper shell records, outside the directory under test.
class SideDir {
 public:
  SideDir() {
    char tmpl[] = "/tmp/kova-side-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~SideDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// ---------------------------------------------------------------------------------------------- a full disk

// A file-size limit of 64 blocks of 512 bytes (32 KiB), set by the shell: kova ignores SIGXFSZ, so
// a write beyond it fails with EFBIG as on a full disk. Every file written here is larger.
std::vector<std::string> limited(const std::string& args) {
  return {"-c", "ulimit -f 64 && exec " + shQuote(kKova) + " " + args};
}

TEST(DiskFullE2E, ImportKeepsTheOldUserFile) {
  ScratchDir dir;
  const std::string old = importUsers(3);
  writeFile("NEWUSER2.1", answers(400));
  e2e::RunResult r = runCaptured("/bin/sh", limited("/MAINT"), dir.path());
  EXPECT_EQ(r.exitCode, 101) << r.out << r.err;
  EXPECT_EQ(r.err, "Runtime error 101: disk write error (KOVA.DAT)\n");
  EXPECT_EQ(readFile("KOVA.DAT"), old);
  EXPECT_EQ(listDir(), (std::vector<std::string>{"KOVA.DAT", "KOVA.MRG", "NEWUSER2.1"})) << "no temporary file left";
}

TEST(DiskFullE2E, ExportKeepsTheBackupAndTheUserFile) {
  ScratchDir dir;
  const std::string dat = importUsers(400);
  const std::string oldAnswers = answers(3);
  writeFile("NEWUSER2.1", oldAnswers);
  e2e::RunResult r = runCaptured("/bin/sh", limited("/CONVERT"), dir.path());
  EXPECT_EQ(r.exitCode, 101) << r.out << r.err;
  EXPECT_EQ(r.err, "Runtime error 101: disk write error (NEWUSER2.1)\n");
  EXPECT_EQ(readFile("NEWUSER2.1"), oldAnswers) << "the answers are back under their name";
  EXPECT_EQ(readFile("KOVA.DAT"), dat);
  EXPECT_EQ(listDir(), (std::vector<std::string>{"KOVA.DAT", "KOVA.MRG", "NEWUSER2.1"})) << "no temporary file left";
}

TEST(DiskFullE2E, SaveKeepsTheOldUserFileAndRestoresTheTerminal) {
  ScratchDir dir;
  const std::string old = importUsers(400);
  PtySession p("/bin/sh", PtySession::Options{limited("/EDIT"), dir.path(), {}});
  ASSERT_TRUE(p.waitForText("Press F1 for Help")) << p.screenText();
  p.settle();
  p.sendKey(kF2);
  ASSERT_TRUE(p.waitForText("Save failed: disk write error (101) - edits kept")) << p.screenText();
  // Only the lock file of the running editor beside the old file.
  EXPECT_EQ(listDir(), (std::vector<std::string>{"KOVA.DAT", "KOVA.LCK", "KOVA.MRG", "NEWUSER2.1"})) << "no temporary file left";
  p.sendKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(p.waitForText("Save User Data (Y/N)?")) << p.screenText();
  p.send("n");
  EXPECT_EQ(p.waitExit(), 0);
  EXPECT_TRUE(leftAlternateScreen(p.rawOutput()));
  EXPECT_EQ(lastCursorVisibility(p.rawOutput()), "\x1b[?25h");
  EXPECT_EQ(readFile("KOVA.DAT"), old);
  EXPECT_EQ(listDir(), (std::vector<std::string>{"KOVA.DAT", "KOVA.MRG", "NEWUSER2.1"})) << "no temporary file left";
}

// ---------------------------------------------------------------------------------------------- permissions

// Permission bits do not stop root, so these tests run kova as the unprivileged user 65534
// (nobody) through setpriv, in a directory that user owns. Empty when that cannot be done, with
// the reason in `whyNot`.
struct Unprivileged {
  std::string program;
  std::vector<std::string> prefix;
  std::string whyNot;

  std::vector<std::string> args(std::vector<std::string> tail) const {
    std::vector<std::string> a = prefix;
    a.insert(a.end(), tail.begin(), tail.end());
    return a;
  }
};

Unprivileged unprivileged() {
  if (::geteuid() != 0) return {kKova, {}, ""};
  if (::access("/usr/bin/setpriv", X_OK) != 0) return {"", {}, "running as root and setpriv is missing"};
  Unprivileged u{"/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", kKova}, ""};
  e2e::RunResult r = runCaptured(u.program, u.args({"--version"}), "/");
  if (r.exitCode != 0) u.whyNot = "user 65534 cannot run " + kKova + ": " + r.err;
  return u;
}

// Hands the current directory and everything in it to user 65534.
void giveToNobody() {
  if (::geteuid() != 0) return;
  ASSERT_EQ(::chown(".", kNobody, kNobody), 0);
  ASSERT_EQ(::chmod(".", 0755), 0);
  for (const std::string& n : listDir()) ASSERT_EQ(::lchown(n.c_str(), kNobody, kNobody), 0) << n;
}

struct PermissionCase {
  const char* what;
  const char* path;  // what gets the mode below
  mode_t mode;
  std::vector<std::string> args;
  int code;
  std::string out;  // a line expected on standard output, or ""
  std::string err;  // standard error exactly
};

const std::vector<PermissionCase>& permissionCases() {
  static const std::vector<PermissionCase> cases = {
      {"import into a read-only directory", ".", 0555, {"/MAINT"}, 5, "",
       "Runtime error 5: access denied (KOVA.DAT)\n"},
      {"import over a read-only KOVA.DAT", "KOVA.DAT", 0444, {"/MAINT"}, 5, "",
       "Runtime error 5: access denied (KOVA.DAT)\n"},
      {"export in a read-only directory", ".", 0555, {"/CONVERT"}, 5, "",
       "Runtime error 5: access denied (NEWUSER2.1)\n"},
      {"import of an answer file without read permission", "NEWUSER2.1", 0, {"/MAINT"}, 5,
       "Unkown Error #5\nNEWUSER2.1: permission denied\n", ""},
  };
  return cases;
}

TEST(PermissionE2E, EachRefusalIsReportedAndChangesNothing) {
  const Unprivileged as = unprivileged();
  if (as.program.empty() || !as.whyNot.empty()) GTEST_SKIP() << as.whyNot;
  for (const PermissionCase& c : permissionCases()) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    importUsers(3);
    giveToNobody();
    ASSERT_EQ(::chmod(c.path, c.mode), 0);
    const auto before = snapshot();
    e2e::RunResult r = runCaptured(as.program, as.args(c.args), dir.path());
    EXPECT_EQ(r.exitCode, c.code) << r.out << r.err;
    EXPECT_EQ(r.err, c.err);
    if (!c.out.empty()) {
      EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    }
    ::chmod(".", 0755);
    EXPECT_EQ(snapshot(), before) << "the disk changed";
  }
}

TEST(PermissionE2E, ASaveThatMayNotWriteSaysAccessDeniedAndChangesNothing) {
  const Unprivileged as = unprivileged();
  if (as.program.empty() || !as.whyNot.empty()) GTEST_SKIP() << as.whyNot;
  const struct {
    const char* what;
    const char* path;
    mode_t mode;
  } cases[] = {{"read-only directory", ".", 0555}, {"read-only KOVA.DAT", "KOVA.DAT", 0444}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    importUsers(3);
    giveToNobody();
    ASSERT_EQ(::chmod(c.path, c.mode), 0);
    const auto before = snapshot();
    PtySession p(as.program, PtySession::Options{as.args({"/EDIT"}), dir.path(), {}});
    ASSERT_TRUE(p.waitForText("Press F1 for Help")) << p.screenText();
    p.settle();
    p.sendKey(kF2);
    ASSERT_TRUE(p.waitForText("Save failed: access denied (5) - edits kept")) << p.screenText();
    p.sendKey(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(p.waitForText("Save User Data (Y/N)?")) << p.screenText();
    p.send("n");
    EXPECT_EQ(p.waitExit(), 0);
    EXPECT_TRUE(leftAlternateScreen(p.rawOutput()));
    EXPECT_EQ(snapshot(), before) << "the disk changed";
  }
}

// ---------------------------------------------------------------------------------------------- KOVA.DAT a directory

TEST(DirectoryE2E, KovaDatAsADirectoryIsAccessDenied) {
  ScratchDir dir;
  const std::string oldAnswers = answers(3);
  writeFile("NEWUSER2.1", oldAnswers);
  ASSERT_EQ(::mkdir("KOVA.DAT", 0755), 0);
  const auto before = snapshot();

  e2e::RunResult import = runCaptured(kKova, {"/MAINT"}, dir.path());
  EXPECT_EQ(import.exitCode, 5);
  EXPECT_EQ(import.err, "Runtime error 5: access denied (KOVA.DAT)\nKOVA.DAT is a directory\n");
  EXPECT_EQ(snapshot(), before);

  PtySession edit(kKova, PtySession::Options{{"/EDIT"}, dir.path(), {}});
  EXPECT_EQ(edit.waitExit(), 5);
  EXPECT_NE(edit.screenText().find("Runtime error 5: access denied (KOVA.DAT)"), std::string::npos)
      << edit.screenText();
  EXPECT_EQ(snapshot(), before);

  // The export has renamed the answers to NEWUSER2.OLD before it opens KOVA.DAT; failing there, it
  // puts them back.
  e2e::RunResult convert = runCaptured(kKova, {"/CONVERT"}, dir.path());
  EXPECT_EQ(convert.exitCode, 5);
  EXPECT_EQ(convert.err, "Runtime error 5: access denied (KOVA.DAT)\nKOVA.DAT is a directory\n");
  EXPECT_EQ(snapshot(), before);
}

// ---------------------------------------------------------------------------------------------- SIGKILL during a save

// The save writes a new file beside the old one and renames it into place: killed at any moment,
// KOVA.DAT is the whole old file or the whole new one. The moments are spread over the time a
// save takes, measured first, and a little beyond it.
TEST(KillE2E, KovaDatIsAlwaysTheWholeOldOrTheWholeNewFile) {
  ScratchDir dir;
  const std::string old = importUsers(20000);
  const std::string fresh = old.substr(kRec);  // the first user deleted
  // S is the Delete key's scan code, y confirms, < is F2's scan code: delete and save at once.
  // The answer is typed once the question has stood for the delete guard's time (keys typed ahead
  // of it, or too soon after it, are thrown away).
  auto deleteAndSave = [](PtySession& p) {
    p.send("S");
    EXPECT_TRUE(p.waitForText("(Y/N)?")) << p.screenText();
    e2e::waitOutTheDeleteGuard();
    p.send("y<");
  };

  auto start = [&]() {
    auto p = std::make_unique<PtySession>(kKova, PtySession::Options{{"/EDIT"}, dir.path(), {}});
    EXPECT_TRUE(p->waitForText("Press F1 for Help")) << p->screenText();
    p->settle(50);
    return p;
  };

  long saveMs = 0;
  {
    auto p = start();
    deleteAndSave(*p);
    auto t0 = Clock::now();
    // The status line is cleared right after the save: the file itself tells when it is done.
    struct stat st {};
    while (::stat("KOVA.DAT", &st) == 0 && static_cast<std::size_t>(st.st_size) != fresh.size() &&
           Clock::now() - t0 < std::chrono::seconds(20)) {
      p->settle(1, 5);
    }
    saveMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    ASSERT_EQ(readFile("KOVA.DAT"), fresh);
    ::kill(p->pid(), SIGKILL);
    p->waitExit();
    writeFile("KOVA.DAT", old);
  }

  std::mt19937 rng(20260);  // the same moments on every run
  std::uniform_int_distribution<long> moment(0, std::max(saveMs * 3 / 2, 10L) * 1000);
  int sawOld = 0, sawNew = 0, leftovers = 0;
  constexpr int kKills = 100;
  for (int i = 0; i < kKills; ++i) {
    auto p = start();
    const long us = moment(rng);
    deleteAndSave(*p);
    std::this_thread::sleep_for(std::chrono::microseconds(us));
    ASSERT_EQ(::kill(p->pid(), SIGKILL), 0);
    EXPECT_EQ(p->waitExit(), 128 + SIGKILL);
    const std::string now = readFile("KOVA.DAT");
    if (now == old) {
      ++sawOld;
    } else if (now == fresh) {
      ++sawNew;
      writeFile("KOVA.DAT", old);
    } else {
      ADD_FAILURE() << "kill " << i << " after " << us << " us left KOVA.DAT with " << now.size() << " bytes";
      writeFile("KOVA.DAT", old);
    }
    // A kill can leave the half-written temporary file; it never has the target's name. The lock
    // file of the killed run stays too; the kernel let go of its lock, so the next run takes it.
    for (const std::string& n : listDir()) {
      if (n != "KOVA.DAT" && n != "NEWUSER2.1" && n != "KOVA.LCK" && n != "KOVA.BAK" && n != "KOVA.MRG") {
        EXPECT_TRUE(n.rfind(".KOVA.DAT.tmp", 0) == 0 || n.rfind(".KOVA.BAK.tmp", 0) == 0 ||
                    n.rfind(".KOVA.MRG.tmp", 0) == 0)
            << n;
        ++leftovers;
        ::unlink(n.c_str());
      }
    }
  }
  std::cout << "[ info ] save of 20000 users: " << saveMs << " ms; " << kKills << " kills: " << sawOld
            << " old, " << sawNew << " new, " << leftovers << " temporary files left by a kill\n";
  EXPECT_EQ(sawOld + sawNew, kKills);
  EXPECT_GT(sawOld, 0) << "no kill came before the rename";
  EXPECT_GT(sawNew, 0) << "no kill came after the rename";
}

// /CONVERT killed with SIGKILL at moments spread over the time a pass takes, and a little beyond:
// after every kill NEWUSER2.1 is there, holding the old answers or the whole new ones.
TEST(KillE2E, NewUser21IsThereAfterAConvertKilledAtAnyMoment) {
  ScratchDir dir;
  importUsers(20000);
  const std::string old = readFile("NEWUSER2.1");
  auto start = [] {
    pid_t pid = ::fork();
    if (pid == 0) {
      int nul = ::open("/dev/null", O_RDWR);
      ::dup2(nul, 1);
      ::dup2(nul, 2);
      ::execl(kKova.c_str(), kKova.c_str(), "/CONVERT", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  };
  auto reset = [&old] {
    for (const std::string& n : listDir())
      if (n != "KOVA.DAT") ::unlink(n.c_str());
    writeFile("NEWUSER2.1", old);
  };
  const auto t0 = Clock::now();
  int status = 0;
  pid_t pid = start();
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  const long passUs = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string fresh = readFile("NEWUSER2.1");
  reset();

  std::mt19937 rng(2026);  // the same moments on every run
  std::uniform_int_distribution<long> moment(0, passUs * 3 / 2);
  int before = 0, after = 0;
  constexpr int kKills = 40;
  for (int i = 0; i < kKills; ++i) {
    pid = start();
    const long us = moment(rng);
    std::this_thread::sleep_for(std::chrono::microseconds(us));
    ::kill(pid, SIGKILL);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(fileExists("NEWUSER2.1")) << "kill " << i << " after " << us << " us";
    const std::string now = readFile("NEWUSER2.1");
    EXPECT_TRUE(now == old || now == fresh) << "kill " << i << " after " << us << " us: " << now.size() << " bytes";
    struct stat a {}, b {};
    const bool replaced = ::stat("NEWUSER2.OLD", &b) == 0 && ::stat("NEWUSER2.1", &a) == 0 && a.st_ino != b.st_ino;
    ++(replaced ? after : before);
    reset();
  }
  std::cout << "[ info ] /CONVERT of 20000 users: " << passUs / 1000 << " ms; " << kKills << " kills: " << before
            << " before the rename, " << after << " after it\n";
  EXPECT_GT(before, 0);
}

// ---------------------------------------------------------------------------------------------- termination signals

enum class Mode { Editor, Import, Export };

struct SignalCase {
  Mode mode;
  int sig;
};

std::string modeName(Mode m) {
  switch (m) {
    case Mode::Editor: return "Editor";
    case Mode::Import: return "Import";
    case Mode::Export: return "Export";
  }
  return "";
}

// kova in a shell on the pseudo-terminal: the shell keeps the terminal settings from before and
// after, and kova's exit code, in `side`. With `waitForLine` the shell starts kova only once a
// line has been typed.
std::vector<std::string> recorded(const SideDir& side, const std::string& args, bool waitForLine = false) {
  return {"-c", std::string(waitForLine ? "read line; " : "") + "stty -g > " + shQuote(side.file("before")) + "; " +
                    shQuote(kKova) + " " + args + "; echo $? > " + shQuote(side.file("code")) + "; stty -g > " +
                    shQuote(side.file("after"))};
}

// The pid of the shell's child that runs kova.
pid_t kovaChildOf(pid_t shell) {
  char real[PATH_MAX];
  if (::realpath(kKova.c_str(), real) == nullptr) return -1;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    std::ifstream in("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children");
    for (pid_t child; in >> child;) {
      char exe[PATH_MAX];
      ssize_t n = ::readlink(("/proc/" + std::to_string(child) + "/exe").c_str(), exe, sizeof exe - 1);
      if (n > 0 && std::string(exe, static_cast<std::size_t>(n)) == real) return child;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

// The system call `pid` is blocked in, or -1.
long blockedIn(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long nr = -1;
  in >> nr;
  return nr;
}

// Waits until `pid` is blocked in a write (its terminal's output stopped with Ctrl-S).
bool heldInWrite(pid_t pid) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (blockedIn(pid) != SYS_write) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The size of the temporary file that a pass writes beside `target` in the current directory,
// or -1 while there is none.
long long tempSizeBeside(const std::string& target) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(".", ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("." + target + ".tmp", 0) == 0) {
      std::uintmax_t n = e.file_size(ec);
      return ec ? -1 : static_cast<long long>(n);
    }
  }
  return -1;
}

long long fileSize(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// A process that the test holds with ptrace and lets run one system call at a time, so that a
// signal reaches it at an exact point of its work (a temporary file half written, a rename just
// done) however busy the machine is: sent while it is held, the signal is seen as soon as it goes
// on. It is let go when the stepper ends.
class SyscallStepper {
 public:
  explicit SyscallStepper(pid_t pid) : pid_(pid) {}
  ~SyscallStepper() { release(); }
  SyscallStepper(const SyscallStepper&) = delete;
  SyscallStepper& operator=(const SyscallStepper&) = delete;

  // Takes hold of the process and stops it where it is. Empty, or why it could not.
  std::string seize() {
    if (::ptrace(PTRACE_SEIZE, pid_, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD)) != 0)
      return std::string("ptrace(PTRACE_SEIZE): ") + std::strerror(errno);
    held_ = true;
    if (::ptrace(PTRACE_INTERRUPT, pid_, nullptr, nullptr) != 0)
      return std::string("ptrace(PTRACE_INTERRUPT): ") + std::strerror(errno);
    return waitStop() ? "" : "the process ended before it stopped";
  }
  // Lets the process go on, stopping at every entry to and exit from a system call, until
  // `ready()` holds at one of those stops. False when the process ended first.
  bool stepUntil(const std::function<bool()>& ready) {
    while (!ready()) {
      if (::ptrace(PTRACE_SYSCALL, pid_, nullptr, reinterpret_cast<void*>(static_cast<long>(passOn_))) != 0)
        return false;
      passOn_ = 0;
      if (!waitStop()) return false;
    }
    return true;
  }
  // Sends `sig` while the process is held, then lets it go.
  void signalAndRelease(int sig) {
    ::kill(pid_, sig);
    release();
  }

 private:
  // Waits for the next stop; a signal that stopped the process is handed on at the next step.
  bool waitStop() {
    int st = 0;
    if (::waitpid(pid_, &st, __WALL) != pid_ || !WIFSTOPPED(st)) {
      held_ = false;
      return false;
    }
    const int sig = WSTOPSIG(st);
    const bool event = (st >> 16) != 0;  // the stop that PTRACE_INTERRUPT asked for, or a group stop
    if (!event && sig != (SIGTRAP | 0x80)) passOn_ = sig;
    return true;
  }
  void release() {
    if (held_) ::ptrace(PTRACE_DETACH, pid_, nullptr, reinterpret_cast<void*>(static_cast<long>(passOn_)));
    held_ = false;
  }

  pid_t pid_;
  bool held_ = false;
  int passOn_ = 0;
};

// How much of its temporary file a pass has written when the signal comes: well past the first
// buffer, well short of the end.
constexpr long long kHalfWritten = 1 << 20;

// kova started by a shell on the pseudo-terminal (see recorded()) for /MAINT or /CONVERT and held
// in the write of its banner, before the pass begins: the terminal's output is stopped (Ctrl-S)
// before the shell starts it. Then taken hold of and let go on, one system call at a time.
struct HeldPass {
  std::unique_ptr<PtySession> session;
  pid_t kova = -1;
  std::unique_ptr<SyscallStepper> stepper;
  std::string whyNot;  // set when ptrace is not allowed here

  HeldPass(const SideDir& side, const std::string& dir, const std::string& args) {
    session = std::make_unique<PtySession>("/bin/sh", PtySession::Options{recorded(side, args, true), dir, {}});
    session->send("\x13");  // XOFF
    session->send("go\r");
    kova = kovaChildOf(session->pid());
    if (kova <= 0 || !heldInWrite(kova)) return;
    stepper = std::make_unique<SyscallStepper>(kova);
    whyNot = stepper->seize();
    session->send("\x11");  // XON: output flows again, kova stays held
  }
};

class SignalE2E : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalE2E, TerminalBackNoHalfWrittenFileExitCode128PlusSignal) {
  const SignalCase c = GetParam();
  ScratchDir dir;
  SideDir side;
  const std::string oldDat = importUsers(3);
  const std::string oldAnswers = readFile("NEWUSER2.1");
  std::vector<std::string> files = {"KOVA.DAT", "KOVA.MRG", "NEWUSER2.1"};  // the note of the import above
  std::string expectedSav;

  std::string args;
  switch (c.mode) {
    case Mode::Editor: args = "/EDIT"; break;
    case Mode::Import: {
      // Many answers make a KOVA.DAT of many buffers.
      writeFile("NEWUSER2.1", answers(kManyAnswers));
      args = "/MAINT";
      break;
    }
    case Mode::Export: {
      // A large user file (a sparse one: every record zeros) makes answers of many buffers.
      int fd = ::open("KOVA.DAT", O_WRONLY | O_TRUNC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kRec) * 1'000'000), 0);
      ::close(fd);
      args = "/CONVERT";
      break;
    }
  }
  struct stat datBefore {};
  ::stat("KOVA.DAT", &datBefore);

  std::unique_ptr<HeldPass> held;
  std::unique_ptr<PtySession> editor;
  if (c.mode == Mode::Editor) {
    editor = std::make_unique<PtySession>("/bin/sh", PtySession::Options{recorded(side, args), dir.path(), {}});
    PtySession& p = *editor;
    ASSERT_TRUE(p.waitForText("Press F1 for Help")) << p.screenText();
    p.settle();
    // An edit that only the list holds: Enter on the name, X over its first letter, Enter.
    p.send("\r");
    p.settle();
    p.send("X\r");
    p.settle();
    if (c.sig != SIGINT) {
      expectedSav = oldDat;
      expectedSav[kNameAt + 1] = 'X';
      files.push_back("KOVA.SAV");
    }
    const pid_t kova = kovaChildOf(p.pid());
    ASSERT_GT(kova, 0);
    ASSERT_EQ(::kill(kova, c.sig), 0);
  } else {
    // The signal comes while the pass is half-way through its temporary file.
    held = std::make_unique<HeldPass>(side, dir.path(), args);
    ASSERT_GT(held->kova, 0) << held->session->screenText();
    ASSERT_NE(held->stepper, nullptr) << "kova is not held up writing its banner";
    if (!held->whyNot.empty()) GTEST_SKIP() << held->whyNot;
    const std::string target = c.mode == Mode::Import ? "KOVA.DAT" : "NEWUSER2.1";
    ASSERT_TRUE(held->stepper->stepUntil([&] { return tempSizeBeside(target) >= kHalfWritten; }))
        << "kova ended before it had written " << kHalfWritten << " bytes of " << target;
    held->stepper->signalAndRelease(c.sig);
  }
  PtySession& p = editor ? *editor : *held->session;
  EXPECT_EQ(p.waitExit(), 0) << p.screenText();

  EXPECT_EQ(trimmed(readFile(side.file("code"))), std::to_string(128 + c.sig));
  EXPECT_EQ(readFile(side.file("after")), readFile(side.file("before"))) << "terminal settings differ";
  EXPECT_EQ(lastCursorVisibility(p.rawOutput()), "\x1b[?25h");
  switch (c.mode) {
    case Mode::Editor: EXPECT_TRUE(leftAlternateScreen(p.rawOutput())); break;
    case Mode::Import:
      EXPECT_NE(p.screenText().find("Processing User Information"), std::string::npos) << p.screenText();
      break;
    case Mode::Export:
      EXPECT_NE(p.screenText().find("Converting KOVA.DAT to NEWUSER2.1"), std::string::npos) << p.screenText();
      break;
  }
  EXPECT_EQ(p.screenText().find("the pass had completed"), std::string::npos) << p.screenText();
  std::sort(files.begin(), files.end());
  EXPECT_EQ(listDir(), files) << "no temporary file, no backup left";
  struct stat datAfter {};
  ::stat("KOVA.DAT", &datAfter);
  EXPECT_EQ(datAfter.st_size, datBefore.st_size);
  EXPECT_EQ(datAfter.st_mtim.tv_sec, datBefore.st_mtim.tv_sec);
  EXPECT_EQ(datAfter.st_mtim.tv_nsec, datBefore.st_mtim.tv_nsec);
  if (c.mode != Mode::Export) {
    EXPECT_EQ(readFile("KOVA.DAT"), oldDat);
  }
  if (c.mode == Mode::Export) {
    EXPECT_EQ(readFile("NEWUSER2.1"), oldAnswers) << "the answers are back";
  }
  if (!expectedSav.empty()) {
    EXPECT_EQ(readFile("KOVA.SAV"), expectedSav) << "the rescue copy holds the edit";
  }
}

// A signal that comes just after the new KOVA.DAT took the old one's place cannot undo the pass:
// the pass says what it did and that the signal came after, and the run still ends as the signal.
TEST(SignalE2E, ASignalJustAfterTheReplaceLetsTheImportSayItCompleted) {
  ScratchDir dir;
  SideDir side;
  const std::string oldDat = importUsers(3);
  writeFile("NEWUSER2.1", answers(kManyAnswers));
  HeldPass held(side, dir.path(), "/MAINT");
  ASSERT_GT(held.kova, 0) << held.session->screenText();
  ASSERT_NE(held.stepper, nullptr) << "kova is not held up writing its banner";
  if (!held.whyNot.empty()) GTEST_SKIP() << held.whyNot;
  const long long newSize = static_cast<long long>(kRec * kManyAnswers);
  ASSERT_TRUE(held.stepper->stepUntil([&] { return fileSize("KOVA.DAT") == newSize; }))
      << "KOVA.DAT was never replaced";
  held.stepper->signalAndRelease(SIGTERM);
  PtySession& p = *held.session;
  EXPECT_EQ(p.waitExit(), 0) << p.screenText();

  EXPECT_EQ(trimmed(readFile(side.file("code"))), std::to_string(128 + SIGTERM));
  EXPECT_EQ(readFile(side.file("after")), readFile(side.file("before"))) << "terminal settings differ";
  EXPECT_EQ(lastCursorVisibility(p.rawOutput()), "\x1b[?25h");
  EXPECT_NE(p.screenText().find(std::to_string(kManyAnswers) + " users processed"), std::string::npos) << p.screenText();
  EXPECT_NE(p.screenText().find("Signal 15 arrived after KOVA.DAT was replaced; the pass had completed"),
            std::string::npos)
      << p.screenText();
  EXPECT_EQ(readFile("KOVA.BAK"), oldDat);
  EXPECT_EQ(listDir(), (std::vector<std::string>{"KOVA.BAK", "KOVA.DAT", "KOVA.MRG", "NEWUSER2.1"}));
}

// A signal that comes while the program is busy elsewhere (here: held up writing its banner to a
// terminal whose output is stopped with Ctrl-S) is handled at once but noticed only later. The
// editor that then starts must see it before it waits for a key, not wait for ever.
TEST(SignalE2E, ASignalThatCameEarlierEndsTheEditorBeforeItWaits) {
  ScratchDir dir;
  const std::string dat = importUsers(3);
  PtySession p("/bin/sh", PtySession::Options{{"-c", "read line; exec " + shQuote(kKova) + " /EDIT"}, dir.path(), {}});
  p.send("\x13");  // XOFF: the terminal's output stops
  p.send("go\r");
  char real[PATH_MAX];
  ASSERT_NE(::realpath(kKova.c_str(), real), nullptr);
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  auto exe = [&] {
    char buf[PATH_MAX];
    ssize_t n = ::readlink(("/proc/" + std::to_string(p.pid()) + "/exe").c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
  };
  while ((exe() != real || blockedIn(p.pid()) != SYS_write) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(blockedIn(p.pid()), SYS_write) << "kova is not held up in a write";
  ASSERT_EQ(::kill(p.pid(), SIGTERM), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  p.send("\x11");  // XON: the banner goes out, the editor starts
  EXPECT_EQ(p.waitExit(5000), 128 + SIGTERM) << p.screenText();
  EXPECT_EQ(readFile("KOVA.DAT"), dat);
  EXPECT_FALSE(fileExists("KOVA.SAV")) << "the list as loaded: nothing to rescue";
}

std::vector<SignalCase> signalCases() {
  std::vector<SignalCase> cases;
  for (Mode m : {Mode::Editor, Mode::Import, Mode::Export})
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) cases.push_back({m, sig});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryModeAndSignal, SignalE2E, ::testing::ValuesIn(signalCases()),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                           const char* sig = info.param.sig == SIGTERM  ? "SIGTERM"
                                             : info.param.sig == SIGHUP ? "SIGHUP"
                                                                        : "SIGINT";
                           return modeName(info.param.mode) + "_" + sig;
                         });

// ---------------------------------------------------------------------------------------------- the rescue copy

const std::string kRescueNotice = "KOVA.SAV holds unsaved edits - rename it to KOVA.DAT to use them";

// The pseudo-terminal that `pid` reads from, as /dev/pts/N.
std::string terminalOf(pid_t pid) {
  char path[PATH_MAX];
  ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/fd/0").c_str(), path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : "";
}

struct HangUp {
  const char* what;
  bool lineDrop;    // the terminal itself hangs up (reads fail, SIGHUP goes to the session leader), else kill()
  bool underShell;  // a shell leads the session: kova itself may see only the failing reads
};

// Whether `pid` has ended (gone, or a zombie waiting for its parent).
bool ended(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t close = stat.rfind(')');
  return stat.empty() || (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z');
}

// Edits that only the list holds survive the end of the line: KOVA.SAV has them, KOVA.DAT is as
// it was, and the next /EDIT says so on its status line.
TEST(RescueCopyE2E, AHangUpKeepsTheEditsInKovaSav) {
  for (HangUp h : {HangUp{"SIGHUP from kill", false, false}, HangUp{"the terminal hangs up", true, false},
                   HangUp{"the terminal hangs up under a shell", true, true}}) {
    SCOPED_TRACE(h.what);
    if (h.lineDrop && ::geteuid() != 0) GTEST_SKIP() << "hanging up a terminal takes root";
    ScratchDir dir;
    const std::string old = importUsers(3);
    auto p = h.underShell ? std::make_unique<PtySession>(
                                "/bin/sh", PtySession::Options{{"-c", shQuote(kKova) + " /EDIT; echo ended"}, dir.path(), {}})
                          : std::make_unique<PtySession>(kKova, PtySession::Options{{"/EDIT"}, dir.path(), {}});
    const pid_t kova = h.underShell ? kovaChildOf(p->pid()) : p->pid();
    ASSERT_GT(kova, 0);
    ASSERT_TRUE(p->waitForText("Press F1 for Help")) << p->screenText();
    p->settle();
    // Enter on the name, Z over its first letter, Enter; Right, Delete, y: the second user goes.
    p->send("\r");
    p->settle();
    p->send("Z\r");
    p->settle();
    p->sendKey(VTERM_KEY_RIGHT);
    p->settle();
    p->sendKey(VTERM_KEY_DEL);
    ASSERT_NO_FATAL_FAILURE(e2e::answerTheDeleteQuestion(*p, "y"));
    p->settle();
    if (h.lineDrop) {
      const std::string tty = terminalOf(kova);
      ASSERT_FALSE(tty.empty());
      int fd = ::open(tty.c_str(), O_RDWR | O_NOCTTY);
      ASSERT_GE(fd, 0) << tty;
      ASSERT_EQ(::ioctl(fd, TIOCVHANGUP, 0), 0);
      ::close(fd);
    } else {
      ASSERT_EQ(::kill(kova, SIGHUP), 0);
    }
    if (h.underShell) {
      // The shell that led the session is gone with the line; kova's own end shows in the files.
      const auto deadline = Clock::now() + std::chrono::seconds(10);
      while (!ended(kova) && Clock::now() < deadline) p->settle(10, 50);
      ASSERT_TRUE(ended(kova)) << "kova still runs after the hang-up";
      p->waitExit();
    } else {
      EXPECT_EQ(p->waitExit(), 128 + SIGHUP);
    }
    EXPECT_EQ(readFile("KOVA.DAT"), old);
    std::string expected = old.substr(0, kRec) + old.substr(2 * kRec);
    expected[kNameAt + 1] = 'Z';
    ASSERT_TRUE(fileExists("KOVA.SAV"));
    EXPECT_EQ(readFile("KOVA.SAV"), expected);
    EXPECT_EQ(listDir(), (std::vector<std::string>{"KOVA.DAT", "KOVA.MRG", "KOVA.SAV", "NEWUSER2.1"}));

    p = std::make_unique<PtySession>(kKova, PtySession::Options{{"/EDIT"}, dir.path(), {}});
    EXPECT_TRUE(p->waitForText(kRescueNotice)) << p->screenText();
    p->settle();
    p->sendKey(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(p->waitForText("Save User Data (Y/N)? ")) << p->screenText();
    p->send("n");
    EXPECT_EQ(p->waitExit(), 0);
    EXPECT_EQ(readFile("KOVA.SAV"), expected) << "the copy stays until the operator deals with it";
  }
}

// Nothing changed, or every change taken back: nothing to rescue, and the next /EDIT says nothing
// of a rescue copy.
TEST(RescueCopyE2E, AHangUpWithoutChangesLeavesNoRescueCopy) {
  for (bool undone : {false, true}) {
    SCOPED_TRACE(undone ? "an edit taken back with Ctrl-Z" : "no edit");
    ScratchDir dir;
    const std::string old = importUsers(3);
    auto p = std::make_unique<PtySession>(kKova, PtySession::Options{{"/EDIT"}, dir.path(), {}});
    ASSERT_TRUE(p->waitForText("Press F1 for Help")) << p->screenText();
    p->settle();
    p->sendKey(VTERM_KEY_DOWN);
    p->settle();
    if (undone) {
      p->send("\r");
      p->settle();
      p->send("Z\r");
      p->settle();
      p->send("\x1a");
      ASSERT_TRUE(p->waitForText("Undone: edit of Address")) << p->screenText();
    }
    ASSERT_EQ(::kill(p->pid(), SIGHUP), 0);
    EXPECT_EQ(p->waitExit(), 128 + SIGHUP);
    EXPECT_EQ(readFile("KOVA.DAT"), old);
    EXPECT_EQ(listDir(), (std::vector<std::string>{"KOVA.DAT", "KOVA.MRG", "NEWUSER2.1"})) << "no KOVA.SAV";

    p = std::make_unique<PtySession>(kKova, PtySession::Options{{"/EDIT"}, dir.path(), {}});
    EXPECT_TRUE(p->waitForText("Press F1 for Help")) << p->screenText();
    EXPECT_EQ(p->screenText().find("unsaved edits"), std::string::npos);
    p->settle();
    p->sendKey(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(p->waitForText("Save User Data (Y/N)? ")) << p->screenText();
    p->send("n");
    EXPECT_EQ(p->waitExit(), 0);
  }
}

}  // namespace
}  // namespace kova
