// Plain lines on standard output: the banner, a mode's report and its progress line, the line a
// run stops with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files/file_system.h"
#include "platform/terminal/line_text.h"

namespace kova {

// The line being written is kept, in code page 437, and goes out through appendLineText in the
// character set of `charset`: what a value holds never reaches the terminal as a command. Moving
// to column 1 of the current row is a carriage return, and rewrites of a progress line are sent
// at most every `progressIntervalMs`, with the final state always sent before the line ends.
class LineOutput {
 public:
  struct Options {
    int fd = 1;
    FileSystem* fs = nullptr;        // every byte goes out through its writes (writeAll)
    std::string* capture = nullptr;  // tests: collect the lines here instead
    LineCharset charset = LineCharset::Utf8;
    int progressIntervalMs = 50;
  };
  explicit LineOutput(const Options& options) : options_(options) {}

  // `s` from the column on, over what the line holds there; sent unless it was sent less than
  // progressIntervalMs ago.
  void write(std::string_view s);
  // Whatever of the line has not gone out yet, now.
  void send() { send(true); }
  // The line as it stands, then a line feed; the next line starts at column 1.
  void endLine();
  // Column 1 of `row`, when that is the row being written: standard output knows no other move.
  void toColumnOne(int row) {
    if (row == row_) col_ = 0;
  }
  int column() const { return static_cast<int>(col_) + 1; }
  int row() const { return row_; }
  // The lines go to standard error from now on (standard output carries data).
  void toStandardError();
  LineCharset charset() const { return options_.charset; }
  FileSystem& fileSystem() const { return *options_.fs; }

 private:
  void send(bool force);
  void out(std::string_view s);

  Options options_;
  std::string line_;     // code page 437, as written
  std::string lineOut_;  // line_ as it goes out (appendLineText)
  std::size_t col_ = 0;
  bool lineSent_ = false;  // part of this line already went out
  bool lineDirty_ = false;
  int row_ = 1;
  std::uint64_t lastSent_ = 0;
};

}  // namespace kova
