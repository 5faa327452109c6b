// Root in the board's own directory, beside the board's account and a stranger's, on the real
// binary: links, swapped directory parts and planted files of other accounts never turn a root
// run against the system; two exports never lose the old answers; standard descriptors that were
// closed never become kova's files. The accounts are ids of their own (no names), made by the
// test with setpriv; everything here takes root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "e2e_util.h"
#include "pty_harness.h"
#include "test_app.h"

namespace kova {
namespace {

using e2e::PtySession;
using e2e::RunResult;
using e2e::runCaptured;
using e2e::snapshot;
using testing::fileExists;
using testing::readFile;
using testing::ScratchDir;
using testing::writeFile;

const std::string kKova = KOVA_BINARY;
constexpr uid_t kBoard = 4321, kStranger = 4322;
constexpr gid_t kGroup = 4400;  // a group the stranger belongs to

std::string example() { return readFile(std::string(KOVA_SOURCE_DIR) + "/examples/NEWUSER2.1"); }

std::string account(uid_t id) { return "uid " + std::to_string(id); }

// Root's secret, in a directory only root may enter, and the board's directory beside it (the
// run's current directory), owned by the board with `mode`.
struct Machine {
  ScratchDir top;
  const std::string secret = top.path() + "/secret/shadow";
  const std::string board = top.path() + "/board";
  const std::string precious = "root's answers\r\n";
  explicit Machine(mode_t boardMode, uid_t boardOwner = kBoard, gid_t boardGroup = kBoard) {
    ::chmod(top.path().c_str(), 0755);
    ::mkdir("secret", 0700);
    writeFile("secret/shadow", precious);
    ::chmod("secret/shadow", 0600);
    ::mkdir("board", 0755);
    ::chown("board", boardOwner, boardGroup);
    ::chmod("board", boardMode);
    ::chdir("board");
  }
  ~Machine() { ::chdir(top.path().c_str()); }
  static void link(const std::string& name, const std::string& target, uid_t owner) {
    ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0) << name;
    ASSERT_EQ(::lchown(name.c_str(), owner, owner), 0) << name;
  }
  static void file(const std::string& name, const std::string& bytes, mode_t mode, uid_t owner) {
    writeFile(name, bytes);
    ASSERT_EQ(::chown(name.c_str(), owner, owner), 0) << name;
    ASSERT_EQ(::chmod(name.c_str(), mode), 0) << name;
  }
  RunResult run(const std::vector<std::string>& args) const { return runCaptured(kKova, args, board); }
};

bool rootOnly() { return ::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) == 0; }
#define NEEDS_ROOT() \
  if (!rootOnly()) GTEST_SKIP() << "runs beside other accounts: takes root and setpriv"

// The board account (or a member of the directory's group) makes KOVA.DAT a link to a file only
// root may read, in a root-only directory; root's /MAINT from cron, or a report, runs there. The
// run ends with 5 and one line naming the link, its owner and its target's owner; the root-only
// file is neither read nor replaced, and nothing is made beside either.
TEST(AccountsE2E, ALinkOfTheBoardNeverLeadsARootRunToRootsOwnFile) {
  NEEDS_ROOT();
  struct Case {
    const char* what;
    mode_t mode;
    uid_t owner;
    gid_t group;
    uid_t linker;
  } cases[] = {
      {"the board's 0755 directory", 0755, kBoard, kBoard, kBoard},
      {"the board's 1777 directory", 01777, kBoard, kBoard, kBoard},
      {"a 2775 directory, the link of a group member", 02775, 0, kGroup, kStranger},
  };
  for (const Case& c : cases) {
    for (const char* mode : {"/MAINT", "/CSV", "/CONVERT"}) {
      SCOPED_TRACE(std::string(c.what) + " " + mode);
      Machine m(c.mode, c.owner, c.group);
      Machine::file("NEWUSER2.1", example(), 0644, c.owner);
      Machine::link("KOVA.DAT", m.secret, c.linker);
      const auto before = snapshot();
      RunResult r = m.run({mode});
      EXPECT_EQ(r.exitCode, 5) << r.out << r.err;
      EXPECT_NE(r.err.find("KOVA.DAT is a symbolic link of " + account(c.linker) + " to a file of root (uid 0)"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(r.out.find("root's answers"), std::string::npos) << "nothing of the secret is shown";
      EXPECT_EQ(readFile(m.secret), m.precious);
      EXPECT_EQ(snapshot(), before) << "no KOVA.LCK, KOVA.BAK or anything else made";
      struct stat st {};
      ASSERT_EQ(::stat((m.top.path() + "/secret").c_str(), &st), 0);
      EXPECT_EQ(st.st_nlink, 2u) << "nothing made in the secret directory";
    }
  }
}

// The board's own link to its own file (a KOVA.DAT kept in a subdirectory) is followed as
// before: root's /MAINT replaces the file it leads to, which stays the board's, mode and all.
TEST(AccountsE2E, TheBoardsOwnLinkToItsOwnFileIsStillFollowed) {
  NEEDS_ROOT();
  Machine m(0755);
  Machine::file("NEWUSER2.1", example(), 0640, kBoard);
  ASSERT_EQ(::mkdir("data", 0750), 0);
  ASSERT_EQ(::chown("data", kBoard, kBoard), 0);
  Machine::file("data/KOVA.DAT", "", 0660, kBoard);
  Machine::link("KOVA.DAT", "data/KOVA.DAT", kBoard);
  RunResult r = m.run({"/MAINT"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  struct stat st {};
  ASSERT_EQ(::lstat("KOVA.DAT", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
  ASSERT_EQ(::stat("data/KOVA.DAT", &st), 0);
  EXPECT_GT(st.st_size, 0);
  EXPECT_EQ(st.st_size % 545, 0);
  EXPECT_EQ(st.st_uid, kBoard);
  EXPECT_EQ(st.st_gid, kBoard);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  EXPECT_FALSE(fileExists("data/KOVA.LCK")) << "the lock beside the file went with the run";
}

// Root's own relative link KOVA.DAT -> data/KOVA.DAT in a shared sticky directory, data not
// there: a stranger makes data a link to a directory of its own holding a KOVA.DAT link to
// root's file. The directory part is judged as any link: not followed, nothing replaced.
TEST(AccountsE2E, AStrangersLinkInADirectoryPartIsNotFollowed) {
  NEEDS_ROOT();
  Machine m(01777, 0, 0);
  Machine::file("NEWUSER2.1", example(), 0600, 0);
  Machine::link("KOVA.DAT", "data/KOVA.DAT", 0);
  const std::string drop = m.top.path() + "/drop";
  ASSERT_EQ(::mkdir(drop.c_str(), 0755), 0);
  ASSERT_EQ(::chown(drop.c_str(), kStranger, kStranger), 0);
  Machine::link(drop + "/KOVA.DAT", m.secret, kStranger);
  Machine::link("data", drop, kStranger);
  const auto before = snapshot();
  RunResult r = m.run({"/MAINT"});
  EXPECT_EQ(r.exitCode, 5) << r.out << r.err;
  EXPECT_NE(r.err.find("data is a symbolic link of " + account(kStranger) + " to a directory of " + account(kStranger) +
                       " in a sticky directory that everybody may write in"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(readFile(m.secret), m.precious);
  EXPECT_EQ(snapshot(), before);
}

// In a shared sticky directory a stranger makes an empty mode-666 KOVA.DAT (or NEWUSER2.1) to
// receive root's answers. Root's /MAINT from a 0600 NEWUSER2.1, and root's /CONVERT, refuse to
// write into a file of neither root nor the directory's owner: 5, the file stays empty.
TEST(AccountsE2E, AFilePlantedToReceiveRootsAnswersIsNotWritten) {
  NEEDS_ROOT();
  for (const char* planted : {"KOVA.DAT", "NEWUSER2.1"}) {
    SCOPED_TRACE(planted);
    Machine m(01777, 0, 0);
    const bool dat = std::string(planted) == "KOVA.DAT";
    if (dat) {
      Machine::file("NEWUSER2.1", example(), 0600, 0);
    } else {
      Machine::file("NEWUSER2.1", example(), 0600, 0);
      ASSERT_EQ(m.run({"/MAINT"}).exitCode, 0);
      ::unlink("KOVA.BAK");
      ::unlink("NEWUSER2.1");
    }
    Machine::file(planted, "", 0666, kStranger);
    const auto before = snapshot();
    RunResult r = m.run({dat ? "/MAINT" : "/CONVERT"});
    EXPECT_EQ(r.exitCode, 5) << r.out << r.err;
    EXPECT_NE(r.err.find(std::string(planted) + " belongs to " + account(kStranger) +
                         " in a sticky directory that other accounts may write in"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(readFile(planted), "");
    EXPECT_EQ(snapshot(), before);
  }
}

// A KOVA.DAT that root's /MAINT makes where none was takes owner, group and mode of the answers it
// is built from: the board's 0600 NEWUSER2.1 gives the board a 0600 KOVA.DAT, not a root-owned
// file every account may read.
TEST(AccountsE2E, ANewUserFileTakesOwnerGroupAndModeOfItsAnswers) {
  NEEDS_ROOT();
  Machine m(0755);
  Machine::file("NEWUSER2.1", example(), 0600, kBoard);
  RunResult r = m.run({"/MAINT"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  struct stat st {};
  ASSERT_EQ(::stat("KOVA.DAT", &st), 0);
  EXPECT_EQ(st.st_uid, kBoard);
  EXPECT_EQ(st.st_gid, kBoard);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // And the board can go on with it under its own account.
  RunResult asBoard = runCaptured("/usr/bin/setpriv",
                                  {"--reuid=" + std::to_string(kBoard), "--regid=" + std::to_string(kBoard),
                                   "--clear-groups", kKova, "/CHECK"},
                                  m.board);
  EXPECT_EQ(asBoard.exitCode, 0) << asBoard.out << asBoard.err;
}

// Two exports at once: the first is held right after it kept the old answers as NEWUSER2.OLD (a
// delay put on its link call); the second, started meanwhile, is refused with 32 and changes
// nothing; the first ends well and the old answers are in NEWUSER2.OLD.
TEST(AccountsE2E, TwoExportsNeverLoseTheOldAnswers) {
  NEEDS_ROOT();
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "holds a run at a call with strace";
  Machine m(0755, 0, 0);
  Machine::file("NEWUSER2.1", example(), 0644, 0);
  ASSERT_EQ(m.run({"/MAINT"}).exitCode, 0);
  ::unlink("KOVA.BAK");
  const std::string old = readFile("NEWUSER2.1");
  const std::string cmd = "/usr/bin/strace -f -o /dev/null -e inject=linkat:delay_exit=3000000 " + kKova +
                          " /CONVERT > first.out 2>&1; echo $? > first.rc";
  std::thread first([&] { std::system(("cd " + m.board + " && " + cmd).c_str()); });
  // Wait for the first run to hold the lock and its backup.
  for (int i = 0; i < 200 && !fileExists("NEWUSER2.OLD"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fileExists("NEWUSER2.OLD"));
  RunResult second = m.run({"/CONVERT"});
  first.join();
  EXPECT_EQ(second.exitCode, 32) << second.out << second.err;
  EXPECT_NE(second.err.find("KOVA.DAT is in use by another kova (/CONVERT, process "), std::string::npos) << second.err;
  EXPECT_EQ(readFile("first.rc"), "0\n") << readFile("first.out");
  EXPECT_EQ(readFile("NEWUSER2.OLD"), old);
}

// Started with standard error (or output, or input) closed, kova opens them on /dev/null first:
// no lock file or user file of its own becomes descriptor 2 and takes the error lines.
TEST(AccountsE2E, ClosedStandardDescriptorsAreOpenedOnDevNull) {
  ScratchDir dir;
  writeFile("NEWUSER2.1", example());
  ASSERT_EQ(runCaptured(kKova, {"/MAINT"}, dir.path()).exitCode, 0);
  PtySession::Options o;
  o.args = {"-c", "exec \"$0\" /EDIT 2>&-", kKova};
  o.cwd = dir.path();
  PtySession p("/bin/sh", o);
  ASSERT_TRUE(p.waitForText("Testa Caller", 10000)) << p.screenText();
  char target[256] = {};
  const std::string fd2 = "/proc/" + std::to_string(p.pid()) + "/fd/2";
  ASSERT_GT(::readlink(fd2.c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "/dev/null");
  EXPECT_TRUE(fileExists("KOVA.LCK"));
  p.sendKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(p.waitForText("Save User Data (Y/N)? ")) << p.screenText();
  p.send("n");
  EXPECT_EQ(p.waitExit(), 0) << p.screenText();

  // A report into a closed standard output goes nowhere and ends well, the files untouched.
  const auto before = snapshot();
  RunResult r = runCaptured("/bin/sh", {"-c", "exec \"$0\" /CSV >&-", kKova}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace kova
