// /MERGE and its note: only the answer sets appended since the last run are added, every user
// already in KOVA.DAT stays as the operator left him.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "answers/merge_note.h"
#include "convert/answer_export.h"
#include "import/answer_import.h"
#include "import/answer_merge.h"
#include "platform/files/content_hash.h"
#include "shell/shell.h"
#include "expected_texts.h"
#include "test_app.h"

namespace kova {
namespace {

using testing::readFile;
using testing::readRecords;
using testing::recordBytes;
using testing::ScratchDir;
using testing::TestApp;
using testing::writeFile;

// One caller's answers as the questionnaire writes them: no board, or a five-line one.
// Unless given, the phone holds too few digits to make anybody a twin.
std::string answerSet(const std::string& name, const std::string& phone = "555", bool board = false,
                      const std::string& date = "03-Jan-1994") {
  std::string s = "<---New User--->\r\n*** " + name + " completed questionnaire on " + date + " ***\r\n";
  // The alias is the first three characters of the name, so "Ann Lee" gives "Ann".
  s += "Alias: " + name.substr(0, 3) + "\r\nAddress: 1 Sample Street\r\nSuburb: Testville\r\nVoice: " + phone +
       "\r\nComputer: 386DX-33\r\nModem: 14400\r\nComms Program: SampleTerm\r\nLanguages: C\r\n";
  // The last line depends on the choice: a set without a board ends with "BBS: None", one with a
  // board ends with its phone line. The tests that cut a set short rely on this.
  s += board ? "BBS Name: Test Board\r\nBBS Hours: 24h\r\nBBS Min Speed: 2400\r\nBBS Max Speed: 9600\r\nBBS Phone: 555-0199\r\n"
             : "BBS: None\r\n";
  return s;
}

// Names come out in file order, so a comparison checks the order of the records as well as who is
// there.
std::vector<std::string> names(const std::vector<usersrec>& users) {
  std::vector<std::string> v;
  for (const usersrec& u : users) v.push_back(u.Name.str());
  return v;
}
std::vector<int> indexes(const std::vector<usersrec>& users) {
  std::vector<int> v;
  for (const usersrec& u : users) v.push_back(u.index.get());
  return v;
}

// A run of kova with `args` in the scratch directory: its standard output without the banner.
std::string run(const std::vector<std::string>& args, int* code = nullptr) {
  // Each call builds a new TestApp, so two runs in one test share nothing but the files in the
  // scratch directory.
  TestApp t;
  const int c = runGuarded(*t.app, args);
  if (code) *code = c;
  // rfind with position 0 is a prefix test. It has to be EXPECT, as ASSERT cannot be used in a
  // function that returns a value; output shorter than the banner then makes substr throw.
  EXPECT_EQ(t.out.rfind(testing::kBanner, 0), 0u) << t.out;
  return t.out.substr(testing::kBanner.size());
}

TEST(MergeNote, TextReadsBackAndAnythingElseIsNoNote) {
  // Both counts are above 65535, so a 16-bit read would show, and they differ, so swapping the two
  // lines would show too.
  const MergeNote n{5889, 0x35c0931d5ba3754full, 70000, 69999};
  EXPECT_EQ(noteText(n),
            "KOVA.MRG 1\r\nnewuser2.1 bytes: 5889\r\nnewuser2.1 xxh64: 35c0931d5ba3754f\r\nimport count: 70000\r\n"
            "answer sets: 69999\r\n");
  EXPECT_EQ(parseNote(noteText(n)), n);
  std::string lf = noteText(n);
  std::erase(lf, '\r');
  EXPECT_EQ(parseNote(lf), n) << "an operator's editor may have saved it with LF alone";
  const std::string good = noteText(n);
  struct Bad {
    const char* what;
    std::string text;
  };
  // Apart from the empty one, each text is the good note with a single change. "KOVA.MRG 1" is 10
  // characters long, so substr(10) keeps all that follows the format number.
  const Bad bad[] = {
      {"empty", ""},
      {"another format", "KOVA.MRG 2" + good.substr(10)},
      {"a line missing", good.substr(0, good.rfind("answer sets"))},
      {"a line more", good + "more: 1\r\n"},
      {"bytes not a number", "KOVA.MRG 1\r\nnewuser2.1 bytes: 58x9\r\n" + good.substr(good.find("newuser2.1 xxh64"))},
      {"a short hash", "KOVA.MRG 1\r\nnewuser2.1 bytes: 5889\r\nnewuser2.1 xxh64: 35c0\r\n" +
                           good.substr(good.find("import count"))},
      {"a negative count", good.substr(0, good.find("import count")) + "import count: -1\r\nanswer sets: 3\r\n"},
  };
  for (const Bad& b : bad) EXPECT_FALSE(parseNote(b.text).has_value()) << b.what;
}

TEST(ContentHashTest, IsXxh64InOnePieceOrMany) {
  // Fixed digests tie the result to XXH64 itself; the comparison of pieces below would pass for
  // any hash that agrees with itself.
  EXPECT_EQ(contentHash(""), 0xEF46DB3751D8E999ull);
  EXPECT_EQ(contentHash("a"), 0xD24EC4F1A98C6E5Bull);
  EXPECT_EQ(contentHash("abc"), 0x44BC2CF5AD770999ull);
  std::string text;
  for (int i = 0; i < 1000; ++i) text += static_cast<char>(i * 7);
  // XXH64 works on blocks of 32 bytes, so 31, 32 and 33 lie just around a block and leave
  // different remainders between updates. The last piece may be shorter: with 33 it holds 1000 -
  // 30 * 33 = 10 bytes.
  for (std::size_t step : {1u, 5u, 31u, 32u, 33u, 100u}) {
    ContentHash h;
    for (std::size_t at = 0; at < text.size(); at += step) h.update(std::string_view(text).substr(at, step));
    EXPECT_EQ(h.digest(), contentHash(text)) << step;
  }
}

TEST(Merge, AddsOnlyTheNewCallersToAnEditedFileAndLeavesAHalfWrittenOneForLater) {
  ScratchDir dir;
  writeFile("NEWUSER2.1", answerSet("Ann Lee") + answerSet("Bo Day") + answerSet("Cy Ong"));
  // The import leaves the note that the merge below goes by; without it the output would begin
  // with the "No note" lines.
  run({"/MAINT"});
  // The operator deletes Bo Day and renames Ann Lee.
  std::vector<usersrec> edited = readRecords();
  edited.erase(edited.begin() + 1);
  edited[0].Name = "Ann Lee-Smith";
  writeFile("KOVA.DAT", recordBytes(edited));
  // Two new callers; a third whose BBS block the board is still writing.
  const std::string third = answerSet("Fay Wu", "555-0303", true);
  // The cut falls between two lines, so the text ends in a proper CR LF and only the absent BBS
  // lines tell that the set is unfinished.
  const std::string cut = third.substr(0, third.find("BBS Min Speed"));
  writeFile("NEWUSER2.1", readFile("NEWUSER2.1") + answerSet("Di Ash") + answerSet("Ed Fox") + cut);

  // The 3 counts answer sets covered by the note, not users: the edited KOVA.DAT holds just two,
  // and the deleted Bo Day must not come back.
  EXPECT_EQ(run({"/MERGE"}), "2 new users added, 3 already in KOVA.DAT\n");
  std::vector<usersrec> after = readRecords();
  EXPECT_EQ(names(after), (std::vector<std::string>{"Ann Lee-Smith", "Cy Ong", "Di Ash", "Ed Fox"}));
  // Di Ash is the fourth set in the answer file and gets 4, although she becomes the third record;
  // Bo Day's 2 stays unused.
  EXPECT_EQ(indexes(after), (std::vector<int>{1, 3, 4, 5})) << "the index the import gives them in the whole file";
  EXPECT_EQ(readFile("KOVA.BAK"), recordBytes(edited));
  const std::optional<MergeNote> note = parseNote(readFile("KOVA.MRG"));
  ASSERT_TRUE(note.has_value());
  EXPECT_EQ(note->bytes, readFile("NEWUSER2.1").size() - cut.size()) << "the half-written set is not taken";
  EXPECT_EQ(note->count, 5);
  EXPECT_EQ(note->sets, 5);

  // The board finishes the set: the next run takes it, and a run after that adds nobody.
  writeFile("NEWUSER2.1", readFile("NEWUSER2.1") + third.substr(cut.size()));
  EXPECT_EQ(run({"/MERGE"}), "1 new user added, 5 already in KOVA.DAT\n");
  after = readRecords();
  ASSERT_EQ(after.size(), 5u);
  EXPECT_EQ(after[4].Name.view(), "Fay Wu");
  // This value stands in the part written later, while the name stood in the earlier part: the set
  // was read again from its start.
  EXPECT_EQ(after[4].bbs.max.view(), "9600");
  EXPECT_EQ(after[4].index.get(), 6);
  const std::string before = readFile("KOVA.DAT");
  EXPECT_EQ(run({"/MERGE"}), "0 new users added, 6 already in KOVA.DAT\n");
  EXPECT_EQ(readFile("KOVA.DAT"), before);
  // Fay Wu is the last of five records, so the first four are the file as it was before she was
  // added. A backup made by the run that added nobody would hold five.
  EXPECT_EQ(readFile("KOVA.BAK"), recordBytes(readRecords()).substr(0, 4 * kRecordSize)) << "not replaced again";
}

TEST(Merge, ALastLineWithoutItsLineEndWaits) {
  ScratchDir dir;
  writeFile("NEWUSER2.1", answerSet("Ann Lee"));
  run({"/MAINT"});
  std::string next = answerSet("Bo Day");
  // Here every line of the set is present and just the final two bytes are absent, unlike the cut
  // inside a BBS block above.
  next.resize(next.size() - 2);  // "BBS: None" without its CR LF yet
  writeFile("NEWUSER2.1", readFile("NEWUSER2.1") + next);
  EXPECT_EQ(run({"/MERGE"}), "0 new users added, 1 already in KOVA.DAT\n");
  writeFile("NEWUSER2.1", readFile("NEWUSER2.1") + "\r\n");
  EXPECT_EQ(run({"/MERGE"}), "1 new user added, 1 already in KOVA.DAT\n");
  EXPECT_EQ(names(readRecords()), (std::vector<std::string>{"Ann Lee", "Bo Day"}));
}

TEST(Merge, WithoutANoteOrWithAReplacedAnswerFileGoesByNameAndDate) {
  struct Case {
    const char* what;
    bool note;  // a note of an earlier answer file is there
    std::string said;
  };
  const Case cases[] = {
      {"no note", false, "No note of the last run (KOVA.MRG):\n"},
      {"the answers replaced by hand", true, "NEWUSER2.1 no longer begins with the answers of the last run (KOVA.MRG):\n"},
  };
  for (const Case& c : cases) {
    // A new directory for each case keeps the first case's note and user file away from the
    // second.
    ScratchDir dir;
    writeFile("NEWUSER2.1", answerSet("Old Timer", "555-0101") + answerSet("Second Person"));
    run({"/MAINT"});
    if (!c.note) std::remove("KOVA.MRG");
    // Ann Lee is in KOVA.DAT; Bo Day of the same name but another date is a new caller.
    writeFile("NEWUSER2.1", answerSet("Ann Lee") + answerSet("Bo Day", "555-0102", false, "04-Jan-1994") +
                                answerSet("Cy Ong", "555-0101"));
    // Only the names are changed: the first record keeps the phone 555-0101 and both keep the date
    // 03-Jan-1994. So Ann Lee matches by name and date, Bo Day is a twin by name and Cy Ong a twin
    // by phone.
    std::vector<usersrec> users = readRecords();
    users[0].Name = "Ann Lee";
    users[1].Name = "Bo Day";
    writeFile("KOVA.DAT", recordBytes(users));
    EXPECT_EQ(run({"/MERGE"}), c.said + "an answer set is already in KOVA.DAT when a user has its Name and questionnaire date\n"
                                        "2 new users added, 1 already in KOVA.DAT\n"
                                        "2 of them have twins in KOVA.DAT by name or phone (F5 in the list shows them together)\n")
        << c.what;
    const std::vector<usersrec> after = readRecords();
    EXPECT_EQ(names(after), (std::vector<std::string>{"Ann Lee", "Bo Day", "Bo Day", "Cy Ong"})) << c.what;
    // New records are numbered by their place in the replaced answer file, so the added Bo Day
    // gets 2 like the one already there. An index need not be unique after such a merge.
    EXPECT_EQ(indexes(after), (std::vector<int>{1, 2, 2, 3})) << c.what;
    // The note now describes the new file: the next run adds nobody, without comparing.
    EXPECT_EQ(run({"/MERGE"}), "0 new users added, 3 already in KOVA.DAT\n") << c.what;
  }
}

TEST(Merge, WithoutAUserFileIsTheImport) {
  ScratchDir dir;
  writeFile("NEWUSER2.1", answerSet("Ann Lee") + answerSet("Bo Day"));
  const std::string out = run({"/MERGE"});
  // Only the text from the last blank line on is compared, as the import prints more before its
  // total.
  EXPECT_EQ(out.substr(out.rfind("\n\n")), "\n\n2 users processed\n");
  EXPECT_EQ(names(readRecords()), (std::vector<std::string>{"Ann Lee", "Bo Day"}));
  EXPECT_EQ(run({"/MERGE"}), "0 new users added, 2 already in KOVA.DAT\n");
}

TEST(Merge, AfterTheExportTakesOnlyWhatTheBoardAppends) {
  ScratchDir dir;
  writeFile("NEWUSER2.1", answerSet("Ann Lee") + answerSet("Bo Day"));
  run({"/MAINT"});
  std::vector<usersrec> users = readRecords();
  // The edit makes the exported answers differ from the imported ones, so a note left from the
  // import would no longer fit the file.
  users[1].Phone = "555-9999";
  writeFile("KOVA.DAT", recordBytes(users));
  run({"/CONVERT"});
  // The export keeps the former answers under this name; the merge has to manage without them.
  std::remove("NEWUSER2.OLD");
  // No line about a changed answer file comes first, so the export must have brought the note up
  // to date.
  EXPECT_EQ(run({"/MERGE"}), "0 new users added, 2 already in KOVA.DAT\n");
  writeFile("NEWUSER2.1", readFile("NEWUSER2.1") + answerSet("Cy Ong", "555-0303"));
  EXPECT_EQ(run({"/MERGE"}), "1 new user added, 2 already in KOVA.DAT\n");
  const std::vector<usersrec> after = readRecords();
  EXPECT_EQ(names(after), (std::vector<std::string>{"Ann Lee", "Bo Day", "Cy Ong"}));
  EXPECT_EQ(after[1].Phone.view(), "555-9999");
  EXPECT_EQ(after[2].index.get(), 3);
}

TEST(Merge, ACutOffUserFileStopsItBeforeAnythingChanges) {
  ScratchDir dir;
  writeFile("NEWUSER2.1", answerSet("Ann Lee"));
  // One whole record and 10 bytes of a second: the size is no multiple of the record size.
  writeFile("KOVA.DAT", std::string(kRecordSize + 10, '\0'));
  int code = 0;
  TestApp t;
  code = runGuarded(*t.app, {"/MERGE"});
  EXPECT_EQ(code, 100);
  EXPECT_EQ(readFile("KOVA.DAT").size(), kRecordSize + 10);
  // A note written here would make a later run count Ann Lee as already taken.
  EXPECT_FALSE(testing::fileExists("KOVA.MRG"));
}

TEST(MergeRules, AlreadyThereByTheStoredNameAndDateAlone) {
  usersrec a{}, b{}, s1{}, s2{}, s3{};
  a.Name = "Ann Lee";
  a.qcomplete = "03-Jan-1994";
  b.Name = "Bo Day";
  b.qcomplete = "04-Jan-1994";
  s1 = a;
  s1.Phone = "another phone";  // the other fields do not count
  s2.Name = "ann lee";         // letter case counts
  s2.qcomplete = "03-Jan-1994";
  s3.Name = "Bo Day";
  s3.qcomplete = "04-Jan-1994 ";  // so does a blank
  const std::vector<usersrec> users{a, b}, sets{s1, s2, s3};
  // There is one flag for each answer set, in the order of the sets, hence three for two users.
  // The second set fails by its name alone, the third by its date alone.
  EXPECT_EQ(alreadyThere(users, sets), (std::vector<bool>{true, false, false}));
}

}  // namespace
}  // namespace kova
