// kova_benchrun: the timed runs behind bench/run.sh, plain commands and the editor in a pseudo-terminal.
//
//   kova_benchrun time [--cwd DIR] CMD ARGS... [--then CMD ARGS...]...
//       prints "SECONDS MAXRSS_KB CPU_SECONDS" for the whole sequence (CPU: user and system time
//       of the commands, every thread of each)
//   kova_benchrun edit KOVA DIR
//       /EDIT, F2, Escape, n on DIR/KOVA.DAT: prints "SECONDS PEAK_RSS_KB"
//   kova_benchrun keys KOVA DIR COUNT
//       COUNT Down keys, each sent when the screen has settled, and after each the same output
//       bytes echoed by cat in a raw pseudo-terminal: prints "KOVA_SECONDS CAT_SECONDS BYTES
//       KOVA_CPU CAT_CPU", the last two the seconds each process spent on a processor over the keys
//       (/proc/PID/schedstat, every thread)
//   kova_benchrun list-memory KOVA DIR TEXT
//       the peak resident set of /EDIT with the list open and TEXT typed into it (F3, TEXT), and of
//       /EDIT alone: prints "LIST_PEAK_KB EDIT_PEAK_KB"
//   kova_benchrun read-write FILE BYTES [--threads]
//       the floor of a conversion from FILE to standard output: reads FILE whole, in the pieces
//       kova reads KOVA.DAT in, and writes BYTES bytes to standard output in kova's pieces; with
//       --threads the reads are shared by as many threads as /CSV starts workers, each reading its
//       pieces at their offsets, while this thread writes
//   kova_benchrun replace [--link FROM TO] [--read FILE]... [--load FILE] [--flush]
//                 [--backup NAME] --write BYTES --into NAME
//       the floor of a mode that replaces a file: links FROM as TO, reads each FILE whole (in the
//       pieces kova reads them in), then writes BYTES bytes from memory to a new file beside NAME
//       (the bytes of the --load FILE, read whole into memory first, else one piece written over
//       and over), with --flush flushes it to disk, with --backup links the old NAME as the
//       backup, renames the new file over NAME and, with --flush, flushes the directory
//   kova_benchrun down-bytes KOVA DIR [--show]
//       Down through the nine fields of the record screen: prints "KOVA_BYTES MINIMAL_BYTES CELLS",
//       each per key
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pty_drive.h"
#include "screen_cost.h"

namespace {

using kova::bench::nowSeconds;
using kova::bench::PtyChild;

constexpr std::string_view kDown = "\x1b[B";
constexpr std::string_view kF2 = "\x1bOQ";
constexpr std::string_view kF3 = "\x1bOR";
constexpr std::string_view kEscape = "\x1b";

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "kova_benchrun: %s\n", what.c_str());
  std::exit(1);
}

// Terminal output as readable text: ESC as \e, other control bytes as \xNN.
std::string visible(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == 0x1b) {
      out += "\\e";
    } else if (c < 32 || c == 127) {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02x", c);
      out += b;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The editor as an operator starts it. An Escape is sent alone and only once the screen has
// settled, so the wait for the rest of an escape sequence is protocol, not work: it is set to 0.
PtyChild::Options editor(const std::string& kova, const std::string& dir) {
  PtyChild::Options o;
  o.args = {kova, "/EDIT"};
  o.cwd = dir;
  o.env = {"ESCDELAY=0"};
  return o;
}

void sendAndSettle(PtyChild& k, std::string_view key, const char* what) {
  std::uint64_t mark = k.received();
  k.send(key);
  if (!k.settle(mark)) fail(std::string("no settled screen after ") + what);
}

// Escape, then "n" to the save question: the editor ends without writing.
void quitWithoutSaving(PtyChild& k) {
  sendAndSettle(k, kEscape, "Escape");
  k.send("n");
  int code = k.waitExit();
  if (code != 0) fail("kova /EDIT ended with " + std::to_string(code));
}

int cmdTime(int argc, char** argv) {
  std::string cwd = ".";
  int i = 0;
  if (i + 1 < argc && std::string(argv[i]) == "--cwd") {
    cwd = argv[i + 1];
    i += 2;
  }
  std::vector<std::vector<std::string>> cmds(1);
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--then") {
      cmds.emplace_back();
    } else {
      cmds.back().push_back(a);
    }
  }
  for (const auto& c : cmds)
    if (c.empty()) fail("time: empty command");
  kova::bench::TimedRun r = kova::bench::runTimed(cmds, cwd);
  if (r.exitCode != 0) fail("time: a command ended with " + std::to_string(r.exitCode));
  std::printf("%.6f %ld %.6f\n", r.seconds, r.maxRssKb, r.cpuSeconds);
  return 0;
}

int cmdEdit(const std::string& kova, const std::string& dir) {
  double start = nowSeconds();
  PtyChild k(editor(kova, dir));
  if (!k.settle(0)) fail("no first screen: " + visible(k.output()));
  // The save writes the same records back: as many bytes as the file holds.
  struct stat st {};
  if (::stat((dir + "/KOVA.DAT").c_str(), &st) != 0) fail("no KOVA.DAT in " + dir);
  k.expectFileWrites(static_cast<std::uint64_t>(st.st_size));
  sendAndSettle(k, kF2, "F2");
  sendAndSettle(k, kEscape, "Escape");
  long peak = k.peakRssKb();  // the list loaded and saved: the largest the process gets
  k.send("n");
  int code = k.waitExit();
  double seconds = nowSeconds() - start;
  if (code != 0) fail("kova /EDIT ended with " + std::to_string(code));
  std::printf("%.6f %ld\n", seconds, peak);
  return 0;
}

int cmdKeys(const std::string& kova, const std::string& dir, long count) {
  // The same bytes through the same kind of terminal: cat reads what we write and writes it back.
  // Each key's bytes go to cat right after kova sent them, so that the two sides take turns.
  PtyChild::Options o;
  o.args = {"/bin/cat"};
  o.raw = true;
  PtyChild cat(o);
  PtyChild k(editor(kova, dir));
  if (!k.settle(0)) fail("no first screen: " + visible(k.output()));
  double kovaSeconds = 0, catSeconds = 0;
  std::uint64_t bytes = 0;
  const double kovaCpu = k.cpuSeconds(), catCpu = cat.cpuSeconds();
  if (kovaCpu < 0 || catCpu < 0) fail("no /proc/PID/task/*/schedstat: the on-CPU time is not known");
  for (long i = 0; i < count; ++i) {
    std::uint64_t mark = k.received();
    double sent = nowSeconds();
    k.send(kDown);
    if (!k.settle(mark)) fail("no settled screen after Down " + std::to_string(i + 1));
    kovaSeconds += k.lastDataAt() - sent;
    std::string segment = k.output().substr(mark);

    std::uint64_t catMark = cat.received();
    sent = nowSeconds();
    cat.send(segment);
    if (!cat.receiveUntil(catMark + segment.size())) fail("cat did not echo");
    catSeconds += cat.lastDataAt() - sent;
    bytes += segment.size();
  }
  const double kovaKeysCpu = k.cpuSeconds() - kovaCpu, catKeysCpu = cat.cpuSeconds() - catCpu;
  quitWithoutSaving(k);
  std::printf("%.6f %.6f %llu %.6f %.6f\n", kovaSeconds, catSeconds, static_cast<unsigned long long>(bytes),
              kovaKeysCpu, catKeysCpu);
  return 0;
}

int cmdDownBytes(const std::string& kova, const std::string& dir, bool show) {
  kova::bench::VirtualTerminal vt;
  PtyChild k(editor(kova, dir));
  k.onOutput([&vt](std::string_view b) { vt.feed(b); });
  if (!k.settle(0)) fail("no first screen: " + visible(k.output()));
  kova::bench::ScreenState prev = vt.snapshot();
  constexpr int kKeys = 9;  // through every field and back to the first
  long kovaBytes = 0, minimal = 0, cells = 0;
  for (int i = 0; i < kKeys; ++i) {
    std::uint64_t mark = k.received();
    sendAndSettle(k, kDown, "Down");
    kova::bench::ScreenState cur = vt.snapshot();
    long sent = static_cast<long>(k.received() - mark);
    long need = kova::bench::minimalUpdateBytes(prev, cur);
    int changed = kova::bench::changedCells(prev, cur);
    if (show) {
      std::fprintf(stderr, "Down %d: %ld bytes (minimal %ld, %d cells): %s\n", i + 1, sent, need, changed,
                   visible(std::string_view(k.output()).substr(mark)).c_str());
    }
    kovaBytes += sent;
    minimal += need;
    cells += changed;
    prev = cur;
  }
  quitWithoutSaving(k);
  std::printf("%.2f %.2f %.2f\n", static_cast<double>(kovaBytes) / kKeys, static_cast<double>(minimal) / kKeys,
              static_cast<double>(cells) / kKeys);
  return 0;
}

int cmdListMemory(const std::string& kova, const std::string& dir, const std::string& text) {
  long alone = 0, withList = 0;
  {
    PtyChild k(editor(kova, dir));
    if (!k.settle(0)) fail("no first screen: " + visible(k.output()));
    alone = k.peakRssKb();
    quitWithoutSaving(k);
  }
  {
    PtyChild k(editor(kova, dir));
    if (!k.settle(0)) fail("no first screen: " + visible(k.output()));
    sendAndSettle(k, kF3, "F3");
    sendAndSettle(k, text, "the text to find");
    withList = k.peakRssKb();
    sendAndSettle(k, kEscape, "Escape in the list");  // the text goes
    sendAndSettle(k, kEscape, "Escape in the list");  // back to the record screen
    quitWithoutSaving(k);
  }
  std::printf("%ld %ld\n", withList, alone);
  return 0;
}

// The pieces kova reads and writes in: KOVA.DAT 256 records a read (a worker of /CSV 1024 records
// a read at its offset), the answers 64 KiB a read and a write, standard output 1 MiB a write.
constexpr std::size_t kRecordPiece = 256 * 545;
constexpr std::size_t kWorkerPiece = 1024 * 545;
constexpr std::size_t kTextPiece = 1 << 16;
constexpr std::size_t kOutPiece = 1 << 20;

void readWhole(int fd, char* buf, std::size_t piece, const std::string& what) {
  for (;;) {
    const ssize_t got = ::read(fd, buf, piece);
    if (got == 0) return;
    if (got < 0 && errno != EINTR) fail("cannot read " + what);
  }
}

void readWhole(const std::string& file, std::size_t piece) {
  int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) fail("cannot open " + file);
  std::vector<char> buf(piece);
  readWhole(fd, buf.data(), piece, file);
  ::close(fd);
}

void writeAll(int fd, const char* from, std::size_t n, const std::string& what) {
  while (n > 0) {
    const ssize_t put = ::write(fd, from, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      fail("cannot write " + what);
    }
    from += put;
    n -= static_cast<std::size_t>(put);
  }
}

// `bytes` bytes out of `piece`, over and over.
void writeRepeated(int fd, long long bytes, const std::vector<char>& piece, const std::string& what) {
  while (bytes > 0) {
    const auto n = static_cast<std::size_t>(std::min<long long>(bytes, static_cast<long long>(piece.size())));
    writeAll(fd, piece.data(), n, what);
    bytes -= static_cast<long long>(n);
  }
}

// As many workers as /CSV starts on this machine for a file of this many pieces.
unsigned csvWorkers(std::uint64_t pieces) {
  const unsigned cores = std::thread::hardware_concurrency();
  if (pieces < 64 || cores < 2) return 0;
  return std::min(cores - 1, 4u);
}

}  // namespace

// What /CSV and /JSON cannot do without: read KOVA.DAT and write as many bytes as they write, nothing
// done to either. With `threaded`, the reads are spread over as many threads as /CSV has workers,
// each taking the next piece and reading it at its offset into memory of its own, while this
// thread writes.
int cmdReadWrite(const std::string& file, long long bytes, bool threaded) {
  int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) fail("read-write: cannot open " + file);
  const std::vector<char> out(kOutPiece, 'x');
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail("read-write: cannot stat " + file);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const unsigned workers = threaded ? csvWorkers((size / 545 + 1023) / 1024) : 0;
  if (workers == 0) {
    std::vector<char> in(kRecordPiece);
    readWhole(fd, in.data(), in.size(), file);
    writeRepeated(1, bytes, out, "standard output");
  } else {
    std::atomic<std::uint64_t> next{0};
    std::vector<std::thread> readers;
    for (unsigned i = 0; i < workers; ++i) {
      readers.emplace_back([&] {
        std::vector<char> in(kWorkerPiece);
        for (std::uint64_t at; (at = next.fetch_add(1) * kWorkerPiece) < size;) {
          if (::pread(fd, in.data(), in.size(), static_cast<off_t>(at)) < 0) fail("read-write: read failed");
        }
      });
    }
    writeRepeated(1, bytes, out, "standard output");
    for (std::thread& t : readers) t.join();
  }
  ::close(fd);
  return 0;
}

// The least a mode that replaces a file must do (see the usage at the top).
int cmdReplace(int argc, char** argv) {
  std::vector<std::pair<std::string, std::string>> links;
  std::vector<std::string> reads;
  std::string load, backup, into;
  long long bytes = -1;
  bool flush = false;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&] {
      if (i + 1 >= argc) fail("replace: " + a + " wants a value");
      return std::string(argv[++i]);
    };
    if (a == "--link") {
      std::string from = value();
      links.emplace_back(from, value());
    } else if (a == "--read") {
      reads.push_back(value());
    } else if (a == "--load") {
      load = value();
    } else if (a == "--backup") {
      backup = value();
    } else if (a == "--write") {
      bytes = std::strtoll(value().c_str(), nullptr, 10);
    } else if (a == "--into") {
      into = value();
    } else if (a == "--flush") {
      flush = true;
    } else {
      fail("replace: unknown argument " + a);
    }
  }
  if (bytes < 0 || into.empty()) fail("replace: --write BYTES and --into NAME are needed");

  for (const auto& [from, to] : links)
    if (::link(from.c_str(), to.c_str()) != 0) fail("replace: cannot link " + from + " as " + to);
  for (const std::string& f : reads) readWhole(f, kTextPiece);
  // Not cleared first: every byte is read into it.
  std::unique_ptr<char[]> loaded;
  std::size_t loadedBytes = 0;
  if (!load.empty()) {
    int fd = ::open(load.c_str(), O_RDONLY);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) fail("replace: cannot open " + load);
    loadedBytes = static_cast<std::size_t>(st.st_size);
    loaded.reset(new char[loadedBytes]);
    for (std::size_t at = 0; at < loadedBytes;) {
      const ssize_t got = ::read(fd, loaded.get() + at, std::min(kRecordPiece, loadedBytes - at));
      if (got <= 0) fail("replace: cannot read " + load);
      at += static_cast<std::size_t>(got);
    }
    ::close(fd);
  }

  const std::string temp = into + ".floor-tmp";
  int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (out < 0) fail("replace: cannot make " + temp);
  if (!load.empty()) {
    for (std::size_t at = 0; at < loadedBytes && static_cast<long long>(at) < bytes; at += kTextPiece) {
      const std::size_t n = std::min({kTextPiece, loadedBytes - at, static_cast<std::size_t>(bytes) - at});
      writeAll(out, loaded.get() + at, n, temp);
    }
  } else {
    writeRepeated(out, bytes, std::vector<char>(kTextPiece, 'x'), temp);
  }
  if (flush && ::fsync(out) != 0) fail("replace: cannot flush " + temp);
  ::close(out);
  if (!backup.empty() && ::link(into.c_str(), backup.c_str()) != 0) fail("replace: cannot link " + into + " as " + backup);
  if (::rename(temp.c_str(), into.c_str()) != 0) fail("replace: cannot rename " + temp);
  if (flush) {
    int dir = ::open(".", O_RDONLY | O_DIRECTORY);
    if (dir < 0 || ::fsync(dir) != 0) fail("replace: cannot flush the directory");
    ::close(dir);
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2) fail("usage: kova_benchrun time|edit|keys|list-memory|down-bytes|read-write|replace ...");
  std::string cmd = argv[1];
  try {
    if (cmd == "time") return cmdTime(argc - 2, argv + 2);
    if (cmd == "edit" && argc == 4) return cmdEdit(argv[2], argv[3]);
    if (cmd == "read-write" && (argc == 4 || (argc == 5 && std::string(argv[4]) == "--threads")))
      return cmdReadWrite(argv[2], std::strtoll(argv[3], nullptr, 10), argc == 5);
    if (cmd == "replace") return cmdReplace(argc - 2, argv + 2);
    if (cmd == "keys" && argc == 5) return cmdKeys(argv[2], argv[3], std::strtol(argv[4], nullptr, 10));
    if (cmd == "list-memory" && argc == 5) return cmdListMemory(argv[2], argv[3], argv[4]);
    if (cmd == "down-bytes" && (argc == 4 || argc == 5))
      return cmdDownBytes(argv[2], argv[3], argc == 5 && std::string(argv[4]) == "--show");
  } catch (const std::exception& e) {
    fail(e.what());
  }
  fail("usage: kova_benchrun time|edit|keys|list-memory|down-bytes|read-write|replace ...");
}
