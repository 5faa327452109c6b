// /CSV and /JSON: every user of KOVA.DAT, in list order, on standard output for other programs.
#pragma once

#include "app/app.h"

namespace kova {

enum class UserTextFormat { Csv, Json };

// Writes the users; nothing else reaches standard output (the caller has given it to the data).
// KOVA.DAT is only read. A reader that closes the pipe early ends the run quietly with status 0
// (ProgramExit without a line); a cut-off last record stops it, after the whole ones, with 100.
void writeusers(App& app, UserTextFormat format);

}  // namespace kova
