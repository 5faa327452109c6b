// The user record screen: the /EDIT mode (displayrecord, the record editor's entry point),
// painting a user and editing its fields.
#pragma once

#include "app/app.h"

namespace kova {

// /EDIT: loads KOVA.DAT and runs the record editor until the operator leaves it.
void displayrecord(App& app);

void showuser(App& app, int field);
void gotofield(App& app, int field);
void edit(App& app, int field);
// The BBS summary lines shared by both screens, from column 6 of rows 17 and 18.
void showbbssummary(App& app);

}  // namespace kova
