// DOS-style files on Linux: names matched case-insensitively in the current directory, DOS error numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bstring.h"

namespace kova {

// The name of the directory entry matching `name` whatever its case, or `name` in upper case when
// there is none (new files get upper-case names: KOVA.DAT, NEWUSER2.1, NEWUSER2.OLD).
std::string resolveName(std::string_view name);

// Reads a file of fixed-size records, buffered. Failures are run-time stops (RunError).
class RecordReader {
 public:
  explicit RecordReader(std::string_view name);  // open for reading: 2 missing, 5 denied, ...
  ~RecordReader();
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // End of file by byte position: a cut-off record at the end still counts as more to read.
  bool eof() const { return pos_ >= size_; }
  std::uint64_t size() const { return size_; }
  // Reads the next `n` bytes; a piece cut short by the end of the file is error 100.
  void read(void* dst, std::size_t n);
  void close();
  const std::string& name() const { return name_; }

 private:
  void fill();
  std::string name_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::uint64_t pos_ = 0;
  std::vector<std::uint8_t> buf_;
  std::size_t bufPos_ = 0, bufLen_ = 0;
};

// Writes a whole new file safely: the bytes go to a temporary file in the same directory, which is
// flushed to disk and renamed over the target only by commit(). Until then the old file is
// untouched; a writer destroyed without commit() removes its temporary file. The replaced file
// keeps its name (a "kova.dat" stays "kova.dat") and permission bits, and a symbolic link is
// followed, so the file it points to is replaced and the link stays.
class ReplacingWriter {
 public:
  explicit ReplacingWriter(std::string_view name);
  ~ReplacingWriter();
  ReplacingWriter(const ReplacingWriter&) = delete;
  ReplacingWriter& operator=(const ReplacingWriter&) = delete;

  void write(const void* src, std::size_t n);
  void commit();
  const std::string& target() const { return target_; }
  const std::string& tempPath() const { return temp_; }

 private:
  void flushBuffer();
  void discard() noexcept;
  std::string display_;  // the name as the program knows it, for reports
  std::string target_;   // the path that is replaced
  std::string temp_;
  int fd_ = -1;
  bool committed_ = false;
  std::vector<std::uint8_t> buf_;
  std::size_t bufLen_ = 0;
  std::uint64_t written_ = 0;    // bytes handed to the file so far
  std::uint64_t writeback_ = 0;  // bytes whose writing back to disk has been started
};

// Reads text line by line: a carriage return ends a line and one line feed right after it is
// skipped; a lone line feed is an ordinary character; Ctrl-Z or the end of the file ends the text;
// at most 255 characters of a line are kept and the rest is skipped; a read at the end gives the
// empty line.
class TextReader {
 public:
  TextReader() = default;
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // Opens without a run-time stop: returns 0 or the error number.
  int open(std::string_view name);
  bool eof();
  void readLine(Str255& line);
  void close();

 private:
  int peek();  // next byte or -1 at the physical end
  void refill();
  std::string name_;
  int fd_ = -1;
  std::vector<std::uint8_t> buf_;
  std::size_t bufPos_ = 0, bufLen_ = 0;
  bool atEnd_ = false;
};

// Writes text, every line ended by carriage return and line feed; buffered.
class TextWriter {
 public:
  explicit TextWriter(std::string_view name);  // creates the file anew
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  void write(std::string_view s);
  void writeLine(std::string_view s) {
    write(s);
    write("\r\n");
  }
  void close();

 private:
  void flushBuffer();
  std::string name_;
  int fd_ = -1;
  std::vector<char> buf_;
  std::size_t bufLen_ = 0;
};

// Renames without ever replacing: the target exists → 5, the source is missing → 2.
void renameNoReplace(std::string_view from, std::string_view to);

}  // namespace kova
