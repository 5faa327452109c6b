// Users as data (CSV or JSON) on standard output, for other programs.
#pragma once

#include <string>
#include <string_view>

#include "platform/files/file_system.h"

namespace kova {

class DataOutput {
 public:
  // `fd` is standard output; `toTerminal` whether it is a terminal (Console::dataToTerminal).
  DataOutput(FileSystem& fs, int fd, bool toTerminal) : fs_(fs), fd_(fd), toTerminal_(toTerminal) {}

  // Writes `s` exactly as it is, except on a terminal, where the control bytes a value may hold are
  // shown (appendTerminalData) rather than acted on. A pipe another program made non-blocking is
  // waited on. False when the reader has gone (a closed pipe); RunError for any other failure. A
  // termination signal ends the write (Interrupted), even while the reader keeps it waiting.
  bool write(std::string_view s);

 private:
  FileSystem& fs_;
  int fd_;
  bool toTerminal_;
  std::string shown_;  // data as it goes to a terminal
};

}  // namespace kova
