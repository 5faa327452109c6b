/*
 * Upper-cases text in place and words two endings of a run: a fatal file error, thrown as a
 * ProgramExit, and a signal noticed only after a pass had finished its work.
 */
#include "app/console_util.h"

#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/signals.h"

namespace kova {

void UpStr(Str255& S) {
  std::size_t n = S.length();
  for (std::size_t i = 0; i < n; ++i) S.chars[i] = static_cast<std::uint8_t>(upperAscii(static_cast<char>(S.chars[i])));
}

void UpStr(std::string& S) {
  for (char& c : S) c = upperAscii(c);
}

void reportLateSignal(Console& crt, std::string_view what) {
  if (int sig = pendingSignal()) {
    std::string line = "Signal ";
    line += std::to_string(sig);
    line += " arrived after ";
    line += what;
    line += "; the pass had completed";
    crt.WriteLn(line);
    // Has to follow the WriteLn: with a signal pending it may not return, and the line would be
    // lost.
    checkInterrupted();
  }
}

// The wording travels in the thrown ProgramExit together with `x`; a code without a case of its
// own, such as 5, gives "Unkown Error #5".
void error(int x, std::string_view cause, std::vector<std::string> advice) {
  std::string line;
  switch (x) {
    case 2: line = "File Not Found - Check that NEWUSER2.1 is in the current directory"; break;
    case 100: line = "Disk Read Error - Please Run KOVA /MAINT"; break;
    default: line = "Unkown Error #" + std::to_string(x); break;
  }
  ProgramExit stop(x, line, ProgramExit::Stream::Out, std::string(cause));
  stop.withAdvice(std::move(advice));
  throw stop;
}

}  // namespace kova
