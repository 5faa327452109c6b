// The helpers every mode shares: upper-casing, the progress line and the fatal error line.
#include "app/console_util.h"

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "test_app.h"

namespace kova {
namespace {

using testing::TestApp;

TEST(UpStr, OnlyAToZChange) {
  // '{' directly follows 'z' and catches a range one too long. 0x82 and 0xA4 are accented
  // lower-case letters in code page 437 and still stay as they are.
  struct Case {
    std::string in, want;
  } cases[] = {{"Maint", "MAINT"}, {"e", "E"}, {"?", "?"}, {"a1z9{", "A1Z9{"}, {"\x82\xA4m", "\x82\xA4M"}, {"", ""}};
  for (const auto& c : cases) {
    Str255 s(c.in);
    UpStr(s);
    EXPECT_EQ(s.view(), c.want) << "input: " << c.in;
  }
}

TEST(Working, SpinnerByCountAndRewrittenInPlace) {
  // The spinner is chosen by the count modulo 4: 32767 leaves 3 and gives '-', 1000001 leaves 1
  // and gives '|'.
  struct Case {
    long x;
    char want;
  } cases[] = {{0, '/'}, {1, '|'}, {2, '\\'}, {3, '-'}, {4, '/'}, {7, '-'}, {32767, '-'}, {1000001, '|'}};
  for (const auto& c : cases) {
    // A new console for each count, so no earlier line puts a carriage return before the text.
    TestApp t;
    working(*t.crt, "Processing User Information", c.x);
    EXPECT_EQ(t.out, std::string("Processing User Information...") + c.want) << "count " << c.x;
  }
  TestApp t;
  working(*t.crt, "Msg", 1);
  working(*t.crt, "Msg", 2);
  t.crt->WriteLn();
  EXPECT_EQ(t.out, "Msg...|\rMsg...\\\n");
}

TEST(Working, NothingBeyondTheTextIsCleared) {
  TestApp t;
  t.crt->beginFullScreen();
  t.crt->GotoXY(1, 25);
  t.crt->Write("a much longer line than the progress text");
  // "Saving.../" covers the first ten characters, "a much lon", and the remaining 31 stay, so
  // callers must clear the row themselves if they want it empty.
  working(*t.crt, "Saving", 0);
  EXPECT_EQ(t.text(1, 25, 41), "Saving.../ger line than the progress text");
  EXPECT_EQ(t.crt->WhereX(), 11);
}

TEST(Error, LineAndExitCode) {
  struct Case {
    int x;
    std::string line;
  } cases[] = {{2, "File Not Found - Check that NEWUSER2.1 is in the current directory"},
               {100, "Disk Read Error - Please Run KOVA /MAINT"},
               {3, "Unkown Error #3"},
               {5, "Unkown Error #5"}};
  for (const auto& c : cases) {
    try {
      // error reports by throwing and must not return. The exception carries the exit code, equal
      // to the number given, and the line to print; numbers without a text of their own get the
      // generic line with the number in it.
      error(c.x);
      ADD_FAILURE() << "error returned";
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.code(), c.x);
      EXPECT_EQ(e.line(), c.line);
      EXPECT_EQ(e.stream(), ProgramExit::Stream::Out);
    }
  }
}

}  // namespace
}  // namespace kova
