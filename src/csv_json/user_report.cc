// /CSV and /JSON: KOVA.DAT taken a piece of records at a time, each piece written out as text in
// its turn. Turning a million records into text costs more than reading them, so on a machine with
// cores to spare a few worker threads each read a piece (at its offset, into memory of their own)
// and turn it into text, while this thread writes the finished pieces in file order. The workers
// write to no file and no terminal, and take no signal: every signal stays with this thread, which
// looks for them between pieces as every other pass does.
#include "csv_json/user_report.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/files/files.h"
#include "platform/signals.h"
#include "platform/terminal/data_output.h"
#include "csv_json/user_text.h"

namespace kova {

namespace {

constexpr std::size_t kPiece = 1024;     // records a read, and a worker's share
constexpr unsigned kMostWorkers = 4;

[[noreturn]] void readerGone() { throw ProgramExit(0, "", ProgramExit::Stream::Err); }

// One piece's text, with room for the longest text its records can make. The room is not
// cleared, so only the part written is ever given memory.
struct Piece {
  std::unique_ptr<char[]> text{new char[kPiece * kMaxUserText]};
  std::size_t bytes = 0;  // text made
  int error = 0;          // the read of its records failed with this number
  bool done = false;      // the text (or the error) is ready
};

void convert(Piece& p, const usersrec* records, std::size_t count, UserTextFormat format, const CsvStyle& style) {
  char* w = p.text.get();
  for (std::size_t i = 0; i < count; ++i)
    w = format == UserTextFormat::Csv ? putCsvRow(w, records[i], style) : putJsonLine(w, records[i]);
  p.bytes = static_cast<std::size_t>(w - p.text.get());
}

// The workers and what they share with this thread. Piece b (records b * kPiece on) is read and
// converted by whichever worker takes it, into ring[b % ring.size()]; a worker takes a piece only
// when this thread has written out the one that used its place before.
class Converters {
 public:
  Converters(unsigned workers, const RecordReader& file, std::uint64_t records, UserTextFormat format, CsvStyle style)
      : ring_(2 * workers), file_(file), records_(records), format_(format), style_(style) {
    // Started with every signal blocked, which the new threads keep; this thread gets its own mask
    // back at once.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    try {
      for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
    } catch (...) {
      pthread_sigmask(SIG_SETMASK, &old, nullptr);
      stop();
      throw;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  ~Converters() { stop(); }
  Converters(const Converters&) = delete;
  Converters& operator=(const Converters&) = delete;

  // Waits for piece b's text; the pieces up to b + ring size - 1 may be taken meanwhile.
  Piece& converted(std::uint64_t b) {
    Piece& p = ring_[b % ring_.size()];
    std::unique_lock<std::mutex> lock(mutex_);
    limit_ = b + ring_.size();
    work_.notify_all();
    done_.wait(lock, [&p] { return p.done; });
    p.done = false;  // taken: the place is free for the piece ring size later
    return p;
  }

 private:
  void work() {
    std::vector<usersrec> records(kPiece);
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex_);
      work_.wait(lock, [this] { return stopping_ || next_ < limit_; });
      if (stopping_) return;
      const std::uint64_t b = next_++;
      Piece& p = ring_[b % ring_.size()];
      lock.unlock();
      const std::uint64_t first = b * kPiece;
      const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, records_ - first));
      p.error = file_.readAt(first * kRecordSize, records.data(), count * kRecordSize);
      if (p.error == 0) convert(p, records.data(), count, format_, style_);
      lock.lock();
      p.done = true;
      done_.notify_all();
    }
  }
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

  std::vector<Piece> ring_;
  const RecordReader& file_;
  const std::uint64_t records_;
  const UserTextFormat format_;
  const CsvStyle style_;
  std::mutex mutex_;
  std::condition_variable work_, done_;
  std::uint64_t next_ = 0, limit_ = 0;  // the next piece to take; the first that may not be taken yet
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

unsigned workersFor(std::uint64_t pieces, const RecordReader& file) {
  if (pieces < 64) return 0;  // a smaller file is done before the threads would pay for themselves
  const unsigned cores = std::thread::hardware_concurrency();
  if (cores < 2) return 0;
  std::uint8_t probe;
  if (file.readAt(0, &probe, 1) == -1) return 0;  // a file system that reads only in order
  return std::min(cores - 1, kMostWorkers);
}

}  // namespace

void writeusers(App& app, UserTextFormat format) {
  RecordReader binfile(app.fs, "KOVA.DAT");
  DataOutput out(app.fs, app.outFd, app.crt.dataToTerminal());
  if (format == UserTextFormat::Csv && !out.write(csvHeader())) readerGone();
  // On a terminal a value's line ends and tabs are shown as ^M, ^J and ^I; KOVA_CSV=spreadsheet
  // keeps a spreadsheet from running a value as a formula.
  CsvStyle style;
  style.showControls = app.crt.dataToTerminal();
  const char* wanted = std::getenv("KOVA_CSV");
  style.spreadsheet = wanted != nullptr && std::string_view(wanted) == "spreadsheet";

  const std::uint64_t whole = binfile.size() / kRecordSize;
  const std::uint64_t pieces = (whole + kPiece - 1) / kPiece;
  auto writePiece = [&](const Piece& p) {
    if (!out.write(std::string_view(p.text.get(), p.bytes))) readerGone();
    checkInterrupted();
  };
  if (const unsigned workers = workersFor(pieces, binfile)) {
    Converters pool(workers, binfile, whole, format, style);
    for (std::uint64_t b = 0; b < pieces; ++b) {
      const Piece& p = pool.converted(b);
      if (p.error) throw RunError(p.error, binfile.name());
      writePiece(p);
    }
  } else {
    Piece p;
    std::vector<usersrec> records(kPiece);
    for (std::uint64_t b = 0; b < pieces; ++b) {
      const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, whole - b * kPiece));
      binfile.read(records.data(), count * kRecordSize);
      checkInterrupted();
      convert(p, records.data(), count, format, style);
      writePiece(p);
    }
  }
  // A cut-off record at the end stops the run as the read of it does in every mode, after the
  // whole records are out.
  if (binfile.size() % kRecordSize) throw RunError(100, binfile.name());
  binfile.close();
}

}  // namespace kova
