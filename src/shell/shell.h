// The program shell: start-up, command line, usage text, and the switches' dispatch to the modes.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"

namespace kova {

void commandhelp(Console& crt);

// Splits the program's arguments the way a DOS command tail splits: every character up to and
// including the blank separates, quotes mean nothing.
std::vector<std::string> splitParameters(int argc, const char* const* argv);

void processcommandline(App& app, const std::vector<std::string>& params);

// Whether a parameter names a switch that writes data to standard output (/CSV, /JSON).
bool givesDataOnStandardOutput(const std::vector<std::string>& params);

// The whole program after the platform is set up: banner, switches, exit code 0. Fatal errors
// propagate as exceptions (RunError, ProgramExit) for the caller to report.
int runProgram(App& app, const std::vector<std::string>& params);

// runProgram with every way of ending early reported: the terminal restored first, then
// `error`'s line on standard output or the run-time stop's report on `errFd`. Returns the exit code.
int runGuarded(App& app, const std::vector<std::string>& params, int errFd = 2);

// What runGuarded does around runProgram, around any `body`: every line it ends with, on
// standard output or `errFd`, goes out through the console's line text (line_text.h).
int runReporting(App& app, const std::function<int()>& body, int errFd = 2);

}  // namespace kova
