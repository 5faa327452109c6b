// The one way the file layer reaches a file: links of each owner in each part of a path, in the
// kinds of directory a board's files live in, names swapped between a look and a use, and files
// planted to receive what root writes. Root runs here beside the board's account and a stranger.
#include "platform/files/path_walk.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <functional>
#include <string>
#include <vector>

#include "memory_file_system.h"
#include "platform/errors.h"
#include "platform/files/files.h"

namespace kova {
namespace {

using Op = FileSystem::Op;

constexpr std::uint32_t kRoot = 0, kBoard = 4321, kStranger = 5000;

// A run of root's beside two accounts: the board's, which owns the board's directory, and a
// stranger's. Root's own secret lies in a directory only root may enter.
struct Board {
  MemoryFileSystem fs;
  Board() {
    fs.accounts[kBoard] = "board";
    fs.accounts[kStranger] = "mallory";
    fs.addDirectory("/secret");
    fs.setMode("/secret", 0700);
    fs.addFile("/secret/shadow", "root's secret", 0600, kRoot, kRoot);
    fs.addDirectory("/home");
    fs.addDirectory("/home/mallory");
    fs.setOwner("/home/mallory", kStranger, kStranger);
    fs.addFile("/home/mallory/own", "mallory's own", 0644, kStranger, kStranger);
  }
  void directory(unsigned mode, std::uint32_t owner) {
    fs.setMode(".", mode);
    fs.setOwner(".", owner, owner);
  }
};

struct Stop {
  int code = 0;
  std::string hint;
};
Stop stopOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const RunError& e) {
    return Stop{e.code(), e.hint()};
  }
  return {};
}

// Reads the user file and replaces it; what the read saw, and whether each was refused.
struct Tried {
  Stop read, replace;
  std::string readBytes;
};
Tried readAndReplace(MemoryFileSystem& fs, const std::string& name) {
  Tried t;
  t.read = stopOf([&] {
    RecordReader r(fs, name);
    t.readBytes.resize(r.size());
    r.read(t.readBytes.data(), t.readBytes.size());
  });
  t.replace = stopOf([&] {
    ReplacingWriter w(fs, name);
    w.write("replaced", 8);
    w.commit();
  });
  return t;
}

// A link at the end of the path and a link in its middle, each of the runner's, the board's (the
// directory's owner) and a stranger's, to a file of its owner's own or of root's, in a directory
// of the board's (0755), one shared with a group (2775) and one everybody may write in (1777).
TEST(PathWalk, ALinkIsFollowedOnlyWhereItsOwnerMayLeadThere) {
  struct Case {
    unsigned dirMode;
    std::uint32_t linkOwner;
    bool toOwnersFile;  // else to root's secret
    bool followed;
  } cases[] = {
      {0755, kRoot, false, true},       // the runner's own link goes anywhere
      {0755, kBoard, true, true},       // the board's link to the board's own file
      {0755, kBoard, false, false},     // the board's link to root's secret
      {02775, kStranger, false, false},  // a group member's link to root's secret
      {02775, kStranger, true, true},   // a group member's link to its own file
      {01777, kRoot, false, true},
      {01777, kBoard, true, true},      // the directory owner's, to its own file
      {01777, kBoard, false, false},
      {01777, kStranger, true, false},  // planted in a shared sticky directory: never
      {01777, kStranger, false, false},
  };
  for (bool middle : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE((middle ? std::string("a directory part, ") : std::string("the last part, ")) +
                   std::to_string(c.dirMode) + " link of " + std::to_string(c.linkOwner) +
                   (c.toOwnersFile ? " to its owner's file" : " to root's secret"));
      Board b;
      b.directory(c.dirMode, kBoard);
      const std::uint32_t targetOwner = c.toOwnersFile ? c.linkOwner : kRoot;
      b.fs.addDirectory("/target");
      b.fs.setOwner("/target", targetOwner, targetOwner);
      b.fs.addFile("/target/KOVA.DAT", std::string(545, 't'), 0600, targetOwner, targetOwner);
      if (middle) {
        b.fs.addSymlink("data", "/target", c.linkOwner);
        b.fs.addSymlink("KOVA.DAT", "data/KOVA.DAT", kRoot);  // root's own link, through the planted part
      } else {
        b.fs.addSymlink("KOVA.DAT", "/target/KOVA.DAT", c.linkOwner);
      }
      const std::vector<std::string> names = b.fs.names();
      Tried t = readAndReplace(b.fs, "KOVA.DAT");
      EXPECT_EQ(b.fs.openFiles(), 0);
      if (c.followed) {
        EXPECT_EQ(t.read.code, 0) << t.read.hint;
        EXPECT_EQ(t.readBytes, std::string(545, 't'));
        EXPECT_EQ(t.replace.code, 0) << t.replace.hint;
        EXPECT_EQ(b.fs.contents("/target/KOVA.DAT"), "replaced");
        EXPECT_EQ(b.fs.info("/target/KOVA.DAT").uid, targetOwner) << "the replaced file keeps its owner";
        continue;
      }
      // The line names the link, its owner and the owner of what it points to.
      const std::string line = (middle ? "data" : "KOVA.DAT") + std::string(" is a symbolic link of ") +
                               accountOf(b.fs, c.linkOwner) + (middle ? " to a directory of " : " to a file of ") +
                               accountOf(b.fs, targetOwner);
      for (const Stop& s : {t.read, t.replace}) {
        EXPECT_EQ(s.code, 5);
        EXPECT_EQ(s.hint.substr(0, line.size()), line);
      }
      EXPECT_TRUE(t.readBytes.empty());
      EXPECT_EQ(b.fs.contents("/target/KOVA.DAT"), std::string(545, 't'));
      EXPECT_EQ(b.fs.names(), names) << "nothing made beside the link";
      EXPECT_EQ(b.fs.names("/target"), std::vector<std::string>{"KOVA.DAT"}) << "nothing made beside the target";
    }
  }
}

// A stranger's link to a name that is not there yet is followed only where the stranger owns the
// directory the file would be made in: no new file of root's appears in root's secret directory.
TEST(PathWalk, ALinkToAMissingNameCountsTheDirectoryItWouldBeMadeIn) {
  for (bool intoOwnDirectory : {true, false}) {
    SCOPED_TRACE(intoOwnDirectory ? "into its own directory" : "into root's");
    Board b;
    b.directory(0755, kBoard);
    b.fs.addSymlink("KOVA.DAT", intoOwnDirectory ? "/home/mallory/KOVA.DAT" : "/secret/KOVA.DAT", kStranger);
    Place place;
    std::string why;
    const int r = walkPath(b.fs, "KOVA.DAT", WalkRules{}, place, why);
    if (intoOwnDirectory) {
      EXPECT_EQ(r, 0);
      EXPECT_FALSE(place.exists());
      EXPECT_EQ(place.path, "/home/mallory/KOVA.DAT");
      continue;
    }
    EXPECT_EQ(r, EACCES);
    EXPECT_EQ(why, "KOVA.DAT is a symbolic link of mallory (uid 5000) to the missing /secret/KOVA.DAT in a directory of "
                   "root (uid 0); a link of another account is followed only to what that account owns");
  }
}

// Another program swaps a name between the walk's look and the open: the open never follows the
// link now there and never takes a file other than the one looked at. The walk looks again, and
// what it finds is judged as anything else.
TEST(PathWalk, ANameSwappedBetweenTheLookAndTheOpenIsLookedAtAgain) {
  struct Case {
    const char* what;
    Op op;  // the call before which the swap happens
    int nth;
    std::string planted;  // a stranger's link, or a stranger's own file
  } cases[] = {
      {"the answers swapped for a link to root's secret", Op::Open, 1, "/secret/shadow"},
      {"the answers swapped for a device", Op::Open, 1, ""},
      {"the directory on the way swapped for a link", Op::OpenDirectory, 2, "/secret"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board b;
    b.directory(01777, kRoot);
    const bool directoryPart = c.op == Op::OpenDirectory;
    if (directoryPart) {
      b.fs.addDirectory("drop");
      b.fs.setOwner("drop", kStranger, kStranger);
      b.fs.addFile("drop/shadow", "mallory's answers", 0644, kStranger, kStranger);
    } else {
      b.fs.addFile("NEWUSER2.1", "mallory's answers", 0644, kStranger, kStranger);
    }
    const std::string swapped = directoryPart ? "drop" : "NEWUSER2.1";
    if (c.planted.empty()) {
      b.fs.addSpecial("SWAP", FileInfo::Kind::CharacterDevice);
    } else {
      b.fs.addSymlink("SWAP", c.planted, kStranger);
    }
    b.fs.swapAt(c.op, c.nth, swapped, "SWAP");
    TextReader text(b.fs);
    const int r = text.open(directoryPart ? "drop/shadow" : "NEWUSER2.1");
    Str255 line;
    if (r == 0) text.readLine(line);
    text.close();
    EXPECT_EQ(b.fs.openFiles(), 0);
    if (c.planted.empty()) {
      // What was opened is not what was looked at: looked at again, it is refused as what it is.
      EXPECT_EQ(r, 5);
      EXPECT_EQ(text.problem(), "NEWUSER2.1 is a character device, not a regular file");
      continue;
    }
    EXPECT_EQ(r, 5);
    EXPECT_NE(text.problem().find(" is a symbolic link of mallory (uid 5000) to "), std::string::npos) << text.problem();
    EXPECT_NE(line.str(), "root's secret");
  }
}

// The kernel's protected_regular rule for what kova replaces: in a sticky directory that other
// accounts may write in, a file of neither the runner nor the directory's owner is refused, and
// stays as it was. Everywhere else a replaced file keeps its owner and mode.
TEST(PathWalk, AFilePlantedInASharedStickyDirectoryIsNotReplaced) {
  struct Case {
    unsigned dirMode;
    std::uint32_t dirOwner, fileOwner;
    bool refused;
  } cases[] = {
      {01777, kRoot, kStranger, true},   // planted, mode 666, to receive root's answers
      {01775, kBoard, kStranger, true},  // a group member's, in a group's sticky directory
      {01777, kRoot, kRoot, false},
      {01777, kBoard, kBoard, false},    // the directory owner's
      {0755, kBoard, kBoard, false},     // the board's file in the board's directory keeps the board's
      {0777, kRoot, kStranger, false},   // not sticky: the kernel's rule does not apply
      {01755, kBoard, kStranger, false},  // sticky, but nobody else may write in it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dirMode) + " of " + std::to_string(c.dirOwner) + ", file of " +
                 std::to_string(c.fileOwner));
    Board b;
    b.directory(c.dirMode, c.dirOwner);
    b.fs.addFile("KOVA.DAT", "", 0666, c.fileOwner, c.fileOwner);
    Stop s = stopOf([&] {
      ReplacingWriter w(b.fs, "kova.dat");
      w.write("answers", 7);
      w.commit();
    });
    EXPECT_EQ(b.fs.openFiles(), 0);
    if (!c.refused) {
      EXPECT_EQ(s.code, 0) << s.hint;
      EXPECT_EQ(b.fs.contents("KOVA.DAT"), "answers");
      EXPECT_EQ(b.fs.info("KOVA.DAT").uid, c.fileOwner);
      EXPECT_EQ(b.fs.info("KOVA.DAT").mode, 0666u);
      continue;
    }
    EXPECT_EQ(s.code, 5);
    EXPECT_EQ(s.hint, "KOVA.DAT belongs to mallory (uid 5000) in a sticky directory that other accounts may write in; "
                      "only files of root (uid 0) or of the directory's owner are written there");
    EXPECT_EQ(b.fs.contents("KOVA.DAT"), "");
    EXPECT_EQ(b.fs.names(), std::vector<std::string>{"KOVA.DAT"});
  }
}

// A file made where none was takes owner, group and mode of the file its data come from, not the
// runner's and the usual mode: root's import of the board's 0600 answers gives the board a 0600
// user file.
TEST(PathWalk, ANewFileTakesTheAttributesOfTheFileItsDataComeFrom) {
  Board b;
  b.directory(0755, kBoard);
  b.fs.addFile("NEWUSER2.1", "answers", 0600, kBoard, kBoard);
  TextReader answers(b.fs);
  ASSERT_EQ(answers.open("newuser2.1"), 0);
  ReplacingWriter w(b.fs, "kova.dat", ReplaceOptions().whenNewLike(answers.info()));
  w.commit();
  const FileInfo made = b.fs.info("KOVA.DAT");
  EXPECT_EQ(made.uid, kBoard);
  EXPECT_EQ(made.gid, kBoard);
  EXPECT_EQ(made.mode, 0600u);
}

// The walk holds what it checked: every later call goes through the directory it opened, so a
// directory renamed away after the walk takes the file with it, and no name is looked up from the
// top again.
TEST(PathWalk, LaterCallsGoThroughTheDirectoryTheWalkOpened) {
  Board b;
  b.fs.addDirectory("board");
  b.fs.addFile("board/KOVA.DAT", "old", 0644, kRoot, kRoot);
  ReplacingWriter w(b.fs, "board/KOVA.DAT");
  w.write("new", 3);
  b.fs.addDirectory("elsewhere");
  ASSERT_EQ(b.fs.rename("board", "moved"), 0);
  b.fs.addDirectory("board");  // a directory of the same name, put in its place
  w.commit();
  EXPECT_EQ(b.fs.contents("moved/KOVA.DAT"), "new");
  EXPECT_TRUE(b.fs.names("board").empty());
}

}  // namespace
}  // namespace kova
