// The editor's side of the user store: the questions, progress lines and status messages around
// the store's list and file work (the store itself never draws).
#pragma once

#include <string_view>

#include "app.h"
#include "user_record.h"

namespace kova {

// The progress line of a save: "Saving User Information..." and the spinner, at column 1 of row 25.
class SaveProgress : public ProgressReport {
 public:
  explicit SaveProgress(Console& crt);
  void step(long count) override;

 private:
  Console& crt_;
};

// The progress line of a sort, put back at column 1 of row 25 before every step.
class SortProgress : public ProgressReport {
 public:
  explicit SortProgress(Console& crt) : crt_(crt) {}
  void step(long count) override;

 private:
  Console& crt_;
};

// Loads KOVA.DAT into the list; a failed read is the fatal file error with its number.
void assigndatatolist(App& app);

// With autoSave false asks "Save User Data (Y/N)? " on the status line first; on Y or y (or at
// once with autoSave) writes the list and says how many users were saved. After a save no user is
// current: a caller that goes on showing one sets it again.
void saveuserdata(App& app, bool autoSave);

// Asks on row 23 whether to delete the current user and unlinks it on Y or y. The only user is
// not deleted, and nothing is asked.
void deleteuser(App& app);

// Sorts the list by surname with the progress line on row 25.
void sortusers(App& app);

}  // namespace kova
