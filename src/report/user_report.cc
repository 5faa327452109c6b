// /CSV and /JSON: KOVA.DAT read many records at a time, each written into one output buffer that
// goes to standard output whenever it is nearly full.
#include "report/user_report.h"

#include <algorithm>
#include <vector>

#include "platform/errors.h"
#include "platform/files/files.h"
#include "platform/signals.h"
#include "report/user_text.h"

namespace kova {

namespace {

constexpr std::size_t kBatch = 256;        // records per read
constexpr std::size_t kOutSize = 1 << 20;  // bytes per write

[[noreturn]] void readerGone() { throw ProgramExit(0, "", ProgramExit::Stream::Err); }

}  // namespace

void writeusers(App& app, UserTextFormat format) {
  RecordReader binfile(app.fs, "KOVA.DAT");
  std::vector<char> out(kOutSize + kMaxUserText);
  char* const start = out.data();
  char* const full = start + kOutSize;
  char* w = start;
  auto flush = [&] {
    if (w != start && !app.crt.writeData(std::string_view(start, static_cast<std::size_t>(w - start)))) readerGone();
    w = start;
  };
  if (format == UserTextFormat::Csv) w = putCsvHeader(w);

  // The records are laid out in the buffer as in the file, each a usersrec.
  std::vector<usersrec> batch(kBatch);
  const std::uint64_t whole = binfile.size() / kRecordSize;
  std::uint64_t done = 0;
  while (done < whole) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kBatch, whole - done));
    binfile.read(batch.data(), n * kRecordSize);
    checkInterrupted();
    for (std::size_t i = 0; i < n; ++i) {
      w = format == UserTextFormat::Csv ? putCsvRow(w, batch[i]) : putJsonLine(w, batch[i]);
      if (w >= full) flush();
    }
    done += n;
  }
  flush();
  // A cut-off record at the end: the read stops the run as it does in every mode, after the whole
  // records are out.
  if (!binfile.eof()) binfile.read(batch.data(), kRecordSize);
  binfile.close();
}

}  // namespace kova
