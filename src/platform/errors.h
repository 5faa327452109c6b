// How the program ends early: a run-time stop, a reported fatal file error, or a plain exit.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace kova {

// A failed file operation, console write or allocation that the program leaves to the run time.
// main restores the terminal, reports "Runtime error N: meaning (file)" and exits with N. Where
// the number hides the cause (a directory in the way, a file that must be moved first), `hint`
// says it on a line of its own after the report.
class RunError : public std::runtime_error {
 public:
  RunError(int code, std::string file, std::string hint = {});
  int code() const { return code_; }
  const std::string& file() const { return file_; }
  const std::string& hint() const { return hint_; }
  std::string report() const;  // the report for standard error: one line, or two with a hint
  // The same lines one by one, each to be written as a line of its own: a file name or a hint
  // that holds a line feed stays inside its line.
  std::vector<std::string> reportLines() const;

 private:
  int code_;
  std::string file_;
  std::string hint_;
};

// The program ends on purpose with a message of its own: `error`'s line (standard output) or a
// refusal such as a missing terminal (standard error). Thrown so that the terminal is restored
// before the message is printed. `cause`, where set, follows on a line of its own, then the advice.
class ProgramExit : public std::exception {
 public:
  enum class Stream { Out, Err };
  ProgramExit(int code, std::string line, Stream stream, std::string cause = {})
      : code_(code), line_(std::move(line)), stream_(stream), cause_(std::move(cause)) {}
  int code() const { return code_; }
  const std::string& line() const { return line_; }
  Stream stream() const { return stream_; }
  const std::string& cause() const { return cause_; }
  // Lines of advice after the cause, each a line of its own.
  const std::vector<std::string>& advice() const { return advice_; }
  ProgramExit& withAdvice(std::vector<std::string> lines) {
    advice_ = std::move(lines);
    return *this;
  }
  const char* what() const noexcept override { return line_.c_str(); }

 private:
  int code_;
  std::string line_;
  Stream stream_;
  std::string cause_;
  std::vector<std::string> advice_;
};

// The meaning of a DOS-style error number, for reports ("file not found").
const char* errorMeaning(int code);

// The DOS-style number for a failed system call's errno; `writing` turns I/O trouble into the
// disk write error (101) rather than the read error (100).
int dosError(int err, bool writing);

}  // namespace kova
