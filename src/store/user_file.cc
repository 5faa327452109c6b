// Loading KOVA.DAT into the user list, and writing the list back.
#include "store/user_file.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <optional>

#include "platform/errors.h"
#include "platform/files/files.h"

namespace kova {

void assigndatatolist(UserStore& s, FileSystem& fs) {
  s.clear();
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
  usersrec& user = s.buffer();
  while (!f.eof()) {
    try {
      f.read(&user, sizeof user);
    } catch (const RunError& e) {
      // 100 for a record cut short at the end of the file: where it is cut tells the operator
      // whether the file lost a piece of one record or was written over.
      const std::string why =
          e.code() == 100 ? "the last record is cut off after user " + std::to_string(s.count()) + ", " +
                                std::to_string(f.size() - static_cast<std::uint64_t>(s.count()) * sizeof user) +
                                " bytes over"
          : !e.hint().empty() ? e.hint()
                              : errorMeaning(e.code());
      throw UserFileReadError(e.code(), e.file() + ": " + why);
    }
    bool outOfMemory = false;
    try {
      s.append(user);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    } catch (const RunError& e) {
      if (e.code() != 203) throw;
      outOfMemory = true;
    }
    if (outOfMemory) {
      // The editor holds every user in memory: a file larger than the memory it may have is said
      // in one line, once what was loaded is let go again.
      s.clearAndRelease();
      throw ProgramExit(203,
                        "KOVA.DAT is " + std::to_string(f.size()) + " bytes (" + std::to_string(f.size() / sizeof user) +
                            " users), more than the memory the editor can get: it holds every user in memory",
                        ProgramExit::Stream::Err);
    }
  }
  s.matchesFile(f.identity());
  f.close();
}

long writeuserdata(UserStore& s, ProgressReport& progress, FileSystem& fs, bool* otherLinks, std::string* backupLost) {
  const std::optional<FileIdentity> before = fileIdentity(fs, "kova.dat");
  ReplacingWriter w(fs, "kova.dat", ReplaceOptions().keepingBackupAs(std::string(kUserFileBackup)));
  long count = 0;
  try {
    for (ListPointer p = s.first(); p != nullptr; p = p->next()) {
      ++count;
      w.write(&p->user, sizeof p->user);
      progress.step(count);
    }
    w.commit();
  } catch (...) {
    // A replace that failed late had given the old file a second name for its backup and taken it
    // away again, which moves the file's change time on and nothing else: that is no change by
    // another program for the next save to ask about.
    const std::optional<FileIdentity> after = fileIdentity(fs, "kova.dat");
    if (before && after && before == s.fileSeen()) {
      FileIdentity same = *after;
      same.ctimeNs = before->ctimeNs;
      if (same == *before) s.stillSameFile(*after);
    }
    throw;
  }
  if (otherLinks != nullptr) *otherLinks = w.oldHadOtherLinks();
  if (backupLost != nullptr) *backupLost = w.backupLost();
  s.matchesFile(w.committedIdentity());
  return count;
}

bool userfilechanged(const UserStore& s, FileSystem& fs) {
  // Both empty: a list made without a file, and still no file to write over.
  return fileIdentity(fs, "kova.dat") != s.fileSeen();
}

}  // namespace kova
