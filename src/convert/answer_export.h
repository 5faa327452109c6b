// /CONVERT: KOVA.DAT written back out as a new NEWUSER2.1, the old one kept as NEWUSER2.OLD.
#pragma once

#include "app/app.h"

namespace kova {

void converttotext(App& app);

}  // namespace kova
