/*
 * Turns mouse events into field selection and editing. Both screen handlers map the clicked cell
 * to a field number with fieldAtCell and pass it to clickField, which moves the caller's
 * currentfield or, when that field was already selected, runs the screen's own edit action. The
 * wheel bypasses fields and moves the store's current user.
 */
#include "editor/mouse.h"

#include "editor/bbs_screen.h"
#include "editor/record_screen.h"
#include "store/user_store.h"

namespace kova {

int fieldAtCell(const FieldSpec* table, std::size_t n, int col, int row) {
  for (std::size_t i = 0; i < n; ++i) {
    const FieldSpec& f = table[i];
    // Where label and value share a row, the gap between them belongs to the field too; otherwise
    // the label's hit area ends at labelLast.
    bool onLabel = row == f.labelRow && col >= f.labelFirst &&
                   (col <= f.labelLast || (row == f.row && col <= f.areaLast()));
    bool onValue = row >= f.row && row < f.row + f.rows && col >= f.areaFirst && col <= f.areaLast();
    if (onLabel || onValue) return static_cast<int>(i) + 1;
  }
  return 0;
}

namespace {

// A left click on a field: the selected one acts as Enter, another becomes selected.
template <class Enter>
void clickField(const MouseEvent& e, int field, int& currentfield, Enter&& enter) {
  if (e.kind != MouseEvent::Press || e.button != 0 || field == 0) return;
  if (field == currentfield) {
    enter();
  } else {
    currentfield = field;
  }
}

}  // namespace

void recordscreenmouse(App& app, const MouseEvent& e, int& currentfield) {
  switch (e.kind) {
    case MouseEvent::WheelUp: app.users.toPrevious(); break;
    case MouseEvent::WheelDown: app.users.toNext(); break;
    case MouseEvent::Press:
      clickField(e, fieldAtCell(kRecordFields, e.col, e.row), currentfield, [&] { edit(app, currentfield); });
      break;
  }
}

void bbsscreenmouse(App& app, const MouseEvent& e, int& currentfield) {
  clickField(e, fieldAtCell(kBbsFields, e.col, e.row), currentfield,
             [&] { changebbsdetails(app, currentfield); });
}

}  // namespace kova
