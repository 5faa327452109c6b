// The user record screen: the /EDIT mode (displayrecord, declared with the other modes in
// shell.h), painting a user and editing its fields.
#pragma once

#include "app.h"

namespace kova {

void showuser(App& app, int field);
void gotofield(App& app, int field);
void edit(App& app, int field);
// The BBS summary lines shared by both screens, from column 6 of rows 17 and 18.
void showbbssummary(App& app);

}  // namespace kova
