// The BBS details screen: the caller's own board and the Kestro flag.
#pragma once

#include "app/app.h"

namespace kova {

void editbbsdetails(App& app);
void checkbbskeys(App& app);
void showbbsdetails(App& app);
void gotobbsfield(App& app, int field);
void changebbsdetails(App& app, int field);
void deletebbs(App& app);

}  // namespace kova
