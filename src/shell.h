// The program shell: start-up, command line, usage text, and the small shared console helpers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app.h"
#include "bstring.h"
#include "platform/signals.h"

namespace kova {

// Upper-cases a to z in place; every other character stays.
void UpStr(Str255& S);
void UpStr(std::string& S);

// The progress line: column 1 of the cursor's row, `info`, "...", and a spinner by x mod 4.
// Inline: a sort calls it for each of its comparisons.
inline void working(Console& crt, std::string_view info, long x) {
  // Every long pass reports its progress here: the place to notice a termination signal.
  checkInterrupted();
  static constexpr char kSpinner[4] = {'/', '|', '\\', '-'};
  crt.rewriteProgress(info, kSpinner[x & 3]);  // x mod 4, also for a negative count
}

// Reports a fatal file error in one line and ends the program with `x` as exit code.
[[noreturn]] void error(int x);

void commandhelp(Console& crt);

// Splits the program's arguments the way a DOS command tail splits: every character up to and
// including the blank separates, quotes mean nothing.
std::vector<std::string> splitParameters(int argc, const char* const* argv);

void processcommandline(App& app, const std::vector<std::string>& params);

// The whole program after the platform is set up: banner, switches, exit code 0. Fatal errors
// propagate as exceptions (RunError, ProgramExit) for the caller to report.
int runProgram(App& app, const std::vector<std::string>& params);

// runProgram with every way of ending early reported: the terminal restored first, then
// `error`'s line on standard output or the run-time stop's report on `errFd`. Returns the exit code.
int runGuarded(App& app, const std::vector<std::string>& params, int errFd = 2);

// Modes the switches run; each in its own module.
void readfromanswerfile(App& app);
void displayrecord(App& app);
void converttotext(App& app);

}  // namespace kova
