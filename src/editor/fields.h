// Where each field of the two editor screens stands and which field of the record it shows: one
// table per screen, read by painting, the cursor, editing, search and mouse hit-testing alike.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/terminal/console.h"
#include "store/user_fields.h"

namespace kova {

// One field of a screen: where it stands and which field of the record it shows (its name, what
// the record keeps of it and where, from the table of user_fields.h). Columns and rows count from 1.
struct FieldSpec {
  const UserField* field;  // null for the record screen's BBS summary
  int column, row;         // the value's first cell, where the cursor stands when it is selected
  int width;               // cells the value may cover from `column`: its area runs to column 76
  int areaFirst;           // first column of the value's black area (left of `column`)
  int rows;                // rows of the area from `row` (the BBS summary has two)
  int labelFirst, labelLast, labelRow;  // the label in the screen image

  bool isText() const { return field != nullptr && field->isText(); }
  // How status messages name it ("edit of Address").
  std::string_view name() const { return field != nullptr ? field->screen : std::string_view("BBS"); }
  // Characters the record keeps: the line editor's limit; 0 for no text.
  int limit() const { return isText() ? static_cast<int>(field->capacity) : 0; }
  int areaLast() const { return column + width - 1; }
  // The value of a text field, and a new one stored (cut to what the record keeps; the bytes
  // behind it stay as they were).
  std::string_view value(const usersrec& u) const { return fieldText(u, *field); }
  void assign(usersrec& u, std::string_view s) const { setFieldText(u, *field, s); }
};

// The user record screen: fields 1 to 9 are entries 0 to 8.
inline constexpr std::array<FieldSpec, 9> kRecordFields = {{
    {&userField(UserFieldId::Name), 14, 6, 63, 13, 1, 8, 11, 6},
    {&userField(UserFieldId::Address), 14, 7, 63, 13, 1, 5, 11, 7},
    {&userField(UserFieldId::Suburb), 14, 8, 63, 13, 1, 6, 11, 8},
    {&userField(UserFieldId::Phone), 14, 9, 63, 13, 1, 7, 11, 9},
    {&userField(UserFieldId::Computer), 20, 12, 57, 19, 1, 10, 17, 12},
    {&userField(UserFieldId::Modem), 20, 13, 57, 19, 1, 13, 17, 13},
    {&userField(UserFieldId::Comms), 20, 14, 57, 19, 1, 5, 17, 14},
    {&userField(UserFieldId::Languages), 20, 15, 57, 19, 1, 8, 16, 15},
    // The BBS summary: two lines from column 6, opened with Enter rather than edited in place.
    {nullptr, 6, 17, 71, 5, 2, 11, 13, 16},
}};

// The BBS details screen: fields 1 to 6 are entries 0 to 5. The flag shows as Yes or No.
inline constexpr std::array<FieldSpec, 6> kBbsFields = {{
    {&userField(UserFieldId::BbsName), 16, 6, 61, 15, 1, 6, 9, 6},
    {&userField(UserFieldId::BbsHours), 16, 7, 61, 15, 1, 6, 10, 7},
    {&userField(UserFieldId::BbsMin), 16, 8, 61, 15, 1, 6, 13, 8},
    {&userField(UserFieldId::BbsMax), 16, 9, 61, 15, 1, 6, 13, 9},
    {&userField(UserFieldId::BbsPhone), 16, 10, 61, 15, 1, 6, 10, 10},
    {&userField(UserFieldId::Kestro), 16, 11, 4, 15, 1, 6, 11, 11},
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
