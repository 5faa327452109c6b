// The user list in the editor: loading and saving KOVA.DAT, moving and deleting, sorting by surname.
#pragma once

#include "app.h"
#include "bstring.h"
#include "user_record.h"

namespace kova {

// Loading and saving (the save goes through a temporary file, so a failure leaves the old file).
void assigndatatolist(App& app);
void saveuserdata(App& app, bool autoSave);  // autoSave: the `auto` argument: save without asking

// Navigation, wrapping at the ends.
void showfirstuser(UserStore& s);
void showlastuser(UserStore& s);
void shownextuser(UserStore& s);
void showprevuser(UserStore& s);

// Deletion after the question on row 23.
void deleteuser(App& app);
void delfirst(UserStore& s);
void delmid(UserStore& s);
void dellast(UserStore& s);

// Sorting by surname.
void sortusers(App& app);
void BubbleSort(App& app, userarray& A, int N);  // entries 1..N of A (A[0] unused)
void Swap(ListPointer& P, ListPointer& Q);
Str255 surname(const Str255& fullname);

}  // namespace kova
