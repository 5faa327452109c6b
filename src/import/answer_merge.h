// /MERGE: the answer sets appended to NEWUSER2.1 since kova last read or wrote it, added to the end
// of KOVA.DAT; every user already there stays as the operator left him.
#pragma once

#include <span>
#include <vector>

#include "app/app.h"
#include "store/user_record.h"

namespace kova {

void mergeanswers(App& app);

// The merge's rule where no note says how much of NEWUSER2.1 is in KOVA.DAT already: an answer set
// is there when a user has the Name and questionnaire date the import makes of it (the bytes up to
// each field's length, as stored). Returns, for each of `sets`, whether it is there.
std::vector<bool> alreadyThere(std::span<const usersrec> users, std::span<const usersrec> sets);

// How many of `added` have a twin among `users` (the list's rule: the same name or phone).
long twinsOfUsers(std::span<const usersrec> users, std::span<const usersrec> added);

}  // namespace kova
