// Alt-S on the user record screen: ask for a text in place of a field, walk the list for it.
#include "editor/search.h"

#include <cstring>
#include <string>

#include "editor/editor.h"
#include "app/console_util.h"
#include "editor/fields.h"
#include "editor/frame.h"

namespace kova {

namespace {

// The searchable field of the record screen by its number there; null for any other number,
// whose value reads as the empty text, which never matches.
const FieldSpec* searchedField(int field) {
  const FieldSpec* f = fieldAt(kRecordFields, field);
  return f != nullptr && f->field != nullptr && f->field->searched ? f : nullptr;
}

void fieldValue(const usersrec& u, const FieldSpec* f, Str255& out) {
  out = f != nullptr ? f->value(u) : std::string_view();
}

}  // namespace

void checkforesc(App& app, bool& exit) {
  int ch = app.crt.ReadKey();
  if (ch == 27) exit = true;
}

void find(App& app, int fieldtosearch, Str255 lookfor, bool& found) {
  UserStore& s = app.users;
  ListPointer temp = s.current();
  long x = 1;  // wider than 16 bits: a walk over more than 32766 users must not turn it negative
  found = false;
  bool exit = false;
  Str255 inhere;

  const FieldSpec* field = searchedField(fieldtosearch);

  // "Searching for " and the text, kept in one buffer so a step writes it without building a
  // string. The first step shows the text as typed; from the second on it shows in capitals, as it
  // is compared.
  static constexpr std::string_view kPrefix = "Searching for ";
  char progress[kPrefix.size() + 255];
  std::memcpy(progress, kPrefix.data(), kPrefix.size());
  std::memcpy(progress + kPrefix.size(), lookfor.chars, lookfor.length());
  const std::string_view line(progress, kPrefix.size() + lookfor.length());
  UpStr(lookfor);
  bool firstStep = true;

  while (!exit) {
    temp = temp->next() != nullptr ? temp->next() : s.first();
    ++x;

    app.crt.GotoXY(1, 25);
    working(app.crt, line, x);
    if (firstStep) {
      std::memcpy(progress + kPrefix.size(), lookfor.chars, lookfor.length());
      firstStep = false;
    }

    fieldValue(temp->user, field, inhere);
    UpStr(inhere);

    std::size_t strpos = inhere.find(lookfor.view());
    if (strpos == Str255::npos) {
      found = false;
      exit = false;
    } else {
      found = true;
      exit = true;
    }
    if (temp == s.current()) {  // back where the walk began: a match there never counts
      found = false;
      exit = true;
    }
    if (app.crt.KeyPressed()) checkforesc(app, exit);
  }
  if (found) s.makeCurrent(temp);
}

void search(App& app, int field) {
  Str255 str;
  bool found = false;

  app.crt.ClrScr();
  displayscreen(app, EDITOR);
  gotofield(app, field);
  statusprompt(app, "Enter search string");

  const FieldSpec* f = fieldAt(kRecordFields, field);
  if (f != nullptr && f->isText()) {
    // The search box starts empty and ends in column 74, whatever the field's own width.
    const int l = 75 - f->column;
    editfieldtext(app, *f, str, l, 0);
  }

  if (str.empty()) {
    statusbar(app, "Search aborted");
    return;
  }

  find(app, field, str, found);

  // Built by appending: GCC 12 warns falsely (-Wrestrict) about "literal" + std::string at -O3.
  std::string message = found ? "Found '" : "'";
  message.append(str.view());
  message.append(found ? "'" : "' not found");
  statusbar(app, message);
}

}  // namespace kova
