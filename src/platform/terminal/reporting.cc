/*
 * Builds the byte strings that switch paste and mouse reports on and off, preferring the terminal
 * description's own. The mouse part is appended to the on string but put in front of the off
 * string, so switching off runs in reverse order.
 */
#include "platform/terminal/reporting.h"

#include <string_view>

namespace kova {

namespace {
constexpr std::string_view kPasteOn = "\x1b[?2004h", kPasteOff = "\x1b[?2004l";
constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1006h", kMouseOff = "\x1b[?1006l\x1b[?1000l";

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
}  // namespace

Reporting reportingFor(const ReportingFacts& f) {
  const bool multiplexer = startsWith(f.term, "screen") || startsWith(f.term, "tmux");
  Reporting r;
  // Half a pair is not used: with either string empty, the multiplexer test decides.
  if (!f.pasteOn.empty() && !f.pasteOff.empty()) {
    r.on = f.pasteOn;
    r.off = f.pasteOff;
  } else if (multiplexer) {
    r.on = kPasteOn;
    r.off = kPasteOff;
  }
  if (!f.mouseWanted) return r;
  if (!f.mouseOn.empty()) {
    r.on += f.mouseOn;
    r.off = f.mouseOff + r.off;
  } else if (f.mouseKey == "\x1b[<" || (multiplexer && f.insideTmux)) {
    r.on += kMouseOn;
    r.off = std::string(kMouseOff) + r.off;
  }
  return r;
}

}  // namespace kova
