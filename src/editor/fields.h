// Where each field of the two editor screens stands and what it holds: one table per screen, read
// by painting, the cursor, editing, search and mouse hit-testing alike.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/terminal/console.h"
#include "store/user_record.h"

namespace kova {

// A text member of a record, whatever its size: its length byte and the room behind it.
struct FieldText {
  std::uint8_t* len;
  std::uint8_t* chars;
  std::size_t capacity;

  std::string_view view() const {
    return std::string_view(reinterpret_cast<const char*>(chars), *len > capacity ? capacity : *len);
  }
  // Keeps the first `capacity` characters; the bytes behind the value stay as they were.
  void assign(std::string_view s) const;
};

template <std::size_t N>
FieldText textOf(BStr<N>& b) {
  return FieldText{&b.len, b.chars, N};
}

// One field of a screen. Columns and rows count from 1.
struct FieldSpec {
  std::string_view name;  // its label on the screen, as status messages name it ("edit of Address")
  int column, row;        // the value's first cell, where the cursor stands when it is selected
  int width;              // cells the value may cover from `column`: its area runs to column 76
  int areaFirst;          // first column of the value's black area (left of `column`)
  int rows;               // rows of the area from `row` (the BBS summary has two)
  int labelFirst, labelLast, labelRow;  // the label in the screen image
  int limit;              // characters the record keeps: the line editor's limit; 0 for no text
  FieldText (*member)(usersrec&);       // null for a field that is not a text

  bool isText() const { return member != nullptr; }
  int areaLast() const { return column + width - 1; }
};

// The user record screen: fields 1 to 9 are entries 0 to 8.
inline constexpr std::array<FieldSpec, 9> kRecordFields = {{
    {"User", 14, 6, 63, 13, 1, 8, 11, 6, 40, [](usersrec& u) { return textOf(u.Name); }},
    {"Address", 14, 7, 63, 13, 1, 5, 11, 7, 40, [](usersrec& u) { return textOf(u.Address); }},
    {"Suburb", 14, 8, 63, 13, 1, 6, 11, 8, 25, [](usersrec& u) { return textOf(u.Suburb); }},
    {"Phone", 14, 9, 63, 13, 1, 7, 11, 9, 20, [](usersrec& u) { return textOf(u.Phone); }},
    {"Computer", 20, 12, 57, 19, 1, 10, 17, 12, 40, [](usersrec& u) { return textOf(u.Computer); }},
    {"Modem", 20, 13, 57, 19, 1, 13, 17, 13, 40, [](usersrec& u) { return textOf(u.Modem); }},
    {"Comms Program", 20, 14, 57, 19, 1, 5, 17, 14, 30, [](usersrec& u) { return textOf(u.Comms); }},
    {"Languages", 20, 15, 57, 19, 1, 8, 16, 15, 80, [](usersrec& u) { return textOf(u.Languages); }},
    // The BBS summary: two lines from column 6, opened with Enter rather than edited in place.
    {"BBS", 6, 17, 71, 5, 2, 11, 13, 16, 0, nullptr},
}};

// The BBS details screen: fields 1 to 6 are entries 0 to 5. The flag shows as Yes or No.
inline constexpr std::array<FieldSpec, 6> kBbsFields = {{
    {"BBS Name", 16, 6, 61, 15, 1, 6, 9, 6, 80, [](usersrec& u) { return textOf(u.bbs.name); }},
    {"Hours", 16, 7, 61, 15, 1, 6, 10, 7, 40, [](usersrec& u) { return textOf(u.bbs.hours); }},
    {"Min Baud", 16, 8, 61, 15, 1, 6, 13, 8, 10, [](usersrec& u) { return textOf(u.bbs.min); }},
    {"Max Baud", 16, 9, 61, 15, 1, 6, 13, 9, 10, [](usersrec& u) { return textOf(u.bbs.max); }},
    {"BBS Phone", 16, 10, 61, 15, 1, 6, 10, 10, 20, [](usersrec& u) { return textOf(u.bbs.phone); }},
    {"Kestro flag", 16, 11, 4, 15, 1, 6, 11, 11, 0, nullptr},
}};

// The entry of field `field` (from 1) of a table, or null for a number outside it.
template <std::size_t N>
const FieldSpec* fieldAt(const std::array<FieldSpec, N>& table, int field) {
  return field >= 1 && field <= static_cast<int>(N) ? &table[static_cast<std::size_t>(field - 1)] : nullptr;
}

// The mark in the last cell of a value cut to its area.
inline constexpr char kCutMark = '\xAF';  // », code 175

// A piece of a line in its own text colour (-1: the colour already set).
struct LinePiece {
  int colour;
  std::string_view text;
};

// Writes the pieces from the cursor on the current background, cut to `room` cells: a line that
// does not fit ends in the cut mark in its last cell, so nothing is written past its area.
void writeclipped(Console& crt, std::initializer_list<LinePiece> pieces, int room);

// Writes `value` at the field's place in the console's colours, cut to the field's width.
void showfieldvalue(Console& crt, const FieldSpec& f, std::string_view value);

}  // namespace kova
