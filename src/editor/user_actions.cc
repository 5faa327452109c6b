// The questions and messages around loading, saving, deleting and sorting.
#include "editor/user_actions.h"

#include "editor/editor.h"
#include "console_util.h"
#include "user_file.h"
#include "user_list.h"
#include "user_sort.h"

namespace kova {

SaveProgress::SaveProgress(Console& crt) : crt_(crt) { crt_.GotoXY(1, 25); }

void SaveProgress::step(long count) { working(crt_, "Saving User Information", count); }

void SortProgress::step(long count) {
  crt_.GotoXY(1, 25);
  working(crt_, "Sorting Users by Name", count);
}

void assigndatatolist(App& app) {
  try {
    assigndatatolist(app.users);
  } catch (const UserFileReadError& e) {
    // Reported before anything is shown; the records read before it are never edited.
    error(e.code());
  }
}

void saveuserdata(App& app, bool autoSave) {
  int answer = 'Y';
  if (!autoSave) {
    statusbar(app, "Save User Data (Y/N)? ");
    answer = app.crt.ReadKey();
  }
  if (answer != 'Y' && answer != 'y') return;

  SaveProgress progress(app.crt);
  long count = writeuserdata(app.users, progress);
  app.users.current = nullptr;  // the save has walked past the last user
  statusbar(app, IntToStr(count) + " users saved to disk");
}

void deleteuser(App& app) {
  Console& crt = app.crt;
  UserStore& s = app.users;
  if (s.current == s.head && s.head->next == nullptr) {
    statusbar(app, "Cannot delete the only user");
    return;
  }
  crt.GotoXY(5, 23);
  crt.Write("Delete ");
  crt.Write(s.current->user.Name.view());
  crt.Write(" (Y/N)? ");
  int ch = crt.ReadKey();
  if (ch != 'Y' && ch != 'y') return;
  unlinkcurrent(s);
}

void sortusers(App& app) {
  SortProgress progress(app.crt);
  sortusers(app.users, progress);
}

}  // namespace kova
