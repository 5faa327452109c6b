/*
 * Runs programs under test in two ways: on a pseudo-terminal whose output is drawn by a libvterm
 * emulator, and on three plain pipes. In a PtySession, reading from the child hands its bytes to
 * take, which keeps them raw and feeds the emulator; the emulator's callbacks then update the
 * cursor and alternate-screen flags and write query answers back to the child. The screen advances
 * only when a call reads, so a test waits with settle or waitForText before looking at it.
 */
#include "pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace kova::e2e {

namespace {
const char* chosenOr(const char* variable, const char* built) {
  const char* chosen = std::getenv(variable);
  // A variable that is set but empty counts as unset.
  return chosen != nullptr && *chosen != '\0' ? chosen : built;
}
}  // namespace

const char* kovaBinary() { return chosenOr("KOVA_E2E_BINARY", KOVA_BUILT_BINARY); }
const char* kovaTermprobe() { return chosenOr("KOVA_E2E_TERMPROBE", KOVA_BUILT_TERMPROBE); }

namespace {

using pty::cStrings;
using pty::decodeStatus;
using pty::nowMs;

void appendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // For example U+20AC becomes E2 82 AC: the top 4 bits, then two groups of 6.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

int colorIndex(const VTermColor& c, bool isFg) {
  // Tested first, because the default flag is separate from the colour's kind: a default colour
  // would otherwise come back as an index or -2.
  if (isFg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -2;
}

}  // namespace

PtySession::PtySession(const std::string& program, Options opts) : rows_(opts.rows), cols_(opts.cols) {
  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &PtySession::onOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  // Without this libvterm has no second buffer and refuses the program's switch to the alternate
  // screen.
  vterm_screen_enable_altscreen(screen_, 1);
  callbacks_.settermprop = &PtySession::onTermProp;
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  // Comes after the callbacks are installed, so that properties set by the reset reach onTermProp.
  vterm_screen_reset(screen_, 1);
  // Bold stays an attribute: a colour index shows exactly what the program asked for.
  vterm_state_set_bold_highbright(vterm_obtain_state(vt_), 0);

  pty::PtyProcess::Options po;
  po.argv = {program};
  po.argv.insert(po.argv.end(), opts.args.begin(), opts.args.end());
  po.cwd = opts.cwd;
  po.env = opts.env;
  po.term = opts.term;
  po.rows = rows_;
  po.cols = cols_;
  // Started once the emulator is ready, since the child's output goes through take straight into
  // vt_.
  proc_ = std::make_unique<pty::PtyProcess>(po, [this](std::string_view b) { take(b); });
}

PtySession::~PtySession() {
  // Must go before vterm_free, because the process object's callback writes to vt_.
  proc_.reset();  // kills the child if still running
  if (vt_) vterm_free(vt_);
}

void PtySession::take(std::string_view bytes) {
  raw_.append(bytes);
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

void PtySession::onOutput(const char* s, size_t len, void* user) {
  // Answers to the program's queries (device attributes, cursor position).
  static_cast<PtySession*>(user)->proc_->write(std::string_view(s, len));
}

int PtySession::onTermProp(VTermProp prop, VTermValue* val, void* user) {
  auto* self = static_cast<PtySession*>(user);
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE: self->cursorVisible_ = val->boolean != 0; break;
    case VTERM_PROP_CURSORSHAPE: self->cursorShape_ = val->number; break;
    case VTERM_PROP_ALTSCREEN: self->altScreen_ = val->boolean != 0; break;
    default: break;
  }
  // Accepts the change; on 0 libvterm would not apply the property.
  return 1;
}

void PtySession::send(std::string_view bytes) { proc_->write(bytes); }

// libvterm encodes the key for the current mode and passes the bytes to onOutput, which writes
// them to the child.
void PtySession::sendKey(VTermKey key, VTermModifier mod) { vterm_keyboard_key(vt_, key, mod); }

bool PtySession::pump(int waitMs) {
  if (proc_->read(static_cast<long>(waitMs) * 1000) == 0) return false;
  vterm_screen_flush_damage(screen_);
  return true;
}

bool PtySession::settle(int quietMs, int timeoutMs) {
  long deadline = nowMs() + timeoutMs;
  for (;;) {
    long left = deadline - nowMs();
    if (left <= 0) return false;
    // Each pump that reads something starts a new quiet period. Near the deadline the wait is cut
    // short: with quietMs 150 and 40 ms left, 40 silent ms prove nothing, so the result is false
    // unless the child's side has closed.
    if (!pump(static_cast<int>(quietMs < left ? quietMs : left))) return nowMs() < deadline || proc_->closed();
  }
}

bool PtySession::waitForText(std::string_view utf8, int timeoutMs) {
  long deadline = nowMs() + timeoutMs;
  for (;;) {
    if (screenText().find(utf8) != std::string::npos) return true;
    long left = deadline - nowMs();
    if (left <= 0) return false;
    // Once the output has closed no more text can come, so one last look at the screen decides
    // without waiting for the deadline.
    if (!pump(static_cast<int>(left < 20 ? left : 20)) && proc_->closed()) {
      return screenText().find(utf8) != std::string::npos;
    }
  }
}

std::string PtySession::row(int r) const {
  std::string out;
  for (int c = 1; c <= cols_; ++c) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{r - 1, c - 1}, &cell);
    if (cell.chars[0] == 0) {
      out += ' ';
    } else if (cell.chars[0] == static_cast<std::uint32_t>(-1)) {
      // A wide character therefore adds one character for two columns, and positions in the string
      // can fall behind screen columns.
      continue;  // right half of a wide character
    } else {
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) appendUtf8(out, cell.chars[i]);
    }
  }
  return out;
}

std::string PtySession::screenText() const {
  std::string s;
  for (int r = 1; r <= rows_; ++r) s += row(r) + "\n";
  return s;
}

PtySession::Cell PtySession::cell(int col, int row) const {
  VTermScreenCell c{};
  // VTermPos is zero-based and takes the row first, the reverse of this method's arguments.
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
  Cell out;
  if (c.chars[0] == 0) {
    out.utf8 = ' ';
  } else {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) appendUtf8(out.utf8, c.chars[i]);
  }
  out.fg = colorIndex(c.fg, true);
  out.bg = colorIndex(c.bg, false);
  out.bold = c.attrs.bold != 0;
  out.reverse = c.attrs.reverse != 0;
  return out;
}

std::pair<int, int> PtySession::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.col + 1, pos.row + 1};
}

int PtySession::waitExit(int timeoutMs) {
  int code = proc_->waitExit(timeoutMs, 50);
  vterm_screen_flush_damage(screen_);
  return code;
}

void PtySession::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  // The emulator changes size first, so what the child redraws in answer lands on a screen of the
  // new size.
  vterm_set_size(vt_, rows, cols);
  proc_->resize(rows, cols);
}

RunResult runCaptured(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                      const std::string& stdinText) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv = cStrings(argv);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    setsid();  // no controlling terminal: nothing may reach one behind the pipes' back
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The child must not keep in[1]: holding a write end of its own stdin, it would never see end
    // of file.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(program.c_str(), cargv.data());
    _exit(127);
  }
  // Likewise the parent drops the child's ends; with out[1] or err[1] open here, the reads below
  // would never return 0.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A blocking write of a large input could hang while the child itself waits for its full stdout
  // to be drained.
  fcntl(in[1], F_SETFL, fcntl(in[1], F_GETFL) | O_NONBLOCK);
  // A child that exits without reading its input then makes write fail with EPIPE instead of
  // killing the test process. The setting holds for the whole process.
  signal(SIGPIPE, SIG_IGN);

  RunResult result{-1, {}, {}};
  std::string_view pending = stdinText;
  if (pending.empty()) {
    close(in[1]);
    in[1] = -1;
  }
  // One limit of 30 seconds for the whole run, not for each read.
  long deadline = nowMs() + 30000;
  int outFd = out[0], errFd = err[0];
  while (outFd >= 0 || errFd >= 0) {
    pollfd p[3];
    int n = 0;
    int iOut = -1, iErr = -1, iIn = -1;
    if (outFd >= 0) { iOut = n; p[n++] = {outFd, POLLIN, 0}; }
    if (errFd >= 0) { iErr = n; p[n++] = {errFd, POLLIN, 0}; }
    if (in[1] >= 0) { iIn = n; p[n++] = {in[1], POLLOUT, 0}; }
    long left = deadline - nowMs();
    if (left <= 0) {
      // The exit code then shows the kill as 128 + 9 = 137.
      kill(pid, SIGKILL);
      break;
    }
    if (::poll(p, static_cast<nfds_t>(n), static_cast<int>(left)) < 0 && errno != EINTR) break;
    char buf[65536];
    auto drain = [&](int idx, int& fd, std::string& into) {
      // Any event counts, a hang-up too: the read then returns what is left, or 0, which closes
      // the descriptor and ends its part of the loop.
      if (idx < 0 || p[idx].revents == 0) return;
      ssize_t r = ::read(fd, buf, sizeof buf);
      if (r > 0) {
        into.append(buf, static_cast<std::size_t>(r));
      } else if (r == 0 || errno != EINTR) {
        close(fd);
        fd = -1;
      }
    };
    drain(iOut, outFd, result.out);
    drain(iErr, errFd, result.err);
    if (iIn >= 0 && p[iIn].revents != 0) {
      ssize_t w = ::write(in[1], pending.data(), pending.size());
      if (w > 0) pending.remove_prefix(static_cast<std::size_t>(w));
      // Closing after the last byte gives the child its end of file. A full pipe or an interrupted
      // call is tried again in the next round; other errors drop the rest of the input.
      if ((w < 0 && errno != EAGAIN && errno != EINTR) || pending.empty()) {
        close(in[1]);
        in[1] = -1;
      }
    }
  }
  if (in[1] >= 0) close(in[1]);
  if (outFd >= 0) close(outFd);
  if (errFd >= 0) close(errFd);
  int st = 0;
  waitpid(pid, &st, 0);
  result.exitCode = decodeStatus(st);
  return result;
}

std::string lastCursorVisibility(std::string_view raw) {
  std::string last;
  for (std::size_t i = 0; i + 3 < raw.size(); ++i) {
    if (raw[i] != '\x1b' || raw[i + 1] != '[' || raw[i + 2] != '?') continue;
    std::size_t j = i + 3;
    bool has25 = false;
    int num = 0;
    bool inNum = false;
    for (; j < raw.size(); ++j) {
      char c = raw[j];
      if (c >= '0' && c <= '9') {
        num = num * 10 + (c - '0');
        inNum = true;
      } else if (c == ';') {
        // Parameters are compared as whole numbers, so "\x1b[?1;25l" counts as a hide and
        // "\x1b[?250h" is passed over.
        if (inNum && num == 25) has25 = true;
        num = 0;
        inNum = false;
      } else {
        break;
      }
    }
    if (inNum && num == 25) has25 = true;
    // A sequence cut off at the end of raw has no final byte and is ignored. A match is stored in
    // its plain form, without the other parameters.
    if (j < raw.size() && has25 && (raw[j] == 'h' || raw[j] == 'l')) {
      last = raw[j] == 'h' ? "\x1b[?25h" : "\x1b[?25l";
    }
  }
  return last;
}

}  // namespace kova::e2e
