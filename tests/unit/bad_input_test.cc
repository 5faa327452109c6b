// Input no writer of ours makes: odd length and flag bytes in KOVA.DAT, answer files with stray bytes and odd line ends.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "answer_export.h"
#include "answer_import.h"
#include "shell.h"
#include "test_app.h"
#include "user_record.h"

namespace kova {
namespace {

using testing::ext;
using testing::readFile;
using testing::ScratchDir;
using testing::TestApp;
using testing::writeFile;

constexpr std::size_t kRec = sizeof(usersrec);
constexpr std::size_t kNameAt = 15;

std::string bytesOf(const usersrec& u) { return std::string(reinterpret_cast<const char*>(&u), kRec); }

std::vector<usersrec> records(const std::string& dat) {
  std::vector<usersrec> recs(dat.size() / kRec);
  if (!recs.empty()) std::memcpy(recs.data(), dat.data(), recs.size() * kRec);
  return recs;
}

// ------------------------------------------------------------------------------------------ KOVA.DAT

// Two users as no writer of ours leaves them: length bytes above their fields (the name 255 over
// its 40 characters, the suburb 26 over 25, the board's phone 200 over 20) and flag bytes 2 and 255.
std::string oddUserFile() {
  std::string dat;
  for (std::uint8_t flag : {std::uint8_t{2}, std::uint8_t{255}}) {
    usersrec u{};
    u.index.set(flag);
    u.qcomplete = "03-Jan-1994";
    u.Name = std::string(40, 'N');
    u.Name.len = 255;
    u.Suburb = std::string(25, 'S');
    u.Suburb.len = 26;
    u.Address = "1 Sample Street";
    u.bbs.name = "Odd Board";
    u.bbs.min = "2400";
    u.bbs.max = "9600";
    u.bbs.phone = std::string(20, 'P');
    u.bbs.phone.len = 200;
    u.KestroBBS = flag;
    dat += bytesOf(u);
  }
  return dat;
}

TEST(OddUserFile, ShownWithinEachFieldAndSavedBackUnchanged) {
  ScratchDir dir;
  const std::string dat = oddUserFile();
  writeFile("KOVA.DAT", dat);
  {
    TestApp t;
    EXPECT_THROW(displayrecord(*t.app), ScriptExhausted);  // the first user, as shown at the first key
    EXPECT_EQ(t.text(14, 6, 41), std::string(40, 'N') + " ") << "the name stops at its 40 characters";
    EXPECT_EQ(t.text(14, 8, 26), std::string(25, 'S') + " ") << "the suburb stops at its 25";
    EXPECT_EQ(t.text(6, 18, 44), "[2400 to 9600 baud] - [" + std::string(20, 'P') + "]")
        << "the board's phone stops at its 20";
  }
  TestApp t;
  t.type(ext(60));  // F2
  t.type("\x1b");
  t.type("n");
  displayrecord(*t.app);
  EXPECT_EQ(readFile("KOVA.DAT"), dat) << "saved back byte for byte";
}

TEST(OddUserFile, AnEditChangesOnlyTheFieldEdited) {
  ScratchDir dir;
  const std::string dat = oddUserFile();
  writeFile("KOVA.DAT", dat);
  TestApp t;
  // Enter on the name and Enter again: the value as shown (its 40 characters) is stored back.
  t.type("\r");
  t.type("\r");
  t.type(ext(60));
  t.type("\x1b");
  t.type("n");
  displayrecord(*t.app);
  std::string expected = dat;
  expected[kNameAt] = 40;
  EXPECT_EQ(readFile("KOVA.DAT"), expected);
}

TEST(OddUserFile, TheBbsScreenShowsAnyFlagButZeroAsYesAndKeepsTheByte) {
  ScratchDir dir;
  const std::string dat = oddUserFile();
  writeFile("KOVA.DAT", dat);
  for (int user = 0; user < 2; ++user) {
    SCOPED_TRACE("user " + std::to_string(user + 1));
    TestApp t;
    std::string keys = user == 1 ? ext(77) : "";  // Right: the second user
    t.type(keys + ext(79) + "\r");               // End (the BBS field), Enter
    EXPECT_THROW(displayrecord(*t.app), ScriptExhausted);
    EXPECT_EQ(t.text(16, 11, 3), "Yes");
  }
  TestApp t;
  // On the BBS screen: End (the flag), Enter on it, Escape back; F2.
  t.type(ext(79) + "\r" + ext(79) + "\r\x1b" + ext(60) + "\x1b");
  t.type("n");
  displayrecord(*t.app);
  EXPECT_EQ(records(readFile("KOVA.DAT"))[0].KestroBBS, 2) << "an unknown flag byte is not guessed at";
  EXPECT_EQ(readFile("KOVA.DAT"), dat);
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

// ------------------------------------------------------------------------------------------ NEWUSER2.1

// An answer set in the writer's form with the given line end, values as given.
std::string answerSet(const std::string& name, const std::string& alias, const std::string& suburb,
                      const std::string& eol = "\r\n") {
  std::string s;
  for (const std::string& l :
       {std::string("<---New User--->"), "*** " + name + " completed questionnaire on 03-Jan-1994 ***", "Alias: " + alias,
        std::string("Address: 1 Sample Street"), "Suburb: " + suburb, std::string("Voice: 555-0101"),
        std::string("Computer: 386DX-33"), std::string("Modem: 2400"), std::string("Comms Program: SampleTerm"),
        std::string("Languages: C"), std::string("+BBS Name: The Sample Board"), std::string("+BBS Hours: 24 hours"),
        std::string("+BBS Min Speed: 2400"), std::string("+BBS Max Speed: 14400"), std::string("+BBS Phone: 555-0199")})
    s += l + eol;
  return s;
}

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
  const std::string nul("a\0b", 3);
  const std::string name("Ann\0Lee", 7);
  // Code page 437 bytes, and sequences that are no UTF-8 at all or are cut short.
  const std::string oddBytes = "M\x81nchen \xc3\x28 \xff\xfe \xe2\x82";
  const std::string lfOnly = answerSet("Ann Lee", "Ann", "Testville", "\n") + answerSet("Bob Lee", "Bob", "Testville", "\n");
  std::string lfMixed = answerSet("Ann Lee", "Ann", "Test\rville", "\n");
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
    const std::string dat = readFile("KOVA.DAT");
    ASSERT_EQ(dat.size(), c.records * kRec);
    EXPECT_EQ(t.users.numusers, c.counted);
    std::vector<usersrec> r = records(dat);
    for (const usersrec& u : r) {
      EXPECT_LE(u.Name.len, 40);
      EXPECT_LE(u.Alias.len, 40);
      EXPECT_LE(u.Suburb.len, 25);
    }
    c.check(r);
  }
}

// What the import took in, the export gives back: a file in the writer's own form comes out of
// /MAINT and /CONVERT byte for byte, NUL bytes and bytes that are no UTF-8 included.
TEST(BadAnswerFile, OddBytesGoBackOutUnchanged) {
  ScratchDir dir;
  const std::string text = answerSet(std::string("Ann\0Lee", 7), std::string("a\0b", 3), "M\x81nchen \xc3\x28 \xff") +
                           answerSet("J\x81rgen \xe2\x82", "\xfe\xff", "\x1b[31m");
  writeFile("NEWUSER2.1", text);
  TestApp t;
  readfromanswerfile(*t.app);
  converttotext(*t.app);
  EXPECT_EQ(readFile("NEWUSER2.OLD"), text);
  EXPECT_EQ(readFile("NEWUSER2.1"), text);
}

}  // namespace
}  // namespace kova
