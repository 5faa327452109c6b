// /CONVERT: KOVA.DAT written back out as answer text in a new NEWUSER2.1, the old one kept.
#include "export/answer_export.h"

#include <string>

#include "answers/answer_file.h"
#include "app/console_util.h"
#include "platform/errors.h"
#include "platform/files/files.h"
#include "platform/signals.h"

namespace kova {

namespace {

// The answers are kept as NEWUSER2.OLD: never over an earlier backup, never from nothing, and only
// from a regular file (a FIFO or a device in its place has no answers to keep).
void backUpAnswers(App& app, const std::string& answers) {
  FileInfo info;
  if (app.fs.stat(answers, info) == 0 && info.kind != FileInfo::Kind::Regular) {
    const std::string why = info.kind == FileInfo::Kind::Directory ? "NEWUSER2.1 is a directory"
                                                                    : std::string("NEWUSER2.1 is ") + describeKind(info.kind) +
                                                                          ", not a regular file";
    throw RunError(5, "NEWUSER2.1", why);
  }
  try {
    renameNoReplace(app.fs, "newuser2.1", "newuser2.old");
  } catch (const RunError& e) {
    if (e.code() == 5 && e.file() == "NEWUSER2.OLD")
      throw RunError(5, e.file(), "NEWUSER2.OLD already exists - move it away first");
    throw;
  }
}

}  // namespace

void converttotext(App& app) {
  Console& crt = app.crt;
  usersrec& user = app.users.buffer();

  crt.WriteLn("Backing Up NEWUSER2.1 to NEWUSER2.OLD");
  const std::string answers = resolveName(app.fs, "newuser2.1");
  backUpAnswers(app, answers);
  const std::string backup = resolveName(app.fs, "newuser2.old");

  long users = 0;
  try {
    // The new answers appear under their name whole or not at all, with the mode, owner and group
    // of the file they follow, so the board can go on appending to it. They are not flushed to disk
    // first: the answers they come from stay in NEWUSER2.OLD, and KOVA.DAT is only read.
    TextWriter textfile(app.fs, answers,
                        ReplaceOptions().mustBeNew().underExactName().takingAttributesOf(backup).cancelledBySignal().withoutFlush());
    RecordReader binfile(app.fs, "KOVA.DAT");
    // End of file by byte position: a cut-off last record still counts, and its read stops the
    // pass.
    while (!binfile.eof()) {
      ++users;
      working(crt, "Converting KOVA.DAT to NEWUSER2.1", users);
      binfile.read(&user, sizeof user);
      const std::string blanked = writeanswerset(textfile, user);
      if (!blanked.empty()) {
        crt.WriteLn();  // the note stands on its own line; the progress line goes on below it
        crt.WriteLn("User " + std::to_string(users) + ": control characters in " + blanked + " written as blanks");
      }
    }
    binfile.close();
    textfile.close();
  } catch (...) {
    // Whatever stopped the pass (no KOVA.DAT, a cut-off record, a full disk, a read error, a
    // signal), the directory is put back as it was: the new file is gone with its writer, and the
    // answers take their old name again (never over a NEWUSER2.1 that appeared meanwhile).
    app.fs.renameNoReplace(backup, answers);
    throw;
  }

  crt.WriteLn();
  crt.WriteLn(std::to_string(users) + " users saved to NEWUSER2.1");
  // The new answers are in place: a signal that came after that ends the run as the signal, but
  // only once the pass has said what it did.
  if (int sig = pendingSignal()) {
    crt.WriteLn("Signal " + std::to_string(sig) + " arrived after NEWUSER2.1 was written; the pass had completed");
    checkInterrupted();
  }
}

}  // namespace kova
