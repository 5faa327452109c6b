#include "answers/answer_file.h"

#include <gtest/gtest.h>

#include <string>

namespace kova {
namespace {

struct LineCase {
  std::string line, want;
};

TEST(GetInfo, ValueAfterTheFirstColonAndOneCharacter) {
  const LineCase cases[] = {
      {"Alias: Bob", "Bob"},
      {"Alias:Bob", "ob"},          // the character after the colon goes, whatever it is
      {"Alias: ", ""},
      {"Alias:", ""},
      {"Bob", "ob"},                // no colon: only the first character goes
      {"", ""},
      {":", ""},
      {": x", "x"},
      {"Comms Program: X: Y", "X: Y"},  // only the first colon counts
      {"Voice:  555", " 555"},      // one blank is dropped, not all
      {"Wrong Label: kept", "kept"},    // the label is never compared
      {"+BBS Name: None", "None"},
      {"Suburb: Caf\x82", "Caf\x82"},
  };
  for (const auto& c : cases) EXPECT_EQ(getinfo(Str255(c.line)), c.want) << "line: " << c.line;
}

TEST(GetName, TextAfterTheStarsUpToTheBlankBeforeCompleted) {
  const LineCase cases[] = {
      {"*** Ann Lee completed questionnaire on 01-Jan-1994 ***", "Ann Lee"},
      {"***  completed questionnaire on 01-Jan-1994 ***", ""},   // written for an empty name
      // The export's middle text: the name is everything before its last occurrence.
      {"*** Ann completed Lee completed questionnaire on 01-Jan-1994 ***", "Ann completed Lee"},
      {"*** Jo on Tour completed questionnaire on 01-Jan-1994 ***", "Jo on Tour"},
      {"*** X completed questionnaire on Y completed questionnaire on 01-Jan-1994 ***",
       "X completed questionnaire on Y"},
      {"*** completed questionnaire on 01-Jan-1994 ***", ""},  // the middle text before the name's place
      // Without it, the first "completed" cuts the name, as for a header written by hand.
      {"*** Ann completed Lee completed on 01-Jan-1994 ***", "Ann"},
      {"*** Bob completed on 12/12/93 ***", "Bob"},
      {"*** Ann Lee", "Ann Lee"},         // no "completed": nothing more is dropped
      {"*** completed questionnaire", "completed questionnaire"},  // "completed" at position 1
      {"*** Xcompleted", ""},             // position 2: the character before it goes too
      {"*** Anncompleted", "An"},
      {"**", ""},
      {"", ""},
      {"*** Bob on Top completed questionnaire on 01-Jan-1994 ***", "Bob on Top"},
  };
  for (const auto& c : cases) EXPECT_EQ(getname(Str255(c.line)), c.want) << "line: " << c.line;
}

TEST(GrabDate, ElevenCharactersAfterOnThenTheSeventeenth) {
  const LineCase cases[] = {
      {"*** Ann Lee completed questionnaire on 01-Jan-1994 ***", "01-Jan-1994"},
      {"*** Ann Lee completed questionnaire on 01-Jan-19945 ***", "01-Jan-1994"},  // 12 characters lose the last
      {"*** Ann Lee completed questionnaire on 1-Jan-1994 ***", "1-Jan-1994 "},    // 10 gain a blank
      {"*** Ann Lee completed questionnaire on Jan1994 ***", "Jan1994 ***"},       // 7 gain the whole " ***"
      {"*** A completed questionnaire on 21/09/94 at 10:15 ***", "21/09/94 at5"},  // positions 12 to 16 go
      {"x on 0123456789ABCDEFGHIJ", "0123456789AG"},  // the stored width is 12
      {"x on 0123456789ABCDEFG", "0123456789AG"},     // exactly 17: the 17th is kept
      {"x on 0123456789ABCDEF", "0123456789A"},       // 16: nothing past the 11th
      {"x on 0123456789ABCD", "0123456789A"},         // fewer than 17: everything from 12 goes
      {"x on 0123456789A", "0123456789A"},            // fewer than 12: nothing goes
      {"x on ", ""},
      // After the export's middle text, however many " on " the name holds.
      {"*** Bob on Top completed questionnaire on 01-Jan-1994 ***", "01-Jan-1994"},
      {"*** Jo on Tour completed questionnaire on  on 1-1-94 ***", " on 1-1-94 "},
      {"*** X completed questionnaire on Y completed questionnaire on 01-Jan-1994 ***", "01-Jan-1994"},
      // Without it, after the first " on ".
      {"*** Bob on Top completed on 12/12/93 ***", "Top complet "},
      {"*** Bob completed on 12/12/93 ***", "12/12/93 **"},
      {"*** Ann Lee completed questionnaire", " Ann Lee co" "e"},  // no " on ": the first 3 characters go
      {"ab", ""},
      {"x  on  y", " y"},
  };
  for (const auto& c : cases) {
    char buf[12];
    EXPECT_EQ(grabdate(Str255(c.line), buf), c.want) << "line: " << c.line;
  }
}

TEST(BbsForm, DecidedOnTheFirstLineOfTheBlock) {
  const struct {
    std::string line;
    BbsForm want;
  } cases[] = {
      {"BBS: None", BbsForm::NoBbs},
      {"BBS: none", BbsForm::NoBbs},  // what the export writes
      {"Anything: None", BbsForm::NoBbs},
      {"BBS: NONE", BbsForm::Plain},
      {"BBS:None", BbsForm::Plain},   // read as "one"
      {"BBS: None ", BbsForm::Plain},
      {"BBS: nONE", BbsForm::Plain},
      {"BBS Name: The Board", BbsForm::Plain},
      // A board's first line, whatever the name: only the label "BBS" marks the one-line form.
      {"BBS Name: None", BbsForm::Plain},
      {"BBS Name: none", BbsForm::Plain},
      {"BBS Name:None", BbsForm::Plain},
      {"BBS Names: None", BbsForm::NoBbs},
      {"BBS Nam: None", BbsForm::NoBbs},
      {"", BbsForm::Plain},
      {"+BBS Name: The Board", BbsForm::Kestro},
      {"+None", BbsForm::Kestro},
      {"+BBS: None", BbsForm::Kestro},
      {"+BBS: none", BbsForm::Kestro},
      {"+", BbsForm::Kestro},
      {" +BBS Name: X", BbsForm::Plain},
  };
  for (const auto& c : cases) EXPECT_EQ(bbsform(Str255(c.line)), c.want) << "line: " << c.line;
}

}  // namespace
}  // namespace kova
