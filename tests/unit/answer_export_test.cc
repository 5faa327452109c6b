// /CONVERT: KOVA.DAT written out as answer text, and the way back through /MAINT.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "convert/answer_export.h"
#include "import/answer_import.h"
#include "memory_file_system.h"
#include "platform/signals.h"
#include "shell/shell.h"
#include "expected_texts.h"
#include "record_builder.h"
#include "test_app.h"
#include "pretend_signal.h"

namespace kova {
namespace {

using testing::GuardedRun;
using testing::kBanner;

using testing::fileExists;
using testing::listDir;
using testing::oddUserFile;
using testing::readFile;
using testing::readRecords;
using testing::RecordBuilder;
using testing::recordBytes;
using testing::runGuardedCapturing;
using testing::ScratchDir;
using testing::TestApp;
using testing::writeFile;

const std::string kBackup = "Backing Up NEWUSER2.1 to NEWUSER2.OLD\n";
const std::string kProgress = "Converting KOVA.DAT to NEWUSER2.1...";
const std::string kOldAnswers = "the old answers\r\n";

std::string progress(std::initializer_list<const char*> spins) { return testing::progressOutput(kProgress, spins); }

struct Values {
  std::string qcomplete, name, alias, address, suburb, phone, computer, modem, comms, languages;
  bool kestro;
  std::string bbsName, hours, min, max, bbsPhone;
};

// A record whose bytes behind every value are junk: only the lengths may count.
usersrec makeUser(const Values& v, int index = 7) {
  return RecordBuilder::overNoise(0xEE)
      .index(index)
      .date(v.qcomplete)
      .name(v.name)
      .alias(v.alias)
      .address(v.address)
      .suburb(v.suburb)
      .phone(v.phone)
      .computer(v.computer)
      .modem(v.modem)
      .comms(v.comms)
      .languages(v.languages)
      .kestro(v.kestro ? 1 : 0)
      .bbs(v.bbsName, v.hours, v.min, v.max, v.bbsPhone);
}

std::vector<std::string> fields(const usersrec& u) {
  return {u.qcomplete.str(), u.Name.str(),      u.Alias.str(),   u.Address.str(), u.Suburb.str(),
          u.Phone.str(),     u.Computer.str(),  u.Modem.str(),   u.Comms.str(),   u.Languages.str(),
          std::to_string(u.KestroBBS), u.bbs.name.str(), u.bbs.hours.str(), u.bbs.min.str(), u.bbs.max.str(),
          u.bbs.phone.str()};
}

const Values kKestro{"03-Jan-1994", "Testa Caller", "Tester", "1 Sample Street", "Testville", "555-0101",
                     "386DX-33", "14400", "SampleTerm", "C", true, "The Sample Board", "24 hours", "2400", "14400",
                     "555-0199"};
const Values kPlain{"05-Jan-1994", "Ima Sample", "Sampler", "2 Example Road", "Exampleton", "555-0102", "XT",
                    "2400", "ProDial", "BASIC", false, "Test Pattern BBS", "10pm-6am", "1200", "9600", "555-0198"};
// "none" wins over the flag and the other four fields.
const Values kNoBoard{"09-Jan-1994", "Justin Example", "JustEx", "3 Placeholder Lane", "Mockford", "555-0103",
                      "68000 wedge", "9600", "Terminus", "Asm", true, "none", "left", "over", "from", "before"};
// Only the exact lower-case "none" means no board; and empty values leave their labels alone.
const Values kEmpty{"", "", "", "", "", "", "", "", "", "", false, "None", "", "", "", ""};

const std::string kExpectedText =
    "<---New User--->\r\n"
    "*** Testa Caller completed questionnaire on 03-Jan-1994 ***\r\n"
    "Alias: Tester\r\n"
    "Address: 1 Sample Street\r\n"
    "Suburb: Testville\r\n"
    "Voice: 555-0101\r\n"
    "Computer: 386DX-33\r\n"
    "Modem: 14400\r\n"
    "Comms Program: SampleTerm\r\n"
    "Languages: C\r\n"
    "+BBS Name: The Sample Board\r\n"
    "+BBS Hours: 24 hours\r\n"
    "+BBS Min Speed: 2400\r\n"
    "+BBS Max Speed: 14400\r\n"
    "+BBS Phone: 555-0199\r\n"
    "<---New User--->\r\n"
    "*** Ima Sample completed questionnaire on 05-Jan-1994 ***\r\n"
    "Alias: Sampler\r\n"
    "Address: 2 Example Road\r\n"
    "Suburb: Exampleton\r\n"
    "Voice: 555-0102\r\n"
    "Computer: XT\r\n"
    "Modem: 2400\r\n"
    "Comms Program: ProDial\r\n"
    "Languages: BASIC\r\n"
    "BBS Name: Test Pattern BBS\r\n"
    "BBS Hours: 10pm-6am\r\n"
    "BBS Min Speed: 1200\r\n"
    "BBS Max Speed: 9600\r\n"
    "BBS Phone: 555-0198\r\n"
    "<---New User--->\r\n"
    "*** Justin Example completed questionnaire on 09-Jan-1994 ***\r\n"
    "Alias: JustEx\r\n"
    "Address: 3 Placeholder Lane\r\n"
    "Suburb: Mockford\r\n"
    "Voice: 555-0103\r\n"
    "Computer: 68000 wedge\r\n"
    "Modem: 9600\r\n"
    "Comms Program: Terminus\r\n"
    "Languages: Asm\r\n"
    "BBS: none\r\n"
    "<---New User--->\r\n"
    "***  completed questionnaire on  ***\r\n"
    "Alias: \r\n"
    "Address: \r\n"
    "Suburb: \r\n"
    "Voice: \r\n"
    "Computer: \r\n"
    "Modem: \r\n"
    "Comms Program: \r\n"
    "Languages: \r\n"
    "BBS Name: None\r\n"
    "BBS Hours: \r\n"
    "BBS Min Speed: \r\n"
    "BBS Max Speed: \r\n"
    "BBS Phone: \r\n";

// Where the n-th answer set (from 0) of a text begins; its end when there are fewer.
std::size_t setStart(const std::string& text, int n) {
  std::size_t p = 0;
  for (int i = 0; i <= n; ++i) {
    p = text.find("<---New User--->", i == 0 ? 0 : p + 1);
    if (p == std::string::npos) return text.size();
  }
  return p;
}

TEST(Export, AnswerSetsByteForByte) {
  ScratchDir dir;
  TestApp t;
  std::vector<usersrec> recs = {makeUser(kKestro), makeUser(kPlain), makeUser(kNoBoard), makeUser(kEmpty)};
  writeFile("KOVA.DAT", recordBytes(recs));
  writeFile("NEWUSER2.1", kOldAnswers);
  converttotext(*t.app);
  EXPECT_EQ(readFile("NEWUSER2.1"), kExpectedText);
  EXPECT_EQ(readFile("NEWUSER2.OLD"), kOldAnswers);
  EXPECT_EQ(readFile("KOVA.DAT"), recordBytes(recs));
  // Counted before the progress step: the bar for the first record.
  EXPECT_EQ(t.out, kBackup + progress({"|", "\\", "-", "/"}) + "\n4 users saved to NEWUSER2.1\n");
  EXPECT_EQ(std::memcmp(&t.users.buffer(), &recs[3], sizeof(usersrec)), 0);
}

TEST(Export, ValuesGoOutWholeAsStored) {
  ScratchDir dir;
  TestApp t;
  Values v = kPlain;
  v.name = std::string(40, 'N');
  v.languages = " C, Pascal  \x82 ";  // blanks and code page 437 bytes pass unchanged
  v.bbsName = std::string(80, 'B');
  writeFile("KOVA.DAT", recordBytes({makeUser(v)}));
  writeFile("NEWUSER2.1", "");
  converttotext(*t.app);
  std::string text = readFile("NEWUSER2.1");
  EXPECT_NE(text.find("\r\n*** " + std::string(40, 'N') + " completed questionnaire on 05-Jan-1994 ***\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("\r\nLanguages:  C, Pascal  \x82 \r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nBBS Name: " + std::string(80, 'B') + "\r\n"), std::string::npos);
}

TEST(Export, AnEmptyUserFileStillRenamesAndWritesAnEmptyAnswerFile) {
  ScratchDir dir;
  TestApp t;
  writeFile("KOVA.DAT", "");
  writeFile("NEWUSER2.1", kOldAnswers);
  converttotext(*t.app);
  EXPECT_EQ(t.out, kBackup + "\n0 users saved to NEWUSER2.1\n");
  EXPECT_EQ(readFile("NEWUSER2.1"), "");
  EXPECT_EQ(readFile("NEWUSER2.OLD"), kOldAnswers);
}

// Every failure puts the directory back as it was: the new answer file goes, the old one takes its
// name again, and the run ends with the error's number as before.
TEST(ExportErrors, EveryFailureLeavesTheDirectoryAsItWas) {
  const std::string twoUsers = recordBytes({makeUser(kKestro), makeUser(kPlain)});
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    int code;
    std::string out;  // after the banner
    std::string hint;
  } cases[] = {
      {"backup already there",
       {{"KOVA.DAT", twoUsers}, {"NEWUSER2.1", kOldAnswers}, {"NEWUSER2.OLD", "older"}},
       5,
       kBackup,
       "NEWUSER2.OLD already exists - move it away first"},
      {"no answer file", {{"KOVA.DAT", twoUsers}}, 2, kBackup, ""},
      {"no user file", {{"NEWUSER2.1", kOldAnswers}}, 2, kBackup, ""},
      {"cut-off last record",
       {{"KOVA.DAT", twoUsers + std::string(100, 'x')}, {"NEWUSER2.1", kOldAnswers}},
       100,
       kBackup + progress({"|", "\\", "-"}) + "\n",  // the report starts on a line of its own
       ""},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    TestApp t;
    for (const auto& [name, bytes] : c.files) writeFile(name, bytes);
    const GuardedRun run = runGuardedCapturing(*t.app, {"/CONVERT", "/MAINT"});
    EXPECT_EQ(run.code, c.code) << c.what;
    EXPECT_EQ(run.err.rfind("Runtime error " + std::to_string(c.code) + ":", 0), 0u) << c.what << ": " << run.err;
    if (!c.hint.empty()) {
      EXPECT_NE(run.err.find("\n" + c.hint + "\n"), std::string::npos) << run.err;
    }
    EXPECT_EQ(t.out, kBanner + c.out) << c.what;
    std::vector<std::string> names;
    for (const auto& [name, bytes] : c.files) {
      names.push_back(name);
      EXPECT_EQ(readFile(name), bytes) << c.what << ": " << name;
    }
    EXPECT_EQ(listDir(), names) << c.what;
  }
}

// The faults that are hard to make on a real disk, made in the in-memory file system.
TEST(ExportErrors, ADiskFaultOrASignalLeavesTheDirectoryAsItWas) {
  const std::string users = recordBytes({makeUser(kKestro), makeUser(kPlain), makeUser(kKestro)});
  using Op = FileSystem::Op;
  struct Case {
    const char* what;
    std::function<void(MemoryFileSystem&)> fault;
    int code;
  } cases[] = {
      {"a full disk", [](MemoryFileSystem& fs) { fs.failAt(Op::Write, 2, ENOSPC); }, 101},  // the first signs the lock file
      {"a failed close", [](MemoryFileSystem& fs) { fs.failAt(Op::Close, 6, EIO); }, 101},  // the new answers', after the walks' directories
      {"a failed rename into place", [](MemoryFileSystem& fs) { fs.failAt(Op::Rename, 1, EIO); }, 101},
      {"a read error", [](MemoryFileSystem& fs) { fs.failAt(Op::Read, 1, EIO); }, 100},
      {"a signal while writing",
       [](MemoryFileSystem& fs) {
         fs.beforeCall = [](Op op, const std::string&) {
           if (op == Op::Write) raiseForTest(SIGTERM);
         };
         fs.failAt(Op::Write, 1, EINTR);
       },
       128 + SIGTERM},
  };
  for (const auto& c : cases) {
    TestApp t;
    MemoryFileSystem fs;
    fs.addFile("KOVA.DAT", users);
    fs.addFile("newuser2.1", kOldAnswers, 0600, 65534, 65533);
    App app{*t.crt, *t.video, t.kbd, t.users, t.sys, fs};
    c.fault(fs);
    const int code = runGuardedCapturing(app, {"/CONVERT"}).code;
    raiseForTest(0);
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_EQ(fs.names(), (std::vector<std::string>{"KOVA.DAT", "newuser2.1"})) << c.what;
    EXPECT_EQ(fs.contents("newuser2.1"), kOldAnswers) << c.what;
    EXPECT_EQ(fs.info("newuser2.1").mode, 0600u) << c.what;
    EXPECT_EQ(fs.openFiles(), 0) << c.what;
  }
}

// Killed at any moment of the pass, the directory still holds NEWUSER2.1, the old answers or the
// new ones: NEWUSER2.OLD is made as a second name (or a copy) first and the new file is renamed
// over the old one. Checked before every call the pass makes of the file system.
TEST(Export, NewUser21IsThereAtEveryMomentOfThePass) {
  for (bool hardLinks : {true, false}) {
    SCOPED_TRACE(hardLinks ? "hard link" : "copy");
    TestApp t;
    MemoryFileSystem fs;
    fs.hardLinksWork = hardLinks;
    fs.addFile("KOVA.DAT", recordBytes({makeUser(kPlain), makeUser(kKestro)}));
    fs.addFile("NEWUSER2.1", kOldAnswers, 0600, 65534, 65533);
    int checked = 0;
    fs.beforeCall = [&](FileSystem::Op, const std::string&) {
      ++checked;
      const std::string now = fs.contents("NEWUSER2.1");
      EXPECT_TRUE(now == kOldAnswers || now.rfind("<---New User--->", 0) == 0) << "call " << checked << ": " << now.size();
    };
    App app{*t.crt, *t.video, t.kbd, t.users, t.sys, fs};
    converttotext(app);
    fs.beforeCall = nullptr;
    EXPECT_GT(checked, 10);
    EXPECT_EQ(fs.contents("NEWUSER2.OLD"), kOldAnswers);
    EXPECT_EQ(fs.info("NEWUSER2.OLD").mode, 0600u);
    EXPECT_EQ(fs.info("NEWUSER2.OLD").uid, 65534u);
    EXPECT_EQ(fs.names(), (std::vector<std::string>{"KOVA.DAT", "KOVA.MRG", "NEWUSER2.1", "NEWUSER2.OLD"}));
  }
}

// A pass killed after it made NEWUSER2.OLD leaves it as a second name of NEWUSER2.1: it holds
// nothing else, and the next /CONVERT goes on. A NEWUSER2.OLD of its own still stops the export.
TEST(Export, ASecondNameLeftByAKilledPassIsNoOlderBackup) {
  TestApp t;
  MemoryFileSystem fs;
  fs.addFile("KOVA.DAT", recordBytes({makeUser(kPlain)}));
  fs.addFile("NEWUSER2.1", kOldAnswers);
  fs.addHardLink("NEWUSER2.1", "NEWUSER2.OLD");
  App app{*t.crt, *t.video, t.kbd, t.users, t.sys, fs};
  converttotext(app);
  EXPECT_EQ(fs.contents("NEWUSER2.OLD"), kOldAnswers);
  EXPECT_NE(fs.contents("NEWUSER2.1"), kOldAnswers);
  EXPECT_EQ(runGuarded(app, {"/CONVERT"}, -1), 5) << "now NEWUSER2.OLD holds other answers";
}

// The new answer file follows the old one: its mode, owner and group, so that the board can go on
// appending to it and nobody else can read what it could not.
TEST(Export, TheNewAnswerFileTakesTheOldOnesAttributes) {
  TestApp t;
  MemoryFileSystem fs;
  fs.addFile("KOVA.DAT", recordBytes({makeUser(kPlain)}));
  fs.addFile("NEWUSER2.1", kOldAnswers, 0600, 65534, 65533);
  App app{*t.crt, *t.video, t.kbd, t.users, t.sys, fs};
  converttotext(app);
  const FileInfo i = fs.info("NEWUSER2.1");
  EXPECT_EQ(i.mode, 0600u);
  EXPECT_EQ(i.uid, 65534u);
  EXPECT_EQ(i.gid, 65533u);
  EXPECT_EQ(fs.contents("NEWUSER2.OLD"), kOldAnswers);
}

// A NEWUSER2.1 that is a symbolic link: the new answers take the link's place as a file of their
// own, and the file it led to keeps the old answers (NEWUSER2.OLD has them too).
TEST(Export, ALinkedAnswerFileIsReplacedByItsNameAlone) {
  TestApp t;
  MemoryFileSystem fs;
  fs.addDirectory("board");
  fs.addFile("KOVA.DAT", recordBytes({makeUser(kPlain)}));
  fs.addFile("board/answers.txt", kOldAnswers);
  fs.addSymlink("NEWUSER2.1", "board/answers.txt");
  App app{*t.crt, *t.video, t.kbd, t.users, t.sys, fs};
  converttotext(app);
  EXPECT_EQ(fs.info("NEWUSER2.1").kind, FileInfo::Kind::Regular);
  EXPECT_EQ(fs.contents("NEWUSER2.1").rfind("<---New User--->", 0), 0u);
  EXPECT_EQ(fs.contents("board/answers.txt"), kOldAnswers);
  EXPECT_EQ(fs.contents("NEWUSER2.OLD"), kOldAnswers);
}

TEST(ExportErrors, ASecondConvertInOneRunChangesNothing) {
  ScratchDir dir;
  TestApp t;
  const std::string users = recordBytes({makeUser(kPlain)});
  writeFile("KOVA.DAT", users);
  writeFile("NEWUSER2.1", kOldAnswers);
  const GuardedRun run = runGuardedCapturing(*t.app, {"/C", "-c"});
  EXPECT_EQ(run.code, 5);
  EXPECT_EQ(t.out, kBanner + kBackup + progress({"|"}) + "\n1 users saved to NEWUSER2.1\n" + kBackup);
  EXPECT_EQ(readFile("NEWUSER2.OLD"), kOldAnswers);
  const std::size_t from = setStart(kExpectedText, 1), to = setStart(kExpectedText, 2);
  EXPECT_EQ(readFile("NEWUSER2.1"), kExpectedText.substr(from, to - from));
}

// The example answers through /MAINT, /CONVERT and /MAINT again in one run.
TEST(RoundTrip, ExportThenImportGivesEveryUserBack) {
  ScratchDir dir;
  TestApp t;
  const std::string example = readFile(KOVA_SOURCE_DIR "/examples/NEWUSER2.1");
  writeFile("NEWUSER2.1", example);
  readfromanswerfile(*t.app);
  const std::vector<usersrec> first = readRecords();
  ASSERT_EQ(first.size(), 20u);
  converttotext(*t.app);
  // The export writes what it read; only the no-board line comes out in its own spelling.
  std::string want = example;
  for (std::size_t p; (p = want.find("BBS: None\r\n")) != std::string::npos;) want.replace(p, 11, "BBS: none\r\n");
  EXPECT_EQ(readFile("NEWUSER2.1"), want);
  readfromanswerfile(*t.app);
  const std::vector<usersrec> second = readRecords();
  ASSERT_EQ(second.size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(fields(second[i]), fields(first[i])) << "user " << i + 1;
    EXPECT_EQ(second[i].index.get(), first[i].index.get() + 20) << "user " << i + 1;  // numbered on
  }
  EXPECT_EQ(t.out.substr(t.out.rfind("\n\n")), "\n\n40 users processed\n");
}

// The places where the reader takes back something else than the writer wrote.
TEST(RoundTrip, TheListedDifferences) {
  const struct {
    std::string name, date, nameBack, dateBack;
  } cases[] = {
      {"Ann Lee", "01-Jan-1994", "Ann Lee", "01-Jan-1994"},
      {"Ann Lee", "01-Jan-19945", "Ann Lee", "01-Jan-1994"},  // 12 characters lose the last
      {"Ann Lee", "1-Jan-1994", "Ann Lee", "1-Jan-1994 "},     // 10 gain a blank
      {"Ann Lee", "Jan1994", "Ann Lee", "Jan1994 ***"},        // 7 or fewer gain the whole " ***"
      {"Ann Lee", "", "Ann Lee", " ***"},
      {"", "01-Jan-1994", "", "01-Jan-1994"},
      // Names holding the words of the header come back whole, the date too.
      {"Ann completed Lee", "01-Jan-1994", "Ann completed Lee", "01-Jan-1994"},
      {"Jo on Tour", "01-Jan-1994", "Jo on Tour", "01-Jan-1994"},
      {"X completed questionnaire on Y", "01-Jan-1994", "X completed questionnaire on Y", "01-Jan-1994"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    TestApp t;
    Values v = kKestro;
    v.name = c.name;
    v.qcomplete = c.date;
    writeFile("KOVA.DAT", recordBytes({makeUser(v)}));
    writeFile("NEWUSER2.1", "");
    converttotext(*t.app);
    readfromanswerfile(*t.app);
    auto recs = readRecords();
    ASSERT_EQ(recs.size(), 1u) << c.name << " / " << c.date;
    EXPECT_EQ(recs[0].Name.view(), c.nameBack) << c.name << " / " << c.date;
    EXPECT_EQ(recs[0].qcomplete.view(), c.dateBack) << c.name << " / " << c.date;
    EXPECT_EQ(recs[0].index.get(), 1) << c.name << " / " << c.date;  // the stored 7 is not carried
    EXPECT_EQ(recs[0].bbs.phone.view(), "555-0199") << c.name << " / " << c.date;
  }
}

}  // namespace
}  // namespace kova

namespace kova {
namespace {

// A KOVA.DAT from another program may hold line ends or Ctrl-Z inside values. They go out as
// blanks, once said per user, and every user comes back through the import, none out of step.
TEST(RoundTrip, ControlCharactersInValuesGoOutAsBlanks) {
  ScratchDir dir;
  TestApp t;
  Values bad = kPlain;
  bad.name = "Ima\x1aSample";
  bad.address = "2 Example\r\nRoad";
  bad.hours = "all\nday";
  Values alsoBad = kKestro;
  alsoBad.alias = "Tes\rter";
  writeFile("KOVA.DAT", recordBytes({makeUser(kKestro), makeUser(bad), makeUser(kPlain), makeUser(alsoBad)}));
  writeFile("NEWUSER2.1", "");
  converttotext(*t.app);
  const std::string note2 = "User 2: control characters in Name, Address, BBS Hours written as blanks\n";
  const std::string note4 = "User 4: control characters in Alias written as blanks\n";
  EXPECT_NE(t.out.find("\n" + note2), std::string::npos) << t.out;
  EXPECT_NE(t.out.find("\n" + note4), std::string::npos) << t.out;
  EXPECT_EQ(t.out.find("User 1:"), std::string::npos);
  EXPECT_EQ(t.out.find("User 3:"), std::string::npos);
  EXPECT_EQ(t.out.substr(t.out.size() - 29), "\n4 users saved to NEWUSER2.1\n");

  readfromanswerfile(*t.app);
  const std::vector<usersrec> back = readRecords();
  ASSERT_EQ(back.size(), 4u) << "no user lost";
  EXPECT_EQ(back[1].Name.str(), "Ima Sample");
  EXPECT_EQ(back[1].Address.str(), "2 Example  Road");
  EXPECT_EQ(back[1].bbs.hours.str(), "all day");
  EXPECT_EQ(back[1].Suburb.str(), kPlain.suburb) << "the lines after it in step";
  EXPECT_EQ(back[3].Alias.str(), "Tes ter");
  EXPECT_EQ(fields(back[2]), fields(makeUser(kPlain)));
}


TEST(OddUserFile, TheExportWritesEachValueWithinItsField) {
  ScratchDir dir;
  writeFile("KOVA.DAT", oddUserFile());
  writeFile("NEWUSER2.1", "");
  TestApp t;
  converttotext(*t.app);
  const std::string text = readFile("NEWUSER2.1");
  EXPECT_NE(text.find("*** " + std::string(40, 'N') + " completed questionnaire on 03-Jan-1994 ***\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("\r\nSuburb: " + std::string(25, 'S') + "\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\n+BBS Phone: " + std::string(20, 'P') + "\r\n"), std::string::npos);
}

}  // namespace
}  // namespace kova
