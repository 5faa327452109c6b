// /MAINT: NEWUSER2.1 read into KOVA.DAT, one record per answer set.
#include <string>

#include "import/answer_import.h"

#include "answers/merge_note.h"
#include "import/answer_sets.h"
#include "app/console_util.h"
#include "platform/files/files.h"
#include "platform/signals.h"
#include "store/user_file.h"

namespace kova {

void readfromanswerfile(App& app) {
  Console& crt = app.crt;
  UserStore& s = app.users;
  usersrec& user = s.buffer();

  TextReader usersinfo(app.fs);
  int x = usersinfo.open("newuser2.1");
  if (x != 0) error(x, usersinfo.problem());  // KOVA.DAT has not been touched

  // The new records go beside the old file and replace it only once the last one is written: an
  // import that stops half-way (a bad read, a full disk, a signal) leaves the old users alone. The
  // old file is kept as KOVA.BAK.
  ReplacingWriter usersdata(app.fs, "kova.dat",
                            ReplaceOptions()
                                .keepingBackupAs(std::string(kUserFileBackup))
                                .whenNewLike(usersinfo.info())
                                .cancelledBySignal()
                                .sayingWhenNoBackup([&crt](const std::string& line) {
                                  crt.WriteLn();  // below the progress line
                                  crt.WriteLn(line);
                                }));

  // The record buffer is never cleared, only every field assigned anew.
  ContentHash taken;
  usersinfo.hashInto(taken);
  AnswerSets sets(usersinfo, s, &taken);
  while (sets.more()) {
    working(crt, "Processing User Information", s.imported());
    sets.next(user);
    usersdata.write(&user, sizeof user);
  }
  usersinfo.close();
  // The note goes before the replace: a stale one would make a later merge skip answer sets of
  // the new file, none makes it compare users.
  const std::string noteStuck = removeMergeNote(app.fs);
  usersdata.commit();
  const std::string noteLost = noteStuck.empty() ? writeMergeNote(app.fs, sets.taken()) : noteStuck;

  crt.WriteLn();
  crt.WriteLn();
  crt.WriteLn(std::to_string(s.imported()) + " users processed");
  if (!noteLost.empty()) crt.WriteLn(noteLost);
  if (usersdata.oldHadOtherLinks()) crt.WriteLn("KOVA.DAT had other links; they keep the old contents");
  // The new KOVA.DAT is in place: a signal that came after the rename ends the run as the signal,
  // but only once the pass has said what it did.
  reportLateSignal(crt, "KOVA.DAT was replaced");
}

}  // namespace kova
