// /CONVERT: KOVA.DAT written back out as answer text in a new NEWUSER2.1, the old one kept.
#include "convert/answer_export.h"

#include <cerrno>
#include <string>

#include "answers/answer_file.h"
#include "answers/merge_note.h"
#include "app/console_util.h"
#include "platform/errors.h"
#include "platform/files/files.h"
#include "platform/signals.h"

namespace kova {

namespace {

// The answers are kept as NEWUSER2.OLD before anything else happens, while NEWUSER2.1 stays
// where it is: a hard link, so nothing is copied (a copy where the file system has no hard links),
// never over an earlier backup, never from nothing, and only from a regular file (a FIFO or a
// device in its place has no answers to keep). NEWUSER2.1 is there, old or new, at every moment of
// the pass, whenever it is stopped. Returns whether NEWUSER2.OLD was made now: one that is already
// another name of NEWUSER2.1 was left by a pass that was killed, and holds nothing else.
bool backUpAnswers(App& app, const std::string& answers, const std::string& backup) {
  FileInfo info;
  std::string final;
  RefusedLink refused;
  if (followLinks(app.fs, answers, final, &refused) == EACCES && !refused.path.empty())
    throw RunError(5, "NEWUSER2.1", refusedLinkReason(app.fs, refused));
  if (app.fs.stat(answers, info) == 0 && info.kind != FileInfo::Kind::Regular) {
    const std::string why = notRegular("NEWUSER2.1", info.kind);
    throw RunError(5, "NEWUSER2.1", why);
  }
  FileInfo here, there;
  if (app.fs.lstat(answers, here) != 0) throw RunError(2, "NEWUSER2.1");
  if (app.fs.lstat(backup, there) == 0) {
    if (there.device == here.device && there.inode == here.inode) return false;
    throw RunError(5, "NEWUSER2.OLD", "NEWUSER2.OLD already exists - move it away first");
  }
  int r = app.fs.link(answers, backup);
  if (r == EEXIST) throw RunError(5, "NEWUSER2.OLD", "NEWUSER2.OLD already exists - move it away first");
  if (r == EPERM || r == EXDEV || r == EMLINK || r == ENOTSUP || r == EOPNOTSUPP) {
    copyFileAs(app.fs, answers, backup);
  } else if (r != 0) {
    throw RunError(dosError(r, true), "NEWUSER2.1");  // as a rename of it would report
  }
  return true;
}

}  // namespace

void converttotext(App& app) {
  Console& crt = app.crt;
  usersrec& user = app.users.buffer();

  crt.WriteLn("Backing Up NEWUSER2.1 to NEWUSER2.OLD");
  const std::string answers = resolveName(app.fs, "newuser2.1");
  const std::string backup = resolveName(app.fs, "newuser2.old");
  const bool madeBackup = backUpAnswers(app, answers, backup);

  long users = 0;
  ContentHash written;
  try {
    // The new answers are written under a temporary name and renamed over NEWUSER2.1 whole, with
    // the mode, owner and group of the file they follow, so the board can go on appending to it.
    // They are not flushed to disk first: the answers they come from stay in NEWUSER2.OLD, and
    // KOVA.DAT is only read.
    TextWriter textfile(app.fs, answers,
                        ReplaceOptions().replacingTheNameItself().underExactName().takingAttributesOf(backup).cancelledBySignal().withoutFlush());
    textfile.hashInto(written);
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
    // signal), the directory is put back as it was: the new file is gone with its writer, the old
    // answers never left NEWUSER2.1, and the second name made for them goes again.
    if (madeBackup) app.fs.unlink(backup);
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
