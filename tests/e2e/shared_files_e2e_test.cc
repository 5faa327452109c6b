// Files that stay safe and shared, on the real binary: what a replace refuses and keeps, two runs
// on one file, failed exports put back, Linux line ends, both spellings, the backup, the messages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_util.h"
#include "pty_harness.h"
#include "test_app.h"

namespace kova {
namespace {

using e2e::kAddressAt;
using e2e::kRec;
using e2e::kSuburbAt;
using e2e::PtySession;
using e2e::RunResult;
using e2e::runCaptured;
using e2e::snapshot;
using testing::fileExists;
using testing::listDir;
using testing::readFile;
using testing::ScratchDir;
using testing::writeFile;

const std::string kKova = KOVA_BINARY;

std::string example() { return readFile(std::string(KOVA_SOURCE_DIR) + "/examples/NEWUSER2.1"); }

// KOVA.DAT made from the example answers by the program's own import; NEWUSER2.1 stays.
std::string importedExample() {
  writeFile("NEWUSER2.1", example());
  RunResult r = runCaptured(kKova, {"/MAINT"}, ".");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  ::unlink("KOVA.BAK");
  return readFile("KOVA.DAT");
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// ---------------------------------------------------------------------------------------------- refused

// A symbolic link to a device, a FIFO or a socket where a file is read or replaced: refused with
// 5 and a line naming it, at once (a FIFO without a writer never holds the run up), nothing changed.
TEST(SpecialFileE2E, DevicesFifosAndSocketsAreRefusedAndLeftAlone) {
  struct Case {
    const char* what;
    const char* name;
    mode_t type;
    std::vector<std::string> args;
    std::string err, out;
  } cases[] = {
      {"KOVA.DAT a link to a character device", "KOVA.DAT", S_IFCHR, {"/MAINT"},
       "Runtime error 5: access denied (KOVA.DAT)\nKOVA.DAT is a character device, not a regular file\n", ""},
      {"KOVA.DAT a link to a FIFO", "KOVA.DAT", S_IFIFO, {"/MAINT"},
       "Runtime error 5: access denied (KOVA.DAT)\nKOVA.DAT is a FIFO, not a regular file\n", ""},
      {"KOVA.DAT a FIFO for the export", "KOVA.DAT", S_IFIFO, {"/CONVERT"},
       "Runtime error 5: access denied (KOVA.DAT)\nKOVA.DAT is a FIFO, not a regular file\n", ""},
      {"NEWUSER2.1 a FIFO for the import", "NEWUSER2.1", S_IFIFO, {"/MAINT"}, "",
       "Unkown Error #5\nNEWUSER2.1 is a FIFO, not a regular file\n"},
      {"NEWUSER2.1 a device for the export", "NEWUSER2.1", S_IFCHR, {"/CONVERT"},
       "Runtime error 5: access denied (NEWUSER2.1)\nNEWUSER2.1 is a character device, not a regular file\n", ""},
      {"NEWUSER2.1 a socket for the import", "NEWUSER2.1", S_IFSOCK, {"/MAINT"}, "",
       "Unkown Error #5\nNEWUSER2.1 is a socket, not a regular file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string dat = importedExample();
    ::unlink(c.name);
    if (::mknod("node", c.type | 0666, c.type == S_IFCHR ? makedev(1, 5) : 0) != 0) {
      // Only root may make a device node; the FIFO and socket cases still run.
      ASSERT_EQ(c.type, S_IFCHR) << "mknod failed";
      continue;
    }
    ASSERT_EQ(::symlink("node", c.name), 0);
    const auto before = snapshot();
    const auto t0 = std::chrono::steady_clock::now();
    RunResult r = runCaptured(kKova, c.args, dir.path());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5)) << "no wait for a writer";
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(endsWith(r.out, c.out)) << r.out;
    EXPECT_EQ(snapshot(), before);
  }
}

TEST(SpecialFileE2E, TheEditorRefusesAUserFileThatIsAFifo) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo("KOVA.DAT", 0644), 0);
  const auto before = snapshot();
  PtySession p(kKova, PtySession::Options{{"/EDIT"}, dir.path(), {}});
  EXPECT_EQ(p.waitExit(5000), 5);
  EXPECT_NE(p.screenText().find("KOVA.DAT is a FIFO, not a regular file"), std::string::npos) << p.screenText();
  EXPECT_EQ(snapshot(), before);
}

// ---------------------------------------------------------------------------------------------- links

TEST(LinkE2E, AChainIsFollowedToTheFileAtItsEndAndADanglingOneIsAMissingFile) {
  ScratchDir dir;
  const std::string old = importedExample();
  ASSERT_EQ(::mkdir("data", 0755), 0);
  ASSERT_EQ(::rename("KOVA.DAT", "data/users.bin"), 0);
  ASSERT_EQ(::symlink("users.bin", "data/L2"), 0);
  ASSERT_EQ(::symlink("data/L2", "KOVA.DAT"), 0);
  writeFile("NEWUSER2.1", example().substr(0, example().find("<---New User--->", 10)));  // one user
  RunResult r = runCaptured(kKova, {"/MAINT"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(::lstat("KOVA.DAT", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::lstat("data/L2", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(readFile("data/users.bin").size(), kRec) << "the file at the end of the chain is replaced";
  EXPECT_EQ(readFile("data/KOVA.BAK"), old) << "the backup lies beside the file replaced";
  EXPECT_EQ(listDir("data"), (std::vector<std::string>{"KOVA.BAK", "L2", "users.bin"}));

  ::unlink("data/users.bin");
  ::unlink("data/KOVA.BAK");
  const auto before = snapshot();
  r = runCaptured(kKova, {"/MAINT"}, dir.path());
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "Runtime error 2: file not found (KOVA.DAT)\nKOVA.DAT is a symbolic link to the missing data/users.bin\n");
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(listDir("data"), std::vector<std::string>{"L2"}) << "nothing made where the link points";
}

// The other names of a file keep the old contents when it is replaced; the import says so.
TEST(LinkE2E, AHardLinkKeepsTheOldContentsAndTheImportSaysSo) {
  ScratchDir dir;
  const std::string old = importedExample();
  ASSERT_EQ(::link("KOVA.DAT", "users.copy"), 0);
  RunResult r = runCaptured(kKova, {"/MAINT"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(endsWith(r.out, "\n20 users processed\nKOVA.DAT had other links; they keep the old contents\n")) << r.out;
  EXPECT_EQ(readFile("users.copy"), old);
  // The backup is a third name of the old file now; the next import finds no other link.
  r = runCaptured(kKova, {"/MAINT"}, dir.path());
  EXPECT_TRUE(endsWith(r.out, "\n20 users processed\n")) << r.out;
}

// ---------------------------------------------------------------------------------------------- mode and owner

uid_t nobody() { return ::getpwnam("nobody")->pw_uid; }
gid_t nogroup() { return ::getgrnam("nogroup")->gr_gid; }

std::vector<std::string> asNobody(const std::string& args) {
  return {"--reuid=nobody", "--regid=nogroup", "--clear-groups", kKova, args};
}

// A root run keeps the board account's files its own: KOVA.DAT, its backup and the new NEWUSER2.1
// keep mode, owner and group, so the board can still read and append to them afterwards.
TEST(OwnerE2E, ARootRunKeepsModeOwnerAndGroupOfEveryFileItReplaces) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv";
  ScratchDir dir;
  ::chmod(dir.path().c_str(), 0777);
  importedExample();
  for (const char* name : {"KOVA.DAT", "NEWUSER2.1"}) {
    ASSERT_EQ(::chown(name, nobody(), nogroup()), 0);
  }
  ::chmod("KOVA.DAT", 0640);
  ::chmod("NEWUSER2.1", 0600);
  RunResult r = runCaptured(kKova, {"/MAINT", "/CONVERT"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  struct Want {
    const char* name;
    mode_t mode;
  } wants[] = {{"KOVA.DAT", 0640}, {"KOVA.BAK", 0640}, {"NEWUSER2.1", 0600}, {"NEWUSER2.OLD", 0600}};
  for (const auto& w : wants) {
    struct stat st {};
    ASSERT_EQ(::stat(w.name, &st), 0) << w.name;
    EXPECT_EQ(st.st_mode & 07777, w.mode) << w.name;
    EXPECT_EQ(st.st_uid, nobody()) << w.name;
    EXPECT_EQ(st.st_gid, nogroup()) << w.name;
  }
  // The board's own account can go on with them: it exports again after moving the backup away.
  ASSERT_EQ(::unlink("NEWUSER2.OLD"), 0);
  r = runCaptured("/usr/bin/setpriv", asNobody("/CONVERT"), dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(endsWith(r.out, "20 users saved to NEWUSER2.1\n")) << r.out;
}

// ---------------------------------------------------------------------------------------------- planted by others

// A directory shared the way a board's often is: sticky and writable by everybody, owned by root.
// Files that another account planted there are made here by root and handed to nobody.
struct SharedDirectory {
  ScratchDir dir;
  SharedDirectory() { ::chmod(dir.path().c_str(), 01777); }
  static void plantLink(const std::string& name, const std::string& target) {
    ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0);
    ASSERT_EQ(::lchown(name.c_str(), nobody(), nogroup()), 0);
  }
};

// As nobody: `ln -s` of a file only root may read, under each name kova opens. A root run follows
// such a link in no mode: it ends with 5 and a line that names the link and its owner, and neither
// the file behind it nor the directory changes.
TEST(PlantedE2E, ALinkOfAnotherAccountInASharedDirectoryIsNeverFollowedByRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting a link of another account takes root";
  const std::string line = " is a symbolic link of nobody (uid " + std::to_string(nobody()) +
                           ") to a file of root (uid 0) in a sticky directory that everybody may write in; only links of root (uid 0) or of "
                           "the directory's owner are followed there";
  struct Case {
    const char* planted;
    std::vector<std::string> args;
    bool onStandardOutput;  // the import's own report of NEWUSER2.1, as for any error opening it
  } cases[] = {
      {"KOVA.DAT", {"/MAINT"}, false},
      {"KOVA.DAT", {"/EDIT"}, false},
      {"KOVA.DAT", {"/CONVERT"}, false},
      {"NEWUSER2.1", {"/MAINT"}, true},
      {"NEWUSER2.1", {"/CONVERT"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.planted) + " " + c.args[0]);
    SharedDirectory shared;
    const std::string dat = importedExample();
    ASSERT_EQ(::mkdir("root-only", 0700), 0);
    const std::string precious = std::string(c.planted) == "KOVA.DAT" ? dat : example();
    writeFile("root-only/precious", precious);
    ::chmod("root-only/precious", 0600);
    ASSERT_EQ(::unlink(c.planted), 0);
    SharedDirectory::plantLink(c.planted, "root-only/precious");
    const auto before = snapshot();
    RunResult r = runCaptured(kKova, c.args, shared.dir.path());
    EXPECT_EQ(r.exitCode, 5) << r.out << r.err;
    const std::string said = c.onStandardOutput ? r.out : r.err;
    EXPECT_NE(said.find(std::string(c.planted) + line), std::string::npos) << r.out << r.err;
    EXPECT_EQ(readFile("root-only/precious"), precious);
    EXPECT_EQ(snapshot(), before);
  }
}

// `ln KOVA.DAT KOVA.LCK` or `ln NEWUSER2.1 KOVA.LCK`: the lock file is another name of a file that
// matters. The run is refused with 5 and a line, and the file is not truncated or written.
TEST(PlantedE2E, AHardLinkedLockFileIsRefusedAndTheFileBehindItKept) {
  for (const char* victim : {"KOVA.DAT", "NEWUSER2.1"}) {
    for (const char* mode : {"/C", "/E", "/M"}) {
      SCOPED_TRACE(std::string(victim) + " " + mode);
      ScratchDir dir;
      importedExample();
      ASSERT_EQ(::link(victim, "KOVA.LCK"), 0);
      const auto before = snapshot();
      RunResult r = runCaptured(kKova, {mode}, dir.path());
      EXPECT_EQ(r.exitCode, 5) << r.out << r.err;
      EXPECT_TRUE(endsWith(r.err, "Runtime error 5: access denied (KOVA.LCK)\nKOVA.LCK has other names (hard links), "
                                  "so it is some other file - remove it if no kova runs\n"))
          << r.err;
      EXPECT_EQ(snapshot(), before);
    }
  }
}

// A KOVA.LCK of mode 000 that nobody planted: a run of a third account can neither open nor lock
// it, and is refused rather than going on without a lock beside another run.
TEST(PlantedE2E, ALockFileThatCannotBeOpenedRefusesTheRun) {
  if (::geteuid() != 0) GTEST_SKIP() << "running as a second account takes root";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv";
  SharedDirectory shared;
  importedExample();
  const uid_t board = 4321;  // the account that runs kova: owns the board's files
  for (const char* name : {"KOVA.DAT", "NEWUSER2.1"}) ASSERT_EQ(::chown(name, board, board), 0);
  writeFile("KOVA.LCK", "");
  ASSERT_EQ(::chmod("KOVA.LCK", 0), 0);
  ASSERT_EQ(::chown("KOVA.LCK", nobody(), nogroup()), 0);
  const auto before = snapshot();
  for (const char* mode : {"/EDIT", "/MAINT", "/CONVERT"}) {
    SCOPED_TRACE(mode);
    RunResult r = runCaptured("/usr/bin/setpriv",
                              {"--reuid=" + std::to_string(board), "--regid=" + std::to_string(board), "--clear-groups", kKova, mode},
                              shared.dir.path());
    EXPECT_EQ(r.exitCode, 5) << r.out << r.err;
    EXPECT_TRUE(endsWith(r.err, "Runtime error 5: access denied (KOVA.LCK)\nKOVA.LCK is there but may not be opened, so "
                                "the run could not be kept from another's - remove it if no kova runs\n"))
        << r.err;
    EXPECT_EQ(snapshot(), before);
  }
}

// The board's account replaces KOVA.DAT in a shared sticky directory where KOVA.BAK belongs to
// nobody: the backup cannot take its name, so /MAINT says so before it replaces the file.
TEST(PlantedE2E, AKovaBakOfAnotherAccountIsSaidBeforeTheReplace) {
  if (::geteuid() != 0) GTEST_SKIP() << "running as a second account takes root";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv";
  SharedDirectory shared;
  importedExample();
  const uid_t board = 4321;
  for (const char* name : {"KOVA.DAT", "NEWUSER2.1"}) ASSERT_EQ(::chown(name, board, board), 0);
  writeFile("KOVA.BAK", "older backup");
  ASSERT_EQ(::chown("KOVA.BAK", nobody(), nogroup()), 0);
  writeFile("NEWUSER2.1", example().substr(0, example().find("<---New User--->", 10)));  // one user
  ASSERT_EQ(::chown("NEWUSER2.1", board, board), 0);
  RunResult r = runCaptured("/usr/bin/setpriv",
                            {"--reuid=" + std::to_string(board), "--regid=" + std::to_string(board), "--clear-groups", kKova, "/MAINT"},
                            shared.dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("\nKOVA.BAK could not be replaced (it belongs to nobody); the replaced KOVA.DAT is not kept\n"),
            std::string::npos)
      << r.out;
  // The note of the first import is not the board's to remove either: the operator is told.
  EXPECT_TRUE(endsWith(r.out, "1 users processed\nKOVA.MRG could not be removed (access denied): remove it by hand "
                              "before kova /MERGE, which would go by it\n"))
      << r.out;
  EXPECT_EQ(readFile("KOVA.DAT").size(), kRec);
  EXPECT_EQ(readFile("KOVA.BAK"), "older backup");
  EXPECT_EQ(listDir(), (std::vector<std::string>{"KOVA.BAK", "KOVA.DAT", "KOVA.MRG", "NEWUSER2.1"}));
}

// The temporary files a killed run left: the next run removes its own account's whose process
// has ended, and names another account's on standard error without touching it.
TEST(PlantedE2E, LeftoversOfDeadRunsAreRemovedAndOthersNamed) {
  ScratchDir dir;
  importedExample();
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);  // a process id that no longer runs
  const std::string ours = ".KOVA.DAT.tmp" + std::to_string(gone) + "-abcDEF";
  writeFile(ours, std::string(3 * kRec, 'x'));
  const bool asRoot = ::geteuid() == 0;
  const std::string theirs = ".KOVA.BAK.tmp" + std::to_string(gone) + "-XYZxyz";
  if (asRoot) {
    writeFile(theirs, "x");
    ASSERT_EQ(::chown(theirs.c_str(), nobody(), nogroup()), 0);
  }
  RunResult r = runCaptured(kKova, {"/MAINT"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_FALSE(fileExists(ours));
  if (asRoot) {
    EXPECT_TRUE(fileExists(theirs));
    EXPECT_EQ(r.err, "Left alone from other kova runs: " + theirs + " (of nobody)\n");
  } else {
    EXPECT_EQ(r.err, "");
  }
}

// Another account pre-creates every temporary name a run could have taken by its process id
// alone (".KOVA.DAT.tmp<pid>" and "-1" to "-99", for the next pids): the names kova makes carry
// random letters too, so the import still works and leaves the planted files alone.
TEST(PlantedE2E, PreCreatedTemporaryNamesDoNotStopTheImport) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting files of another account takes root";
  SharedDirectory shared;
  importedExample();
  long last = 0;
  std::ifstream("/proc/sys/kernel/ns_last_pid") >> last;
  std::vector<std::string> planted;
  for (long pid = last + 1; pid <= last + 20; ++pid) {
    for (int n = 0; n < 100; ++n) {
      // Built by appending: g++ 12 at -O3 warns falsely (-Wstringop-overflow) of "-" + std::string.
      std::string name = ".KOVA.DAT.tmp" + std::to_string(pid);
      if (n) name.append("-").append(std::to_string(n));
      writeFile(name, "planted");
      ASSERT_EQ(::chown(name.c_str(), nobody(), nogroup()), 0);
      planted.push_back(name);
    }
  }
  writeFile("NEWUSER2.1", example().substr(0, example().find("<---New User--->", 10)));  // one user
  RunResult r = runCaptured(kKova, {"/MAINT"}, shared.dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(readFile("KOVA.DAT").size(), kRec);
  for (const std::string& name : planted) ASSERT_EQ(readFile(name), "planted") << name;
  EXPECT_NE(r.err.find("(of nobody) and 1997 more\n"), std::string::npos) << r.err;
}

// ---------------------------------------------------------------------------------------------- two runs

TEST(LockE2E, WhileAnEditorRunsAnotherKovaIsRefusedAndChangesNothing) {
  ScratchDir dir;
  importedExample();
  PtySession editor(kKova, PtySession::Options{{"/EDIT"}, dir.path(), {}});
  ASSERT_TRUE(editor.waitForText("Press F1 for Help")) << editor.screenText();
  const std::string holder = "KOVA.DAT is in use by another kova (/EDIT, process " + std::to_string(editor.pid()) + ")\n";
  const auto before = snapshot();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"/EDIT"}, {"/MAINT"}, {"/CONVERT"}, {"/MAINT", "/HELP"}}) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    RunResult r = runCaptured(kKova, args, dir.path());
    EXPECT_EQ(r.exitCode, 32);
    EXPECT_EQ(r.err, holder);
    EXPECT_EQ(r.out.find("KOVA <options>"), std::string::npos) << "the remaining switches are not run";
    EXPECT_EQ(snapshot(), before);
  }
  // A second editor in a terminal of its own gets the same answer, after the terminal is back.
  PtySession second(kKova, PtySession::Options{{"/EDIT"}, dir.path(), {}});
  EXPECT_EQ(second.waitExit(), 32);
  EXPECT_NE(second.screenText().find(holder.substr(0, holder.size() - 1)), std::string::npos) << second.screenText();

  editor.sendKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(editor.waitForText("Save User Data (Y/N)?"));
  editor.send("n");
  EXPECT_EQ(editor.waitExit(), 0);
  RunResult after = runCaptured(kKova, {"/MAINT"}, dir.path());
  EXPECT_EQ(after.exitCode, 0) << "free again once the editor is gone: " << after.err;
  const std::vector<std::string> names = listDir();
  EXPECT_EQ(std::count(names.begin(), names.end(), "KOVA.LCK"), 0) << "the lock file went with the last run";
}

// ---------------------------------------------------------------------------------------------- the export

// Every way the export can fail leaves the directory byte for byte as before the run.
TEST(ExportE2E, EveryFailureLeavesTheDirectoryAsItWas) {
  struct Case {
    const char* what;
    int code;
    std::string err;
  } cases[] = {
      {"no KOVA.DAT", 2, "Runtime error 2: file not found (KOVA.DAT)\n"},
      {"a cut-off record", 100, "Runtime error 100: disk read error (KOVA.DAT)\n"},
      {"NEWUSER2.OLD present", 5,
       "Runtime error 5: access denied (NEWUSER2.OLD)\nNEWUSER2.OLD already exists - move it away first\n"},
      {"no NEWUSER2.1", 2, "Runtime error 2: file not found (NEWUSER2.1)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string dat = importedExample();
    const std::string what = c.what;
    if (what == "no KOVA.DAT") ::unlink("KOVA.DAT");
    if (what == "a cut-off record") writeFile("KOVA.DAT", dat + std::string(100, 'x'));
    if (what == "NEWUSER2.OLD present") writeFile("NEWUSER2.OLD", "older answers\r\n");
    if (what == "no NEWUSER2.1") ::unlink("NEWUSER2.1");
    const auto before = snapshot();
    RunResult r = runCaptured(kKova, {"/CONVERT"}, dir.path());
    EXPECT_EQ(r.exitCode, c.code);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(snapshot(), before);
  }
}

// A KOVA.DAT written by another program with line ends and a Ctrl-Z inside values: the export
// writes them as blanks and says so once per user, and the import that follows gets every user
// back, none out of step and none dropped.
TEST(ExportE2E, ControlCharactersInValuesGoOutAsBlanksAndEveryUserComesBack) {
  ScratchDir dir;
  std::string dat = importedExample();
  auto put = [&dat](std::size_t k, std::size_t at, const std::string& value) {
    dat[k * kRec + at] = static_cast<char>(value.size());
    dat.replace(k * kRec + at + 1, value.size(), value);
  };
  put(2, kAddressAt, "1 Line\r\nBreak St");
  put(2, kSuburbAt, "Cut\x1aoff");
  put(9, kAddressAt, "Lone\nfeed");
  writeFile("KOVA.DAT", dat);
  RunResult r = runCaptured(kKova, {"/CONVERT", "/MAINT"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\nUser 3: control characters in Address, Suburb written as blanks\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nUser 10: control characters in Address written as blanks\n"), std::string::npos) << r.out;
  EXPECT_TRUE(endsWith(r.out, "\n\n20 users processed\n")) << r.out;
  const std::string back = readFile("KOVA.DAT");
  ASSERT_EQ(back.size(), 20 * kRec);
  EXPECT_EQ(e2e::field(back, 2, kAddressAt), "1 Line  Break St");
  EXPECT_EQ(e2e::field(back, 2, kSuburbAt), "Cut off");
  EXPECT_EQ(e2e::field(back, 9, kAddressAt), "Lone feed");
  EXPECT_EQ(e2e::field(back, 19, kAddressAt), e2e::field(dat, 19, kAddressAt)) << "the last user in step";
}

// ---------------------------------------------------------------------------------------------- line ends, names

TEST(AnswerFileE2E, TheExampleWithLinuxLineEndsImportsTheSameUsers) {
  ScratchDir dir;
  const std::string crlf = importedExample();
  std::string lf = example();
  lf.erase(std::remove(lf.begin(), lf.end(), '\r'), lf.end());
  writeFile("NEWUSER2.1", lf);
  RunResult r = runCaptured(kKova, {"/MAINT"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(endsWith(r.out, "\n20 users processed\n")) << r.out;
  EXPECT_EQ(readFile("KOVA.DAT"), crlf);
}

// With both spellings in the directory, every mode takes the upper-case one.
TEST(AnswerFileE2E, BothSpellingsPresentEveryModeTakesTheUpperCaseOne) {
  ScratchDir dir;
  const std::string dat = importedExample();
  writeFile("kova.dat", "a stray file\n");
  writeFile("newuser2.1", "stray answers\r\n");
  RunResult r = runCaptured(kKova, {"/MAINT", "/CONVERT"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile("KOVA.DAT"), dat) << "the import read NEWUSER2.1 and wrote KOVA.DAT";
  EXPECT_EQ(readFile("NEWUSER2.OLD"), example()) << "the export kept NEWUSER2.1";
  EXPECT_TRUE(endsWith(r.out, "\n20 users saved to NEWUSER2.1\n")) << "and read KOVA.DAT: " << r.out;
  EXPECT_EQ(readFile("kova.dat"), "a stray file\n");
  EXPECT_EQ(readFile("newuser2.1"), "stray answers\r\n");
}

// ---------------------------------------------------------------------------------------------- messages

TEST(MessageE2E, EachReportSaysWhatIsWrong) {
  ScratchDir dir;
  {
    PtySession p(kKova, PtySession::Options{{"/EDIT"}, dir.path(), {}});
    EXPECT_EQ(p.waitExit(), 2);
    EXPECT_NE(p.screenText().find("Runtime error 2: file not found (KOVA.DAT)"), std::string::npos) << p.screenText();
    EXPECT_NE(p.screenText().find("Run KOVA /MAINT first"), std::string::npos) << p.screenText();
  }
  ASSERT_EQ(::mkdir("NEWUSER2.1", 0755), 0);
  RunResult r = runCaptured(kKova, {"/MAINT"}, dir.path());
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_TRUE(endsWith(r.out, "\nUnkown Error #5\nNEWUSER2.1 is a directory\n")) << r.out;
}

// A stop in the middle of a pass: its report starts on a line of its own, below the progress line.
TEST(MessageE2E, AStopReportIsNotGluedToTheProgressLine) {
  ScratchDir dir;
  const std::string dat = importedExample();
  writeFile("KOVA.DAT", dat + std::string(100, 'x'));
  PtySession p(kKova, PtySession::Options{{"/CONVERT"}, dir.path(), {}});
  EXPECT_EQ(p.waitExit(), 100);
  const std::string screen = p.screenText();
  const std::size_t at = screen.find("Runtime error 100: disk read error (KOVA.DAT)");
  ASSERT_NE(at, std::string::npos) << screen;
  EXPECT_TRUE(at == 0 || screen[at - 1] == '\n') << screen;
  EXPECT_NE(screen.find("Converting KOVA.DAT to NEWUSER2.1..."), std::string::npos) << screen;
}

}  // namespace
}  // namespace kova
