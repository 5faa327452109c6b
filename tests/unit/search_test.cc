#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/fields.h"
#include "test_app.h"
#include "user_list_check.h"

namespace kova {
namespace {

using testing::buildList;
using testing::ext;
using testing::listInvariantsHold;
using testing::statusRow;
using testing::TestApp;

// A list whose users carry `values` in field `field` (names "U1", "U2", ... unless the field is
// the name itself).
struct SearchFixture {
  TestApp t;
  std::vector<ListPointer> nodes;

  SearchFixture(int field, const std::vector<std::string>& values, int currentIndex) {
    t.crt->beginFullScreen();
    std::vector<std::string> names;
    for (std::size_t i = 0; i < values.size(); ++i) {
      names.emplace_back("U");
      names.back() += std::to_string(i + 1);
    }
    nodes = buildList(t.users, names);
    for (std::size_t i = 0; i < values.size(); ++i) {
      usersrec& u = nodes[i]->user;
      const std::string& v = values[i];
      switch (field) {
        case 1: u.Name = v; break;
        case 2: u.Address = v; break;
        case 3: u.Suburb = v; break;
        case 4: u.Phone = v; break;
        case 5: u.Computer = v; break;
        case 6: u.Modem = v; break;
        case 7: u.Comms = v; break;
        case 8: u.Languages = v; break;
        default: u.bbs.name = v; break;
      }
    }
    t.users.makeCurrent(nodes[static_cast<std::size_t>(currentIndex)]);
  }
  int currentIndex() const {
    for (std::size_t i = 0; i < nodes.size(); ++i)
      if (nodes[i] == t.users.current()) return static_cast<int>(i);
    return -1;
  }
};

TEST(Search, Cases) {
  struct Case {
    const char* what;
    int field;
    std::vector<std::string> values;
    int current;
    std::string keys;  // one batch
    int wantCurrent;
    std::string wantStatus;
  } cases[] = {
      {"one user", 1, {"John Smith"}, 0, "smith\r", 0, "'smith' not found"},
      {"a match only in current", 2, {"1 High St", "2 Low Rd"}, 1, "low\r", 1, "'low' not found"},
      {"the last user current starts at the first", 3, {"Smithfield", "Kew", "Smithton"}, 2, "smith\r", 0,
       "Found 'smith'"},
      {"the walk goes on from current", 4, {"555-1", "555-2", "555-3"}, 0, "555\r", 1, "Found '555'"},
      {"upper case found by lower case", 5, {"68000 tower", "286 PC AT"}, 0, "pc\r", 1, "Found 'pc'"},
      {"a substring anywhere", 8, {"", "C, Pascal 5.5, Basic"}, 0, "pascal\r", 1, "Found 'pascal'"},
      {"smith finds John SMITH", 1, {"Al", "John SMITH"}, 0, "smith\r", 1, "Found 'smith'"},
      {"smith finds Smithers", 1, {"Al", "Smithers"}, 0, "smith\r", 1, "Found 'smith'"},
      {"letters above 127 are not folded", 7, {"x", "\x90" "DIT"}, 0, "\x82" "dit\r", 0,
       "'\x82" "dit' not found"},
      {"an empty value never matches", 6, {"x", ""}, 0, "a\r", 0, "'a' not found"},
      {"Escape after the text searches like Enter", 6, {"x", "Haystack 2400"}, 0, "hay\x1b", 1, "Found 'hay'"},
      {"an empty text is aborted", 1, {"Al", "Bo"}, 0, "\r", 0, "Search aborted"},
      {"Escape with nothing typed is aborted", 8, {"Al", "Bo"}, 0, "\x1b", 0, "Search aborted"},
      {"the BBS field asks for nothing", 9, {"Board", "Board"}, 0, "", 0, "Search aborted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", field " + std::to_string(c.field) + ", keys '" + c.keys + "'");
    SearchFixture f(c.field, c.values, c.current);
    if (!c.keys.empty()) f.t.type(c.keys);
    search(*f.t.app, c.field);
    EXPECT_EQ(f.currentIndex(), c.wantCurrent);
    EXPECT_EQ(f.t.row(25), statusRow(c.wantStatus));
    EXPECT_TRUE(f.t.term->scriptDone());
    EXPECT_TRUE(listInvariantsHold(f.t.users, f.nodes));
  }
}

TEST(Search, RepeatedSearchesStepOnAndWrap) {
  SearchFixture f(1, {"Ann Jones", "Bob Jones", "Cid Brown"}, 2);
  const int want[] = {0, 1, 0};
  for (int expected : want) {
    f.t.type("jones\r");
    search(*f.t.app, 1);
    EXPECT_EQ(f.currentIndex(), expected);
    EXPECT_EQ(f.t.row(25), statusRow("Found 'jones'"));
  }
}

TEST(Search, AsksOnTheBareFormAtTheFieldsPlace) {
  // Every searchable field, at its place from the screen's table; the box always ends in column 74.
  struct Case {
    int field, col, row, lastFill;
  };
  std::vector<Case> cases;
  for (int field = 1; field <= 8; ++field) {
    const FieldSpec& f = kRecordFields[static_cast<std::size_t>(field - 1)];
    cases.push_back({field, f.column, f.row, 74});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE("field " + std::to_string(c.field));
    SearchFixture f(c.field, {"x"}, 0);
    // No key at all: the line editor is left waiting, with the prompt on the screen.
    EXPECT_THROW(search(*f.t.app, c.field), ScriptExhausted);
    EXPECT_EQ(f.t.text(67, 21, 11), "dd-mmm-yyyy");
    EXPECT_EQ(f.t.row(25), statusRow("Enter search string"));
    EXPECT_EQ(f.t.screen.ch(c.col, c.row), 176);
    EXPECT_EQ(f.t.screen.ch(c.lastFill, c.row), 176);
    EXPECT_NE(f.t.screen.ch(c.lastFill + 1, c.row), 176);
    EXPECT_EQ(f.t.attr(c.col, c.row), 0x3F);
    EXPECT_EQ(f.t.screen.cursorX, c.col);
    EXPECT_EQ(f.t.screen.cursorY, c.row);
  }
}

// The progress line: the text as typed on the first step, upper case from the second, the
// spinner by a count that is 2 on the first step.
TEST(Find, ProgressLineAndCount) {
  struct Case {
    std::vector<std::string> values;
    std::string row25;
  } cases[] = {{{"a"}, "Searching for smith...\\"},
               {{"a", "b"}, "Searching for SMITH...-"},
               {{"a", "b", "c"}, "Searching for SMITH.../"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.values.size()) + " users");
    SearchFixture f(1, c.values, 0);
    bool found = true;
    find(*f.t.app, 1, Str255("smith"), found);
    EXPECT_FALSE(found);
    EXPECT_EQ(f.t.text(1, 25, static_cast<int>(c.row25.size())), c.row25);
  }
}

// Keys typed ahead while the walk runs: one is read per step, Escape ends the walk at the end of
// its step, and a match in that same step still counts.
TEST(Find, EscapeDuringTheWalk) {
  struct Case {
    const char* what;
    std::string ahead;  // type-ahead behind the Enter that ends the text
    int matchAt;        // step (1 = the user after current) whose user matches; 0 none
    int wantCurrent;
    bool wantFound;
  } cases[] = {
      {"Escape on step 3, match on step 4", "ab\x1b", 4, 0, false},
      {"Escape on step 3, match on step 3", "ab\x1b", 3, 3, true},
      {"Escape on step 1", "\x1b", 5, 0, false},
      {"an extended key takes two steps", ext(72) + "\x1b", 4, 0, false},
      {"other keys are dropped", "abcd", 5, 5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> values(7, "nothing here");
    if (c.matchAt) values[static_cast<std::size_t>(c.matchAt)] = "the Needle";
    SearchFixture f(2, values, 0);
    f.t.type("needle\r" + c.ahead);
    search(*f.t.app, 2);
    EXPECT_EQ(f.currentIndex(), c.wantCurrent);
    EXPECT_EQ(f.t.row(25), statusRow(c.wantFound ? "Found 'needle'" : "'needle' not found"));
    EXPECT_TRUE(f.t.term->scriptDone()) << "type-ahead left unread";
  }
}

// Many users: every one is looked at once, the match found in the last step before current.
TEST(Find, WalksAWholeLongList) {
  std::vector<std::string> values(50000, "68000 tower");
  values[3] = "8088 XT";
  SearchFixture f(5, values, 4);
  bool found = false;
  find(*f.t.app, 5, Str255("xt"), found);
  EXPECT_TRUE(found);
  EXPECT_EQ(f.currentIndex(), 3);
  EXPECT_TRUE(listInvariantsHold(f.t.users, f.nodes));
}

}  // namespace
}  // namespace kova
