// Cell-by-cell checks of the stored screen images against their row tables.
#include "screens/screens.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace kova {
namespace {

struct Cell {
  int ch;
  int attr;
};

Cell cell(const ScreenImage& img, int col, int row) {
  const auto at = static_cast<std::size_t>(((row - 1) * 80 + (col - 1)) * 2);
  return {img[at], img[at + 1]};
}

std::string where(const char* image, int col, int row) {
  return std::string(image) + " col " + std::to_string(col) + ", row " + std::to_string(row);
}

std::string hex(int value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02Xh", value);
  return buf;
}

// A piece of text, in code page 437 bytes, filling columns col..last of a row.
struct Piece {
  int row;
  int col;
  int last;
  std::string text;
};

// ─ (196) over columns from..to.
Piece rule(int row, int from, int to) { return {row, from, to, std::string(static_cast<std::size_t>(to - from + 1), '\xC4')}; }

// Attribute runs of one row written like "1-59:1B 60:17"; together they must cover columns 1 to 80.
struct RowRuns {
  int row;
  std::string runs;
};

struct ImageTable {
  const char* name;
  const ScreenImage* image;
  std::vector<Piece> text;
  std::vector<RowRuns> runs;
};

void addCommonRows(ImageTable& t, const std::string& blackRows) {
  t.text.push_back({2, 58, 79, "\xFA Kestro User Editor \xFA"});
  t.text.push_back({3, 2, 2, "\xDA"});
  t.text.push_back(rule(3, 3, 78));
  t.text.push_back({3, 79, 79, "\xBF"});
  t.text.push_back({20, 2, 2, "\xC0"});
  t.text.push_back(rule(20, 3, 78));
  t.text.push_back({20, 79, 79, "\xD9"});
  t.text.push_back({21, 67, 77, "dd-mmm-yyyy"});

  t.runs.push_back({1, "1-80:" + blackRows});
  t.runs.push_back({2, "1-59:1B 60:17 61-66:1F 67:17 68-71:1F 72:17 73-78:1F 79-80:1B"});
  t.runs.push_back({3, "1-2:1B 3-78:19 79-80:1B"});
  t.runs.push_back({20, "1:19 2:1B 3-78:19 79-80:1B"});
  t.runs.push_back({21, "1-66:1B 67-80:17"});
  t.runs.push_back({22, "1-80:17"});
  t.runs.push_back({23, "1-80:" + blackRows});
  t.runs.push_back({24, "1-80:0F"});
  t.runs.push_back({25, "1-80:0F"});
}

// Rows 4-19 of the record and BBS screens: box line and half block on each side of the grey panel.
void addBoxedRow(ImageTable& t, int row, const std::string& panelRuns) {
  t.text.push_back({row, 2, 2, "\xB3"});
  t.text.push_back({row, 3, 3, "\xDE"});
  t.text.push_back({row, 78, 78, "\xDD"});
  t.text.push_back({row, 79, 79, "\xB3"});
  t.runs.push_back({row, std::string(row == 4 ? "1:1B" : "1:19") + " 2:19 3:17 " + panelRuns + " 78:17 79:19 80:19"});
}

void addRuler(ImageTable& t, int row, const std::string& caption) {
  const int captionLast = 10 + static_cast<int>(caption.size());
  t.text.push_back(rule(row, 6, 9));
  t.text.push_back({row, 11, captionLast, caption});
  t.text.push_back(rule(row, captionLast + 2, 75));
  addBoxedRow(t, row, "4-5:77 6-77:78");
}

ImageTable editorTable() {
  ImageTable t{"EDITOR", &EDITOR, {}, {}};
  addCommonRows(t, "07");
  addBoxedRow(t, 4, "4-77:77");
  addRuler(t, 5, "Personal");
  t.text.push_back({6, 8, 11, "User"});
  addBoxedRow(t, 6, "4-7:77 8-12:79 13-76:07 77:79");
  t.text.push_back({7, 5, 11, "Address"});
  addBoxedRow(t, 7, "4:77 5-12:79 13-76:07 77:79");
  t.text.push_back({8, 6, 11, "Suburb"});
  addBoxedRow(t, 8, "4-5:77 6-12:79 13-76:07 77:79");
  t.text.push_back({9, 7, 11, "Phone"});
  addBoxedRow(t, 9, "4-6:77 7-12:79 13-76:07 77:79");
  addBoxedRow(t, 10, "4-77:77");
  addRuler(t, 11, "Computer Related");
  t.text.push_back({12, 10, 17, "Computer"});
  addBoxedRow(t, 12, "4-9:77 10-18:79 19-76:07 77:79");
  t.text.push_back({13, 13, 17, "Modem"});
  addBoxedRow(t, 13, "4-12:77 13-18:79 19-76:07 77:79");
  t.text.push_back({14, 5, 17, "Comms Program"});
  addBoxedRow(t, 14, "4:77 5-18:79 19-76:07 77:79");
  t.text.push_back({15, 8, 16, "Languages"});
  addBoxedRow(t, 15, "4-7:77 8-18:79 19-76:07 77:79");
  addRuler(t, 16, "BBS");
  addBoxedRow(t, 17, "4:77 5-76:07 77:77");
  addBoxedRow(t, 18, "4:77 5-76:07 77:77");
  addBoxedRow(t, 19, "4-77:77");
  return t;
}

// The record panel's characters that the BBS image still holds in grey-on-grey cells.
const std::vector<Piece>& hiddenBbsCharacters() {
  static const std::vector<Piece> pieces = {
      {7, 5, 5, "A"},
      {8, 9, 9, "u"},
      {11, 12, 14, "omp"},
      {12, 10, 17, "Computer"},
      {13, 13, 17, "Modem"},
      {14, 5, 17, "Comms Program"},
      {15, 8, 16, "Languages"},
  };
  return pieces;
}

ImageTable editBbsTable() {
  ImageTable t{"EDITBBS", &EDITBBS, {}, {}};
  addCommonRows(t, "0F");
  addBoxedRow(t, 4, "4-77:77");
  addRuler(t, 5, "BBS");
  t.text.push_back({6, 6, 9, "Name"});
  addBoxedRow(t, 6, "4-5:77 6-14:79 15-76:08 77:79");
  t.text.push_back({7, 6, 10, "Hours"});
  addBoxedRow(t, 7, "4-5:77 6-11:79 12-14:77 15-76:08 77:79");
  t.text.push_back({8, 6, 8, "Min"});
  t.text.push_back({8, 10, 13, "Baud"});
  addBoxedRow(t, 8, "4-5:77 6-8:79 9:77 10-14:79 15-76:08 77:79");
  t.text.push_back({9, 6, 13, "Max Baud"});
  addBoxedRow(t, 9, "4-5:77 6-14:79 15-76:08 77:79");
  t.text.push_back({10, 6, 10, "Phone"});
  addBoxedRow(t, 10, "4-5:77 6-10:79 11-14:77 15-76:08 77:77");
  t.text.push_back({11, 6, 11, "Kestro"});
  addBoxedRow(t, 11, "4-5:77 6-11:79 12-14:77 15-19:08 20-77:78");
  for (int row = 12; row <= 15; ++row) addBoxedRow(t, row, "4-76:77 77:79");
  addRuler(t, 16, "Sample");
  addBoxedRow(t, 17, "4:77 5-76:09 77:77");
  addBoxedRow(t, 18, "4:77 5-76:09 77:77");
  addBoxedRow(t, 19, "4-77:77");
  for (const Piece& p : hiddenBbsCharacters()) t.text.push_back(p);
  return t;
}

// Rows 4-19 of the help screen: box line only, the panel is columns 3 to 78.
void addHelpRow(ImageTable& t, int row, const std::string& panelRuns) {
  t.text.push_back({row, 2, 2, "\xB3"});
  t.text.push_back({row, 79, 79, "\xB3"});
  t.runs.push_back({row, std::string(row == 4 ? "1:1B" : "1:19") + " 2:19 " + panelRuns + " 79:19 80:19"});
}

ImageTable helpTable() {
  const std::string blank = "3:19 4:1F 5-75:19 76:1F 77:19 78:1F";
  const std::string keyRow = "3:19 4:1F 5-8:19 9-22:1F 23-24:13 25-75:17 76:1F 77:19 78:1F";
  ImageTable t{"HELP", &HELP, {}, {}};
  addCommonRows(t, "0F");
  addHelpRow(t, 4, "3:1B 4-78:1F");
  t.text.push_back({5, 7, 22, "Help \xFE Edit Mode"});
  addHelpRow(t, 5, "3:1B 4:1F 5-6:19 7-11:1B 12-13:13 14-75:19 76:1F 77:19 78:1F");
  addHelpRow(t, 6, blank);
  t.text.push_back({7, 9, 15, "Up/Down"});
  t.text.push_back({7, 23, 43, "\xFE Previous/Next Field"});
  t.text.push_back({7, 62, 70, "F1 \xFE Help"});
  addHelpRow(t, 7,
             "3:19 4:1F 5-8:19 9-22:1F 23-24:13 25-49:17 50-59:1F 60-61:17 62-64:1F 65-66:13 67-75:17 "
             "76:1F 77:19 78:1F");
  t.text.push_back({8, 9, 16, "Home/End"});
  t.text.push_back({8, 23, 40, "\xFE First/Last Field"});
  t.text.push_back({8, 62, 70, "F2 \xFE Save"});
  addHelpRow(t, 8,
             "3:19 4-5:1F 6-8:19 9-22:1F 23-24:13 25-49:17 50-59:1F 60-61:17 62-64:1F 65-66:13 67-75:17 "
             "76:1F 77:19 78:1F");
  t.text.push_back({9, 9, 18, "Left/Right"});
  t.text.push_back({9, 23, 42, "\xFE Previous/Next User"});
  addHelpRow(t, 9, "3:19 4-5:1F 6-8:19 9-22:1F 23-24:13 25-75:17 76:1F 77:19 78:1F");
  t.text.push_back({10, 9, 21, "Ctrl-Home/End"});
  t.text.push_back({10, 23, 39, "\xFE First/Last User"});
  addHelpRow(t, 10, keyRow);
  t.text.push_back({11, 9, 13, "Enter"});
  t.text.push_back({11, 23, 42, "\xFE Edit Current Field"});
  addHelpRow(t, 11, keyRow);
  t.text.push_back({12, 9, 14, "Escape"});
  t.text.push_back({12, 23, 47, "\xFE Exit Kestro User Editor"});
  addHelpRow(t, 12, keyRow);
  for (int row = 13; row <= 18; ++row) addHelpRow(t, row, blank);
  addHelpRow(t, 19, "3:19 4-76:1F 77:1B 78:1F");
  return t;
}

// The second help page, in the first page's frame and colours.
ImageTable helpMoreTable() {
  const std::string blank = "3:19 4:1F 5-75:19 76:1F 77:19 78:1F";
  const std::string keyRow = "3:19 4:1F 5-8:19 9-22:1F 23-24:13 25-75:17 76:1F 77:19 78:1F";
  ImageTable t{"HELP2", &HELP2, {}, {}};
  addCommonRows(t, "0F");
  addHelpRow(t, 4, "3:1B 4-78:1F");
  t.text.push_back({5, 7, 22, "Help \xFE More Keys"});
  addHelpRow(t, 5, "3:1B 4:1F 5-6:19 7-11:1B 12-13:13 14-75:19 76:1F 77:19 78:1F");
  struct Line {
    int row;
    std::string key, what;
  };
  const Line lines[] = {
      {7, "PgUp/PgDn", "Previous/Next User"},
      {8, "Tab/Shift-Tab", "Next/Previous Field"},
      {9, "Alt-S", "Search the Current Field"},
      {10, "F6", "Sort the Users by Surname"},
      {11, "Delete", "Delete the User (BBS Details: clear them)"},
      {12, "Insert", "Insert/Overwrite while Editing a Field"},
      {13, "Ctrl-Z/Ctrl-Y", "Undo/Redo the Last Change"},
      {14, "Mouse", "Click Selects a Field, a Second Click Edits"},
      {15, "Mouse Wheel", "Previous/Next User"},
      {16, "Letters", "Act as Keys, not Text: H Up, P Down, S Delete"},
      {18, "PgUp", "Back to the First Help Page"},
  };
  for (int row = 6; row <= 18; ++row) {
    const Line* line = nullptr;
    for (const Line& l : lines) line = l.row == row ? &l : line;
    if (line == nullptr) {
      addHelpRow(t, row, blank);
      continue;
    }
    const std::string what = "\xFE " + line->what;
    t.text.push_back({row, 9, 8 + static_cast<int>(line->key.size()), line->key});
    t.text.push_back({row, 23, 22 + static_cast<int>(what.size()), what});
    addHelpRow(t, row, keyRow);
  }
  addHelpRow(t, 19, "3:19 4-76:1F 77:1B 78:1F");
  return t;
}

std::vector<ImageTable> allTables() { return {editorTable(), editBbsTable(), helpTable(), helpMoreTable()}; }

// Expands a row's runs into one attribute per column (index 1..80, 0 where no run names the column).
std::array<int, 81> expandRuns(const RowRuns& r) {
  std::array<int, 81> attrs{};
  std::istringstream in(r.runs);
  std::string run;
  while (in >> run) {
    const auto colon = run.find(':');
    const auto dash = run.find('-');
    const int first = std::stoi(run.substr(0, dash < colon ? dash : colon));
    const int last = dash < colon ? std::stoi(run.substr(dash + 1, colon - dash - 1)) : first;
    const int attr = std::stoi(run.substr(colon + 1), nullptr, 16);
    for (int col = first; col <= last; ++col) {
      if (attrs[col] != 0) ADD_FAILURE() << "table names row " << r.row << " col " << col << " twice";
      attrs[col] = attr;
    }
  }
  return attrs;
}

TEST(ScreenImages, EveryCellHoldsTheCharacterOfItsTable) {
  for (const ImageTable& t : allTables()) {
    // Expected characters: blanks except where a piece is named.
    std::array<std::array<int, 81>, 26> expected{};
    for (auto& row : expected) row.fill(' ');
    std::array<std::array<bool, 81>, 26> named{};
    for (const Piece& p : t.text) {
      ASSERT_EQ(p.col + static_cast<int>(p.text.size()) - 1, p.last)
          << t.name << " row " << p.row << ": \"" << p.text << "\" should end in col " << p.last;
      for (std::size_t i = 0; i < p.text.size(); ++i) {
        const int col = p.col + static_cast<int>(i);
        ASSERT_FALSE(named[p.row][col]) << "table names " << where(t.name, col, p.row) << " twice";
        named[p.row][col] = true;
        expected[p.row][col] = static_cast<unsigned char>(p.text[i]);
      }
    }
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col) {
        EXPECT_EQ(cell(*t.image, col, row).ch, expected[row][col]) << where(t.name, col, row);
      }
    }
  }
}

TEST(ScreenImages, EveryCellHasTheAttributeOfItsRowRuns) {
  for (const ImageTable& t : allTables()) {
    std::array<bool, 26> rowSeen{};
    for (const RowRuns& r : t.runs) {
      ASSERT_FALSE(rowSeen[r.row]) << t.name << " row " << r.row << " listed twice";
      rowSeen[r.row] = true;
      const std::array<int, 81> attrs = expandRuns(r);
      for (int col = 1; col <= 80; ++col) {
        ASSERT_NE(attrs[col], 0) << "table leaves " << where(t.name, col, r.row) << " without attribute";
        EXPECT_EQ(hex(cell(*t.image, col, r.row).attr), hex(attrs[col])) << where(t.name, col, r.row);
      }
    }
    for (int row = 1; row <= 25; ++row) EXPECT_TRUE(rowSeen[row]) << t.name << " row " << row << " not in table";
  }
}

TEST(ScreenImages, RowsCommonToTheThreeImagesAreIdentical) {
  struct Named {
    const char* name;
    const ScreenImage* image;
  };
  const Named others[] = {{"HELP", &HELP}, {"EDITBBS", &EDITBBS}};
  for (int row : {2, 3, 20, 21, 22, 24, 25}) {
    for (const Named& other : others) {
      for (int col = 1; col <= 80; ++col) {
        const Cell a = cell(EDITOR, col, row);
        const Cell b = cell(*other.image, col, row);
        EXPECT_EQ(a.ch, b.ch) << where(other.name, col, row) << " vs EDITOR";
        EXPECT_EQ(a.attr, b.attr) << where(other.name, col, row) << " vs EDITOR";
      }
    }
  }
  // The black rows: blank everywhere, light grey behind the record screen, white behind the others.
  for (int row : {1, 23}) {
    for (int col = 1; col <= 80; ++col) {
      EXPECT_EQ(cell(EDITOR, col, row).ch, ' ') << where("EDITOR", col, row);
      EXPECT_EQ(cell(EDITOR, col, row).attr, 0x07) << where("EDITOR", col, row);
      for (const Named& other : others) {
        EXPECT_EQ(cell(*other.image, col, row).ch, ' ') << where(other.name, col, row);
        EXPECT_EQ(cell(*other.image, col, row).attr, 0x0F) << where(other.name, col, row);
      }
    }
  }
  // Box sides of rows 4-19: the record and BBS screens share six columns, the help screen four.
  for (int row = 4; row <= 19; ++row) {
    for (int col : {1, 2, 3, 78, 79, 80}) {
      EXPECT_EQ(cell(EDITOR, col, row).ch, cell(EDITBBS, col, row).ch) << where("EDITBBS", col, row);
      EXPECT_EQ(cell(EDITOR, col, row).attr, cell(EDITBBS, col, row).attr) << where("EDITBBS", col, row);
    }
    for (int col : {1, 2, 79, 80}) {
      EXPECT_EQ(cell(EDITOR, col, row).ch, cell(HELP, col, row).ch) << where("HELP", col, row);
      EXPECT_EQ(cell(EDITOR, col, row).attr, cell(HELP, col, row).attr) << where("HELP", col, row);
    }
  }
}

TEST(ScreenImages, BbsImageKeepsRecordCharactersInvisibleGreyOnGrey) {
  for (const Piece& p : hiddenBbsCharacters()) {
    for (std::size_t i = 0; i < p.text.size(); ++i) {
      const int col = p.col + static_cast<int>(i);
      const int expected = static_cast<unsigned char>(p.text[i]);
      EXPECT_EQ(cell(EDITBBS, col, p.row).ch, expected) << where("EDITBBS", col, p.row);
      EXPECT_EQ(hex(cell(EDITBBS, col, p.row).attr), "77h") << where("EDITBBS", col, p.row);
      EXPECT_EQ(cell(EDITOR, col, p.row).ch, expected) << where("EDITOR", col, p.row) << " holds the original";
    }
  }
}

// The black areas that the screens write values into: exactly columns from..to, blank, one attribute.
TEST(ScreenImages, ValueAreasSpanTheirColumnsExactly) {
  struct Area {
    const char* name;
    const ScreenImage* image;
    int row, from, to, attr;
  };
  const Area areas[] = {
      {"EDITOR", &EDITOR, 6, 13, 76, 0x07},   {"EDITOR", &EDITOR, 7, 13, 76, 0x07},
      {"EDITOR", &EDITOR, 8, 13, 76, 0x07},   {"EDITOR", &EDITOR, 9, 13, 76, 0x07},
      {"EDITOR", &EDITOR, 12, 19, 76, 0x07},  {"EDITOR", &EDITOR, 13, 19, 76, 0x07},
      {"EDITOR", &EDITOR, 14, 19, 76, 0x07},  {"EDITOR", &EDITOR, 15, 19, 76, 0x07},
      {"EDITOR", &EDITOR, 17, 5, 76, 0x07},   {"EDITOR", &EDITOR, 18, 5, 76, 0x07},
      {"EDITBBS", &EDITBBS, 6, 15, 76, 0x08}, {"EDITBBS", &EDITBBS, 7, 15, 76, 0x08},
      {"EDITBBS", &EDITBBS, 8, 15, 76, 0x08}, {"EDITBBS", &EDITBBS, 9, 15, 76, 0x08},
      {"EDITBBS", &EDITBBS, 10, 15, 76, 0x08}, {"EDITBBS", &EDITBBS, 11, 15, 19, 0x08},
      {"EDITBBS", &EDITBBS, 17, 5, 76, 0x09}, {"EDITBBS", &EDITBBS, 18, 5, 76, 0x09},
  };
  for (const Area& a : areas) {
    for (int col = a.from; col <= a.to; ++col) {
      EXPECT_EQ(cell(*a.image, col, a.row).ch, ' ') << where(a.name, col, a.row);
      EXPECT_EQ(hex(cell(*a.image, col, a.row).attr), hex(a.attr)) << where(a.name, col, a.row);
    }
    EXPECT_NE(cell(*a.image, a.from - 1, a.row).attr, a.attr) << where(a.name, a.from - 1, a.row) << " is outside";
    EXPECT_NE(cell(*a.image, a.to + 1, a.row).attr, a.attr) << where(a.name, a.to + 1, a.row) << " is outside";
  }
}

TEST(ScreenImages, HelpMarksAreCode254InCyanFollowedByACyanBlank) {
  struct Mark {
    int col, row;
  };
  const Mark marks[] = {{12, 5}, {23, 7}, {65, 7}, {23, 8}, {65, 8}, {23, 9}, {23, 10}, {23, 11}, {23, 12}};
  for (const Mark& m : marks) {
    EXPECT_EQ(cell(HELP, m.col, m.row).ch, 254) << where("HELP", m.col, m.row);
    EXPECT_EQ(hex(cell(HELP, m.col, m.row).attr), "13h") << where("HELP", m.col, m.row);
    EXPECT_EQ(cell(HELP, m.col + 1, m.row).ch, ' ') << where("HELP", m.col + 1, m.row);
    EXPECT_EQ(hex(cell(HELP, m.col + 1, m.row).attr), "13h") << where("HELP", m.col + 1, m.row);
  }
  int count = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      if (cell(HELP, col, row).ch == 254) ++count;
      EXPECT_NE(cell(EDITOR, col, row).ch, 254) << where("EDITOR", col, row);
      EXPECT_NE(cell(EDITBBS, col, row).ch, 254) << where("EDITBBS", col, row);
    }
  }
  EXPECT_EQ(count, static_cast<int>(std::size(marks))) << "HELP holds a 254 that is not a listed mark";
}

}  // namespace
}  // namespace kova
