// The file layer: names whatever their case, record and text reading, and the replacing write with
// every one of its failure branches, made to happen through the in-memory file system.
#include "platform/files/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "memory_file_system.h"
#include "platform/signals.h"
#include "test_app.h"
#include "pretend_signal.h"

namespace kova {
namespace {

using Op = FileSystem::Op;
using testing::fileExists;
using testing::listDir;
using testing::readFile;
using testing::ScratchDir;
using testing::writeFile;

// The run-time stop a call ends with: its number, its file and its hint; code 0 when it returned.
struct Stop {
  int code = 0;
  std::string file, hint;
};
Stop stopOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const RunError& e) {
    return Stop{e.code(), e.file(), e.hint()};
  }
  return {};
}

std::string printable(const std::string& s) {
  std::string r;
  for (unsigned char c : s) {
    if (c == '\r') r += "\\r";
    else if (c == '\n') r += "\\n";
    else if (c < 32 || c > 126) r += "\\x" + std::to_string(c);
    else r.push_back(static_cast<char>(c));
  }
  return r;
}

// ---------------------------------------------------------------------------------------------- names

TEST(ResolveName, UpperCaseSpellingFirstThenFirstInNameOrder) {
  struct Case {
    std::vector<std::string> present;
    std::string asked, want;
  } cases[] = {
      {{}, "kova.dat", "KOVA.DAT"},                               // a new file gets the upper-case name
      {{"kova.dat"}, "KOVA.DAT", "kova.dat"},
      {{"kova.dat", "KOVA.DAT"}, "kova.dat", "KOVA.DAT"},         // the upper-case spelling wins
      {{"kova.dat", "Kova.Dat", "kOVA.DAT"}, "KOVA.DAT", "Kova.Dat"},  // else the first by byte order
      {{"newuser2.old", "NewUser2.Old"}, "newuser2.old", "NewUser2.Old"},
      {{"KOVA.DA"}, "kova.dat", "KOVA.DAT"},
  };
  for (const auto& c : cases) {
    MemoryFileSystem fs;
    for (const auto& n : c.present) fs.addFile(n, "x");
    EXPECT_EQ(resolveName(fs, c.asked), c.want) << c.present.size() << " names, asked " << c.asked;
  }
  MemoryFileSystem fs;
  fs.addDirectory("data");
  fs.addFile("data/kova.dat", "x");
  EXPECT_EQ(resolveName(fs, "data/KOVA.DAT"), "data/kova.dat");  // the directory part is kept
}

TEST(ResolveName, OnTheRealDisk) {
  ScratchDir dir;
  EXPECT_EQ(resolveName("kova.dat"), "KOVA.DAT");
  writeFile("Kova.Dat", "x");
  EXPECT_EQ(resolveName("kova.dat"), "Kova.Dat");
  writeFile("KOVA.DAT", "y");
  EXPECT_EQ(resolveName("kova.dat"), "KOVA.DAT");
}

TEST(FollowLinks, ToTheEndOfAChain) {
  MemoryFileSystem fs;
  fs.addDirectory("data");
  fs.addFile("data/users.bin", "x");
  fs.addSymlink("data/L2", "users.bin");  // relative to the link's own directory
  fs.addSymlink("KOVA.DAT", "data/L2");
  fs.addSymlink("DANGLING", "gone");
  fs.addSymlink("LOOP1", "LOOP2");
  fs.addSymlink("LOOP2", "LOOP1");
  std::string final;
  EXPECT_EQ(followLinks(fs, "KOVA.DAT", final), 0);
  EXPECT_EQ(final, "data/users.bin");
  EXPECT_EQ(followLinks(fs, "DANGLING", final), ENOENT);
  EXPECT_EQ(final, "gone");
  EXPECT_EQ(followLinks(fs, "LOOP1", final), ELOOP);
}

// Every way a name is read or replaced takes the kernel's rule for links in a shared sticky
// directory: another account's link there is refused (5, naming the link and its owner) and the
// file it points to is neither read nor touched; a link of our own is followed as anywhere.
TEST(FollowLinks, InASharedStickyDirectoryAPlantedLinkIsNeitherReadNorReplaced) {
  const std::string why = "NAME is a symbolic link of nobody (uid 65534) to a file of root (uid 0) in a sticky directory "
                          "that everybody may write in; only links of root (uid 0) or of the directory's owner are "
                          "followed there";
  for (std::uint32_t linkOwner : {65534u, 0u}) {
    MemoryFileSystem fs;
    fs.setMode(".", 01777);
    fs.addDirectory("root-only");
    fs.addFile("root-only/precious", std::string(545, 's'), 0600, 0, 0);
    for (const char* name : {"KOVA.DAT", "NEWUSER2.1"}) {
      fs.addSymlink(name, "root-only/precious");
      fs.setOwner(name, linkOwner, linkOwner);
    }
    const bool planted = linkOwner != 0;
    SCOPED_TRACE(planted ? "planted by nobody" : "our own link");
    Stop read = stopOf([&] { RecordReader r(fs, "KOVA.DAT"); });
    TextReader text(fs);
    const int textOpen = text.open("newuser2.1");
    Stop replace = stopOf([&] {
      ReplacingWriter w(fs, "KOVA.DAT");
      w.write("x", 1);
      w.commit();
    });
    if (planted) {
      EXPECT_EQ(read.code, 5);
      EXPECT_EQ(read.hint, std::regex_replace(why, std::regex("NAME"), "KOVA.DAT"));
      EXPECT_EQ(textOpen, 5);
      EXPECT_EQ(text.problem(), std::regex_replace(why, std::regex("NAME"), "NEWUSER2.1"));
      EXPECT_EQ(replace.code, 5);
      EXPECT_EQ(replace.hint, read.hint);
      EXPECT_EQ(fs.contents("root-only/precious"), std::string(545, 's'));
    } else {
      EXPECT_EQ(read.code, 0);
      EXPECT_EQ(textOpen, 0);
      EXPECT_EQ(replace.code, 0);
      EXPECT_EQ(fs.contents("root-only/precious"), "x");
    }
    text.close();
    EXPECT_EQ(fs.names(), (std::vector<std::string>{"KOVA.DAT", "NEWUSER2.1", "root-only"}));
  }
}

TEST(FileIdentity, ChangesWithAReplaceOrAWriteInPlace) {
  MemoryFileSystem fs;
  EXPECT_FALSE(fileIdentity(fs, "KOVA.DAT").has_value());
  fs.addFile("kova.dat", "old");
  const auto first = fileIdentity(fs, "KOVA.DAT");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(fileIdentity(fs, "KOVA.DAT"), first);
  ReplacingWriter w(fs, "KOVA.DAT");
  w.write("new", 3);
  w.commit();
  const auto second = fileIdentity(fs, "KOVA.DAT");
  EXPECT_NE(second, first);
  EXPECT_EQ(second, w.committedIdentity());  // what a save remembers is what a later look finds
  int fd = -1;
  ASSERT_EQ(fs.open("kova.dat", O_WRONLY, 0, fd), 0);
  std::size_t put = 0;
  ASSERT_EQ(fs.write(fd, "X", 1, put), 0);
  fs.close(fd);
  EXPECT_NE(fileIdentity(fs, "KOVA.DAT"), second);
}

// ---------------------------------------------------------------------------------------------- RecordReader

TEST(RecordReader, ReadsRecordsAndReportsACutOffPiece) {
  MemoryFileSystem fs;
  fs.addFile("KOVA.DAT", std::string(10, 'a') + std::string(3, 'b'));
  RecordReader r(fs, "kova.dat");
  char buf[10];
  EXPECT_FALSE(r.eof());
  r.read(buf, 10);
  EXPECT_EQ(std::string(buf, 10), std::string(10, 'a'));
  EXPECT_FALSE(r.eof());  // three bytes are still "more to read"
  EXPECT_EQ(stopOf([&] { r.read(buf, 10); }).code, 100);
}

TEST(RecordReader, OpenAndReadFailures) {
  struct Case {
    const char* what;
    std::function<void(MemoryFileSystem&)> setUp;
    int code;
    std::string hint;
  } cases[] = {
      {"missing", [](MemoryFileSystem&) {}, 2, ""},
      {"a directory", [](MemoryFileSystem& fs) { fs.addDirectory("KOVA.DAT"); }, 5, "KOVA.DAT is a directory"},
      {"a dangling link", [](MemoryFileSystem& fs) { fs.addSymlink("KOVA.DAT", "gone.dat"); }, 2,
       "KOVA.DAT is a symbolic link to the missing gone.dat"},
      {"denied", [](MemoryFileSystem& fs) { fs.addFile("KOVA.DAT", "x"), fs.failAt(Op::Open, 1, EACCES); }, 5, ""},
      {"a failed read", [](MemoryFileSystem& fs) { fs.addFile("KOVA.DAT", "xx"), fs.failAt(Op::Read, 1, EIO); }, 100, ""},
  };
  for (const auto& c : cases) {
    MemoryFileSystem fs;
    c.setUp(fs);
    Stop s = stopOf([&] {
      RecordReader r(fs, "kova.dat");
      char buf[2];
      r.read(buf, 2);
    });
    EXPECT_EQ(s.code, c.code) << c.what;
    EXPECT_EQ(s.file, "KOVA.DAT") << c.what;
    EXPECT_EQ(s.hint, c.hint) << c.what;
    EXPECT_EQ(fs.openFiles(), 0) << c.what;
  }
}

TEST(RecordReader, AnInterruptedReadGoesOnUnlessASignalIsWaiting) {
  MemoryFileSystem fs;
  fs.addFile("KOVA.DAT", "abcd");
  fs.failAt(Op::Read, 1, EINTR);
  RecordReader r(fs, "KOVA.DAT");
  char buf[4];
  r.read(buf, 4);  // a stray interruption: the read is made again
  EXPECT_EQ(std::string(buf, 4), "abcd");

  fs.failAt(Op::Read, 1, EINTR);
  RecordReader again(fs, "KOVA.DAT");
  raiseForTest(SIGTERM);
  EXPECT_THROW(again.read(buf, 4), Interrupted);
  raiseForTest(0);
}

TEST(RecordReader, OnTheRealDiskPathErrors) {
  ScratchDir dir;
  EXPECT_EQ(stopOf([] { RecordReader r("nodir/x.dat"); }).code, 2);
  writeFile("PLAIN", "x");
  EXPECT_EQ(stopOf([] { RecordReader r("PLAIN/X.DAT"); }).code, 3);
}

// ---------------------------------------------------------------------------------------------- ReplacingWriter

// A user file that belongs to the board's account, and the writer that replaces it.
struct ReplaceFixture {
  MemoryFileSystem fs;
  ReplaceFixture() { fs.addFile("KOVA.DAT", "old", 0640, 65534, 65533); }
};

TEST(ReplacingWriter, OldFileStaysUntilCommitThenTheNewOneKeepsModeOwnerAndGroup) {
  ReplaceFixture f;
  {
    ReplacingWriter w(f.fs, "kova.dat");
    w.write("new bytes", 9);
    EXPECT_EQ(f.fs.contents("KOVA.DAT"), "old");
    EXPECT_EQ(f.fs.names().size(), 2u);  // the temporary file sits beside it
  }  // destroyed without commit
  EXPECT_EQ(f.fs.contents("KOVA.DAT"), "old");
  EXPECT_EQ(f.fs.names(), std::vector<std::string>{"KOVA.DAT"});

  ReplacingWriter w(f.fs, "kova.dat");
  w.write("new bytes", 9);
  w.commit();
  EXPECT_EQ(f.fs.contents("KOVA.DAT"), "new bytes");
  EXPECT_EQ(f.fs.names(), std::vector<std::string>{"KOVA.DAT"});
  const FileInfo i = f.fs.info("KOVA.DAT");
  EXPECT_EQ(i.mode, 0640u);
  EXPECT_EQ(i.uid, 65534u);
  EXPECT_EQ(i.gid, 65533u);
  EXPECT_EQ(f.fs.openFiles(), 0);
}

TEST(ReplacingWriter, WithoutTheRightToGiveFilesAwayTheModeIsStillKept) {
  ReplaceFixture f;
  f.fs.privileged = false;
  f.fs.uid = 1000;
  f.fs.gid = 1000;
  f.fs.setOwner(".", 1000, 1000);
  f.fs.addFile("KOVA.DAT", "old", 0664, 1000, 65533);  // ours, but in a group we are not in
  ReplacingWriter w(f.fs, "KOVA.DAT");
  w.commit();
  const FileInfo i = f.fs.info("KOVA.DAT");
  EXPECT_EQ(i.mode, 0664u);
  EXPECT_EQ(i.uid, 1000u);
  EXPECT_EQ(i.gid, 1000u);
}

// A board file of another account in one of our groups: the owner cannot be given away, but the
// group can, so the board's account can still write the new file.
TEST(ReplacingWriter, WithoutTheRightToGiveFilesAwayTheGroupIsStillKept) {
  ReplaceFixture f;
  f.fs.privileged = false;
  f.fs.uid = 1000;
  f.fs.gid = 1000;
  f.fs.otherGroups = {50};
  f.fs.setOwner(".", 1000, 50);
  f.fs.addFile("KOVA.DAT", "old", 0664, 2000, 50);
  ReplacingWriter w(f.fs, "KOVA.DAT");
  w.commit();
  const FileInfo i = f.fs.info("KOVA.DAT");
  EXPECT_EQ(i.mode, 0664u);
  EXPECT_EQ(i.uid, 1000u);
  EXPECT_EQ(i.gid, 50u);
}

TEST(ReplacingWriter, ANewFileGetsTheUpperCaseNameAndTheUsualMode) {
  MemoryFileSystem fs;
  fs.umask = 027;
  ReplacingWriter w(fs, "kova.dat");
  EXPECT_FALSE(w.replacesAFile());
  w.commit();
  EXPECT_EQ(fs.names(), std::vector<std::string>{"KOVA.DAT"});
  EXPECT_EQ(fs.info("KOVA.DAT").mode, 0640u);
}

// Every way the replace can fail: the old file stays as it was, no temporary file is left, nothing
// stays open, and the stop carries the DOS number of the failure and the file's name.
TEST(ReplacingWriter, EveryFailureLeavesTheOldFileAndNoTemporaryFile) {
  struct Case {
    Op op;
    int nth, err, code;
  } cases[] = {
      {Op::Open, 1, EACCES, 5},    {Op::Open, 1, ENOSPC, 101}, {Op::Open, 1, EMFILE, 4},
      {Op::Fchown, 1, EIO, 101},   {Op::Fchmod, 1, EPERM, 5},  {Op::Write, 1, ENOSPC, 101},
      {Op::Write, 1, EFBIG, 101},  {Op::Write, 1, EIO, 101},   {Op::Write, 2, EDQUOT, 101},
      {Op::Fsync, 1, EIO, 101},    {Op::Fsync, 1, ENOSPC, 101}, {Op::Close, 1, EIO, 101},
      {Op::Rename, 1, EACCES, 5},  {Op::Rename, 1, EIO, 101},  {Op::Rename, 1, EBUSY, 5},
      {Op::MayWrite, 1, EACCES, 5}, {Op::Fstat, 2, EIO, 101},
      {Op::Lstat, 1, EIO, 101},  // the walk's look at the name
      {Op::OpenDirectory, 1, EIO, 101}, {Op::OpenDirectory, 1, EMFILE, 4},
  };
  const std::string records(3 * 65536 + 100, 'r');  // more than one buffer: a write before commit
  for (const auto& c : cases) {
    ReplaceFixture f;
    f.fs.failAt(c.op, c.nth, c.err);
    Stop s = stopOf([&] {
      ReplacingWriter w(f.fs, "KOVA.DAT");
      w.write(records.data(), records.size());
      w.commit();
    });
    const std::string what = "call " + std::to_string(static_cast<int>(c.op)) + " #" + std::to_string(c.nth) +
                             " errno " + std::to_string(c.err);
    EXPECT_EQ(s.code, c.code) << what;
    EXPECT_EQ(s.file, "KOVA.DAT") << what;
    EXPECT_TRUE(f.fs.contents("KOVA.DAT") == "old") << what;
    EXPECT_EQ(f.fs.names(), std::vector<std::string>{"KOVA.DAT"}) << what;
    EXPECT_EQ(f.fs.openFiles(), 0) << what;
  }
}

// The temporary name carries the process id and six letters nobody can foresee; names planted
// in advance are passed over, each try with new letters, and never written into.
TEST(ReplacingWriter, TemporaryNamesCannotBeForeseenAndTakenOnesArePassedOver) {
  ReplaceFixture f;
  f.fs.randomNumbers = {7};
  std::string first;
  {
    ReplacingWriter w(f.fs, "KOVA.DAT");
    first = w.tempPath();
  }
  EXPECT_TRUE(std::regex_match(first, std::regex(R"(\.KOVA\.DAT\.tmp4242-[A-Za-z0-9]{6})"))) << first;
  f.fs.randomNumbers = {8};
  EXPECT_NE(ReplacingWriter(f.fs, "KOVA.DAT").tempPath(), first);

  // Every name the next three tries would take is there already: the fourth is free.
  std::vector<std::string> planted;
  for (std::uint64_t n : {1, 2, 3}) {
    f.fs.randomNumbers = {n};
    planted.push_back(ReplacingWriter(f.fs, "KOVA.DAT").tempPath());
  }
  for (const std::string& p : planted) f.fs.addFile(p, "planted", 0644, 65534, 65534);
  f.fs.randomNumbers = {1, 2, 3, 4};
  ReplacingWriter w(f.fs, "KOVA.DAT");
  w.write("new", 3);
  w.commit();
  EXPECT_EQ(f.fs.contents("KOVA.DAT"), "new");
  for (const std::string& p : planted) EXPECT_EQ(f.fs.contents(p), "planted") << p;

  // Only when a hundred tries in a row find their names taken does the replace give up.
  f.fs.randomNumbers.assign(100, 1);
  EXPECT_EQ(stopOf([&] { ReplacingWriter again(f.fs, "KOVA.DAT"); }).code, 5);
  EXPECT_EQ(f.fs.contents("KOVA.DAT"), "new");
}

TEST(ReplacingWriter, AFileSystemThatCannotFlushLosesNothing) {
  for (int err : {EINVAL, EROFS}) {
    ReplaceFixture f;
    f.fs.failAt(Op::Fsync, 1, err);
    ReplacingWriter w(f.fs, "KOVA.DAT");
    w.write("new", 3);
    w.commit();
    EXPECT_EQ(f.fs.contents("KOVA.DAT"), "new");
  }
}

// Thousands of records cost a handful of writes, not one each.
TEST(ReplacingWriter, WritesInBigPieces) {
  ReplaceFixture f;
  ReplacingWriter w(f.fs, "KOVA.DAT");
  const std::string record(545, 'u');
  for (int i = 0; i < 2000; ++i) w.write(record.data(), record.size());
  w.commit();
  EXPECT_EQ(f.fs.contents("KOVA.DAT").size(), 2000u * 545u);
  EXPECT_LE(f.fs.calls(Op::Write), static_cast<int>(2000u * 545u / 65536u) + 1);
}

TEST(ReplacingWriter, FollowsAChainOfLinksAndRefusesOneThatEndsNowhere) {
  MemoryFileSystem fs;
  fs.addDirectory("data");
  fs.addFile("data/users.bin", "old", 0600);
  fs.addSymlink("data/L2", "users.bin");
  fs.addSymlink("KOVA.DAT", "data/L2");
  ReplacingWriter w(fs, "kova.dat");
  w.write("fresh", 5);
  w.commit();
  EXPECT_EQ(fs.info("KOVA.DAT").kind, FileInfo::Kind::SymbolicLink);
  EXPECT_EQ(fs.info("data/L2").kind, FileInfo::Kind::SymbolicLink);
  EXPECT_EQ(fs.contents("data/users.bin"), "fresh");
  EXPECT_EQ(fs.info("data/users.bin").mode, 0600u);
  EXPECT_EQ(fs.names("data"), (std::vector<std::string>{"L2", "users.bin"}));

  MemoryFileSystem dangling;
  dangling.addSymlink("KOVA.DAT", "elsewhere/users.bin");
  Stop s = stopOf([&] { ReplacingWriter x(dangling, "KOVA.DAT"); });
  EXPECT_EQ(s.code, 2);
  EXPECT_EQ(s.hint, "KOVA.DAT is a symbolic link to the missing elsewhere/users.bin");
  EXPECT_EQ(dangling.names(), std::vector<std::string>{"KOVA.DAT"});
}

TEST(ReplacingWriter, RefusesAnythingButARegularFile) {
  struct Case {
    FileInfo::Kind kind;
    std::string hint;
  } cases[] = {
      {FileInfo::Kind::Directory, "KOVA.DAT is a directory"},
      {FileInfo::Kind::CharacterDevice, "KOVA.DAT is a character device, not a regular file"},
      {FileInfo::Kind::BlockDevice, "KOVA.DAT is a block device, not a regular file"},
      {FileInfo::Kind::Fifo, "KOVA.DAT is a FIFO, not a regular file"},
      {FileInfo::Kind::Socket, "KOVA.DAT is a socket, not a regular file"},
  };
  for (const auto& c : cases) {
    for (bool throughALink : {false, true}) {
      MemoryFileSystem fs;
      if (c.kind == FileInfo::Kind::Directory) fs.addDirectory("node");
      else fs.addSpecial("node", c.kind);
      if (throughALink) fs.addSymlink("KOVA.DAT", "node");
      else fs.rename("node", "KOVA.DAT");
      const auto before = fs.names();
      Stop s = stopOf([&] { ReplacingWriter w(fs, "KOVA.DAT"); });
      EXPECT_EQ(s.code, 5) << c.hint;
      EXPECT_EQ(s.hint, c.hint) << c.hint;
      EXPECT_EQ(fs.names(), before) << c.hint;
    }
  }
}

TEST(ReplacingWriter, ANameThatMustBeNewIsNeverFollowed) {
  MemoryFileSystem fs;
  fs.addFile("victim", "precious");
  fs.addSymlink("KOVA.SAV", "victim");
  const ReplaceOptions mustBeNew = ReplaceOptions().mustBeNew();
  Stop s = stopOf([&] { ReplacingWriter w(fs, "KOVA.SAV", mustBeNew); });
  EXPECT_EQ(s.code, 5);
  EXPECT_EQ(s.hint, "KOVA.SAV already exists");
  EXPECT_EQ(fs.contents("victim"), "precious");

  // Planted between the start and the commit: the rename refuses to replace it.
  MemoryFileSystem late;
  late.addFile("victim", "precious");
  s = stopOf([&] {
    ReplacingWriter w(late, "KOVA.SAV", mustBeNew);
    w.write("copy", 4);
    late.addSymlink("KOVA.SAV", "victim");
    w.commit();
  });
  EXPECT_EQ(s.code, 5);
  EXPECT_EQ(late.contents("victim"), "precious");
  EXPECT_EQ(late.names(), (std::vector<std::string>{"KOVA.SAV", "victim"}));
}

TEST(ReplacingWriter, TakesTheAttributesOfANamedFile) {
  MemoryFileSystem fs;
  fs.addFile("KOVA.DAT", "users", 0600, 65534, 65533);
  ReplacingWriter w(fs, "KOVA.SAV", ReplaceOptions().mustBeNew().takingAttributesOf("kova.dat"));
  w.commit();
  const FileInfo i = fs.info("KOVA.SAV");
  EXPECT_EQ(i.mode, 0600u);
  EXPECT_EQ(i.uid, 65534u);
  EXPECT_EQ(i.gid, 65533u);
}

TEST(ReplacingWriter, KeepsTheOldFileAsABackupReplacingAnOlderOne) {
  for (bool hardLinks : {true, false}) {
    SCOPED_TRACE(hardLinks ? "hard link" : "copy");
    ReplaceFixture f;
    f.fs.hardLinksWork = hardLinks;
    f.fs.addFile("KOVA.BAK", "older backup");
    const FileInfo old = f.fs.info("KOVA.DAT");
    ReplacingWriter w(f.fs, "KOVA.DAT", ReplaceOptions().keepingBackupAs("KOVA.BAK"));
    w.write("new", 3);
    w.commit();
    EXPECT_EQ(f.fs.contents("KOVA.DAT"), "new");
    EXPECT_EQ(f.fs.contents("KOVA.BAK"), "old");
    const FileInfo bak = f.fs.info("KOVA.BAK");
    EXPECT_EQ(bak.inode == old.inode, hardLinks);
    EXPECT_EQ(bak.mode, 0640u);
    EXPECT_EQ(bak.uid, 65534u);
    EXPECT_EQ(f.fs.names(), (std::vector<std::string>{"KOVA.BAK", "KOVA.DAT"}));
    EXPECT_EQ(f.fs.openFiles(), 0);
  }
}

// A replace that fails at any step, the backup's own among them, leaves the directory as it was:
// the old file, the older backup, nothing else.
TEST(ReplacingWriter, AFailedReplaceLeavesTheOlderBackup) {
  struct Case {
    bool hardLinks;
    Op op;
    int nth, err, code;
    const char* file;
  } cases[] = {
      {true, Op::Link, 1, EIO, 101, "KOVA.BAK"},     {true, Op::Link, 1, ENOSPC, 101, "KOVA.BAK"},
      {true, Op::Rename, 1, EACCES, 5, "KOVA.DAT"},  {false, Op::Read, 1, EIO, 101, "KOVA.BAK"},
      {false, Op::Write, 2, ENOSPC, 101, "KOVA.BAK"},  // the first write is the new file's
      {false, Op::Fsync, 2, EIO, 101, "KOVA.BAK"},   {false, Op::Rename, 1, EIO, 101, "KOVA.DAT"},
  };
  for (const auto& c : cases) {
    ReplaceFixture f;
    f.fs.hardLinksWork = c.hardLinks;
    f.fs.addFile("KOVA.BAK", "older backup");
    f.fs.failAt(c.op, c.nth, c.err);
    Stop s = stopOf([&] {
      ReplacingWriter w(f.fs, "KOVA.DAT", ReplaceOptions().keepingBackupAs("KOVA.BAK"));
      w.write("new", 3);
      w.commit();
    });
    const std::string what = "call " + std::to_string(static_cast<int>(c.op)) + " errno " + std::to_string(c.err);
    EXPECT_EQ(s.code, c.code) << what;
    EXPECT_EQ(s.file, c.file) << what;
    EXPECT_EQ(f.fs.contents("KOVA.DAT"), "old") << what;
    EXPECT_EQ(f.fs.contents("KOVA.BAK"), "older backup") << what;
    EXPECT_EQ(f.fs.names(), (std::vector<std::string>{"KOVA.BAK", "KOVA.DAT"})) << what;
    EXPECT_EQ(f.fs.openFiles(), 0) << what;
  }
}

// When the old file cannot take the backup's name (another account's KOVA.BAK in a sticky
// directory, a failing rename), the replace still happens, but only after the hook has said so;
// the older backup stays as it was and no temporary name is left behind.
TEST(ReplacingWriter, ABackupThatCannotTakeItsNameIsSaidBeforeTheReplace) {
  struct Case {
    const char* what;
    std::function<void(MemoryFileSystem&)> setUp;
    std::string said;
  } cases[] = {
      {"another account's backup in a sticky directory",
       [](MemoryFileSystem& fs) {
         fs.privileged = false;
         fs.uid = fs.gid = 1000;
         fs.setMode(".", 01777);
         fs.setOwner("KOVA.DAT", 1000, 1000);
         fs.setOwner("KOVA.BAK", 65534, 65534);
       },
       "KOVA.BAK could not be replaced (it belongs to nobody); the replaced KOVA.DAT is not kept"},
      {"a failing rename", [](MemoryFileSystem& fs) { fs.failAt(Op::RenameNoReplace, 2, EIO); },
       "KOVA.BAK could not be replaced (disk write error); the replaced KOVA.DAT is not kept"},
      // Refused, yet the backup is this account's own: the refusal is said, not its owner.
      {"a refused rename of our own backup", [](MemoryFileSystem& fs) { fs.failAt(Op::RenameNoReplace, 2, EPERM); },
       "KOVA.BAK could not be replaced (access denied); the replaced KOVA.DAT is not kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReplaceFixture f;
    f.fs.addFile("KOVA.BAK", "older backup", 0644, 0, 0);
    c.setUp(f.fs);
    std::string said, datWhenSaid;
    ReplacingWriter w(f.fs, "KOVA.DAT", ReplaceOptions().keepingBackupAs("KOVA.BAK").sayingWhenNoBackup([&](const std::string& s) {
      said = s;
      datWhenSaid = f.fs.contents("KOVA.DAT");
    }));
    w.write("new", 3);
    w.commit();
    EXPECT_EQ(said, c.said);
    EXPECT_EQ(datWhenSaid, "old") << "said before the replace";
    EXPECT_EQ(w.backupLost(), c.said);
    EXPECT_EQ(f.fs.contents("KOVA.DAT"), "new");
    EXPECT_EQ(f.fs.contents("KOVA.BAK"), "older backup");
    EXPECT_EQ(f.fs.names(), (std::vector<std::string>{"KOVA.BAK", "KOVA.DAT"}));
  }
  // Where the backup takes its name, nothing is said.
  ReplaceFixture f;
  bool told = false;
  ReplacingWriter w(f.fs, "KOVA.DAT", ReplaceOptions().keepingBackupAs("KOVA.BAK").sayingWhenNoBackup([&](const std::string&) { told = true; }));
  w.commit();
  EXPECT_FALSE(told);
  EXPECT_EQ(f.fs.contents("KOVA.BAK"), "old");
}

TEST(ReplacingWriter, TellsWhetherTheOldFileHadOtherNames) {
  ReplaceFixture f;
  EXPECT_FALSE(ReplacingWriter(f.fs, "KOVA.DAT").oldHadOtherLinks());
  f.fs.addHardLink("KOVA.DAT", "KOVA.BAK");  // the backup of an earlier run: replaced anyway
  EXPECT_FALSE(ReplacingWriter(f.fs, "KOVA.DAT", ReplaceOptions().keepingBackupAs("KOVA.BAK")).oldHadOtherLinks());
  f.fs.addHardLink("KOVA.DAT", "users.copy");
  EXPECT_TRUE(ReplacingWriter(f.fs, "KOVA.DAT", ReplaceOptions().keepingBackupAs("KOVA.BAK")).oldHadOtherLinks());
}

class ReplacingWriterSignal : public ::testing::Test {
 protected:
  void TearDown() override { raiseForTest(0); }
};

TEST_F(ReplacingWriterSignal, ASignalBeforeTheRenameCancelsOnlyWhereAsked) {
  {
    ReplaceFixture f;
    ReplacingWriter w(f.fs, "KOVA.DAT", ReplaceOptions().cancelledBySignal());
    w.write("new", 3);
    raiseForTest(SIGTERM);
    EXPECT_THROW(w.commit(), Interrupted);
    EXPECT_EQ(f.fs.contents("KOVA.DAT"), "old");
    EXPECT_EQ(f.fs.names(), std::vector<std::string>{"KOVA.DAT"});
    EXPECT_EQ(f.fs.calls(Op::Rename), 0);
  }
  {
    // A signal that interrupts a write of a cancelling replace ends it there.
    ReplaceFixture f;
    f.fs.failAt(Op::Write, 1, EINTR);
    ReplacingWriter w(f.fs, "KOVA.DAT", ReplaceOptions().cancelledBySignal());
    w.write("new", 3);
    EXPECT_THROW(w.commit(), Interrupted);
    EXPECT_EQ(f.fs.names(), std::vector<std::string>{"KOVA.DAT"});
  }
  {
    // What is written because of the signal (a rescue copy) goes through with it pending.
    ReplaceFixture f;
    f.fs.failAt(Op::Write, 1, EINTR);
    ReplacingWriter w(f.fs, "KOVA.DAT");
    w.write("new", 3);
    w.commit();
    EXPECT_EQ(f.fs.contents("KOVA.DAT"), "new");
  }
}

TEST(ReplacingWriter, OnTheRealDisk) {
  ScratchDir dir;
  ::mkdir("data", 0755);
  writeFile("data/users.bin", "old");
  ::chmod("data/users.bin", 0640);
  ASSERT_EQ(::symlink("users.bin", "data/L2"), 0);
  ASSERT_EQ(::symlink("data/L2", "kova.dat"), 0);
  ReplacingWriter w("KOVA.DAT", ReplaceOptions().keepingBackupAs("KOVA.BAK"));
  w.write("fresh", 5);
  w.commit();
  EXPECT_EQ(readFile("data/users.bin"), "fresh");
  EXPECT_EQ(readFile("data/KOVA.BAK"), "old") << "the backup lies beside the file replaced";
  EXPECT_EQ(listDir(), (std::vector<std::string>{"data", "kova.dat"}));
  EXPECT_EQ(listDir("data"), (std::vector<std::string>{"KOVA.BAK", "L2", "users.bin"}));
  struct stat st {};
  ASSERT_EQ(::stat("data/users.bin", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// ---------------------------------------------------------------------------------------------- TextReader

// Every line the reader gives while it is not at the end.
std::vector<std::string> readAll(TextReader& r) {
  std::vector<std::string> lines;
  Str255 line;
  while (!r.eof()) {
    r.readLine(line);
    lines.push_back(line.str());
  }
  return lines;
}

std::vector<std::string> linesOf(const std::string& bytes) {
  MemoryFileSystem fs;
  fs.addFile("NEWUSER2.1", bytes);
  TextReader r(fs);
  EXPECT_EQ(r.open("newuser2.1"), 0);
  return readAll(r);
}

struct LineCase {
  std::string bytes;
  std::vector<std::string> lines;
};

TEST(TextReader, LineRules) {
  const std::string x300(300, 'x');
  const LineCase cases[] = {
      {"", {}},
      {"\r\n", {""}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\r\ntwo", {"one", "two"}},                   // no line break after the last line
      {"one\r\n\r\n", {"one", ""}},                     // an empty last line
      {"a\r\n\nb\r\n", {"a", "\nb"}},                   // only one line feed is skipped
      {"a\rb\r\r\nc", {"a", "b", "", "c"}},             // a lone carriage return ends a line too
      {"a\r\nb\x1a" "c\r\nd\r\n", {"a", "b"}},          // Ctrl-Z ends the text inside a line
      {"a\r\n\x1a\r\nb\r\n", {"a"}},                    // ... and at the start of one
      {"\x1a" "abc", {}},
      {x300 + "\r\nnext\r\n", {std::string(255, 'x'), "next"}},  // the rest of a long line is skipped
      {std::string(255, 'y') + "\r\n", {std::string(255, 'y')}},
      // In a file of line feeds the carriage return of a CR LF pair is dropped only where it was
      // kept: behind 254 characters, not behind a line cut at 255.
      {"a\n" + std::string(254, 'y') + "\r\nb\n", {"a", std::string(254, 'y'), "b"}},
      {"a\n" + x300 + "\r\nb\n", {"a", std::string(255, 'x'), "b"}},
      {"a\n" + std::string(255, 'y') + "\r\n", {"a", std::string(255, 'y')}},
      {"\x82\xff\x01\r\n", {"\x82\xff\x01"}},           // bytes pass unchanged
      // Line feeds end the lines (the first line end says so): the carriage return of a CR LF
      // pair goes, but only when it was kept; a cut-off long line keeps all of its 255.
      {"a\n" + std::string(254, 'y') + "\r\nb\n", {"a", std::string(254, 'y'), "b"}},
      {"a\n" + std::string(255, 'y') + "\r\nb\n", {"a", std::string(255, 'y'), "b"}},
      {"a\n" + x300 + "\r\nb\n", {"a", std::string(255, 'x'), "b"}},
      {"a\nb\r", {"a", "b\r"}},  // a carriage return with no line feed behind it is the line's own
      {"a\nb\rc\n", {"a", "b\rc"}},
      {"a\rb\nc\r", {"a", "b\nc"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(linesOf(c.bytes), c.lines) << "input: " << printable(c.bytes);
    // /CHECK cuts the text held whole by the same rule, keeping each line's whole length.
    TextLines whole(c.bytes);
    std::vector<std::string> lines;
    while (!whole.atEnd()) lines.emplace_back(whole.next().substr(0, 255));
    EXPECT_EQ(lines, c.lines) << "whole, input: " << printable(c.bytes);
    EXPECT_EQ(whole.next(), "");
  }
}

TEST(TextReader, AReadAtTheEndGivesTheEmptyLine) {
  for (const std::string bytes : {"", "last\r\n", "last", "last\x1a" "more\r\n"}) {
    MemoryFileSystem fs;
    fs.addFile("T.TXT", bytes);
    TextReader r(fs);
    ASSERT_EQ(r.open("t.txt"), 0);
    readAll(r);
    Str255 line("left over");
    for (int i = 0; i < 3; ++i) {
      r.readLine(line);
      EXPECT_EQ(line.view(), "") << "input: " << printable(bytes);
      EXPECT_TRUE(r.eof()) << "input: " << printable(bytes);
    }
  }
}

// The reader works through a buffer; lines that run across its edge must read the same.
TEST(TextReader, LinesAcrossTheBufferEdge) {
  const std::size_t kBuf = 1 << 16;
  std::string bytes;
  bytes += std::string(kBuf - 1, 'a') + "\r\n";          // carriage return last in the buffer, line feed first in the next
  bytes += "second\r\n";
  bytes += std::string(2 * kBuf, 'b') + "\r\nthird\r\n";  // a line longer than the buffer
  bytes += std::string(kBuf - bytes.size() % kBuf - 2, 'c') + "\r\n";  // ends exactly at an edge
  bytes += "\nfourth\r\n";
  std::vector<std::string> want = {std::string(255, 'a'), "second", std::string(255, 'b'), "third",
                                   std::string(255, 'c'), "\nfourth"};
  EXPECT_EQ(linesOf(bytes), want);
}

TEST(TextReader, OpenedAgainStartsFromTheTop) {
  MemoryFileSystem fs;
  fs.addFile("A.TXT", "a1\r\na2\r\n");
  fs.addFile("B.TXT", "b1\r\n");
  TextReader r(fs);
  ASSERT_EQ(r.open("A.TXT"), 0);
  Str255 line;
  r.readLine(line);
  ASSERT_EQ(r.open("B.TXT"), 0);
  EXPECT_EQ(readAll(r), std::vector<std::string>{"b1"});
  r.close();
  EXPECT_EQ(fs.openFiles(), 0);
}

TEST(TextReaderOpen, ReturnsTheNumberInsteadOfStopping) {
  MemoryFileSystem fs;
  TextReader r(fs);
  EXPECT_EQ(r.open("newuser2.1"), 2);
  fs.addDirectory("NEWUSER2.1");
  EXPECT_EQ(r.open("newuser2.1"), 5);
  EXPECT_EQ(r.problem(), "NEWUSER2.1 is a directory");
}

// ---------------------------------------------------------------------------------------------- TextWriter

TEST(TextWriter, EndsLinesWithCarriageReturnLineFeed) {
  MemoryFileSystem fs;
  TextWriter w(fs, "NEWUSER2.1");
  w.writeLine("<---New User--->");
  w.writeLine("");
  w.close();
  EXPECT_EQ(fs.contents("NEWUSER2.1"), "<---New User--->\r\n\r\n");
}

}  // namespace
}  // namespace kova
