#include "platform/terminal/data_output.h"

#include <algorithm>
#include <cerrno>

#include "platform/errors.h"
#include "platform/files/write_all.h"
#include "platform/signals.h"
#include "platform/terminal/line_text.h"

namespace kova {

bool DataOutput::write(std::string_view s) {
  // A file or a pipe gets the bytes as they are; a terminal never gets a control byte of a value.
  if (toTerminal_ && !terminalDataIsClean(s)) {
    shown_.clear();
    appendTerminalData(shown_, s);
    s = shown_;
  }
  // A reader that stops reading must not keep a signal from ending the run. A signal that comes
  // while the write waits cuts it short; one that came just before it is seen here, before each
  // write of at most a pipe's worth.
  constexpr std::size_t kPipeful = 1 << 16;
  while (!s.empty()) {
    checkInterrupted();
    const std::size_t n = std::min(s.size(), kPipeful);
    const int r = writeAll(fs_, fd_, s.substr(0, n), [] { checkInterrupted(); });
    if (r == EPIPE) return false;
    if (r != 0) throw RunError(dosError(r, true), "standard output");
    s.remove_prefix(n);
  }
  return true;
}

}  // namespace kova
