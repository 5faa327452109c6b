// Loading KOVA.DAT into the user list, and writing the list back.
#include "store/user_file.h"

#include <memory>

#include "platform/errors.h"
#include "platform/files/files.h"
#include "store/user_history.h"

namespace kova {

void assigndatatolist(UserStore& s, FileSystem& fs) {
  clearhistory(s);
  s.head = s.newNode();
  s.head->prev = nullptr;
  s.list = s.head;

  // Missing or unreadable: a run-time stop, the editor never starts. A missing file is one that
  // the import has not made yet.
  auto open = [&fs] {
    try {
      return std::make_unique<RecordReader>(fs, "kova.dat");
    } catch (const RunError& e) {
      if (e.code() == 2 && e.hint().empty()) throw RunError(2, e.file(), "Run KOVA /MAINT first");
      throw;
    }
  };
  const std::unique_ptr<RecordReader> file = open();
  RecordReader& f = *file;
  while (!f.eof()) {
    try {
      f.read(&s.user, sizeof s.user);
    } catch (const RunError& e) {
      throw UserFileReadError(e.code());  // 100 for a record cut short at the end of the file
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
  s.fileSeen = f.identity();
  f.close();
}

long writeuserdata(UserStore& s, ProgressReport& progress, FileSystem& fs, bool* otherLinks) {
  ReplacingWriter w(fs, "kova.dat", ReplaceOptions().keepingBackupAs(std::string(kUserFileBackup)));
  long count = 0;
  for (ListPointer p = s.head; p != nullptr; p = p->next) {
    ++count;
    w.write(&p->user, sizeof p->user);
    progress.step(count);
  }
  w.commit();
  if (otherLinks != nullptr) *otherLinks = w.oldHadOtherLinks();
  s.fileSeen = w.committedIdentity();
  markfilestate(s);
  return count;
}

bool userfilechanged(const UserStore& s, FileSystem& fs) {
  // Both empty: a list made without a file, and still no file to write over.
  return fileIdentity(fs, "kova.dat") != s.fileSeen;
}

}  // namespace kova
