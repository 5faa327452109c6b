// /CONVERT: KOVA.DAT written back out as answer text in a new NEWUSER2.1, the old one kept.
#include "answer_export.h"

#include <unistd.h>

#include <string>

#include "answer_file.h"
#include "console_util.h"
#include "platform/files.h"
#include "platform/signals.h"

namespace kova {

void converttotext(App& app) {
  Console& crt = app.crt;
  usersrec& user = app.users.user;

  crt.WriteLn("Backing Up NEWUSER2.1 to NEWUSER2.OLD");
  // Refuses to replace an earlier backup (5) and to start without answers to keep (2); either
  // way nothing has changed yet.
  const std::string answers = resolveName(app.fs, "newuser2.1");
  renameNoReplace(app.fs, "newuser2.1", "newuser2.old");

  long users = 0;
  try {
    TextWriter textfile(app.fs, "NEWUSER2.1");
    RecordReader binfile(app.fs, "KOVA.DAT");
    // End of file by byte position: a cut-off last record still counts, and its read stops the
    // pass with the answer sets before it already in the file.
    while (!binfile.eof()) {
      ++users;
      working(crt, "Converting KOVA.DAT to NEWUSER2.1", users);
      binfile.read(&user, sizeof user);
      writeanswerset(textfile, user);
    }
    textfile.close();
    binfile.close();
  } catch (const Interrupted&) {
    // Stopped from outside (a hang-up, a kill, an interrupt): the operator finds the answers as
    // they were, not half an answer file beside a backup. The new file is closed by now; it goes,
    // and the backup takes its old name back. Should either step fail, the backup is still there
    // under its own name.
    ::unlink(resolveName("NEWUSER2.1").c_str());
    ::rename(resolveName("newuser2.old").c_str(), answers.c_str());
    throw;
  }

  crt.WriteLn();
  crt.WriteLn(std::to_string(users) + " users saved to NEWUSER2.1");
}

}  // namespace kova
