// The mouse on the editor's screens: key turns that may be mouse events, and where a click lands.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "app/app.h"
#include "editor/fields.h"
#include "platform/terminal/terminal.h"

namespace kova {

// One turn of a screen's key loop: a key byte, or a whole mouse event.
struct KeyTurn {
  std::uint8_t ch = 0;
  bool mouse = false;
  MouseEvent event;
};

// Reads the next byte of the key stream. A mouse event ("0, kMouse") is taken whole, so its zero
// byte never costs the loop a turn; any other extended key still takes two turns.
KeyTurn readKeyTurn(Console& crt);

// The answer to a Y/N question: mouse events are no answer and are passed over.
int readAnswerKey(Console& crt);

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
