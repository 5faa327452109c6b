// /CONVERT: KOVA.DAT written back out as answer text in a new NEWUSER2.1, the old one kept.
#include <string>

#include "answer_file.h"
#include "platform/files.h"
#include "shell.h"

namespace kova {

void converttotext(App& app) {
  Console& crt = app.crt;
  usersrec& user = app.users.user;

  crt.WriteLn("Backing Up NEWUSER2.1 to NEWUSER2.OLD");
  // Refuses to replace an earlier backup (5) and to start without answers to keep (2); either
  // way nothing has changed yet.
  renameNoReplace("newuser2.1", "newuser2.old");
  TextWriter textfile("NEWUSER2.1");
  RecordReader binfile("KOVA.DAT");

  long users = 0;
  // End of file by byte position: a cut-off last record still counts, and its read stops the pass
  // with the answer sets before it already in the file.
  while (!binfile.eof()) {
    ++users;
    working(crt, "Converting KOVA.DAT to NEWUSER2.1", users);
    binfile.read(&user, sizeof user);
    writeanswerset(textfile, user);
  }
  textfile.close();
  binfile.close();

  crt.WriteLn();
  crt.WriteLn(std::to_string(users) + " users saved to NEWUSER2.1");
}

}  // namespace kova
