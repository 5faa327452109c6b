// Loading KOVA.DAT into the list and writing the list back, without any screen.
#include "store/user_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "file_size_limit.h"
#include "platform/errors.h"
#include "record_builder.h"
#include "test_files.h"
#include "user_list_check.h"
#include "store/user_store.h"

namespace kova {
namespace {

using testing::FileSizeLimit;
using testing::listDir;
using testing::readFile;
using testing::RecordBuilder;
using testing::recordBytes;
using testing::ScratchDir;
using testing::writeFile;

// A record over noise: the bytes behind each length, and the fields left unnamed, are a pattern
// that loading and saving must carry through unchanged.
usersrec record(const std::string& name, int index, std::uint8_t noise) {
  // Fields not set in the chain keep the noise, so records built with different noise differ even
  // in parts no test names, and a byte comparison of whole files shows any byte lost or cleared.
  return RecordBuilder::overNoise(noise)
      .index(index)
      .name(name)
      .date("01-02-94")
      .alias("Nick")
      .address("1 Short St")
      .bbsName("none")
      .kestro(0);
}

std::vector<std::string> namesFrom(ListPointer p) {
  // Follows only the next links; a null start gives an empty vector. The back links need their own
  // check.
  std::vector<std::string> names;
  for (; p != nullptr; p = p->next()) names.push_back(p->user.Name.str());
  return names;
}

// The counts a pass reported, in order.
struct Counts : ProgressReport {
  std::vector<long> seen;
  void step(long count) override { seen.push_back(count); }
};

// ---------------------------------------------------------------- loading

TEST(AssignDataToList, BuildsTheListInFileOrder) {
  for (int n : {1, 2, 5}) {
    ScratchDir dir;
    UserStore s;
    std::vector<usersrec> users;
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
      names.push_back("User " + std::to_string(i));
      // The index falls as the position rises (for five users 100, 99, 98, 97, 96), so a load that
      // ordered by index would give the names backwards and fail.
      users.push_back(record(names.back(), 100 - i, static_cast<std::uint8_t>(i)));
    }
    // The name is in lower case here while the other tests write KOVA.DAT, so the load has to find
    // either spelling.
    writeFile("kova.dat", recordBytes(users));
    // Set before the load and compared after it: loading replaces the list but must leave this
    // count alone.
    s.setImported(42);
    assigndatatolist(s, systemFileSystem());
    EXPECT_EQ(namesFrom(s.first()), names);
    ASSERT_NE(s.first(), nullptr);
    EXPECT_EQ(s.first()->prev(), nullptr);
    // Stops at the last node, which has no successor to look back from; with one user the body
    // never runs.
    for (ListPointer p = s.first(); p->next() != nullptr; p = p->next()) EXPECT_EQ(p->next()->prev(), p);
    // The record buffer keeps the last record read, and the first user is current.
    EXPECT_TRUE(testing::listInvariantsHold(s, s.order()));
    EXPECT_EQ(s.count(), n);
    EXPECT_EQ(std::memcmp(&s.buffer(), &users.back(), sizeof s.buffer()), 0);
    // One node for each record: reaching the end of the file must not cost a spare node.
    EXPECT_EQ(s.nodesAllocated(), static_cast<std::size_t>(n)) << n << " users";
    EXPECT_EQ(s.current(), s.first());
    EXPECT_EQ(s.imported(), 42);
  }
}

TEST(AssignDataToList, OneRecordHasNoNeighbours) {
  ScratchDir dir;
  UserStore s;
  writeFile("KOVA.DAT", recordBytes({record("Solo", 1, 3)}));
  assigndatatolist(s, systemFileSystem());
  ASSERT_NE(s.first(), nullptr);
  EXPECT_EQ(s.first()->prev(), nullptr);
  EXPECT_EQ(s.first()->next(), nullptr);
}

TEST(AssignDataToList, AShortLastRecordIsReadErrorOneHundred) {
  // A record is 545 bytes, so these fragments run from a single byte to one byte short of a whole
  // record. With no whole record before it, the fragment is the entire file and must still be an
  // error, not an empty list.
  for (std::size_t extra : {1u, 100u, 544u}) {
    for (int whole : {0, 2}) {
      ScratchDir dir;
      UserStore s;
      std::string bytes = recordBytes(std::vector<usersrec>(static_cast<std::size_t>(whole), record("A", 1, 9)));
      writeFile("KOVA.DAT", bytes + std::string(extra, 'x'));
      try {
        assigndatatolist(s, systemFileSystem());
        ADD_FAILURE() << whole << " records + " << extra << " bytes loaded";
      } catch (const UserFileReadError& e) {
        EXPECT_EQ(e.code(), 100) << whole << " records + " << extra;
      }
    }
  }
}

TEST(AssignDataToList, AMissingFileIsARunTimeStop) {
  ScratchDir dir;
  UserStore s;
  try {
    assigndatatolist(s, systemFileSystem());
    ADD_FAILURE() << "loaded without a file";
  } catch (const RunError& e) {
    EXPECT_EQ(e.code(), 2);
  }
}

TEST(AssignDataToList, AnEmptyFileGivesNoFirstUser) {
  ScratchDir dir;
  UserStore s;
  // Zero bytes is a whole number of records, namely none, so this loads without the error that a
  // fragment gives. A missing file, by contrast, throws.
  writeFile("KOVA.DAT", "");
  assigndatatolist(s, systemFileSystem());
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.first(), nullptr);
  EXPECT_EQ(s.current(), nullptr);
  EXPECT_EQ(s.count(), 0);
}

// ---------------------------------------------------------------- writing

struct Loaded {
  void load(const std::string& bytes) {
    writeFile("KOVA.DAT", bytes);
    assigndatatolist(s, systemFileSystem());
    s.makeCurrent(s.first());
  }
  // Members are built in this order and destroyed in reverse, so the directory exists before the
  // store and outlasts it.
  ScratchDir dir;
  UserStore s;
  Counts counts;
};

TEST(WriteUserData, LoadThenWriteIsIdenticalByteForByte) {
  Loaded l;
  // Index values repeat and run backwards; every field has noise behind its length.
  std::string original = recordBytes({record("Ann Lee", 7, 1), record("Bo Day", 7, 2), record("Cy Ong", -3, 3)});
  l.load(original);
  // The write goes ahead although the file is no longer the one loaded: writeuserdata does not ask
  // or refuse, so a caller that cares must call userfilechanged first.
  writeFile("KOVA.DAT", "something else");  // the save must write the list, not copy the file
  ListPointer current = l.s.current();
  EXPECT_EQ(writeuserdata(l.s, l.counts, systemFileSystem()), 3);
  EXPECT_EQ(readFile("KOVA.DAT"), original);
  EXPECT_EQ(l.counts.seen, (std::vector<long>{1, 2, 3}));
  EXPECT_EQ(l.s.current(), current) << "writing leaves current to the caller";
  EXPECT_EQ(readFile("KOVA.BAK"), "something else") << "the file replaced is kept";
  EXPECT_EQ(listDir(), (std::vector<std::string>{"KOVA.BAK", "KOVA.DAT"})) << "no temporary file left";
}

TEST(WriteUserData, WritesTheListInItsOrderWithoutUnlinkedUsers) {
  Loaded l;
  std::vector<usersrec> users = {record("Ann", 1, 1), record("Bo", 2, 2), record("Cy", 3, 3)};
  l.load(recordBytes(users));
  // Moves from Ann to Bo, so that the middle user is the one unlinked and Ann's next link then
  // leads straight to Cy.
  l.s.toNext();
  ASSERT_TRUE(l.s.unlinkCurrent());
  // Reversed: the file follows the links, not the order the nodes were made in.
  ListPointer ann = l.s.first(), cy = ann->next();
  const ListPointer reversed[] = {cy, ann};
  l.s.reorder(reversed);
  EXPECT_EQ(writeuserdata(l.s, l.counts, systemFileSystem()), 2);
  EXPECT_EQ(readFile("KOVA.DAT"), recordBytes({users[2], users[0]}));
}

TEST(WriteUserData, AFailedWriteLeavesTheOldFileAndTheList) {
  Loaded l;
  std::vector<usersrec> users = {record("Ann", 1, 1), record("Bo", 2, 2), record("Cy", 3, 3)};
  std::string original = recordBytes(users);
  l.load(original);
  // The first user is current after the load, so Ann goes and the list now differs from the file.
  // That lets the checks below tell a kept list from one read again.
  ASSERT_TRUE(l.s.unlinkCurrent());
  int code = 0;
  {
    // The first record ends at byte 545 and fits; the second would end at 1090 and cannot. The
    // limit lasts only for this block, and code stays 0 if nothing is thrown, which fails the
    // check after it.
    FileSizeLimit limit(700);  // more than one record, less than two
    try {
      writeuserdata(l.s, l.counts, systemFileSystem());
    } catch (const RunError& e) {
      code = e.code();
    }
  }
  EXPECT_EQ(code, 101);
  EXPECT_EQ(readFile("KOVA.DAT"), original);
  EXPECT_EQ(listDir(), std::vector<std::string>{"KOVA.DAT"}) << "the temporary file is removed";
  EXPECT_EQ(namesFrom(l.s.first()), (std::vector<std::string>{"Bo", "Cy"}));
}

// ---------------------------------------------------------------- changed by another program

TEST(UserFileChanged, TellsAnotherProgramsWriteFromOurOwn) {
  struct Case {
    const char* what;
    void (*meanwhile)();
    bool changed;
  } cases[] = {
      {"nothing happened", [] {}, false},
      {"replaced by a rename", [] {
         // The copy holds the same bytes, so comparing size or contents would miss it; it still
         // counts as changed because it is a different file.
         writeFile("other", readFile("KOVA.DAT"));
         ::rename("other", "KOVA.DAT");
       }, true},
      {"a record added", [] { writeFile("KOVA.DAT", readFile("KOVA.DAT") + std::string(545, 'x')); }, true},
      {"removed", [] { ::unlink("KOVA.DAT"); }, true},
      {"a record changed in place, its size and modification time set back (touch -r)", [] {
         ::usleep(20000);  // the file system's clock moves in steps of a few milliseconds
         struct stat st {};
         // A failed ASSERT returns only from this lambda, not from the test, so the loop would go
         // on to its own checks.
         ASSERT_EQ(::stat("KOVA.DAT", &st), 0);
         const int fd = ::open("KOVA.DAT", O_WRONLY);
         ASSERT_GE(fd, 0);
         // Overwrites one byte inside the first record, so the length stays at 1090 bytes.
         ASSERT_EQ(::pwrite(fd, "Z", 1, 16), 1);
         ::close(fd);
         // Access time first, then modification time, as utimensat expects. The call cannot set
         // the change time, which moves to the present, so that is the trace left to detect; the
         // sleep above keeps it apart from the time seen at the load.
         const timespec times[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, "KOVA.DAT", times, 0), 0);
       }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded l;
    l.load(recordBytes({record("Ann", 1, 1), record("Bo", 2, 2)}));
    c.meanwhile();
    EXPECT_EQ(userfilechanged(l.s, systemFileSystem()), c.changed);
    // What our own save leaves is the new reference.
    writeuserdata(l.s, l.counts, systemFileSystem());
    // The save has itself replaced the file, so it must also renew what the store remembers of it;
    // otherwise the editor's own write would look like another program's. After the removed case
    // this also shows that the save creates the file anew.
    EXPECT_FALSE(userfilechanged(l.s, systemFileSystem()));
  }
}

}  // namespace
}  // namespace kova
