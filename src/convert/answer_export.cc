// /CONVERT: KOVA.DAT written back out as answer text in a new NEWUSER2.1, the old one kept.
#include "convert/answer_export.h"

#include <cerrno>
#include <string>

#include "answers/answer_file.h"
#include "answers/merge_note.h"
#include "app/console_util.h"
#include "platform/errors.h"
#include "platform/files/files.h"
#include "platform/files/path_walk.h"
#include "platform/signals.h"

namespace kova {

namespace {

// NEWUSER2.1 itself, the name that is replaced: refused (5) where it is a link that is not
// followed or leads to anything but a regular file, 2 where it is missing.
Place reachAnswers(App& app) {
  std::string why;
  Place followed;
  int r = walkPath(app.fs, "newuser2.1", WalkRules{}, followed, why);
  if (r == EACCES && !why.empty()) throw RunError(5, "NEWUSER2.1", why);
  if (r == 0 && followed.entry && followed.entry->kind != FileInfo::Kind::Regular)
    throw RunError(5, "NEWUSER2.1", notRegular("NEWUSER2.1", followed.entry->kind));
  Place answers;
  if ((r = walkPath(app.fs, "newuser2.1", WalkRules{false, true}, answers, why)) != 0 && r != ENOENT)
    throw RunError(dosError(r, false), "NEWUSER2.1");
  if (r != 0 || !answers.entry) throw RunError(2, "NEWUSER2.1");
  return answers;
}

// The answers are kept as NEWUSER2.OLD before anything else happens, while NEWUSER2.1 stays
// where it is: a hard link, so nothing is copied (a copy where the file system has no hard links),
// never over an earlier backup, never from nothing, and only from a regular file (a FIFO or a
// device in its place has no answers to keep). NEWUSER2.1 is there, old or new, at every moment of
// the pass, whenever it is stopped. Returns whether NEWUSER2.OLD was made now (then `backup` is
// where): one that is already another name of NEWUSER2.1 was left by a pass that was killed, and
// holds nothing else.
bool backUpAnswers(App& app, Place& answers, Place& backup) {
  std::optional<FileInfo> there;
  std::string entry;
  int r = 0;
  if ((r = matchEntry(app.fs, answers.dir.fd(), "NEWUSER2.OLD", entry, there)) != 0) throw RunError(dosError(r, true), "NEWUSER2.OLD");
  if (there) {
    if (there->device == answers.entry->device && there->inode == answers.entry->inode) return false;
    throw RunError(5, "NEWUSER2.OLD", "NEWUSER2.OLD already exists - move it away first");
  }
  r = app.fs.linkAt(answers.dir.fd(), answers.name, answers.dir.fd(), entry);
  if (r == EEXIST) throw RunError(5, "NEWUSER2.OLD", "NEWUSER2.OLD already exists - move it away first");
  if (r == EPERM || r == EXDEV || r == EMLINK || r == ENOTSUP || r == EOPNOTSUPP) {
    copyFileAs(app.fs, answers.path, answers.shownDirectory() + entry);
  } else if (r != 0) {
    throw RunError(dosError(r, true), "NEWUSER2.1");  // as a rename of it would report
  }
  backup = std::move(answers);
  backup.path = backup.shownDirectory() + entry;
  backup.name = entry;
  return true;
}

}  // namespace

void converttotext(App& app) {
  Console& crt = app.crt;
  usersrec& user = app.users.buffer();

  crt.WriteLn("Backing Up NEWUSER2.1 to NEWUSER2.OLD");
  // The users' file and the file that receives them are reached, and judged, before anything is
  // made: a NEWUSER2.1 planted to receive the answers, or a link that is not followed, stops the
  // pass with nothing changed. The new answers are written under a temporary name and renamed over
  // NEWUSER2.1 whole, with the mode, owner and group of the file they follow (or, where none was,
  // of KOVA.DAT), so the board can go on appending to it. They are not flushed to disk first: the
  // answers they come from stay in NEWUSER2.OLD, and KOVA.DAT is only read.
  Place answers = reachAnswers(app);
  RecordReader binfile(app.fs, "KOVA.DAT");
  TextWriter textfile(app.fs, "NEWUSER2.1",
                      ReplaceOptions()
                          .replacingTheNameItself()
                          .takingAttributesOf("NEWUSER2.1")
                          .whenNewLike(binfile.info())
                          .cancelledBySignal()
                          .withoutFlush());
  ContentHash written;
  textfile.hashInto(written);
  Place backup;
  const bool madeBackup = backUpAnswers(app, answers, backup);

  long users = 0;
  try {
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
    // signal), the directory is put back as it was: the new file is gone with its writer, the old
    // answers never left NEWUSER2.1, and the second name made for them goes again.
    if (madeBackup) app.fs.unlinkAt(backup.dir.fd(), backup.name);
    throw;
  }

  // NEWUSER2.1 is now KOVA.DAT's users, each one answer set: a merge takes only what follows.
  const std::string noteLost = writeMergeNote(app.fs, MergeNote{written.length(), written.digest(), users, users});

  crt.WriteLn();
  crt.WriteLn(std::to_string(users) + " users saved to NEWUSER2.1");
  if (!noteLost.empty()) crt.WriteLn(noteLost);
  // The new answers are in place: a signal that came after that ends the run as the signal, but
  // only once the pass has said what it did.
  reportLateSignal(crt, "NEWUSER2.1 was written");
}

}  // namespace kova
