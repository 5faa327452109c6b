// Two kova runs on one user file: the advisory lock that each mode run holds on it.
#pragma once

#include <string>
#include <string_view>

#include "platform/files/file_system.h"
#include "platform/files/path_walk.h"

namespace kova {

// The exit status of a run that finds the user file in use by another kova.
inline constexpr int kInUseExitStatus = 32;

// Held for the whole run of one mode: exclusive for the modes that replace a file (/EDIT and
// /MAINT KOVA.DAT, /CONVERT NEWUSER2.1), shared for one that only reads. The lock is on KOVA.LCK beside it, a file that no
// save renames over: a lock on KOVA.DAT itself would be lost when a save renames a new file into
// its place. The file holds the holder's mode and process id, so that a refused run can name
// them. The last holder removes it, so the directory looks after a run as it did before; a run
// that locked a lock file just removed by another finds that out and takes the new one. Taking the
// lock changes nothing else: what killed runs left is removed by a step of its own,
// clearLeftovers(), once the lock is held.
class ModeLock {
 public:
  // Takes the lock without waiting. Another run holding a conflicting one ends this run:
  // ProgramExit with kInUseExitStatus and "KOVA.DAT is in use by another kova (/EDIT, process
  // 1234)" for standard error. The lock file lies beside the file KOVA.DAT's links lead to, where
  // the walk (path_walk.h) lets them be followed; a KOVA.DAT link it refuses ends the run with 5
  // before anything is made. A KOVA.LCK that is not a regular file, has other names (hard links)
  // or is there but may not be opened is refused (RunError 5 with a line that says why); whose it
  // is does not matter, as one kova did not make is only ever opened for reading. Only in a
  // directory where the lock file cannot be made (read-only to us) and is not there does the run
  // go on without a lock: it cannot replace anything there either.
  //
  // With `leaveNoTrace` (a shared lock for a mode that promises to change nothing, not even the
  // directory) the lock file is never made, signed or removed: the lock is taken on a KOVA.LCK that
  // is there, and where none is, no other kova holds one to be in conflict with.
  ModeLock(FileSystem& fs, std::string_view mode, bool exclusive, bool leaveNoTrace = false);
  ~ModeLock();
  ModeLock(const ModeLock&) = delete;
  ModeLock& operator=(const ModeLock&) = delete;

  bool held() const { return fd_ >= 0; }
  // Removes the temporary files that runs of this account left when they were killed (their
  // process has ended), here and beside the user file where its links lead elsewhere: only while
  // the lock is held, so no run that still works on them is in the way, and never with
  // `leaveNoTrace`. Returns those left alone (another account's, or of a process that still
  // runs) as one line for standard error; empty where there are none.
  std::string clearLeftovers();

 private:
  enum class Opened { Open, NoLock, Again };
  void locateUserFile();
  Opened open(bool create);
  void letGo();          // closes the descriptor: the lock goes with it
  // Lets go of a lock file this run could not use; one it made itself goes again, unless another
  // run holds it by now.
  void abandon();
  bool stillNamed();     // the name still stands for the file we locked
  std::string holder();  // "/EDIT, process 1234" as the lock file tells it, or ""
  void sign(std::string_view mode);

  FileSystem& fs_;
  Place userFile_;       // where KOVA.DAT's chain of links ends, its directory open
  std::string lockEntry_;  // KOVA.LCK's name in that directory
  int fd_ = -1;
  bool created_ = false;  // the lock file is one we made, the only kind we ever write
  bool leaveNoTrace_ = false;
};

}  // namespace kova
