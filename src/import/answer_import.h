// /MAINT: the answer file NEWUSER2.1 read into a new KOVA.DAT, one record per answer set.
#pragma once

#include "app/app.h"

namespace kova {

void readfromanswerfile(App& app);

}  // namespace kova
