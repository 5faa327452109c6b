#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/errors.h"
#include "test_app.h"

namespace kova {
namespace {

using testing::fileExists;
using testing::listDir;
using testing::readFile;
using testing::ScratchDir;
using testing::writeFile;

int runErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const RunError& e) {
    return e.code();
  }
  return 0;
}

TEST(ResolveName, MatchesAnyCaseAndCreatesUpperCase) {
  ScratchDir dir;
  EXPECT_EQ(resolveName("kova.dat"), "KOVA.DAT");
  writeFile("Kova.Dat", "x");
  EXPECT_EQ(resolveName("kova.dat"), "Kova.Dat");
  EXPECT_EQ(resolveName("KOVA.DAT"), "Kova.Dat");
  EXPECT_EQ(resolveName("newuser2.old"), "NEWUSER2.OLD");
}

TEST(RecordReader, ReadsRecordsAndReportsACutOffPiece) {
  ScratchDir dir;
  writeFile("KOVA.DAT", std::string(10, 'a') + std::string(3, 'b'));
  RecordReader r("kova.dat");
  char buf[10];
  EXPECT_FALSE(r.eof());
  r.read(buf, 10);
  EXPECT_EQ(std::string(buf, 10), std::string(10, 'a'));
  EXPECT_FALSE(r.eof());  // three bytes are still "more to read"
  EXPECT_EQ(runErrorOf([&] { r.read(buf, 10); }), 100);
}

TEST(RecordReader, OpenErrorNumbers) {
  ScratchDir dir;
  ::mkdir("KOVA.DAT", 0755);
  EXPECT_EQ(runErrorOf([] { RecordReader r("x.dat"); }), 2);
  EXPECT_EQ(runErrorOf([] { RecordReader r("kova.dat"); }), 5);
  EXPECT_EQ(runErrorOf([] { RecordReader r("nodir/x.dat"); }), 2);
  writeFile("PLAIN", "x");
  EXPECT_EQ(runErrorOf([] { RecordReader r("PLAIN/X.DAT"); }), 3);
}

TEST(TextReaderOpen, ReturnsTheNumberInsteadOfStopping) {
  ScratchDir dir;
  TextReader r;
  EXPECT_EQ(r.open("newuser2.1"), 2);
  ::mkdir("NEWUSER2.1", 0755);
  TextReader d;
  EXPECT_EQ(d.open("newuser2.1"), 5);
}

TEST(ReplacingWriter, OldFileStaysUntilCommitAndTempIsRemoved) {
  ScratchDir dir;
  writeFile("kova.dat", "old");
  ::chmod("kova.dat", 0640);
  {
    ReplacingWriter w("KOVA.DAT");
    w.write("new bytes", 9);
    EXPECT_EQ(readFile("kova.dat"), "old");
    EXPECT_EQ(listDir().size(), 2u);  // the temporary file sits beside it
  }  // destroyed without commit
  EXPECT_EQ(readFile("kova.dat"), "old");
  EXPECT_EQ(listDir(), std::vector<std::string>{"kova.dat"});

  ReplacingWriter w("KOVA.DAT");
  w.write("new bytes", 9);
  w.commit();
  EXPECT_EQ(readFile("kova.dat"), "new bytes");
  EXPECT_EQ(listDir(), std::vector<std::string>{"kova.dat"});  // same name, no second file
  struct stat st {};
  ASSERT_EQ(::stat("kova.dat", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(ReplacingWriter, FollowsASymbolicLink) {
  ScratchDir dir;
  ::mkdir("data", 0755);
  writeFile("data/users.bin", "old");
  ASSERT_EQ(::symlink("data/users.bin", "KOVA.DAT"), 0);
  ReplacingWriter w("kova.dat");
  w.write("fresh", 5);
  w.commit();
  struct stat st {};
  ASSERT_EQ(::lstat("KOVA.DAT", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(readFile("data/users.bin"), "fresh");
  EXPECT_EQ(listDir("data"), std::vector<std::string>{"users.bin"});
}

TEST(ReplacingWriter, NewFileGetsTheUpperCaseNameAndUmaskMode) {
  ScratchDir dir;
  mode_t old = ::umask(022);
  {
    ReplacingWriter w("kova.dat");
    w.commit();
  }
  ::umask(old);
  EXPECT_EQ(listDir(), std::vector<std::string>{"KOVA.DAT"});
  EXPECT_EQ(readFile("KOVA.DAT"), "");
  struct stat st {};
  ASSERT_EQ(::stat("KOVA.DAT", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(ReplacingWriter, ADirectoryInTheWayIsAccessDenied) {
  ScratchDir dir;
  ::mkdir("KOVA.DAT", 0755);
  EXPECT_EQ(runErrorOf([] { ReplacingWriter w("kova.dat"); }), 5);
}

TEST(TextWriter, EndsLinesWithCarriageReturnLineFeed) {
  ScratchDir dir;
  TextWriter w("NEWUSER2.1");
  w.writeLine("<---New User--->");
  w.writeLine("");
  w.close();
  EXPECT_EQ(readFile("NEWUSER2.1"), "<---New User--->\r\n\r\n");
}

TEST(RenameNoReplace, RefusesToReplaceAndNeedsASource) {
  ScratchDir dir;
  EXPECT_EQ(runErrorOf([] { renameNoReplace("newuser2.1", "newuser2.old"); }), 2);
  writeFile("NewUser2.1", "answers");
  writeFile("NEWUSER2.OLD", "older");
  EXPECT_EQ(runErrorOf([] { renameNoReplace("newuser2.1", "newuser2.old"); }), 5);
  EXPECT_EQ(readFile("NEWUSER2.OLD"), "older");
  ::unlink("NEWUSER2.OLD");
  renameNoReplace("newuser2.1", "newuser2.old");
  EXPECT_FALSE(fileExists("NewUser2.1"));
  EXPECT_EQ(readFile("NEWUSER2.OLD"), "answers");
}

TEST(DosError, MapsTheSystemsNumbers) {
  struct Case {
    int err;
    bool writing;
    int want;
  } cases[] = {{ENOENT, false, 2}, {ENOTDIR, false, 3}, {EACCES, true, 5},   {EPERM, true, 5},
               {EISDIR, false, 5}, {ENOSPC, true, 101}, {EFBIG, true, 101},  {EIO, true, 101},
               {EIO, false, 100},  {ENOMEM, false, 203}, {EMFILE, false, 4}, {EROFS, true, 5}};
  for (const auto& c : cases) EXPECT_EQ(dosError(c.err, c.writing), c.want) << "errno " << c.err;
}

}  // namespace
}  // namespace kova
