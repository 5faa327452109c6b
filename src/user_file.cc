// Loading KOVA.DAT into the user list, and writing the list back.
#include "editor/editor.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "shell.h"
#include "user_list.h"

namespace kova {

void assigndatatolist(App& app) {
  UserStore& s = app.users;
  s.head = s.newNode();
  s.head->prev = nullptr;
  s.list = s.head;

  RecordReader f("kova.dat");  // missing or unreadable: a run-time stop, the editor never starts
  while (!f.eof()) {
    try {
      f.read(&s.user, sizeof s.user);
    } catch (const RunError& e) {
      // A record cut short at the end of the file is error 100, reported before anything is shown.
      error(e.code());
    }
    s.list->user = s.user;
    // The node after the last record stays allocated as the reserve: the next record fills it.
    ListPointer node = s.newNode();
    node->prev = s.list;
    s.list->next = node;
    s.list = node;
  }
  if (s.list->prev != nullptr) {
    s.list->prev->next = nullptr;
  } else {
    // No records: there is no first user. The caller refuses to edit an empty list.
    s.head = nullptr;
  }
  f.close();
}

void saveuserdata(App& app, bool autoSave) {
  Console& crt = app.crt;
  UserStore& s = app.users;
  int answer = 'Y';
  if (!autoSave) {
    statusbar(app, "Save User Data (Y/N)? ");
    answer = crt.ReadKey();
  }
  if (answer != 'Y' && answer != 'y') return;

  s.current = s.head;
  // Written beside the old file and put in its place only after the last record, so a failure
  // part of the way (a full disk) leaves the old KOVA.DAT as it was.
  ReplacingWriter w("kova.dat");
  long count = 0;
  crt.GotoXY(1, 25);
  while (s.current != nullptr) {
    ++count;
    w.write(&s.current->user, sizeof s.current->user);
    s.current = s.current->next;
    working(crt, "Saving User Information", count);
  }
  w.commit();
  statusbar(app, IntToStr(count) + " users saved to disk");
}

}  // namespace kova
