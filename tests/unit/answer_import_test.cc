// /MAINT: the answer text read into KOVA.DAT.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "memory_file_system.h"
#include "platform/errors.h"
#include "platform/signals.h"
#include "convert/answer_export.h"
#include "import/answer_import.h"
#include "shell/shell.h"
#include "expected_texts.h"
#include "test_app.h"
#include "pretend_signal.h"

namespace kova {
namespace {

using testing::GuardedRun;
using testing::kBanner;

using testing::listDir;
using testing::readFile;
using testing::readRecords;
using testing::recordBytes;
using testing::runGuardedCapturing;
using testing::ScratchDir;
using testing::TestApp;
using testing::writeFile;

// The text in front of the spinner, kept in one place because progress() builds the expected
// output of several tests from it.
const std::string kProgress = "Processing User Information...";

// Puts CR LF after the last line too, so the texts of two callers can simply be joined with + and
// the next separator starts on its own line. Tests that want a file without a final line break cut
// two characters off the end.
std::string lines(const std::vector<std::string>& ls) {
  std::string s;
  for (const auto& l : ls) s += l + "\r\n";
  return s;
}

// One caller's answers as the questionnaire writes them.
struct Caller {
  // The defaults are shorter than the fields they go into, so a test that changes one value sees
  // no cutting in the others. The default block is the one-line "BBS: None" form; a test with a
  // board has to give all five lines itself.
  std::string name = "Testa Caller", date = "03-Jan-1994";
  std::string alias = "Tester", address = "1 Sample Street", suburb = "Testville", voice = "555-0101",
              computer = "386DX-33", modem = "14400 V.32bis", comms = "SampleTerm", languages = "C, Pascal";
  std::vector<std::string> bbs = {"BBS: None"};
  bool separator = true;
};

std::vector<std::string> setLines(const Caller& c) {
  std::vector<std::string> ls;
  if (c.separator) ls.push_back("<---New User--->");
  ls.push_back("*** " + c.name + " completed questionnaire on " + c.date + " ***");
  for (const auto& v : {"Alias: " + c.alias, "Address: " + c.address, "Suburb: " + c.suburb, "Voice: " + c.voice,
                        "Computer: " + c.computer, "Modem: " + c.modem, "Comms Program: " + c.comms,
                        "Languages: " + c.languages})
    ls.push_back(v);
  for (const auto& b : c.bbs) ls.push_back(b);
  return ls;
}
std::string setText(const Caller& c) { return lines(setLines(c)); }

// Differs from the default caller in name and alias alone. Put behind another set, its name shows
// whether the reader took the right number of lines from the set before: one line too many or too
// few and "Ima Sample" ends up elsewhere.
Caller second() {
  Caller c;
  c.name = "Ima Sample";
  c.alias = "Sampler";
  return c;
}

// Every text field, in record order, for whole-record comparisons.
std::vector<std::string> textFields(const usersrec& u) {
  // Tests depend on this order: the completion date comes first, the five board fields are the
  // last five entries, and back() is the board's phone. The index and KestroBBS are no text and
  // have to be checked separately.
  return {u.qcomplete.str(), u.Name.str(),      u.Alias.str(),     u.Address.str(),   u.Suburb.str(),
          u.Phone.str(),     u.Computer.str(),  u.Modem.str(),     u.Comms.str(),     u.Languages.str(),
          u.bbs.name.str(),  u.bbs.hours.str(), u.bbs.min.str(),   u.bbs.max.str(),   u.bbs.phone.str()};
}
// The 15 must match the number of entries textFields returns, or the comparison fails on size
// alone.
const std::vector<std::string> kAllEmpty(15, "");

// Needs a live ScratchDir, because the file goes into the current directory. The import is called
// directly, not through runGuarded, so the output has no banner and a ProgramExit would reach the
// test. The result is all that t has printed so far, not just this import's part.
std::string importOf(const std::string& text, TestApp& t) {
  writeFile("NEWUSER2.1", text);
  readfromanswerfile(*t.app);
  return t.out;
}

std::string progress(std::initializer_list<const char*> spins) { return testing::progressOutput(kProgress, spins); }

TEST(Import, ThreeSetsNumberedWithProgressAndCount) {
  ScratchDir dir;
  TestApp t;
  Caller a, b = second(), c;
  a.bbs = {"+BBS Name: The Sample Board", "+BBS Hours: 24 hours", "+BBS Min Speed: 2400", "+BBS Max Speed: 14400",
           "+BBS Phone: 555-0199"};
  c.name = "Justin Example";
  c.bbs = {"BBS Name: Test Pattern BBS", "BBS Hours: 10pm-6am", "BBS Min Speed: 1200", "BBS Max Speed: 9600",
           "BBS Phone: 555-0198"};
  // The spinner follows the number of users counted before the set: 0 gives a slash, 1 a bar, 2 a
  // backslash. Three sets therefore show these three signs in this order, and the closing line
  // then reports 3.
  std::string out = importOf(setText(a) + setText(b) + setText(c), t);
  // The count is passed before the set is counted: slash for the first user.
  EXPECT_EQ(out, progress({"/", "|", "\\"}) + "\n\n3 users processed\n");
  auto recs = readRecords();
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(t.users.imported(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(recs[i].index.get(), i + 1);
  EXPECT_EQ(textFields(recs[0]),
            (std::vector<std::string>{"03-Jan-1994", "Testa Caller", "Tester", "1 Sample Street", "Testville",
                                      "555-0101", "386DX-33", "14400 V.32bis", "SampleTerm", "C, Pascal",
                                      "The Sample Board", "24 hours", "2400", "14400", "555-0199"}));
  EXPECT_EQ(recs[0].KestroBBS, 1);
  EXPECT_EQ(recs[1].Name.view(), "Ima Sample");
  EXPECT_EQ(recs[1].KestroBBS, 0);
  // The line in the file says "None", but the record holds "none": for the one-line form the
  // reader stores its own word instead of the value it read.
  EXPECT_EQ(recs[1].bbs.name.view(), "none");
  EXPECT_EQ(recs[2].bbs.name.view(), "Test Pattern BBS");
  EXPECT_EQ(recs[2].bbs.phone.view(), "555-0198");
  EXPECT_EQ(recs[2].KestroBBS, 0);
  // The buffer holds the last record written.
  EXPECT_EQ(std::memcmp(&t.users.buffer(), &recs[2], sizeof(usersrec)), 0);
}

TEST(Import, EveryValueIsCutToItsFieldsWidth) {
  ScratchDir dir;
  TestApp t;
  // 100 characters are more than the widest field, which takes 80, but few enough to keep each
  // line below the reader's own limit of 255. The cut seen in the record is therefore the one made
  // by the field.
  auto run = [](char c) { return std::string(100, c); };
  Caller a;
  a.name = run('N');
  a.alias = run('a');
  a.address = run('b');
  a.suburb = run('c');
  a.voice = run('d');
  a.computer = run('e');
  a.modem = run('f');
  a.comms = run('g');
  a.languages = run('h');
  a.bbs = {"BBS Name: " + run('i'), "BBS Hours: " + run('j'), "BBS Min Speed: " + run('k'),
           "BBS Max Speed: " + run('l'), "BBS Phone: " + run('m')};
  importOf(setText(a), t);
  auto recs = readRecords();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(textFields(recs[0]),
            (std::vector<std::string>{"03-Jan-1994", std::string(40, 'N'), std::string(40, 'a'), std::string(40, 'b'),
                                      std::string(25, 'c'), std::string(20, 'd'), std::string(40, 'e'),
                                      std::string(40, 'f'), std::string(30, 'g'), std::string(80, 'h'),
                                      std::string(80, 'i'), std::string(40, 'j'), std::string(10, 'k'),
                                      std::string(10, 'l'), std::string(20, 'm')}));
}

TEST(Import, BytesBehindEachValueStayAsTheBufferLeftThem) {
  ScratchDir dir;
  TestApp t;
  Caller a, b = second();
  // 19 characters, so that the two of "Bo" leave a long visible tail. Both users pass through the
  // same record buffer, and storing a value changes the length byte and the characters it needs,
  // nothing behind them.
  a.alias = "LongAliasOfTheFirst";
  a.bbs = {"BBS Name: Board Of The First", "BBS Hours: always", "BBS Min Speed: 300", "BBS Max Speed: 2400",
           "BBS Phone: 555-0100"};
  b.alias = "Bo";  // b has no board: "none" over "Board Of The First"
  importOf(setText(a) + setText(b), t);
  std::string bytes = readFile("KOVA.DAT");
  ASSERT_EQ(bytes.size(), 2 * sizeof(usersrec));
  std::string rec2 = bytes.substr(sizeof(usersrec));
  // Alias: length 2, then the tail of the first user's alias.
  EXPECT_EQ(rec2.substr(offsetof(usersrec, Alias), 20), std::string("\x02") + "BongAliasOfTheFirst");
  // "none" takes the place of "Boar" in "Board Of The First", which leaves "noned Of The First":
  // one length byte and 18 characters make the 19 compared. In the hours, "always" turns into
  // "noneys" the same way.
  EXPECT_EQ(rec2.substr(offsetof(usersrec, bbs), 19), std::string("\x04") + "noned Of The First");
  EXPECT_EQ(rec2.substr(offsetof(usersrec, bbs) + offsetof(bbsrec, hours), 7), std::string("\x04") + "noneys");
  // Bytes never written stay zero.
  EXPECT_EQ(rec2.substr(offsetof(usersrec, Alias) + 20, 21), std::string(21, '\0'));
}

TEST(Import, NothingCarriesOverFromTheUserBefore) {
  ScratchDir dir;
  TestApp t;
  Caller a, b = second();
  // The first user fills what the second leaves blank and has the Kestro mark set. As the record
  // buffer is shared, a field or mark that is not set again for the second user would show up here
  // with the first user's value.
  a.bbs = {"+BBS Name: Kestro Board", "+BBS Hours: 24", "+BBS Min Speed: 300", "+BBS Max Speed: 2400",
           "+BBS Phone: 555-0100"};
  b.alias = "";
  b.languages = "";
  b.bbs = {"BBS Name: ", "BBS Hours: ", "BBS Min Speed: ", "BBS Max Speed: ", "BBS Phone: "};
  importOf(setText(a) + setText(b), t);
  auto recs = readRecords();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[1].Alias.view(), "");
  EXPECT_EQ(recs[1].Languages.view(), "");
  EXPECT_EQ(recs[1].KestroBBS, 0);
  EXPECT_EQ(textFields(recs[1]).back(), "");
  EXPECT_EQ(recs[1].bbs.name.view(), "");
}

// The first line of the BBS block decides its form; a second set behind it shows whether the
// reader stayed in step.
TEST(Import, BbsBlockForms) {
  // A block taken for the wrong form shifts all that follows. If "BBS: None" were read as five
  // lines, the next four would come out of the second set; if "BBS Name: None" were read as one
  // line, its other four lines would be taken for the start of the next set. "BBS:None" has no
  // blank after the colon, so its value is "one" and the five-line form applies.
  const struct {
    std::vector<std::string> block;
    int kestro;
    std::vector<std::string> bbs;
  } cases[] = {
      {{"BBS: None"}, 0, {"none", "none", "none", "none", "none"}},
      {{"BBS: none"}, 0, {"none", "none", "none", "none", "none"}},  // as the export writes it
      {{"BBS: NONE", "BBS Hours: 9-5", "BBS Min Speed: 300", "BBS Max Speed: 1200", "BBS Phone: 555-0150"},
       0, {"NONE", "9-5", "300", "1200", "555-0150"}},
      {{"BBS:None", "BBS Hours: 9-5", "BBS Min Speed: 300", "BBS Max Speed: 1200", "BBS Phone: 555-0150"},
       0, {"one", "9-5", "300", "1200", "555-0150"}},
      {{"+None", "BBS Hours: 9-5", "BBS Min Speed: 300", "BBS Max Speed: 1200", "BBS Phone: 555-0150"},
       1, {"None", "9-5", "300", "1200", "555-0150"}},  // no colon: only the "+" goes
      {{"+BBS: None", "+BBS Hours: 9-5", "+BBS Min Speed: 300", "+BBS Max Speed: 1200", "+BBS Phone: 555-0150"},
       1, {"None", "9-5", "300", "1200", "555-0150"}},
      // Only the first line's mark counts.
      {{"+BBS Name: Sample", "BBS Hours: 9-5", "BBS Min Speed: 300", "BBS Max Speed: 1200", "BBS Phone: 555-0150"},
       1, {"Sample", "9-5", "300", "1200", "555-0150"}},
      {{"BBS Name: Sample", "+BBS Hours: 9-5", "+BBS Min Speed: 300", "+BBS Max Speed: 1200", "+BBS Phone: 5"},
       0, {"Sample", "9-5", "300", "1200", "5"}},
      // A board named None or none, as the export writes it: five lines, and the next set in step.
      {{"BBS Name: None", "BBS Hours: 9-5", "BBS Min Speed: 300", "BBS Max Speed: 1200", "BBS Phone: 555-0150"},
       0, {"None", "9-5", "300", "1200", "555-0150"}},
      {{"BBS Name: none", "BBS Hours: ", "BBS Min Speed: ", "BBS Max Speed: ", "BBS Phone: "},
       0, {"none", "", "", "", ""}},
      {{"+BBS Name: None", "+BBS Hours: 9-5", "+BBS Min Speed: 300", "+BBS Max Speed: 1200", "+BBS Phone: 5"},
       1, {"None", "9-5", "300", "1200", "5"}},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    TestApp t;
    Caller a;
    a.bbs = c.block;
    importOf(setText(a) + setText(second()), t);
    auto recs = readRecords();
    ASSERT_EQ(recs.size(), 2u) << "block starts: " << c.block[0];
    EXPECT_EQ(recs[0].KestroBBS, c.kestro) << "block starts: " << c.block[0];
    auto f = textFields(recs[0]);
    // The last five entries of textFields are the board's name, hours, lowest and highest speed
    // and phone, the same order as in the table.
    EXPECT_EQ(std::vector<std::string>(f.end() - 5, f.end()), c.bbs) << "block starts: " << c.block[0];
    EXPECT_EQ(recs[1].Name.view(), "Ima Sample") << "block starts: " << c.block[0];
    EXPECT_EQ(recs[1].index.get(), 2) << "block starts: " << c.block[0];
    EXPECT_EQ(t.users.imported(), 2) << "block starts: " << c.block[0];
  }
}

// What lies after the last complete set.
TEST(Import, EndOfTheFile) {
  const std::string one = setText(Caller{});
  // Records and count are listed apart because they can differ: a record is written for a set that
  // was begun, but only a separator line raises the count. Each text starts with one whole set, so
  // the first record must come out the same whatever follows it.
  const struct {
    const char* what;
    std::string text;
    std::size_t records;
    long count;
  } cases[] = {
      {"nothing", one, 1, 1},
      {"no final line break", one.substr(0, one.size() - 2), 1, 1},
      {"one empty line", one + "\r\n", 1, 1},
      {"two empty lines", one + "\r\n\r\n", 2, 1},  // an extra record, empty, not counted
      {"a separator line", one + "<---New User--->\r\n", 2, 2},  // an extra record, empty, counted
      {"Ctrl-Z and more", one + "\x1a" + one, 1, 1},
      {"Ctrl-Z inside the last line", one.substr(0, one.size() - 2) + "\x1a\r\n" + one, 1, 1},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    TestApp t;
    std::string out = importOf(c.text, t);
    auto recs = readRecords();
    ASSERT_EQ(recs.size(), c.records) << c.what;
    EXPECT_EQ(t.users.imported(), c.count) << c.what;
    // The last empty line in the output stands before the closing line, so cutting there leaves
    // the spinner out of the comparison.
    EXPECT_EQ(out.substr(out.rfind("\n\n")), "\n\n" + std::to_string(c.count) + " users processed\n") << c.what;
    EXPECT_EQ(recs[0].Name.view(), "Testa Caller") << c.what;
    EXPECT_EQ(recs[0].bbs.name.view(), "none") << c.what;
    if (c.records == 2) {
      EXPECT_EQ(textFields(recs[1]), kAllEmpty) << c.what;
      EXPECT_EQ(recs[1].KestroBBS, 0) << c.what;
      // The extra record gets the count as it stands. After two empty lines that is still 1, so it
      // repeats the index of the user before it; after a separator line it is 2.
      EXPECT_EQ(recs[1].index.get(), c.count) << c.what;
    }
  }
}

TEST(Import, AFirstSetWithoutSeparatorKeepsTheCountBefore) {
  ScratchDir dir;
  TestApp t;
  Caller a;
  a.separator = false;
  std::string out = importOf(setText(a) + setText(second()), t);
  // The first set has no separator and leaves the count at 0. The second set's progress is shown
  // before its separator is counted, so the spinner gets 0 again and the slash comes twice. Only
  // then does the count become 1, which is what the closing line reports for two records.
  EXPECT_EQ(out, progress({"/", "/"}) + "\n\n1 users processed\n");
  auto recs = readRecords();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].index.get(), 0);
  EXPECT_EQ(recs[0].Name.view(), "Testa Caller");
  EXPECT_EQ(recs[1].index.get(), 1);
}

TEST(Import, AFileEndingInsideASetLeavesTheRestEmpty) {
  ScratchDir dir;
  TestApp t;
  auto ls = setLines(Caller{});
  ls.resize(5);  // separator, header, alias, address, suburb
  importOf(lines(ls), t);
  auto recs = readRecords();
  ASSERT_EQ(recs.size(), 1u);
  // Lines missing at the end are read as empty ones. An empty first board line is not the one-line
  // form, so the board fields stay empty here instead of becoming "none".
  EXPECT_EQ(textFields(recs[0]),
            (std::vector<std::string>{"03-Jan-1994", "Testa Caller", "Tester", "1 Sample Street", "Testville", "", "",
                                      "", "", "", "", "", "", "", ""}));
  EXPECT_EQ(recs[0].KestroBBS, 0);
}

TEST(Import, ALoneLineFeedStaysInTheValue) {
  ScratchDir dir;
  TestApp t;
  Caller a;
  // The first line of this file ends in CR LF, and in such a file a line feed on its own is part
  // of the value. If it ended the line, "Testville North" would be read as the suburb and the rest
  // of the set would be one line off.
  a.address = "1 Sample Street\nTestville North";
  importOf(setText(a), t);
  auto recs = readRecords();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].Address.view(), "1 Sample Street\nTestville North");
  EXPECT_EQ(recs[0].Suburb.view(), "Testville");
}

TEST(Import, AHeaderLineOf300CharactersIsCutTo255First) {
  ScratchDir dir;
  TestApp t;
  auto ls = setLines(Caller{});
  // The " on " of this header lies beyond character 255: the reader never sees it.
  ls[1] = "*** Ann Lee completed questionnaire" + std::string(240, '.') + " on 01-Jan-1994 ***";
  // 35 characters up to "questionnaire", 240 dots and 19 for " on 01-Jan-1994 ***" make 294, with
  // the " on " starting at character 276. The six stars added next bring the line to 300. The
  // check guards these numbers, as a shorter line could bring the " on " below 255 and test
  // something else.
  ASSERT_EQ(ls[1].size(), 294u);
  ls[1] += std::string(6, '*');
  importOf(lines(ls), t);
  auto recs = readRecords();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].Name.view(), "Ann Lee");
  // With no " on " left in the line, the date is taken after the first three characters. That
  // gives " Ann Lee completed...", of which the first 11 characters, " Ann Lee co", and the 17th,
  // an "e", are kept.
  EXPECT_EQ(recs[0].qcomplete.view(), " Ann Lee coe");
  EXPECT_EQ(recs[0].Alias.view(), "Tester");  // the rest of the long line was skipped
}

TEST(Import, TwoPassesInOneRunNumberOn) {
  ScratchDir dir;
  TestApp t;
  writeFile("NEWUSER2.1", setText(Caller{}) + setText(second()));
  // Both switches start the same import, which also shows that the short form and small letters
  // are accepted. The count lives in the users object and goes on from 2, while the second pass
  // replaces KOVA.DAT instead of adding to it: two records remain, numbered 3 and 4.
  EXPECT_EQ(runGuarded(*t.app, {"/MAINT", "/m"}), 0);
  EXPECT_EQ(t.out, kBanner + progress({"/", "|"}) + "\n\n2 users processed\n" + progress({"\\", "-"}) +
                       "\n\n4 users processed\n");
  auto recs = readRecords();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].index.get(), 3);
  EXPECT_EQ(recs[1].index.get(), 4);
}

TEST(Import, CountsBeyondSixteenBits) {
  ScratchDir dir;
  TestApp t;
  // One below 2^16, so the first user makes the count 65536, stored as 0, and the second 65537,
  // stored as 1. The closing line prints the full count, so it must not be taken from the record.
  t.users.setImported(65535);
  importOf(setText(Caller{}) + setText(second()), t);
  auto recs = readRecords();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].index.get(), 0);  // the record keeps the count modulo 2^16
  EXPECT_EQ(recs[1].index.get(), 1);
  EXPECT_EQ(t.out.substr(t.out.rfind("\n\n")), "\n\n65537 users processed\n");
}

TEST(Import, AnEmptyAnswerFileLeavesAnEmptyUserFile) {
  ScratchDir dir;
  TestApp t;
  writeFile("KOVA.DAT", std::string(545, 'x'));
  // With no set in the file there is no progress step, so not even the progress text is printed,
  // just the closing line.
  EXPECT_EQ(importOf("", t), "\n\n0 users processed\n");
  EXPECT_EQ(readFile("KOVA.DAT"), "");
  EXPECT_EQ(readFile("KOVA.BAK"), std::string(545, 'x')) << "the file replaced is kept";
  EXPECT_EQ(listDir(), (std::vector<std::string>{"KOVA.BAK", "KOVA.DAT", "KOVA.MRG", "NEWUSER2.1"}));
}

TEST(Import, TheExampleFileUnderAnyCaseOfItsName) {
  ScratchDir dir;
  TestApp t;
  writeFile("newuser2.1", readFile(KOVA_SOURCE_DIR "/examples/NEWUSER2.1"));
  // Spelled differently from the name the program uses. The import has to find this file and
  // replace it under the spelling it has; a second file named KOVA.DAT beside it would show in the
  // listing below.
  writeFile("Kova.Dat", "old");
  readfromanswerfile(*t.app);
  EXPECT_EQ(listDir(), (std::vector<std::string>{"KOVA.BAK", "KOVA.MRG", "Kova.Dat", "newuser2.1"}));  // the old name stays
  std::string bytes = readFile("Kova.Dat");
  ASSERT_EQ(bytes.size(), 20 * sizeof(usersrec));
  std::vector<usersrec> recs(20);
  std::memcpy(recs.data(), bytes.data(), bytes.size());
  EXPECT_EQ(t.out.substr(t.out.rfind("\n\n")), "\n\n20 users processed\n");
  EXPECT_EQ(recs[0].Name.view(), "Testa Caller");
  EXPECT_EQ(recs[0].KestroBBS, 1);
  EXPECT_EQ(recs[1].bbs.phone.view(), "none");
  EXPECT_EQ(recs[2].bbs.name.view(), "Test Pattern BBS");
  EXPECT_EQ(recs[2].KestroBBS, 0);
  // The literal is in two parts because "e" is a hex digit: written together, \x82e would be read
  // as a single escape. In the address a blank follows \x82 and ends it.
  EXPECT_EQ(recs[6].Name.view(), "Ren\x82" "e Fakename");
  EXPECT_EQ(recs[6].Address.view(), "7 Caf\x82 Parade");
  EXPECT_EQ(recs[19].Name.view(), "Last Testcase");
  EXPECT_EQ(recs[19].index.get(), 20);
}

const std::string kOldUsers = std::string(545, 'u');

TEST(ImportErrors, MissingAnswerFileStopsTheRunAndKeepsTheUserFile) {
  ScratchDir dir;
  TestApp t;
  writeFile("KOVA.DAT", kOldUsers);
  // /EDIT stands behind the failing switch to show that the whole run stops there, not just the
  // import. An editor that had started would have entered the terminal.
  const GuardedRun run = runGuardedCapturing(*t.app, {"/MAINT", "/EDIT"});
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(t.out, kBanner + "File Not Found - Check that NEWUSER2.1 is in the current directory\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(readFile("KOVA.DAT"), kOldUsers);
  EXPECT_EQ(listDir(), std::vector<std::string>{"KOVA.DAT"});
  EXPECT_EQ(t.term->enters(), 0);  // the editor never started
}

TEST(ImportErrors, AnAnswerFileThatCannotBeOpened) {
  ScratchDir dir;
  TestApp t;
  writeFile("KOVA.DAT", kOldUsers);
  // A directory with the answer file's name is found but cannot be read as one, which gives error
  // 5 with its cause instead of the "File Not Found" line.
  ASSERT_EQ(::mkdir("NEWUSER2.1", 0755), 0);
  const GuardedRun run = runGuardedCapturing(*t.app, {"/M"});
  EXPECT_EQ(run.code, 5);
  EXPECT_EQ(t.out, kBanner + "Unkown Error #5\nNEWUSER2.1 is a directory\n");
  EXPECT_EQ(readFile("KOVA.DAT"), kOldUsers);
}

TEST(ImportErrors, AFailedReadKeepsTheOldUserFile) {
  ScratchDir dir;
  TestApp t;
  writeFile("KOVA.DAT", kOldUsers);
  // Opens like any file, but every read fails with an I/O error.
  ASSERT_EQ(::symlink("/proc/self/mem", "NEWUSER2.1"), 0);
  const GuardedRun run = runGuardedCapturing(*t.app, {"/M", "/E"});
  EXPECT_EQ(run.code, 100);
  // A failure while reading is reported on the error output as a runtime error, unlike a failed
  // open, which prints its line on the normal output. That is why nothing but the banner is
  // expected there.
  EXPECT_EQ(run.err.rfind("Runtime error 100", 0), 0u) << run.err;
  EXPECT_EQ(t.out, kBanner);
  EXPECT_EQ(readFile("KOVA.DAT"), kOldUsers);
  EXPECT_EQ(listDir(), (std::vector<std::string>{"KOVA.DAT", "NEWUSER2.1"}));  // no temporary file left
}

TEST(ImportErrors, APassStoppedHalfWayKeepsTheOldUserFile) {
  ScratchDir dir;
  TestApp t;
  writeFile("KOVA.DAT", kOldUsers);
  writeFile("NEWUSER2.1", setText(Caller{}) + setText(second()));
  // The pass notices the signal at its first progress step, with the new file already begun.
  raiseForTest(SIGTERM);
  const GuardedRun run = runGuardedCapturing(*t.app, {"/M"});
  // Takes the signal back before the checks, so that it is not still pending when another test
  // runs a pass. The exit code 128 + SIGTERM is the usual shell form for a run ended by a signal.
  raiseForTest(0);
  EXPECT_EQ(run.code, 128 + SIGTERM);
  EXPECT_EQ(readFile("KOVA.DAT"), kOldUsers);
  EXPECT_EQ(listDir(), (std::vector<std::string>{"KOVA.DAT", "NEWUSER2.1"}));
}

TEST(ImportErrors, AUserFileThatCannotBeReplaced) {
  ScratchDir dir;
  TestApp t;
  writeFile("NEWUSER2.1", setText(Caller{}));
  // A directory cannot be replaced by a file, so the pass fails only after the answers have been
  // read. The listing then shows that the new file made up to that point was removed again.
  ASSERT_EQ(::mkdir("KOVA.DAT", 0755), 0);
  const GuardedRun run = runGuardedCapturing(*t.app, {"/M"});
  EXPECT_EQ(run.code, 5);
  EXPECT_EQ(run.err.rfind("Runtime error 5", 0), 0u) << run.err;
  EXPECT_EQ(listDir(), (std::vector<std::string>{"KOVA.DAT", "NEWUSER2.1"}));
}

}  // namespace
}  // namespace kova

namespace kova {
namespace {

// The outcome of an import is decided at the rename that puts the new KOVA.DAT in place: a signal
// before it leaves the old file; one after it lets the pass finish and say so, and the run still
// ends as the signal.
TEST(ImportSignal, DecidedAtTheRename) {
  using Op = FileSystem::Op;
  struct Case {
    const char* what;
    Op at;  // the signal arrives during the first such call
    bool replaced;
  } cases[] = {
      {"while the records are flushed", Op::Fsync, false},
      {"while the backup is made", Op::Link, false},
      {"during the rename", Op::Rename, true},
      {"while the directory is flushed", Op::SyncDirectory, true},
  };
  const std::string answers = readFile(KOVA_SOURCE_DIR "/examples/NEWUSER2.1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp t;
    MemoryFileSystem fs;
    fs.addFile("KOVA.DAT", kOldUsers);
    fs.addFile("NEWUSER2.1", answers);
    bool sent = false;
    // Runs before the file system carries out the call, so in the rename case the signal is
    // already there when the rename takes place, and the file is still replaced. The sent flag
    // limits it to the first call of that kind.
    fs.beforeCall = [&](Op op, const std::string&) {
      if (op == c.at && !sent) {
        raiseForTest(SIGTERM);
        sent = true;
      }
    };
    App app{*t.crt, *t.video, t.kbd, t.users, t.sys, fs};
    const int code = runGuarded(app, {"/MAINT", "/HELP"}, -1);
    raiseForTest(0);
    EXPECT_EQ(code, 128 + SIGTERM);
    const std::string completed = "Signal 15 arrived after KOVA.DAT was replaced; the pass had completed\n";
    if (c.replaced) {
      EXPECT_EQ(fs.contents("KOVA.DAT").size(), 20 * sizeof(usersrec));
      EXPECT_EQ(fs.contents("KOVA.BAK"), kOldUsers);
      const std::string closing = "\n\n20 users processed\n" + completed;
      // Without this check, an output shorter than the closing text would make the subtraction
      // below wrap round and substr throw, hiding the output that was really printed.
      ASSERT_GE(t.out.size(), closing.size());
      EXPECT_EQ(t.out.substr(t.out.size() - closing.size()), closing);
      EXPECT_EQ(fs.names(), (std::vector<std::string>{"KOVA.BAK", "KOVA.DAT", "KOVA.MRG", "NEWUSER2.1"}));
    } else {
      EXPECT_EQ(fs.contents("KOVA.DAT"), kOldUsers);
      EXPECT_EQ(t.out.find("users processed"), std::string::npos);
      // No KOVA.BAK either, even where the signal came while the backup was being made: a pass
      // that stops before the rename leaves the directory as it found it.
      EXPECT_EQ(fs.names(), (std::vector<std::string>{"KOVA.DAT", "NEWUSER2.1"}));
    }
    EXPECT_EQ(t.out.find("KOVA <options>"), std::string::npos) << "the switches after it are not run";
  }
}

TEST(Import, TellsWhenTheReplacedFileHadOtherNames) {
  TestApp t;
  MemoryFileSystem fs;
  fs.addFile("KOVA.DAT", kOldUsers);
  // The new KOVA.DAT is put in place by a rename, which changes what that one name points to. A
  // second hard link goes on naming the old file, so the user is told about it after the count.
  fs.addHardLink("KOVA.DAT", "board/../users.dat");
  fs.addFile("NEWUSER2.1", "");
  App app{*t.crt, *t.video, t.kbd, t.users, t.sys, fs};
  readfromanswerfile(app);
  EXPECT_EQ(t.out, "\n\n0 users processed\nKOVA.DAT had other links; they keep the old contents\n");
  EXPECT_EQ(fs.contents("board/../users.dat"), kOldUsers);
}

// A bare "Unkown Error #N" has the file and the system's words for the cause under it; the
// missing file's own line names the file already.
TEST(ImportErrors, AnAnswerFileThatCannotBeOpenedSaysWhy) {
  const struct {
    int err;
    int code;
    std::string line, cause;
  } cases[] = {
      {EACCES, 5, "Unkown Error #5", "NEWUSER2.1: permission denied"},
      {EMFILE, 4, "Unkown Error #4", "NEWUSER2.1: too many open files"},
      {ENOENT, 2, "File Not Found - Check that NEWUSER2.1 is in the current directory", ""},
  };
  for (const auto& c : cases) {
    TestApp t;
    MemoryFileSystem fs;
    fs.addFile("KOVA.DAT", kOldUsers);
    // An open that finds the name gone after the walk saw it looks again; gone it is missing.
    if (c.err != ENOENT) fs.addFile("NEWUSER2.1", "");
    // Makes the first open fail with the error under test. The number in the message is the exit
    // code as well: EACCES gives 5, EMFILE 4 and ENOENT 2.
    fs.failAt(MemoryFileSystem::Op::Open, 1, c.err);
    App app{*t.crt, *t.video, t.kbd, t.users, t.sys, fs};
    try {
      readfromanswerfile(app);
      ADD_FAILURE() << "no stop for errno " << c.err;
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.code(), c.code) << c.line;
      EXPECT_EQ(e.line(), c.line);
      EXPECT_EQ(e.cause(), c.cause) << c.line;
    }
    EXPECT_EQ(fs.contents("KOVA.DAT"), kOldUsers) << c.line;
  }
}

TEST(Import, AnAnswerFileThatIsNoRegularFileIsRefusedUntouched) {
  for (FileInfo::Kind kind : {FileInfo::Kind::Fifo, FileInfo::Kind::CharacterDevice, FileInfo::Kind::Socket}) {
    TestApp t;
    MemoryFileSystem fs;
    fs.addFile("KOVA.DAT", kOldUsers);
    fs.addSpecial("answers", kind);
    // The special file is reached through a link, so the kind has to be judged by the target,
    // while the message names NEWUSER2.1, the name the user knows. Opening a FIFO for reading
    // could wait for a writer without end, so the refusal must not depend on reading it.
    fs.addSymlink("NEWUSER2.1", "answers");
    App app{*t.crt, *t.video, t.kbd, t.users, t.sys, fs};
    EXPECT_EQ(runGuarded(app, {"/MAINT"}, -1), 5) << describeKind(kind);
    EXPECT_NE(t.out.find(std::string("Unkown Error #5\nNEWUSER2.1 is ") + describeKind(kind) + ", not a regular file\n"),
              std::string::npos)
        << t.out;
    EXPECT_EQ(fs.contents("KOVA.DAT"), kOldUsers);
    EXPECT_EQ(fs.names(), (std::vector<std::string>{"KOVA.DAT", "NEWUSER2.1", "answers"}));
  }
}

// Answer files with stray bytes and odd line ends. An answer set with a board, in the writer's
// form, with the given values and line end.
std::string answerSet(const std::string& name, const std::string& alias, const std::string& suburb,
                      const std::string& eol = "\r\n") {
  // Works from setLines instead of setText, because the line end is a parameter here. The board's
  // phone is the last line of the set, so a right phone in the record shows that the set was read
  // in step to its end.
  Caller c;
  c.name = name;
  c.alias = alias;
  c.suburb = suburb;
  c.bbs = {"+BBS Name: The Sample Board", "+BBS Hours: 24 hours", "+BBS Min Speed: 2400", "+BBS Max Speed: 14400",
           "+BBS Phone: 555-0199"};
  std::string s;
  for (const std::string& l : setLines(c)) s += l + eol;
  return s;
}

// The check may index the records directly, because the test makes sure of their number before
// calling it. Records and counted differ where a record is written without a separator line having
// been seen.
struct AnswerCase {
  const char* what;
  std::string text;
  std::size_t records;
  long counted;
  std::function<void(const std::vector<usersrec>&)> check;
};

// Every text field but the header's two, for "the rest is empty".
std::vector<std::string> restOf(const usersrec& u) {
  return {u.Alias.str(), u.Address.str(), u.Suburb.str(), u.Phone.str(), u.Computer.str(), u.Modem.str(),
          u.Comms.str(), u.Languages.str()};
}
const std::vector<std::string> kEmpty(8, "");

std::vector<AnswerCase> answerCases() {
  // The length is given because a string built from a plain literal would end at the NUL. The
  // checks below capture these values by copy, since they are run after this function has
  // returned.
  const std::string nul("a\0b", 3);
  const std::string name("Ann\0Lee", 7);
  // Code page 437 bytes, and sequences that are no UTF-8 at all or are cut short.
  const std::string oddBytes = "M\x81nchen \xc3\x28 \xff\xfe \xe2\x82";
  const std::string lfOnly = answerSet("Ann Lee", "Ann", "Testville", "\n") + answerSet("Bob Lee", "Bob", "Testville", "\n");
  std::string lfMixed = answerSet("Ann Lee", "Ann", "Test\rville", "\n");
  // The first "Ann" directly followed by a line feed is the alias line, as the header has "Ann
  // Lee". The file's first line end stays a lone line feed, so the text is still read as one with
  // line feeds, now with one CR LF in it.
  lfMixed.replace(lfMixed.find("Ann\n"), 4, "Ann\r\n");
  return {
      {"NUL bytes in values", answerSet(name, nul, nul + nul), 1, 1,
       [=](const std::vector<usersrec>& r) {
         EXPECT_EQ(r[0].Name.str(), name);
         EXPECT_EQ(r[0].Alias.str(), nul);
         EXPECT_EQ(r[0].Suburb.str(), nul + nul);
         EXPECT_EQ(r[0].Phone.str(), "555-0101") << "the lines after them are read as usual";
       }},
      {"a line of 100,000 characters", answerSet("Ann Lee", std::string(100'000, 'x'), "Testville"), 1, 1,
       [](const std::vector<usersrec>& r) {
         EXPECT_EQ(r[0].Alias.str(), std::string(40, 'x'));
         EXPECT_EQ(r[0].Address.str(), "1 Sample Street") << "the rest of the long line was skipped";
         EXPECT_EQ(r[0].bbs.phone.str(), "555-0199");
       }},
      {"Ctrl-Z in the middle of a value",
       answerSet("Ann Lee", "Ann", "Testville") + answerSet("Bob Lee", "Bo\x1a" "b", "Testville"), 2, 2,
       [](const std::vector<usersrec>& r) {
         EXPECT_EQ(r[0].Suburb.str(), "Testville");
         EXPECT_EQ(r[0].bbs.phone.str(), "555-0199") << "the user before it is whole";
         EXPECT_EQ(r[1].Name.str(), "Bob Lee");
         EXPECT_EQ(r[1].Alias.str(), "Bo") << "the text ends at the Ctrl-Z";
         EXPECT_EQ(r[1].Address.str(), "");
       }},
      {"only line feeds", lfOnly, 2, 2,
       [](const std::vector<usersrec>& r) {
         // The first line end is a lone line feed: every line feed ends a line.
         EXPECT_EQ(r[0].Name.str(), "Ann Lee");
         EXPECT_EQ(r[1].Alias.str(), "Bob");
         EXPECT_EQ(r[1].bbs.phone.str(), "555-0199");
         EXPECT_EQ(r[1].index.get(), 2);
       }},
      {"line feeds, some lines with a carriage return before them", lfMixed, 1, 1,
       [](const std::vector<usersrec>& r) {
         EXPECT_EQ(r[0].Alias.str(), "Ann") << "the carriage return before a line feed is dropped";
         EXPECT_EQ(r[0].Suburb.str(), "Test\rville") << "one anywhere else stays";
       }},
      {"no line ends at all", "<---New User---> *** Ann Lee completed questionnaire on 03-Jan-1994 *** Alias: Ann", 1,
       0,
       [](const std::vector<usersrec>& r) {
         // The whole text is one line and so not a separator line: nothing is counted and the
         // index stays 0. The lines of the set that should follow are missing and read as empty.
         EXPECT_EQ(r[0].index.get(), 0);
         EXPECT_EQ(restOf(r[0]), kEmpty);
       }},
      {"bytes that are not UTF-8", answerSet("J\x81rgen \xff", oddBytes, oddBytes), 1, 1,
       [=](const std::vector<usersrec>& r) {
         EXPECT_EQ(r[0].Name.str(), "J\x81rgen \xff");
         EXPECT_EQ(r[0].Alias.str(), oddBytes) << "never decoded, never dropped";
         EXPECT_EQ(r[0].Suburb.str(), oddBytes);
       }},
  };
}

TEST(BadAnswerFile, TheImportKeepsEveryByteAndEveryWholeUser) {
  for (const AnswerCase& c : answerCases()) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    writeFile("KOVA.DAT", "old");
    writeFile("NEWUSER2.1", c.text);
    TestApp t;
    readfromanswerfile(*t.app);
    // Stops this test on a wrong size, before the checks index into records that may not be there.
    ASSERT_EQ(readFile("KOVA.DAT").size(), c.records * kRecordSize);
    EXPECT_EQ(t.users.imported(), c.counted);
    std::vector<usersrec> r = readRecords();
    for (const usersrec& u : r) {
      // The length byte is looked at directly, as the characters behind it are only part of the
      // value up to that length. One above the field's width would reach into the next field.
      EXPECT_LE(u.Name.len, 40);
      EXPECT_LE(u.Alias.len, 40);
      EXPECT_LE(u.Suburb.len, 25);
    }
    c.check(r);
  }
}

// What the import took in, the export gives back: a file in the writer's own form comes out of
// /MAINT and /CONVERT byte for byte, NUL bytes and bytes that are no UTF-8 included.



// What the import took in, the export gives back: a file in the writer's own form comes out of
// /MAINT and /CONVERT byte for byte, NUL bytes and bytes that are no UTF-8 included.
TEST(BadAnswerFile, OddBytesGoBackOutUnchanged) {
  ScratchDir dir;
  // Going out unchanged takes values that fit their fields and a board in the five-line form: a
  // "BBS: None" line would come back as "none". The last suburb is a terminal escape sequence,
  // which has to pass through as plain bytes.
  const std::string text = answerSet(std::string("Ann\0Lee", 7), std::string("a\0b", 3), "M\x81nchen \xc3\x28 \xff") +
                           answerSet("J\x81rgen \xe2\x82", "\xfe\xff", "\x1b[31m");
  writeFile("NEWUSER2.1", text);
  TestApp t;
  readfromanswerfile(*t.app);
  converttotext(*t.app);
  // The answer file that was there is kept under this name, which shows that the export really
  // wrote a new NEWUSER2.1. Without it, the comparison below would also hold if nothing had been
  // written.
  EXPECT_EQ(readFile("NEWUSER2.OLD"), text);
  EXPECT_EQ(readFile("NEWUSER2.1"), text);
}

}  // namespace
}  // namespace kova
