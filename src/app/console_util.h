// Small helpers that every mode shares and that know no mode: the progress line, the fatal error
// line, and upper-casing a value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/bstring.h"
#include "platform/terminal/console.h"
#include "platform/signals.h"

namespace kova {

// Upper-cases a to z in place; every other character stays.
void UpStr(Str255& S);
void UpStr(std::string& S);

// The progress line: column 1 of the cursor's row, `info`, "...", and a spinner by x mod 4.
// Inline: a sort calls it for each of its comparisons.
// The spinner's character for step x of a long pass.
inline char progressSpinner(long x) {
  static constexpr char kSpinner[4] = {'/', '|', '\\', '-'};
  return kSpinner[x & 3];  // x mod 4, also for a negative count
}
inline void working(Console& crt, std::string_view info, long x) {
  // Every long pass reports its progress here: the place to notice a termination signal.
  checkInterrupted();
  crt.rewriteProgress(info, progressSpinner(x));
}

// Reports a fatal file error in one line and ends the program with `x` as exit code. Where the
// number alone hides what is wrong (a directory in the file's place), `cause` follows on a line of
// its own.
// `advice`: further lines, each of its own, after the cause.
[[noreturn]] void error(int x, std::string_view cause = {}, std::vector<std::string> advice = {});

// After a pass has put its new file in place (`what`: "KOVA.DAT was replaced"), a termination
// signal that came meanwhile no longer undoes it: the pass says so ("Signal 15 arrived after
// KOVA.DAT was replaced; the pass had completed") and the run ends as the signal.
void reportLateSignal(Console& crt, std::string_view what);

}  // namespace kova
