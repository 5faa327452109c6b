// The mouse on the editor's screens: where a click lands and what it does.
#pragma once

#include <array>
#include <cstddef>

#include "app/app.h"
#include "editor/fields.h"
#include "platform/terminal/terminal.h"

namespace kova {

// The field (from 1) of a screen's table at a text-screen cell: its label (and the cells up to its
// value area on the label's row) or its value area; 0 when the cell is no field's.
int fieldAtCell(const FieldSpec* table, std::size_t n, int col, int row);
template <std::size_t N>
int fieldAtCell(const std::array<FieldSpec, N>& table, int col, int row) {
  return fieldAtCell(table.data(), N, col, row);
}

// The record screen: a left click selects a field, a click on the selected field acts as Enter,
// the wheel shows the previous or next user. Everything else does nothing.
void recordscreenmouse(App& app, const MouseEvent& e, int& currentfield);
// The BBS details screen: a left click selects a field, a click on the selected one acts as Enter.
void bbsscreenmouse(App& app, const MouseEvent& e, int& currentfield);

}  // namespace kova
