// Alt-S on the user record screen: a text typed in place of a field, looked for in the list.
#pragma once

#include "app/app.h"
#include "platform/bstring.h"

namespace kova {

void search(App& app, int field);
void find(App& app, int fieldtosearch, Str255 lookfor, bool& found);
void checkforesc(App& app, bool& exit);

}  // namespace kova
