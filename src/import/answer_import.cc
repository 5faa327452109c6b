// /MAINT: NEWUSER2.1 read into KOVA.DAT, one record per answer set.
#include <string>

#include "import/answer_import.h"

#include "answers/answer_file.h"
#include "app/console_util.h"
#include "platform/files/files.h"
#include "platform/signals.h"
#include "store/user_file.h"

namespace kova {

namespace {

// One answer set from its header line (in `info`) to its BBS block into `user`, every field
// assigned anew; `info` is left holding the line after the set.
void readanswerset(TextReader& usersinfo, Str255& info, usersrec& user) {
  char date[12];
  user.qcomplete = grabdate(info, date);
  user.Name = getname(info);
  // The eight labelled lines, known by their position alone; each value cut to its field.
  for (const UserField& f : kAnswerLineFields) {
    usersinfo.readLine(info);
    setFieldText(user, f, getinfo(info));
  }
  usersinfo.readLine(info);
  readbbsblock(usersinfo, info, user);
  usersinfo.readLine(info);
}

}  // namespace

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
                                .cancelledBySignal()
                                .sayingWhenNoBackup([&crt](const std::string& line) {
                                  crt.WriteLn();  // below the progress line
                                  crt.WriteLn(line);
                                }));

  // One line of look-ahead: at the top of each turn `info` holds the line that should start the
  // next answer set. The record buffer is never cleared, only every field assigned anew.
  Str255 info;
  usersinfo.readLine(info);
  while (!(usersinfo.eof() && info.empty())) {
    working(crt, "Processing User Information", s.imported());
    if (info == newrecord) {
      s.countImported();
      usersinfo.readLine(info);
    }
    // Without its separator the line is taken as the header itself, and the user is not counted.
    user.index.set(s.imported());
    readanswerset(usersinfo, info, user);
    usersdata.write(&user, sizeof user);
  }
  usersinfo.close();
  usersdata.commit();

  crt.WriteLn();
  crt.WriteLn();
  crt.WriteLn(std::to_string(s.imported()) + " users processed");
  if (usersdata.oldHadOtherLinks()) crt.WriteLn("KOVA.DAT had other links; they keep the old contents");
  // The new KOVA.DAT is in place: a signal that came after the rename ends the run as the signal,
  // but only once the pass has said what it did.
  reportLateSignal(crt, "KOVA.DAT was replaced");
}

}  // namespace kova
