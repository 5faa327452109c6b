// Moving through the user list and unlinking users from it. List work only: nothing here draws or asks.
#pragma once

#include "store/user_record.h"

namespace kova {

// Navigation, wrapping at the ends.
void showfirstuser(UserStore& s);
void showlastuser(UserStore& s);
void shownextuser(UserStore& s);
void showprevuser(UserStore& s);

// Unlinks the current user through delfirst, dellast or delmid, whichever fits. The only user of
// the list stays (the editor always needs one to show): then nothing changes and the result is false.
bool unlinkcurrent(UserStore& s);
void delfirst(UserStore& s);
void delmid(UserStore& s);
void dellast(UserStore& s);

}  // namespace kova
