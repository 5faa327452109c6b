#include "platform/terminal/line_output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/errors.h"
#include "platform/files/write_all.h"
#include "platform/terminal/coarse_clock.h"
#include "platform/terminal/text_screen.h"

namespace kova {

void LineOutput::write(std::string_view s) {
  // Over what the line holds from the column on, the rest appended: one copy, not a call a byte.
  std::size_t over = std::min(s.size(), line_.size() - col_);
  line_.replace(col_, over, s.data(), s.size());
  col_ += s.size();
  if (!s.empty()) lineDirty_ = true;
  send(false);
}

void LineOutput::send(bool force) {
  if (!lineDirty_) return;
  std::uint64_t now = 0;
  if (!force) {
    now = coarseMs();
    if (lastSent_ != 0 && now - lastSent_ < static_cast<std::uint64_t>(options_.progressIntervalMs)) return;
  }
  if (lineSent_) out("\r");
  lineOut_.clear();
  appendLineText(lineOut_, line_, options_.charset);
  out(lineOut_);
  lineSent_ = true;
  lineDirty_ = false;
  lastSent_ = force ? coarseMs() : now;
  if (lastSent_ == 0) lastSent_ = 1;
}

void LineOutput::endLine() {
  send(true);
  out("\n");
  line_.clear();
  col_ = 0;
  lineSent_ = false;
  lineDirty_ = false;
  if (row_ < TextScreen::kRows) ++row_;
}

void LineOutput::toStandardError() { options_.fd = STDERR_FILENO; }

void LineOutput::out(std::string_view s) {
  if (options_.capture) {
    options_.capture->append(s);
    return;
  }
  const int r = writeAll(*options_.fs, options_.fd, s);
  // A reader that went away gets nothing more said to it.
  if (r != 0 && r != EPIPE) throw RunError(dosError(r, true), "standard output");
}

}  // namespace kova
