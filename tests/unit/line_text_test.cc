// Lines on standard output and standard error: code page 437 in the terminal's character set, and
// no byte from a value that a terminal would act on.
#include "platform/terminal/line_text.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/console_util.h"
#include "memory_file_system.h"
#include "platform/errors.h"
#include "platform/signals.h"
#include "platform/terminal/data_output.h"
#include "shell/shell.h"
#include "test_app.h"

namespace kova {
namespace {

using testing::FakeServices;

const char* charsetName(LineCharset cs) { return cs == LineCharset::Utf8 ? "UTF-8" : "ASCII"; }

// Every byte from 0 to 255, the way a planted name or lock file may hold them.
std::string everyByte() {
  std::string s;
  for (int b = 0; b < 256; ++b) s.push_back(static_cast<char>(b));
  return s;
}

// The first place in `out` that a terminal could take for a command, or npos: a C0 control other
// than the line ends `allowed` lets through, DEL, a C1 control (as a byte, or as U+0080..U+009F in
// UTF-8), or in UTF-8 a sequence that is not valid UTF-8; in ASCII any byte above 127.
std::size_t firstControl(const std::string& out, LineCharset cs, std::string_view allowed = "\n") {
  for (std::size_t i = 0; i < out.size();) {
    const auto b = static_cast<unsigned char>(out[i]);
    if (b < 32) {
      if (allowed.find(static_cast<char>(b)) == std::string_view::npos) return i;
      ++i;
      continue;
    }
    if (b < 127) {
      ++i;
      continue;
    }
    if (b == 127 || cs == LineCharset::Ascii) return i;
    // UTF-8: a lead byte and its continuation bytes, shortest form, no C1 code point.
    int len = b >= 0xF0 && b < 0xF5 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    if (len == 0 || i + static_cast<std::size_t>(len) > out.size()) return i;
    char32_t c = b & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
      const auto cb = static_cast<unsigned char>(out[i + static_cast<std::size_t>(k)]);
      if ((cb & 0xC0) != 0x80) return i;
      c = (c << 6) | (cb & 0x3F);
    }
    if ((len == 3 && c < 0x800) || (len == 4 && c < 0x10000) || (c >= 0x80 && c < 0xA0)) return i;
    i += static_cast<std::size_t>(len);
  }
  return std::string::npos;
}

TEST(LineText, PrintableAsciiStaysByteForByte) {
  std::string ascii;
  for (int b = 32; b < 127; ++b) ascii.push_back(static_cast<char>(b));
  for (LineCharset cs : {LineCharset::Utf8, LineCharset::Ascii}) {
    EXPECT_EQ(lineText(ascii, cs), ascii) << charsetName(cs);
    EXPECT_EQ(lineText("20 users saved to disk", cs), "20 users saved to disk");
    EXPECT_EQ(lineText("", cs), "");
  }
}

TEST(LineText, ControlBytesInCaretFormAndTheRestAsTheScreensShowThem) {
  struct Case {
    std::string in, utf8, ascii;
  } cases[] = {
      {std::string(1, '\0'), "^@", "^@"},
      {"\x1b]2;PWNED\x07", "^[]2;PWNED^G", "^[]2;PWNED^G"},
      {"a\nb\rc\td", "a^Jb^Mc^Id", "a^Jb^Mc^Id"},
      {"\x1f\x7f", "^_^?", "^_^?"},
      {"\x9b" "31337m", "\xc2\xa2" "31337m", "c31337m"},           // CSI as a C1 control: the cent sign
      {"\x82\x9b[2J", "\xc3\xa9\xc2\xa2[2J", "ec[2J"},             // é¢[2J
      {"\x80\x9f", "\xc3\x87\xc6\x92", "Cf"},                      // Ç ƒ: the ends of the C1 range
      {"\xc9\xcd\xbb", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97", "+-+"},  // ╔═╗
      {"\xff", "\xc2\xa0", " "},                                   // no-break space
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lineText(c.in, LineCharset::Utf8), c.utf8) << c.utf8;
    EXPECT_EQ(lineText(c.in, LineCharset::Ascii), c.ascii) << c.ascii;
  }
}

TEST(LineText, EveryByteComesOutPrintableInBothCharacterSets) {
  for (LineCharset cs : {LineCharset::Utf8, LineCharset::Ascii}) {
    for (int b = 0; b < 256; ++b) {
      const std::string one(1, static_cast<char>(b));
      const std::string out = lineText(one, cs);
      EXPECT_FALSE(out.empty()) << b;
      EXPECT_EQ(firstControl(out, cs, ""), std::string::npos) << charsetName(cs) << " byte " << b;
    }
  }
}

TEST(LineText, WriteTextLineEndsTheLineAndOnlyThere) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  writeTextLine(systemFileSystem(), fds[1], "lock \x1b[2J\nheld", LineCharset::Utf8);
  ::close(fds[1]);
  char buf[64];
  const ssize_t n = ::read(fds[0], buf, sizeof buf);
  ::close(fds[0]);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "lock ^[[2J^Jheld\n");
}

// The signal number the handler below was last given (0: none yet).
volatile std::sig_atomic_t gInterruptedBy = 0;
extern "C" void noteSignal(int sig) { gInterruptedBy = sig; }

// Whether a thread of this process sleeps in write(2) now.
bool sleepsInWrite(pid_t tid) {
  const std::string task = "/proc/self/task/" + std::to_string(tid);
  const std::string stat = testing::readFile(task + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'S') return false;
  return testing::readFile(task + "/syscall").rfind(std::to_string(SYS_write) + " ", 0) == 0;
}

// A signal that interrupts the write of a line (a pipe that is full, a handler without SA_RESTART)
// does not lose the line: it goes out once the reader makes room.
TEST(LineText, WriteTextLineGoesOnAfterASignal) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const int flags = ::fcntl(fds[1], F_GETFL);
  ::fcntl(fds[1], F_SETFL, flags | O_NONBLOCK);
  const std::string filler(4096, 'f');
  std::size_t filled = 0;
  for (ssize_t w; (w = ::write(fds[1], filler.data(), filler.size())) > 0;) filled += static_cast<std::size_t>(w);
  for (ssize_t w; (w = ::write(fds[1], filler.data(), 1)) > 0;) filled += 1;
  ::fcntl(fds[1], F_SETFL, flags);
  struct sigaction sa {}, old {};
  sa.sa_handler = noteSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: the blocked write fails with EINTR
  ASSERT_EQ(::sigaction(SIGUSR2, &sa, &old), 0);
  gInterruptedBy = 0;
  const pid_t writer = static_cast<pid_t>(::syscall(SYS_gettid));
  const pthread_t writerThread = ::pthread_self();
  std::string got;
  bool sawItWait = false;
  std::thread reader([&] {
    // Once the writer sleeps in its write, interrupt it; once the handler has run, make room and
    // read everything. Each wait is for a state, with a deadline far beyond any loaded machine's.
    auto waitFor = [](auto&& done) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
      }
      return true;
    };
    sawItWait = waitFor([&] { return sleepsInWrite(writer); });
    if (sawItWait) {
      ::pthread_kill(writerThread, SIGUSR2);
      waitFor([] { return gInterruptedBy != 0; });
    }
    char buf[65536];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  });
  writeTextLine(systemFileSystem(), fds[1], "still here", LineCharset::Utf8);
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  ::sigaction(SIGUSR2, &old, nullptr);
  EXPECT_TRUE(sawItWait) << "the write never waited for room";
  EXPECT_EQ(gInterruptedBy, SIGUSR2);
  ASSERT_EQ(got.size(), filled + 11);
  EXPECT_EQ(got.substr(filled), "still here\n");
}

// Users as CSV or JSON: bytes as they are into a file or a pipe; on a terminal a value's control
// bytes are shown, while the format's own line ends and tabs and its UTF-8 stay.
TEST(TerminalData, ControlBytesOfValuesAreShownOnlyOnATerminal) {
  const std::string csv = "1,\"\x1b]2;PWNED\x07\xc2\xa2\x7f\",a\tb\r\n2,\"\x0e\",\r\n";
  EXPECT_FALSE(terminalDataIsClean(csv));
  EXPECT_TRUE(terminalDataIsClean("1,Ann Lee,\xc2\xa2\tx\r\n"));
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "a terminal" : "a pipe");
    MemoryFileSystem fs;
    const int fd = fs.addStream();
    DataOutput out(fs, fd, terminal);
    EXPECT_TRUE(out.write(csv));
    EXPECT_EQ(fs.stream(fd).written, terminal ? "1,\"^[]2;PWNED^G\xc2\xa2^?\",a\tb\r\n2,\"^N\",\r\n" : csv);
  }
}

// Every way a message leaves the program as a line, each fed the text of every byte: the plain
// line, the progress line, the editor's exit line, error's line and its cause on standard output;
// a run-time stop naming a file with its hint, a refusal, a signal's note and the bare stop on
// standard error.
struct MessagePath {
  const char* name;
  std::function<int(App&, const std::string&)> body;
  const char* outAllowed = "\n";  // the line ends the program itself writes there
  std::size_t keeps = 256;         // how much of the text the path shows
};

const MessagePath kPaths[] = {
    {"plain line", [](App& app, const std::string& t) { app.crt.WriteLn(t); return 0; }},
    {"progress line",
     [](App& app, const std::string& t) {
       for (long x = 0; x < 3; ++x) working(app.crt, t, x);
       app.crt.WriteLn();
       return 0;
     },
     "\r\n", 255},
    {"exit line",
     [](App& app, const std::string& t) {
       app.crt.beginFullScreen();
       app.crt.refresh();
       app.crt.setExitLine(t);
       app.crt.endFullScreen();
       return 0;
     }},
    {"fatal error's cause", [](App&, const std::string& t) -> int { error(2, t); }},
    {"run-time stop and hint", [](App&, const std::string& t) -> int { throw RunError(2, t, t); }},
    {"refusal on standard error",
     [](App&, const std::string& t) -> int { throw ProgramExit(32, "KOVA.DAT is in use (" + t + ")", ProgramExit::Stream::Err); }},
    {"signal's note", [](App&, const std::string& t) -> int { throw Interrupted(SIGHUP, t); }},
};

TEST(LineText, NoMessagePathLetsAControlByteThrough) {
  const std::string text = everyByte();
  for (LineCharset cs : {LineCharset::Utf8, LineCharset::Ascii}) {
    for (const MessagePath& path : kPaths) {
      harness::Program<MemoryTerminal, FakeServices> p(harness::ProgramOptions{.charset = cs});
      int fds[2];
      ASSERT_EQ(::pipe(fds), 0);
      runReporting(*p.app, [&] { return path.body(*p.app, text); }, fds[1]);
      ::close(fds[1]);
      std::string err;
      char buf[4096];
      for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) err.append(buf, static_cast<std::size_t>(n));
      ::close(fds[0]);
      const std::string shown = lineText(text.substr(0, path.keeps), cs);
      SCOPED_TRACE(std::string(path.name) + ", " + charsetName(cs));
      // The text arrived, whole and converted, on one of the two streams.
      EXPECT_NE((p.out + err).find(shown), std::string::npos) << "out: " << p.out << "\nerr: " << err;
      EXPECT_EQ(firstControl(p.out, cs, path.outAllowed), std::string::npos) << p.out;
      EXPECT_EQ(firstControl(err, cs), std::string::npos) << err;
    }
  }
}

TEST(LineText, AStopAndItsHintAreTwoLinesWhateverTheyHold) {
  harness::Program<MemoryTerminal, FakeServices> p(harness::ProgramOptions{});
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const int code = runReporting(
      *p.app, []() -> int { throw RunError(2, "KOVA.DAT", "KOVA.DAT is a symbolic link to the missing x\n\x1b[2Jy"); },
      fds[1]);
  ::close(fds[1]);
  char buf[512];
  const ssize_t n = ::read(fds[0], buf, sizeof buf);
  ::close(fds[0]);
  EXPECT_EQ(code, 2);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0),
            "Runtime error 2: file not found (KOVA.DAT)\nKOVA.DAT is a symbolic link to the missing x^J^[[2Jy\n");
}

}  // namespace
}  // namespace kova
