// /LOAD: the users of a CSV or JSON Lines text on standard input (as /CSV and /JSON write them, or
// as a spreadsheet saves the CSV) as the new KOVA.DAT.
#pragma once

#include "app/app.h"

namespace kova {

// Reads standard input whole and replaces KOVA.DAT with its users, in its order, only when every
// row is sound; on the first fault one line on standard error names the input line, the column
// and what is wrong, and the run ends with 1, nothing changed.
void loadusers(App& app);

}  // namespace kova
