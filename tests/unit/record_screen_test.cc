// The user record screen (/EDIT): its key loop on raw bytes, painting, field edits, saving.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/fields.h"
#include "file_size_limit.h"
#include "platform/errors.h"
#include "screens/screens.h"
#include "expected_texts.h"
#include "record_builder.h"
#include "test_app.h"
#include "store/user_store.h"

namespace kova {
namespace {

using testing::kBanner;
using testing::RecordBuilder;
using testing::recordBytes;
using testing::runGuardedCapturing;

using testing::ext;
using testing::FakeServices;
using testing::FileSizeLimit;
using testing::GuardedRun;
using testing::listDir;
using testing::oddUserFile;
using testing::readFile;
using testing::ScratchDir;
using testing::TestApp;
using testing::writeFile;

// Keeps every screen the program showed while it waited for a key byte: frame k is the screen as
// it stood when byte k (from 0) of the script was asked for.
class RecordingTerminal : public MemoryTerminal {
 public:
  void present(const TextScreen& screen) override {
    MemoryTerminal::present(screen);
    frames.push_back(screen);
    if (onPresent) onPresent(frames.size() - 1);
  }
  std::vector<TextScreen> frames;
  std::function<void(std::size_t)> onPresent;  // told the number of each frame kept
};

// With `advancingDate`, every date query gives the next day: the date line then counts repaints.
class Services : public FakeServices {
 public:
  bool advancingDate = false;
  DosDate GetDate() override {
    if (!advancingDate) return FakeServices::GetDate();
    DosDate d = date;
    date.day = date.day % 28 + 1;
    return d;
  }
};

// The program on a recording in-memory terminal, in a scratch directory.
struct Editor : harness::Program<RecordingTerminal, Services> {
  explicit Editor(bool interactive = true) : Program(harness::ProgramOptions{.interactive = interactive}) {}
  // Runs /EDIT on these batches of keys (a question throws away what was typed before it, so
  // each answer is a batch of its own); the script must end the editor.
  void run(const std::vector<std::string>& batches) {
    for (const std::string& b : batches) term->type(b);
    displayrecord(*app);
    EXPECT_TRUE(term->scriptDone()) << "keys left over";
  }
  const TextScreen& frame(std::size_t k) const {
    static const TextScreen kNone;
    EXPECT_LT(k, term->frames.size()) << "no frame " << k;
    return k < term->frames.size() ? term->frames[k] : kNone;
  }

  ScratchDir dir;
};

std::string text(const TextScreen& s, int col, int row, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) {
    int cell = (row - 1) * 80 + (col - 1) + i;
    r.push_back(static_cast<char>(s.cells()[static_cast<std::size_t>(cell) * 2]));
  }
  return r;
}

const std::string kEsc = "\x1b", kEnter = "\r";
const std::string kUp = ext(72), kDown = ext(80), kLeft = ext(75), kRight = ext(77), kHome = ext(71),
                  kEnd = ext(79), kPgUp = ext(73), kPgDn = ext(81), kDel = ext(83), kF1 = ext(59), kF2 = ext(60),
                  kShiftTab = ext(15), kCtrlHome = ext(119), kCtrlEnd = ext(117);
// The keys, then Escape and the answer "n" to the question whether to save.
std::vector<std::string> quitting(const std::string& keys) { return {keys + kEsc, "n"}; }

const std::vector<usersrec> kThree = {RecordBuilder::sample("Alice Archer").index(1),
                                      RecordBuilder::sample("Bob Baker").index(2),
                                      RecordBuilder::sample("Carol Cole").index(3)};

// Where field f (from 1) stands, from the screen's table.
struct FieldPos {
  int col, row;
};
FieldPos pos(int f) {
  const FieldSpec& place = kRecordFields[static_cast<std::size_t>(f - 1)];
  return {place.column, place.row};
}

// The field shown highlighted: white for the value (or the BBS label), cyan for the others.
int highlighted(const TextScreen& s) {
  int found = 0;
  for (int f = 1; f <= 8; ++f) {
    if (s.attr(pos(f).col, pos(f).row) == 0x0F) found = found ? -1 : f;
  }
  if (s.attr(11, 16) == 0x7F) found = found ? -1 : 9;
  return found;
}

// ---------------------------------------------------------------- the first screen

TEST(RecordScreen, FirstUserWithFieldOneHighlighted) {
  Editor e;
  writeFile("KOVA.DAT", recordBytes(kThree));
  e.run(quitting(""));
  const TextScreen& s = e.frame(0);
  struct Want {
    int col, row;
    std::string value;
    int attr;
  } wants[] = {{14, 6, "Alice Archer", 0x0F},  {14, 7, "Alice Archer's Address", 0x03},
               {14, 8, "Springfield", 0x03},   {14, 9, "(555) 010-1234", 0x03},
               {20, 12, "68000 tower", 0x03},    {20, 13, "14400 baud", 0x03},
               {20, 14, "SampleTerm", 0x03},        {20, 15, "Pascal, C", 0x03}};
  for (const auto& w : wants) {
    EXPECT_EQ(text(s, w.col, w.row, static_cast<int>(w.value.size())), w.value) << w.value;
    for (int i = 0; i < static_cast<int>(w.value.size()); ++i)
      EXPECT_EQ(s.attr(w.col + i, w.row), w.attr) << w.value << " cell " << i;
    // No fill and no padding: the image shows behind the value.
    EXPECT_EQ(s.attr(w.col + static_cast<int>(w.value.size()), w.row), 0x07) << w.value;
    EXPECT_EQ(s.attr(w.col - 1, w.row), 0x07) << w.value;
  }
  EXPECT_EQ(text(s, 8, 6, 4), "User");
  EXPECT_EQ(text(s, 11, 16, 3), "BBS");
  EXPECT_EQ(s.attr(11, 16), 0x78);
  EXPECT_EQ(text(s, 6, 17, 31), "[Alice Archer BBS] - [24 hours]");
  EXPECT_EQ(text(s, 6, 18, 39), "[2400 to 14400 baud] - [(555) 010-9876]");
  EXPECT_EQ(text(s, 48, 21, 30), "Wednesday 21st September, 1994");
  EXPECT_EQ(text(s, 1, 25, 18), " Press F1 for Help");
  EXPECT_EQ(s.cursorX, 14);
  EXPECT_EQ(s.cursorY, 6);
  // Escape asked the question on the status line.
  EXPECT_EQ(text(e.frame(1), 1, 25, 23), " Save User Data (Y/N)? ");
}

// A summary line as pieces: separators (green, 2) and values (light green, 10).
struct Piece {
  std::string text;
  bool value;
};

TEST(RecordScreen, BbsSummary) {
  const std::vector<Piece> kRow18 = {{"[", false}, {"2400", true},           {" to ", false}, {"14400", true},
                                     {" baud", true}, {"] - [", false}, {"(555) 010-9876", true}, {"]", false}};
  auto row17 = [](const std::string& name) {
    return std::vector<Piece>{{"[", false}, {name, true}, {"] - [", false}, {"24 hours", true}, {"]", false}};
  };
  for (const std::string name : {"None", "", "Board", "none "}) {
    Editor e;
    e.crt->beginFullScreen();
    e.users.append(RecordBuilder::sample("Dee").index(4));
    e.users.current()->user.bbs.name.assign(name);
    showbbssummary(*e.app);
    for (auto [row, pieces] : {std::pair{17, row17(name)}, {18, kRow18}}) {
      int col = 6;
      for (const Piece& p : pieces) {
        EXPECT_EQ(text(e.screen, col, row, static_cast<int>(p.text.size())), p.text) << "name '" << name << "'";
        for (std::size_t i = 0; i < p.text.size(); ++i)
          EXPECT_EQ(e.screen.attr(col + static_cast<int>(i), row), p.value ? 0x0A : 0x02)
              << "name '" << name << "' row " << row << " '" << p.text << "'";
        col += static_cast<int>(p.text.size());
      }
      EXPECT_EQ(e.screen.attr(col, row), 0x07) << "name '" << name << "': nothing after the line";
    }
  }
  // Only the exact "none" stands alone, in cyan.
  Editor e;
  e.crt->beginFullScreen();
  e.users.append(RecordBuilder::sample("Dee").index(4));
  e.users.current()->user.bbs.name.assign("none");
  showbbssummary(*e.app);
  EXPECT_EQ(text(e.screen, 6, 17, 5), "none ");
  for (int c = 6; c < 10; ++c) EXPECT_EQ(e.screen.attr(c, 17), 0x03);
  EXPECT_EQ(text(e.screen, 1, 18, 80), std::string(80, ' '));
}

// ---------------------------------------------------------------- fields and users

TEST(RecordScreen, FieldKeys) {
  struct Case {
    const char* what;
    std::string keys;
    int field;
  } cases[] = {
      {"start", "", 1},
      {"Down", kDown, 2},
      {"Tab", "\t", 2},
      {"P", "P", 2},
      {"Up on field 1", kUp, 9},
      {"Shift-Tab on field 1", kShiftTab, 9},
      {"Ctrl-O", "\x0f", 9},
      {"H", "H", 9},
      {"End", kEnd, 9},
      {"O", "O", 9},
      {"Down on field 9", kEnd + kDown, 1},
      {"Tab on field 9", kEnd + "\t", 1},
      {"Home", kDown + kDown + kHome, 1},
      {"G", kDown + "G", 1},
      {"three down one up", kDown + kDown + kDown + kUp, 3},
      {"eight downs", kDown + kDown + kDown + kDown + kDown + kDown + kDown + kDown, 9},
  };
  for (const auto& c : cases) {
    Editor e;
    writeFile("KOVA.DAT", recordBytes(kThree));
    e.run(quitting(c.keys));
    const TextScreen& s = e.frame(c.keys.size());
    EXPECT_EQ(highlighted(s), c.field) << c.what;
    EXPECT_EQ(s.cursorX, pos(c.field).col) << c.what;
    EXPECT_EQ(s.cursorY, pos(c.field).row) << c.what;
    EXPECT_EQ(text(s, 14, 6, 12), "Alice Archer") << c.what << ": the user stays";
  }
}

TEST(RecordScreen, UserKeysWrapAndKeepTheField) {
  struct Case {
    const char* what;
    std::string keys;
    const char* name;
    int field;
  } cases[] = {
      {"Right", kRight, "Bob Baker", 1},
      {"Left from the first", kLeft, "Carol Cole", 1},
      {"PgDn", kPgDn, "Bob Baker", 1},
      {"PgUp", kPgUp, "Carol Cole", 1},
      {"M", "M", "Bob Baker", 1},
      {"K", "K", "Carol Cole", 1},
      {"Q", "Q", "Bob Baker", 1},
      {"I", "I", "Carol Cole", 1},
      {"Right from the last", kRight + kRight + kRight, "Alice Archer", 1},
      {"Ctrl-End", kCtrlEnd, "Carol Cole", 1},
      {"u", "u", "Carol Cole", 1},
      {"Ctrl-Home", kRight + kRight + kCtrlHome, "Alice Archer", 1},
      {"w", kRight + "w", "Alice Archer", 1},
      {"the field stays", kDown + kDown + kRight, "Bob Baker", 3},
  };
  for (const auto& c : cases) {
    Editor e;
    writeFile("KOVA.DAT", recordBytes(kThree));
    e.run(quitting(c.keys));
    const TextScreen& s = e.frame(c.keys.size());
    EXPECT_EQ(text(s, 14, 6, static_cast<int>(std::string(c.name).size())), c.name) << c.what;
    EXPECT_EQ(e.users.current()->user.Name.str(), c.name) << c.what;
    EXPECT_EQ(highlighted(s), c.field) << c.what;
  }
}

TEST(RecordScreen, AnExtendedKeyTakesTwoTurns) {
  Editor e;
  writeFile("KOVA.DAT", recordBytes(kThree));
  e.sys.advancingDate = true;  // the date line tells which repaint a frame shows
  e.sys.date = {1994, 9, 1, 4};
  e.sys.draws = {500, 2, 5, 500};
  e.run(quitting(kDown + "x"));
  // The zero byte: a new status message, no repaint.
  EXPECT_EQ(text(e.frame(0), 1, 25, 18), " Press F1 for Help");
  EXPECT_EQ(text(e.frame(1), 1, 25, 12), " I am a fish");
  EXPECT_EQ(text(e.frame(1), 50, 21, 28), "Thursday 1st September, 1994");
  EXPECT_EQ(highlighted(e.frame(1)), 1);
  // The scan code moved the selection; the next turn repainted and left the status alone.
  EXPECT_EQ(highlighted(e.frame(2)), 2);
  EXPECT_EQ(text(e.frame(2), 50, 21, 28), "Thursday 2nd September, 1994");
  EXPECT_EQ(text(e.frame(2), 1, 25, 12), " I am a fish");
  // An unlisted key changes nothing but the status message.
  EXPECT_EQ(text(e.frame(3), 1, 25, 20), " This program is bro");
  EXPECT_EQ(text(e.frame(3), 50, 21, 28), "Thursday 2nd September, 1994");
  EXPECT_EQ(highlighted(e.frame(3)), 2);
  EXPECT_TRUE(e.sys.draws.size() == 1) << "three draws, one per turn without a repaint";
}

TEST(RecordScreen, PlainCharactersActAsScanCodes) {
  {
    Editor e;  // S is Delete: it asks
    writeFile("KOVA.DAT", recordBytes(kThree));
    e.run({"S", "n", kEsc, "n"});
    EXPECT_EQ(text(e.frame(1), 5, 23, 27), "Delete Alice Archer (Y/N)? ");
    EXPECT_EQ(text(e.frame(2), 1, 23, 80), std::string(80, ' ')) << "the repaint covers the question";
    EXPECT_EQ(e.users.first()->user.Name.str(), "Alice Archer");
  }
  for (const std::string& f1 : {std::string(";"), kF1}) {
    Editor e;  // ; is F1: the help screen until Escape, then the user again
    writeFile("KOVA.DAT", recordBytes(kThree));
    e.run(quitting(f1 + kEsc));
    const TextScreen& help = e.frame(f1.size());
    EXPECT_EQ(text(help, 7, 5, 16), "Help \xFE Edit Mode");
    EXPECT_EQ(text(help, 1, 25, 20), " Press ESC to return");
    const TextScreen& back = e.frame(f1.size() + 1);
    EXPECT_EQ(text(back, 14, 6, 12), "Alice Archer");
    EXPECT_EQ(text(back, 8, 6, 4), "User");
  }
}

// ---------------------------------------------------------------- editing

// An 80-character Languages value and the longest name and address stay inside their areas: a
// value longer than its area shows up to the area's last cell but one and the mark there.
TEST(RecordScreen, LongValuesAreCutToTheirAreaAndMarked) {
  Editor e;
  std::vector<usersrec> one = {RecordBuilder::sample("Eve").index(5)};
  std::string langs;
  for (int i = 0; i < 80; ++i) langs.push_back(static_cast<char>('a' + i % 26));
  one[0].Languages.assign(langs);
  one[0].Name.assign(std::string(40, 'N'));
  writeFile("KOVA.DAT", recordBytes(one));
  e.run(quitting(""));
  const TextScreen& s = e.frame(0);
  EXPECT_EQ(text(s, 20, 15, 57), langs.substr(0, 56) + "\xAF");
  EXPECT_EQ(s.attr(76, 15), 0x03) << "the mark in the value's colour";
  EXPECT_EQ(s.ch(77, 15), EDITOR[((15 - 1) * 80 + 76) * 2]) << "the frame is whole";
  EXPECT_EQ(s.attr(77, 15), 0x79);
  for (int c = 12; c <= 77; ++c)  // the BBS ruler below, right of its highlighted label
    EXPECT_EQ(s.ch(c, 16), EDITOR[((16 - 1) * 80 + c - 1) * 2]) << "row 16, column " << c;
  EXPECT_EQ(text(s, 14, 6, 41), std::string(40, 'N') + " ") << "a value that fits is not marked";
  EXPECT_EQ(e.users.first()->user.Languages.view(), langs) << "the stored value is whole";
}

TEST(RecordScreen, TypingStopsAtTheFieldsLimit) {
  for (const std::string& end : {kEnter, kEsc}) {
    Editor e;
    writeFile("KOVA.DAT", recordBytes(kThree));
    const std::string typed = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";  // 30 characters, Suburb keeps 25
    e.run(quitting(kDown + kDown + kEnter + typed + end));
    const std::size_t editing = kDown.size() * 2 + 1;  // the first key awaited by the line editor
    const TextScreen& during = e.frame(editing);
    std::string fills(14, '\xB0');
    EXPECT_EQ(text(during, 14, 8, 26), "Springfield" + fills + " ") << "ending byte " << int(end[0]);
    EXPECT_EQ(during.attr(14, 8), 0x3F);
    EXPECT_EQ(during.attr(38, 8), 0x3F);
    EXPECT_EQ(during.attr(39, 8), 0x07);
    EXPECT_EQ(during.cursorX, 14);
    EXPECT_EQ(during.cursorY, 8);

    // Overwrite typing stops on the 25th character, which the last five keys replace in turn.
    const std::string want = typed.substr(0, 24) + typed.back();
    EXPECT_EQ(e.users.first()->user.Suburb.str(), want) << "ending byte " << int(end[0]);
    const TextScreen& after = e.frame(editing + typed.size() + 1);
    EXPECT_EQ(text(after, 14, 8, 26), want + " ");
    EXPECT_EQ(highlighted(after), 3);
    EXPECT_EQ(after.shape, CursorShape::Small);
    EXPECT_EQ(readFile("KOVA.DAT"), recordBytes(kThree)) << "the file changes only on a save";
  }
}

TEST(RecordScreen, TheLineEditorsBoxIsTheRoomUpToTheLimit) {
  struct Case {
    int field;
    std::string value;
    int lastCol, lastRow;  // where the field's box (value and fill) ends on screen
  } cases[] = {
      {1, "Ten chars!", 53, 6},                // the name keeps 40: 30 fill after the value
      {4, std::string(20, '5'), 33, 9},        // a full phone number: no fill at all
      {8, std::string(50, 'L'), 76, 15},       // Languages keeps 80, wider than its 57 cells
      {8, std::string(60, 'L'), 76, 15},       // a value wider than the room scrolls inside it
      {8, std::string(80, 'L'), 76, 15},
  };
  for (const auto& c : cases) {
    Editor e;
    std::vector<usersrec> one = {RecordBuilder::sample("Eve").index(5)};
    usersrec& u = one[0];
    if (c.field == 1) u.Name.assign(c.value);
    if (c.field == 4) u.Phone.assign(c.value);
    if (c.field == 8) u.Languages.assign(c.value);
    writeFile("KOVA.DAT", recordBytes(one));
    std::string go;
    for (int f = 1; f < c.field; ++f) go += "P";
    e.run(quitting(go + kEnter + kEnd + kEnter));
    const std::string what = "field " + std::to_string(c.field) + ", " + std::to_string(c.value.size()) + " characters";
    const TextScreen& during = e.frame(go.size() + 1);
    // The box's last cell: the value's character there, or a fill character.
    const std::size_t cells = static_cast<std::size_t>(c.lastCol - pos(c.field).col + 1);
    EXPECT_EQ(during.ch(c.lastCol, c.lastRow), c.value.size() >= cells ? c.value[cells - 1] : 0xB0) << what;
    EXPECT_EQ(during.attr(c.lastCol, c.lastRow), 0x3F) << what;
    EXPECT_NE(during.attr(c.lastCol + 1, c.lastRow), 0x3F) << what;
    EXPECT_EQ(during.ch(pos(c.field).col, pos(c.field).row), static_cast<std::uint8_t>(c.value[0])) << what;
    for (int r = 1; r <= 24; ++r) {
      if (r == c.lastRow) continue;
      EXPECT_EQ(text(during, 1, r, 80), text(e.frame(go.size()), 1, r, 80)) << what << ": row " << r << " untouched";
    }
    // After End the cursor stands after the value, inside the room; on a full field, on its last
    // character.
    const TextScreen& atEnd = e.frame(go.size() + 2);  // the line editor reads End as one key
    int room = kRecordFields[c.field - 1].width;
    const int len = static_cast<int>(c.value.size());
    const int endAt = len < kRecordFields[c.field - 1].limit() ? len : len - 1;
    int want = pos(c.field).col + std::min(endAt, room - 1);
    EXPECT_EQ(atEnd.cursorX, want) << what;
    // Enter gives the value back whole.
    ListPointer n = e.users.first();
    std::string after = c.field == 1 ? n->user.Name.str() : c.field == 4 ? n->user.Phone.str() : n->user.Languages.str();
    EXPECT_EQ(after, c.value) << what;
  }
}

// ---------------------------------------------------------------- saving and leaving

TEST(RecordScreen, F2SavesWithoutAQuestionAndShowsTheFirstUser) {
  for (const std::string& f2 : {kF2, std::string("<")}) {
    Editor e;
    writeFile("KOVA.DAT", recordBytes(kThree));
    const std::string keys = kRight + kDown + kEnter + "Z" + kEnter + f2;
    e.run(quitting(keys));
    std::vector<usersrec> want = kThree;
    want[1].Address.assign("Zob Baker's Address");
    EXPECT_EQ(readFile("KOVA.DAT"), recordBytes(want)) << "F2 byte " << int(f2.back());
    const TextScreen& s = e.frame(keys.size());
    EXPECT_EQ(text(s, 14, 6, 12), "Alice Archer");
    EXPECT_EQ(highlighted(s), 2) << "the same field stays selected";
    EXPECT_EQ(text(s, 1, 25, 80), std::string(80, ' ')) << "a blank status line";
    EXPECT_EQ(e.users.current(), e.users.first());
    EXPECT_EQ(listDir(), (std::vector<std::string>{"KOVA.BAK", "KOVA.DAT"}));
  }
}

TEST(RecordScreen, EscapeAsksAndSavesOnlyOnY) {
  struct Case {
    std::vector<std::string> answer;  // with unsaved changes only Y and N answer
    bool saves;
  } cases[] = {{{"n"}, false}, {{"N"}, false}, {{"x", "n"}, false}, {{"\r", "y"}, true}, {{"y"}, true}, {{"Y"}, true}};
  for (const auto& c : cases) {
    Editor e;
    writeFile("KOVA.DAT", recordBytes(kThree));
    // Delete Bob, then edit Carol's name (Carol is current after the deletion).
    std::vector<std::string> keys = {kRight + kDel, "y" + kEnter + "X" + kEnter + kEsc};
    keys.insert(keys.end(), c.answer.begin(), c.answer.end());
    e.run(keys);
    std::vector<usersrec> saved = {kThree[0], kThree[2]};
    saved[1].Name.assign("Xarol Cole");
    EXPECT_EQ(readFile("KOVA.DAT"), c.saves ? recordBytes(saved) : recordBytes(kThree)) << "answer " << int(c.answer[0][0]);
    if (c.saves) {
      EXPECT_EQ(text(e.screen, 1, 25, 22), " 2 users saved to disk");
    }
    EXPECT_FALSE(e.crt->fullScreen());
    EXPECT_FALSE(e.term->active()) << "the terminal has left full screen";
  }
}

TEST(RecordScreen, DeleteAsksAndMovesOn) {
  struct Case {
    std::string keys, answer;
    std::vector<std::string> left;
    const char* current;
  } cases[] = {
      {kDel, "y", {"Bob Baker", "Carol Cole"}, "Bob Baker"},
      {kRight + kDel, "Y", {"Alice Archer", "Carol Cole"}, "Carol Cole"},
      {kCtrlEnd + "S", "y", {"Alice Archer", "Bob Baker"}, "Bob Baker"},
      {kRight + kDel, "n", {"Alice Archer", "Bob Baker", "Carol Cole"}, "Bob Baker"},
  };
  for (const auto& c : cases) {
    Editor e;
    writeFile("KOVA.DAT", recordBytes(kThree));
    e.run({c.keys, c.answer + kEsc, "n"});
    std::vector<std::string> names;
    for (ListPointer p = e.users.first(); p; p = p->next()) names.push_back(p->user.Name.str());
    EXPECT_EQ(names, c.left);
    const TextScreen& s = e.frame(c.keys.size() + 1);
    EXPECT_EQ(text(s, 14, 6, static_cast<int>(std::string(c.current).size())), c.current);
  }
}

TEST(RecordScreen, TheOnlyUserCannotBeDeleted) {
  Editor e;
  writeFile("KOVA.DAT", recordBytes({kThree[0]}));
  // The Escape after Delete is read by the editor's loop, not taken as an answer.
  e.run(quitting(kDel));
  const TextScreen& s = e.frame(2);
  EXPECT_EQ(text(s, 1, 25, 29), " Cannot delete the only user ");
  EXPECT_EQ(text(s, 1, 23, 80), std::string(80, ' '));
  EXPECT_EQ(text(s, 14, 6, 12), "Alice Archer");
  EXPECT_EQ(e.users.first()->next(), nullptr);
  EXPECT_EQ(text(e.frame(3), 1, 25, 23), " Save User Data (Y/N)? ");
}

// ---------------------------------------------------------------- the mode

const std::string kUsageFirstLine = "KOVA <options>\n";

// ---------------------------------------------------------------- undo and redo

const std::string kUndo = "\x1a", kRedo = "\x19", kF6 = ext(64);

// Each kind of change, then Ctrl-Z: the list as loaded again, the changed user current, the status
// line saying what was undone. The batches end just after the Ctrl-Z (or Ctrl-Y).
TEST(RecordScreen, UndoTakesBackEachKindOfChange) {
  const std::vector<usersrec> unsorted = {RecordBuilder::sample("Carol Cole").index(1),
                                         RecordBuilder::sample("Alice Archer").index(2),
                                         RecordBuilder::sample("Bob Baker").index(3)};
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    std::string status;
    const char* current;
    bool backAsLoaded;
  } cases[] = {
      {"an edit", {kRight + kDown + kEnter + "Z" + kEnter + kUndo}, "Undone: edit of Address", "Alice Archer", true},
      {"a deletion", {kRight + kDel, "y" + kUndo}, "Undone: delete of Alice Archer", "Alice Archer", true},
      {"the Kestro flag", {kRight + kEnd + kEnter + kEnd + kEnter + kEsc + kUndo}, "Undone: change of Kestro flag",
       "Alice Archer", true},
      {"clearing the BBS details", {kRight + kEnd + kEnter + kDel + kEsc + kUndo}, "Undone: clearing of BBS details",
       "Alice Archer", true},
      {"a sort", {kRight + kF6 + kUndo}, "Undone: sort by surname", "Alice Archer", true},
      {"nothing", {kUndo}, "Nothing to undo", "Carol Cole", true},
      {"nothing to redo", {kRedo}, "Nothing to redo", "Carol Cole", true},
      {"undo past the start", {kRight + kDel, "y" + kUndo + kUndo}, "Nothing to undo", "Alice Archer", true},
      {"an edit undone and redone", {kRight + kDown + kEnter + "Z" + kEnter + kLeft + kUndo + kLeft + kRedo},
       "Redone: edit of Address", "Alice Archer", false},
      {"a deletion undone and redone", {kRight + kDel, "y" + kUndo + kRedo}, "Redone: delete of Alice Archer",
       "Bob Baker", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Editor e;
    writeFile("KOVA.DAT", recordBytes(unsorted));
    std::vector<std::string> keys = c.keys;
    std::size_t at = 0;
    for (const auto& k : keys) at += k.size();
    keys.push_back(kEsc);
    keys.push_back("n");
    e.run(keys);
    const TextScreen& s = e.frame(at);  // the screen the Ctrl-Z (or Ctrl-Y) left
    std::string status = " " + c.status;
    EXPECT_EQ(text(s, 1, 25, static_cast<int>(status.size()) + 1), status + " ");
    EXPECT_EQ(text(s, 14, 6, static_cast<int>(std::string(c.current).size())), c.current);
    std::vector<usersrec> now;
    for (ListPointer p = e.users.first(); p != nullptr; p = p->next()) now.push_back(p->user);
    EXPECT_EQ(recordBytes(now) == recordBytes(unsorted), c.backAsLoaded);
    EXPECT_EQ(e.users.modified(), !c.backAsLoaded);
  }
}

TEST(RecordScreen, UndoWorksOnTheBbsScreenAndKeepsItsMessage) {
  Editor e;
  writeFile("KOVA.DAT", recordBytes(kThree));
  // On Alice's BBS screen: the flag switched, then Ctrl-Z there.
  const std::string keys = kEnd + kEnter + kEnd + kEnter + kUndo;
  e.run({keys + kDown + kEsc + kEsc, "n"});
  const TextScreen& s = e.frame(keys.size());
  EXPECT_EQ(text(s, 1, 25, 31), " Undone: change of Kestro flag ");
  EXPECT_EQ(text(s, 16, 11, 3), "No ") << "the flag as it was, on the BBS screen";
  EXPECT_EQ(text(e.frame(keys.size() + 1), 1, 25, 8), " Editing") << "the next turn writes the screen's own line";
}

TEST(RecordScreen, ASaveKeepsTheHistory) {
  Editor e;
  writeFile("KOVA.DAT", recordBytes(kThree));
  e.run({kDown + kEnter + "Z" + kEnter + kF2 + kUndo + kEsc, "y"});
  // Saved with the edit, then the edit undone and the list saved again at the question.
  EXPECT_EQ(readFile("KOVA.DAT"), recordBytes(kThree));
  EXPECT_FALSE(e.users.modified());
}

TEST(EditMode, AnEmptyFileEndsOnlyTheMode) {
  Editor e;
  writeFile("KOVA.DAT", "");
  GuardedRun c = runGuardedCapturing(*e.app, {"/E", "/H"});
  EXPECT_EQ(c.code, 0);
  EXPECT_EQ(e.out.substr(0, kBanner.size()), kBanner);
  const std::string line = "No users in KOVA.DAT - Please Run KOVA /MAINT\n";
  EXPECT_EQ(e.out.substr(kBanner.size(), line.size() + kUsageFirstLine.size()), line + kUsageFirstLine);
  EXPECT_EQ(e.term->enters(), 0) << "the screen was never taken over";
  EXPECT_EQ(c.err, "");
}

TEST(EditMode, AShortFileEndsTheProgramWithOneHundredAndSaysWhatTheAdviceCosts) {
  const std::string rebuild = "KOVA /MAINT rebuilds KOVA.DAT from NEWUSER2.1 and loses the edits not exported since\n";
  for (bool backup : {false, true}) {
    Editor e;
    writeFile("KOVA.DAT", recordBytes(kThree) + "short");
    if (backup) writeFile("KOVA.BAK", recordBytes(kThree));
    GuardedRun c = runGuardedCapturing(*e.app, {"/E", "/H"});
    EXPECT_EQ(c.code, 100);
    EXPECT_EQ(e.out, kBanner + "Disk Read Error - Please Run KOVA /MAINT\n" +
                         "KOVA.DAT: the last record is cut off after user 3, 5 bytes over\n" +
                         (backup ? "KOVA.BAK holds KOVA.DAT as it was before its last replace\n" : "") + rebuild)
        << (backup ? "with" : "without") << " KOVA.BAK";
    EXPECT_EQ(e.term->enters(), 0) << "no user was shown";
    EXPECT_EQ(c.err, "");
  }
}

TEST(EditMode, AMissingFileIsARunTimeStop) {
  Editor e;
  GuardedRun c = runGuardedCapturing(*e.app, {"/E", "/H"});
  EXPECT_EQ(c.code, 2);
  EXPECT_EQ(e.out, kBanner);
  EXPECT_EQ(c.err.rfind("Runtime error 2:", 0), 0u) << c.err;
  EXPECT_EQ(e.term->enters(), 0);
}

TEST(EditMode, NeedsAnInteractiveTerminal) {
  Editor e(false);
  writeFile("KOVA.DAT", recordBytes(kThree));
  GuardedRun c = runGuardedCapturing(*e.app, {"/E", "/H"});
  EXPECT_EQ(c.code, 1);
  EXPECT_EQ(c.err, "KOVA /EDIT needs an interactive terminal\n");
  EXPECT_EQ(e.out, kBanner) << "the remaining switches do not run";
}

TEST(RecordScreen, EscapeAtTheQuestionGoesBackAsItWas) {
  Editor e;
  writeFile("KOVA.DAT", recordBytes(kThree));
  // Bob's address edited, then Escape twice: the editor is still there, on Bob, field 2.
  const std::string keys = kRight + kDown + kEnter + "Z" + kEnter + "x";
  e.run({keys + kEsc, kEsc, kEsc, "n"});
  const TextScreen& before = e.frame(keys.size() - 1);  // the screen the first Escape left
  const TextScreen& asked = e.frame(keys.size() + 1);
  const TextScreen& back = e.frame(keys.size() + 2);
  EXPECT_EQ(text(asked, 1, 25, 23), " Save User Data (Y/N)? ");
  EXPECT_EQ(text(back, 14, 6, 9), "Bob Baker");
  EXPECT_EQ(highlighted(back), 2);
  EXPECT_EQ(text(back, 14, 7, 19), "Zob Baker's Address");
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(text(back, 1, r, 80), text(before, 1, r, 80)) << "row " << r;
  EXPECT_EQ(back.attr(2, 25), before.attr(2, 25)) << "the status line's colours too";
  EXPECT_EQ(readFile("KOVA.DAT"), recordBytes(kThree)) << "n at the second question leaves without saving";
}

// What the status line held when Escape asked the question comes back whole: a sort's progress
// line over the message before it, the blank line a save's clear left.
TEST(RecordScreen, EscapeAtTheQuestionBringsBackTheStatusLine) {
  struct Case {
    const char* what;
    std::string keys;
    std::string status;  // the start of row 25 when Escape was pressed
  } cases[] = {
      {"a sort", kF6, "Sorting Users by Name..."},
      {"a save", kF2, std::string(25, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Editor e;
    writeFile("KOVA.DAT", recordBytes(kThree));
    e.run({c.keys + kEsc, kEsc, kEsc, "n"});
    const std::size_t n = c.keys.size();
    const TextScreen& before = e.frame(n);  // the screen the first Escape was pressed on
    EXPECT_EQ(text(before, 1, 25, static_cast<int>(c.status.size())), c.status) << "row 25 before the question";
    EXPECT_EQ(text(e.frame(n + 1), 1, 25, 23), " Save User Data (Y/N)? ");
    const TextScreen& back = e.frame(n + 2);
    for (int col = 1; col <= 80; ++col) {
      EXPECT_EQ(back.ch(col, 25), before.ch(col, 25)) << "column " << col;
      EXPECT_EQ(back.attr(col, 25), before.attr(col, 25)) << "column " << col;
    }
  }
}

TEST(RecordScreen, AFailedSaveKeepsTheEditorAndTheEdits) {
  const std::string edit = kRight + kDown + kEnter + "Z" + kEnter;
  struct Case {
    const char* what;
    std::vector<std::string> save;  // the keys of one save
  } cases[] = {{"F2", {kF2}}, {"the exit question", {kEsc, "y"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Editor e;
    writeFile("KOVA.DAT", recordBytes(kThree));
    std::size_t saveKeys = 0;
    for (const auto& k : c.save) saveKeys += k.size();
    // The first save runs on a full disk (one record fits, the second does not); the disk has
    // room again once its result is on the screen.
    std::optional<FileSizeLimit> full(std::in_place, 600);
    const std::size_t failedAt = edit.size() + saveKeys;
    e.term->onPresent = [&](std::size_t frame) {
      if (frame == failedAt) full.reset();
    };
    std::vector<std::string> keys = {edit};
    for (int round = 0; round < 2; ++round)
      for (const auto& k : c.save) keys.push_back(k);
    if (c.save.size() == 1) {
      keys.push_back(kEsc);
      keys.push_back("n");
    }
    e.run(keys);

    const TextScreen& s = e.frame(failedAt);
    EXPECT_EQ(text(s, 1, 25, 50), " Save failed: disk write error (101) - edits kept ");
    EXPECT_EQ(text(s, 14, 6, 9), "Bob Baker") << "the same user, not the first";
    EXPECT_EQ(text(s, 14, 7, 19), "Zob Baker's Address");
    EXPECT_TRUE(e.term->frames.size() > failedAt) << "the editor went on after the failure";

    std::vector<usersrec> want = kThree;
    want[1].Address.assign("Zob Baker's Address");
    EXPECT_EQ(readFile("KOVA.DAT"), recordBytes(want)) << "the second save wrote the edit";
    EXPECT_EQ(readFile("KOVA.BAK"), recordBytes(kThree)) << "the file it replaced";
    EXPECT_EQ(listDir(), (std::vector<std::string>{"KOVA.BAK", "KOVA.DAT"})) << "no temporary file left";
    EXPECT_FALSE(e.users.modified());
  }
}

TEST(EditMode, AFailedSaveThenLeavingEndsWithZeroAndTheOldFile) {
  Editor e;
  writeFile("KOVA.DAT", recordBytes(kThree));
  e.term->type(kRight + kDel);
  e.term->type("y" + kF2 + kEsc);
  e.term->type("n");
  GuardedRun c;
  {
    FileSizeLimit limit(600);
    c = runGuardedCapturing(*e.app, {"/E"});
  }
  EXPECT_EQ(c.code, 0) << "the run ended by the operator's choice, not by the failure";
  EXPECT_EQ(c.err, "");
  EXPECT_EQ(e.term->enters(), 1);
  EXPECT_EQ(e.term->leaves(), 1);
  EXPECT_EQ(readFile("KOVA.DAT"), recordBytes(kThree));
  EXPECT_EQ(listDir(), std::vector<std::string>{"KOVA.DAT"});
}

TEST(EditMode, EscapeReturnsToTheCommandLine) {
  Editor e;
  writeFile("KOVA.DAT", recordBytes(kThree));
  e.term->type(kEsc);
  e.term->type("n");
  GuardedRun c = runGuardedCapturing(*e.app, {"/E", "/H"});
  EXPECT_EQ(c.code, 0);
  EXPECT_EQ(e.out.substr(0, kBanner.size() + kUsageFirstLine.size()), kBanner + kUsageFirstLine);
  EXPECT_EQ(e.term->leaves(), 1);
  EXPECT_FALSE(e.term->active());
}


// KOVA.DAT as no writer of ours leaves it (testing::oddUserFile).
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
  expected[offsetof(usersrec, Name)] = 40;
  EXPECT_EQ(readFile("KOVA.DAT"), expected);
}

}  // namespace
}  // namespace kova
