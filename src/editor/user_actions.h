// The editor's side of the user store: the questions, progress lines and status messages around
// the store's list and file work (the store itself never draws).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/app.h"
#include "store/user_marks.h"
#include "store/user_sort.h"
#include "store/user_store.h"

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
  // Tells the status line's state of the progress line left there, if a step wrote one.
  void left(App& app) const;

 private:
  static constexpr std::string_view kSortProgress = "Sorting Users by Name";
  Console& crt_;
  long last_ = 0;
  bool stepped_ = false;
};

// The answer to a Y/N question: the byte the next key gives first (the scan code of an extended
// key is left for whoever reads next); mouse events are no answer and are passed over.
int readAnswerKey(Console& crt);

// Loads KOVA.DAT into the list; a failed read is the fatal file error with its number.
void assigndatatolist(App& app);

// How a save ended.
enum class SaveResult {
  Saved,     // the list is in KOVA.DAT
  Declined,  // the operator answered the question with anything but Y, y or Escape
  Back,      // Escape at the question: back to the editor as it was
  Failed,    // the write failed: KOVA.DAT as it was, the edits still in the list, the reason said
};

// With autoSave false asks "Save User Data (Y/N)? " on the status line first, taking only a key
// pressed after the question appears; on Y or y (or at once with autoSave) writes the list and
// says how many users were saved. A failed write says "Save failed: <meaning> (<number>) - edits kept" on the
// status line and changes nothing else.
SaveResult saveuserdata(App& app, bool autoSave);

// F2: saves without asking; once saved, clears the screen and makes the first user current, for
// the record screen to show. False when the save failed (the reason is on the status line).
bool saveandshowfirst(App& app);

// Asks on row 23 whether to delete the current user (taking only a key pressed at least
// kDeleteGuardMs after the question appears), unlinks it on Y or y and says so on the status line
// (deletedMessage). The only user is not deleted, and nothing is asked.
void deleteuser(App& app);

// How long after a delete question appears a key is taken as its answer; keys before are dropped.
inline constexpr int kDeleteGuardMs = 500;
// Reads the answer to a delete question just written: only a key pressed at least kDeleteGuardMs
// after it appeared counts. True for Y or y.
bool readDeleteAnswer(Console& crt);
// The status line after a delete: "Deleted Justin Example - Ctrl-Z brings it back" (the name cut
// so that the whole line fits), or for several users "Deleted 3 users - Ctrl-Z brings them back".
std::string deletedMessage(std::string_view name);
std::string deletedMessage(long count);

// The list's Delete of its marked users: asks "Delete N marked users (Y/N)? " (", M not shown"
// before the bracket for the `hidden` ones the list does not show) with the guard of every delete
// question, and on Y unlinks all of them in one step that one undo takes back, the marks gone with
// them, and says so (deletedMessage). When every user is marked nothing is asked: "Cannot delete
// every user".
void deletemarked(App& app, UserMarks& marks, long hidden);

// Sorts the list by surname with the progress line on row 25.
void sortusers(App& app);

// The twins view's F9: asks "Merge <selected> and <other> (Y/N)? " with the delete question's
// guard and on Y merges the two (mergeTwin: the one with the earlier date stays, current, and the
// other is unlinked) in one step that one undo takes back ("merge of <selected> and <other>").
void mergetwins(App& app, ListPointer selected, ListPointer other);

// The list's F8: sorts every user by `column` (stably; the current user stays current), keeps the
// sort for undo ("sort by date") and notes it on the strip ("sorted by date").
void sortlist(App& app, SortColumn column);
// How a column is named in those texts: "date", "suburb", "alias", "phone", "surname".
std::string_view sortname(SortColumn column);

// Keeps a change for undo. The first time the history must drop its oldest steps to stay within
// its limit, the status line says "Oldest undo steps dropped".
void keepchange(App& app, ListChange c);

// Keeps the change of the current user's record from `before` for undo, named "<what>", when the
// record did change.
void keeprecordchange(App& app, const usersrec& before, std::string_view what);

// The plain bytes of Ctrl-Z and Ctrl-Y, which the screens' key tables leave unused.
inline constexpr std::uint8_t kUndoKey = 26;
inline constexpr std::uint8_t kRedoKey = 25;

// Ctrl-Z and Ctrl-Y: undo the last change or redo the last undone one, make its user current and
// say so on the status line ("Undone: edit of Address"); with nothing to undo or redo, say that.
// Returns the change, or null when there was none.
const ListChange* undouser(App& app);
const ListChange* redouser(App& app);

}  // namespace kova
