// The hint row: its text on each screen and the position it shows as the operator moves.
#include "editor/hint_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/record_screen.h"
#include "test_app.h"
#include "test_files.h"
#include "store/user_store.h"
#include "record_builder.h"
#include "user_list_check.h"

namespace kova {
namespace {

using testing::ext;

TEST(HintText, PositionModifiedAndAsManyWholeKeysAsFit) {
  struct Case {
    HintScreen screen;
    long index, count;
    bool modified;
    std::string expected;
  } cases[] = {
      {HintScreen::Record, 3, 20, false, " User 3 of 20   F1 Help  F2 Save  Esc Quit  F3 List  ^Z Undo  ^Y Redo"},
      {HintScreen::Record, 3, 20, true,
       " User 3 of 20, modified   F1 Help  F2 Save  Esc Quit  F3 List  ^Z Undo  ^Y Redo"},
      {HintScreen::Record, 999999, 1000000, true,
       " User 999999 of 1000000, modified   F1 Help  F2 Save  Esc Quit  F3 List"},
      {HintScreen::List, 3, 20, false,
       " User 3 of 20   Enter Open  Ins Add  F4 Alias  F5 Twins  Del Delete  Esc Back"},
      {HintScreen::List, 999999, 1000000, true,
       " User 999999 of 1000000, modified   Enter Open  Ins Add  F4 Alias  F5 Twins"},
      {HintScreen::Bbs, 1, 1, false,
       " User 1 of 1   F1 Help  F2 Save  Esc Back  ^Z Undo  ^Y Redo  Enter Edit"},
  };
  for (const Case& c : cases) {
    std::string got = hinttext(c.screen, c.index, c.count, c.modified);
    EXPECT_EQ(got, c.expected);
    EXPECT_LE(got.size(), 79u);
  }
  EXPECT_EQ(helphint(1), " Help page 1 of 2   PgDn Next page  Enter or Esc Return");
  EXPECT_EQ(helphint(2), " Help page 2 of 2   PgUp First page  Enter or Esc Return");
}

// Keeps the hint row's text, and row 21's strip as shown, whenever the program waited for a key.
class HintRecordingTerminal : public MemoryTerminal {
 public:
  InputEvent nextEvent() override {
    hints.push_back(hintLine());
    const TextScreen& shown = lastPresented();
    std::string strip;
    bool ownColours = true;
    for (int col = 1; col <= 46; ++col) {
      strip += static_cast<char>(shown.ch(col, 21));
      ownColours = ownColours && shown.attr(col, 21) == 0x1B;
    }
    strip.erase(strip.find_last_not_of(' ') + 1);
    strips.push_back(ownColours ? strip : "(colours) " + strip);
    return MemoryTerminal::nextEvent();
  }
  std::vector<std::string> hints, strips;
};

// The editor on KOVA.DAT holding `names`, each of `batches` typed after the program looked; the
// terminal keeps what it showed before each key.
struct RecordedRun {
  testing::ScratchDir dir;
  TextScreen screen;
  std::string out;
  HintRecordingTerminal* term = nullptr;  // owned by crt
  std::unique_ptr<Console> crt;

  RecordedRun(std::initializer_list<std::string_view> names, const std::vector<std::string>& batches) {
    testing::writeFile("KOVA.DAT", testing::namedUserFile(names));
    Console::Options o;
    o.capture = &out;
    o.interactive = true;
    auto owned = std::make_unique<HintRecordingTerminal>();
    term = owned.get();
    auto holder = std::make_shared<std::unique_ptr<HintRecordingTerminal>>(std::move(owned));
    crt = std::make_unique<Console>(screen, [holder]() -> std::unique_ptr<Terminal> { return std::move(*holder); }, o);
    Video video(*crt, 3);
    Keyboard kbd;
    UserStore users;
    testing::FakeServices sys;
    App app{*crt, video, kbd, users, sys};
    for (const std::string& b : batches) term->type(b);
    displayrecord(app);
    EXPECT_TRUE(term->scriptDone());
  }
  // The strips shown, each change in turn.
  std::vector<std::string> stripChanges() const {
    std::vector<std::string> changes;
    for (const std::string& strip : term->strips)
      if (changes.empty() || changes.back() != strip) changes.push_back(strip);
    return changes;
  }
};

TEST(HintRow, RecordBbsAndHelpScreensSayWhereTheOperatorIs) {
  RecordedRun run({"Ann Lee", "Bob Ray", "Cy Dunn"}, {
                                                         ext(77),   // Right: the second user
                                                         ext(59),   // F1
                                                         ext(81),   // PgDn
                                                         "\r",      // back
                                                         "\rX\r",   // edit the name: a change
                                                         ext(79),   // End: the BBS field
                                                         "\r",      // the details screen
                                                         "\x1b",    // back
                                                         ext(60),   // F2: saved, the first user current
                                                         "\x1b",    // leave
                                                         "n",
                                                     });
  HintRecordingTerminal* term = run.term;

  auto seen = [&](const std::string& prefix) {
    for (const std::string& h : term->hints)
      if (h.rfind(prefix, 0) == 0) return true;
    return false;
  };
  ASSERT_FALSE(term->hints.empty());
  EXPECT_EQ(term->hints.front().substr(0, 22), " User 1 of 3   F1 Help");
  EXPECT_TRUE(seen(" User 2 of 3   F1 Help"));
  EXPECT_TRUE(seen(" Help page 1 of 2"));
  EXPECT_TRUE(seen(" Help page 2 of 2"));
  EXPECT_TRUE(seen(" User 2 of 3, modified   F1 Help  F2 Save  Esc Quit"));
  EXPECT_TRUE(seen(" User 2 of 3, modified   F1 Help  F2 Save  Esc Back")) << "the details screen's keys";
  // Row 21 as an 80x25 window without a hint row shows it, each change in turn: the strip from
  // column 3, in the row's own colours, left of the date; ", modified" until F2 saves, then the
  // time of the save.
  EXPECT_EQ(run.stripChanges(), (std::vector<std::string>{"  User 1 of 3", "  User 2 of 3", "  PgDn: more keys", "  PgUp: back",
                                               "  User 2 of 3", "  User 2 of 3, modified", "  User 1 of 3, saved at 14:05"}));
  // After the help screen the record screen's hint is back before the next key.
  for (std::size_t i = 1; i < term->hints.size(); ++i) {
    if (term->hints[i - 1].rfind(" Help page 2", 0) == 0) {
      EXPECT_EQ(term->hints[i].substr(0, 13), " User 2 of 3 ") << "key " << i;
    }
  }
}

TEST(HintRow, TheStripSaysWhatTheLastSaveOrSortDidUntilItNoLongerHolds) {
  RecordedRun run({"Bob Ray", "Ann Lee", "Cy Dunn"}, {
                                                         ext(64),   // F6: sorted (Dunn, Lee, Ray)
                                                         ext(77),   // Right (to the first): a move ends what the sort said
                                                         ext(60),   // F2: saved, the first user current
                                                         ext(77),   // Right: still as saved
                                                         "\rX\r",   // an edit: modified
                                                         "\x1a",    // Ctrl-Z: as saved again
                                                         ext(64),   // F6 on a sorted list: nothing moves
                                                         "\x1b",    // leave: nothing to save
                                                         "n",
                                                     });
  const std::vector<std::string> changes = run.stripChanges();
  const std::vector<std::string> expected = {
      "  User 1 of 3",
      "  User 3 of 3, sorted by surname",  // F6 leaves the last user current
      "  User 1 of 3, modified",
      "  User 1 of 3, saved at 14:05",
      "  User 2 of 3, saved at 14:05",
      "  User 2 of 3, modified",
      "  User 2 of 3, saved at 14:05",
      "  User 3 of 3, sorted by surname",
  };
  EXPECT_EQ(changes, expected);
}

TEST(PlaceStrip, ANoteTakesThePlaceOfModified) {
  EXPECT_EQ(placestrip(3, 20, false), "User 3 of 20");
  EXPECT_EQ(placestrip(3, 20, true), "User 3 of 20, modified");
  EXPECT_EQ(placestrip(1, 20, false, "saved at 09:05"), "User 1 of 20, saved at 09:05");
  EXPECT_EQ(placestrip(20, 20, true, "sorted by surname"), "User 20 of 20, sorted by surname");
}

}  // namespace
}  // namespace kova
