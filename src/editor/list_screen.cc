// The list of users: its layout, the view of the list it shows, and its key loop.
#include "editor/list_screen.h"

#include <algorithm>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor.h"
#include "editor/fields.h"
#include "editor/hint_line.h"
#include "editor/user_actions.h"
#include "line_edit/keyboard.h"
#include "line_edit/line_editor.h"
#include "platform/terminal/scan_codes.h"
#include "platform/terminal/screen_loop.h"
#include "store/twins.h"
#include "store/user_filter.h"
#include "store/user_history.h"

namespace kova {

ListLayout listlayout(long count) {
  int digits = 1;
  for (long n = count; n >= 10; n /= 10) ++digits;
  const int place = std::max(3, digits);
  // Column 4 stays blank, so the selection bar has a margin; one blank between columns. The date
  // is exactly "dd-Mmm-yyyy", the phone as wide as "(555) 010-1234", the suburb and the alias as
  // wide as most are; the name, the column read first, gets what is left.
  ListLayout l{};
  l.place = {5, place};
  l.name = {l.place.last() + 2, 20 - place};
  l.alias = {l.name.last() + 2, 10};
  l.suburb = {l.alias.last() + 2, 11};
  l.phone = {l.suburb.last() + 2, 14};
  l.date = {l.phone.last() + 2, 11};
  l.mark = {l.date.last() + 2, 1};
  return l;
}

char boardmark(const usersrec& u) {
  if (!hasBoard(u)) return ' ';
  return u.KestroBBS != 0 ? 'K' : 'b';
}

std::string questionnairedate(const DosDate& d) {
  static constexpr std::string_view kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string s;
  s += static_cast<char>('0' + d.day / 10 % 10);
  s += static_cast<char>('0' + d.day % 10);
  s += '-';
  s += kMonths[static_cast<std::size_t>(d.month - 1) % 12];
  s += '-';
  s += std::to_string(d.year);
  return s;
}

usersrec addeduser(long highest, const DosDate& today) {
  usersrec u{};
  u.index.set(highest + 1);
  u.qcomplete.assign(questionnairedate(today));
  u.bbs.name.assign(kNoBoard);
  return u;
}

namespace {

// The highest index of the list, for the next added user.
long highestindex(const UserStore& s) {
  long highest = 0;
  for (ListPointer p = s.first(); p != nullptr; p = p->next()) highest = std::max<long>(highest, p->user.index.get());
  return highest;
}

// Twins carry their place in the list, what they share and their group's number in one word.
constexpr std::uint64_t kPlaceBits = 0xFFFFFFFF;
constexpr int kShareShift = 32, kGroupShift = 34;
std::uint64_t twingroup(std::uint64_t tag) { return tag >> kGroupShift; }


}  // namespace

void ListView::refresh() {
  twinsStale_ = true;
  find();
}

ListView::Place ListView::place() const {
  Place p;
  if (all() || selPos_ < 0) return p;
  p.node = s_.nodeOf(rows_[static_cast<std::size_t>(selPos_)]);
  p.after.assign(rows_.begin() + selPos_ + 1, rows_.end());
  return p;
}

void ListView::refreshAfterDelete(const Place& before) {
  refresh();
  if (all() || before.node == nullptr) return;
  // The rows found anew may no longer hold the selected user, nor those after it (a twin whose
  // pair is gone): the selection goes to the first of them still shown, on the same screen row.
  auto at = [&](ListPointer node) -> long {
    if (!s_.linked(node)) return -1;
    auto it = std::find(rows_.begin(), rows_.end(), s_.serialOf(node));
    return it == rows_.end() ? -1 : static_cast<long>(it - rows_.begin());
  };
  long pos = at(before.node);
  for (std::size_t k = 0; pos < 0 && k < before.after.size(); ++k) pos = at(s_.nodeOf(before.after[k]));
  if (pos < 0) pos = static_cast<long>(rows_.size()) - 1;
  if (pos >= 0) select(static_cast<std::size_t>(pos));
}

void ListView::type(char c) {
  if (state_.filter.size() >= kListFilterMax) return;
  const bool wasAll = all();
  state_.filter.push_back(c);
  if (wasAll) {
    find();
    return;
  }
  std::size_t at = selPos_ < 0 ? rows_.size() : static_cast<std::size_t>(selPos_);
  narrowUsers(s_, rows_, tag_, UserFilter(state_.filter), at);
  select(at);
}

void ListView::backspace() {
  if (state_.filter.empty()) return;
  state_.filter.pop_back();
  find();
}

void ListView::clearfilter() {
  state_.filter.clear();
  find();
}

void ListView::toggletwins() {
  state_.twinsOnly = !state_.twinsOnly;
  twinsStale_ = true;
  twinsRows_.clear();
  twinsTag_.clear();
  find();
}

void ListView::move(long delta) {
  if (!selected()) return;
  long moved = 0;
  if (all()) {
    ListPointer p = s_.current();
    while (moved < delta && p->next() != nullptr) {
      p = p->next();
      s_.makeCurrent(p);  // one step at a time: the store keeps the place without a walk
      ++moved;
    }
    while (moved > delta && p->prev() != nullptr) {
      p = p->prev();
      s_.makeCurrent(p);
      --moved;
    }
  } else {
    const long to = std::clamp(selPos_ + delta, 0L, static_cast<long>(rows_.size()) - 1);
    moved = to - selPos_;
    select(static_cast<std::size_t>(to));
  }
  selRow_ = static_cast<int>(std::clamp<long>(selRow_ + moved, 0, kListRows - 1));
}

void ListView::page(int direction) {
  if (!selected()) return;
  // The rows turn by a whole page and the selection keeps its row on the screen; at either end
  // the page stops at the list's edge and the selection goes on to the first or last row.
  const long n = size(), pos = selPos();
  const long top = pos - selRow_;
  const long maxTop = std::max(0L, n - kListRows);
  const long newTop = std::clamp(top + direction * static_cast<long>(kListRows), 0L, maxTop);
  long to = newTop + selRow_;
  if (newTop == top) to = direction > 0 ? n - 1 : 0;
  to = std::clamp(to, 0L, n - 1);
  const int row = static_cast<int>(to - newTop);
  move(to - pos);
  selRow_ = row;
}

void ListView::opening() {
  // The current user on its own page: the pages as PgDn turns them from the top.
  selRow_ = selected() ? static_cast<int>(selPos() % kListRows) : 0;
}

void ListView::tofirst() {
  if (!selected()) return;
  if (all()) {
    s_.toFirst();
  } else {
    select(0);
  }
  selRow_ = 0;
}

void ListView::tolast() {
  if (!selected()) return;
  if (all()) {
    s_.toLast();
  } else {
    select(rows_.size() - 1);
  }
  selRow_ = kListRows - 1;
}

bool ListView::pick(int r) {
  const long pos = top_ + r;
  if (r < 0 || r >= kListRows || pos >= size()) return false;
  move(pos - selPos());
  selRow_ = r;
  return true;
}

ListPointer ListView::pairedtwin() const {
  if (tag_.empty() || selPos_ < 0) return nullptr;
  const std::size_t at = static_cast<std::size_t>(selPos_);
  const std::uint64_t group = twingroup(tag_[at]);
  if (at + 1 < rows_.size() && twingroup(tag_[at + 1]) == group) return s_.nodeOf(rows_[at + 1]);
  if (at > 0 && twingroup(tag_[at - 1]) == group) return s_.nodeOf(rows_[at - 1]);
  return nullptr;
}

void ListView::markall(UserMarks& marks) const {
  marks.reserveFor(s_.nodesAllocated());
  if (all()) {
    const bool every = marks.count() == s_.count();
    for (ListPointer p = s_.first(); p != nullptr; p = p->next()) marks.set(p, !every);
    return;
  }
  bool every = true;
  for (std::uint32_t n : rows_) {
    if (marks.marked(s_.nodeOf(n))) continue;
    every = false;
    break;
  }
  for (std::uint32_t n : rows_) marks.setNumber(n, !every);
}

long ListView::markedshown(const UserMarks& marks) const {
  if (all()) return marks.count();
  long k = 0;
  for (std::uint32_t n : rows_) k += marks.marked(s_.nodeOf(n)) ? 1 : 0;
  return k;
}

std::vector<ListView::Row> ListView::visible() {
  std::vector<Row> out;
  const long n = size();
  if (n == 0 || !selected()) {
    top_ = 0;
    return out;
  }
  const long pos = selPos();
  long top = pos - std::min<long>(selRow_, pos);
  if (top + kListRows > n) top = std::max(0L, n - kListRows);
  top_ = top;
  selRow_ = static_cast<int>(pos - top);
  const long count = std::min<long>(kListRows, n - top);
  if (all()) {
    ListPointer p = s_.current();
    for (long k = pos; k > top; --k) p = p->prev();
    for (long k = 0; k < count; ++k, p = p->next()) out.push_back({p, top + k + 1, TwinShare::Name});
    return out;
  }
  for (long k = top; k < top + count; ++k)
    out.push_back({s_.nodeOf(rows_[static_cast<std::size_t>(k)]), 0, TwinShare::Name});
  if (!tag_.empty()) {
    for (long k = 0; k < count; ++k) {
      const std::uint64_t t = tag_[static_cast<std::size_t>(top + k)];
      out[static_cast<std::size_t>(k)].place = static_cast<long>(t & kPlaceBits);
      out[static_cast<std::size_t>(k)].shares = static_cast<TwinShare>(t >> kShareShift & 3);
    }
    return out;
  }
  // Rows found by a text stand in list order: their places come from walking the list between
  // them, outwards from the selected one, whose place the store knows.
  const std::size_t sel = static_cast<std::size_t>(pos - top);
  out[sel].place = s_.currentIndex() + 1;
  for (std::size_t k = sel + 1; k < out.size(); ++k) {
    long place = out[k - 1].place;
    for (ListPointer p = out[k - 1].node; p != out[k].node; p = p->next()) ++place;
    out[k].place = place;
  }
  for (std::size_t k = sel; k-- > 0;) {
    long place = out[k + 1].place;
    for (ListPointer p = out[k + 1].node; p != out[k].node; p = p->prev()) --place;
    out[k].place = place;
  }
  return out;
}

void ListView::find() {
  if (all()) {
    rows_ = {};
    tag_ = {};
    selPos_ = 0;
    return;
  }
  std::size_t at = 0;
  if (state_.twinsOnly) {
    if (twinsStale_) findtwins();
    rows_ = twinsRows_;
    tag_ = twinsTag_;
    auto it = std::find(rows_.begin(), rows_.end(), s_.serialOf(s_.current()));
    at = it == rows_.end() ? 0 : static_cast<std::size_t>(it - rows_.begin());
    if (!state_.filter.empty()) narrowUsers(s_, rows_, tag_, UserFilter(state_.filter), at);
  } else {
    tag_ = {};
    rows_ = filterUsers(s_, UserFilter(state_.filter), s_.current(), &at);
  }
  select(at);
}

void ListView::findtwins() {
  const std::vector<ListPointer> order = s_.order();
  std::vector<const usersrec*> records;
  records.reserve(order.size());
  for (ListPointer p : order) records.push_back(&p->user);
  const Twins twins = findTwins(records);
  twinsRows_.clear();
  twinsTag_.clear();
  twinsRows_.reserve(twins.users.size());
  twinsTag_.reserve(twins.users.size());
  for (std::size_t g = 0; g < twins.groups(); ++g) {
    for (const Twin& t : twins.group(g)) {
      twinsRows_.push_back(s_.serialOf(order[t.user]));
      twinsTag_.push_back(static_cast<std::uint64_t>(t.user + 1) | static_cast<std::uint64_t>(t.shares) << kShareShift |
                          static_cast<std::uint64_t>(g) << kGroupShift);
    }
  }
  twinsStale_ = false;
}

void ListView::select(std::size_t at) {
  if (rows_.empty()) {
    selPos_ = -1;
    return;
  }
  selPos_ = static_cast<long>(std::min(at, rows_.size() - 1));
  s_.makeCurrent(s_.nodeOf(rows_[static_cast<std::size_t>(selPos_)]));
}

namespace {

// The colours of a row: the selection is a light grey bar.
struct RowColours {
  int back, place, value, shared;
};
constexpr RowColours kPlain{0, 7, 3, 14};
constexpr RowColours kSelected{7, 1, 0, 4};
// A marked user's row: a check mark in the panel's first column, the selection bar's margin.
constexpr int kMarkColumn = 4;
constexpr std::uint8_t kMarkGlyph = 0xFB;
// Code page 437's triangles, pointing up and down.
constexpr std::uint8_t kMoreAbove = 0x1E, kMoreBelow = 0x1F;

void writecell(Console& crt, const ListColumn& c, int row, std::string_view text, int colour) {
  crt.GotoXY(c.first, row);
  writeclipped(crt, {{colour, text}}, c.width);
}

std::string_view sharetext(TwinShare s) {
  switch (s) {
    case TwinShare::Name: return "Name";
    case TwinShare::Phone: return "Phone";
    case TwinShare::Both: return "Name+Phone";
  }
  return "";
}

void paintheading(Console& crt, const ListLayout& l, bool twins, std::optional<SortColumn> sorted) {
  crt.TextBackground(1);
  crt.TextColor(15);
  // Each heading over its column in the box's top line, a blank on either side.
  // The column sorted by carries a triangle after its name, in the blank.
  auto caption = [&](const ListColumn& c, std::string_view text, bool right,
                     std::optional<SortColumn> column = std::nullopt) {
    const int from = right ? c.last() - static_cast<int>(text.size()) + 1 : c.first;
    crt.GotoXY(from - 1, 3);
    crt.Write(' ');
    crt.Write(text);
    crt.Write(column.has_value() && column == sorted ? static_cast<char>(kMoreAbove) : ' ');
  };
  caption(l.place, "No.", true);
  caption(l.name, "Name", false, SortColumn::Name);
  if (twins) {
    caption(l.alias, "Same", false);
  } else {
    caption(l.alias, "Alias", false, SortColumn::Alias);
  }
  caption(l.suburb, "Suburb", false, SortColumn::Suburb);
  caption(l.phone, "Phone", false, SortColumn::Phone);
  caption(l.date, "Date", false, SortColumn::Date);
  caption(l.mark, "K", false);
}

void paintrows(App& app, ListView& view, bool twins, const ListState& state) {
  const UserMarks& marks = state.marks;
  Console& crt = app.crt;
  displayscreen(app, LIST);
  dispdate(app);
  const ListLayout l = listlayout(app.users.count());
  paintheading(crt, l, twins, state.sortedBy);
  const std::vector<ListView::Row> rows = view.visible();
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const int row = kListTop + static_cast<int>(k);
    const RowColours& c = static_cast<int>(k) == view.selRow() ? kSelected : kPlain;
    const usersrec& u = rows[k].node->user;
    crt.TextBackground(c.back);
    crt.TextColor(c.value);
    crt.GotoXY(4, row);
    crt.Write(std::string(74, ' '));
    std::string place = std::to_string(rows[k].place);
    if (static_cast<int>(place.size()) < l.place.width) place.insert(0, l.place.width - place.size(), ' ');
    writecell(crt, l.place, row, place, c.place);
    if (marks.marked(rows[k].node)) {
      crt.GotoXY(kMarkColumn, row);
      crt.Write(static_cast<char>(kMarkGlyph));
    }
    const bool sharesName = twins && rows[k].shares != TwinShare::Phone;
    const bool sharesPhone = twins && rows[k].shares != TwinShare::Name;
    writecell(crt, l.name, row, u.Name.view(), sharesName ? c.shared : c.value);
    writecell(crt, l.alias, row, twins ? sharetext(rows[k].shares) : u.Alias.view(), twins ? c.shared : c.value);
    writecell(crt, l.suburb, row, u.Suburb.view(), c.value);
    writecell(crt, l.phone, row, u.Phone.view(), sharesPhone ? c.shared : c.value);
    writecell(crt, l.date, row, u.qcomplete.view(), c.value);
    const char mark = boardmark(u);
    writecell(crt, l.mark, row, std::string_view(&mark, 1), c.value);
  }
  // On the frame's right edge: rows lie above the first one shown, or below the last.
  crt.TextBackground(1);
  crt.TextColor(15);
  if (view.top() > 0) {
    crt.GotoXY(79, kListTop);
    crt.Write(static_cast<char>(kMoreAbove));
  }
  if (view.top() + static_cast<long>(rows.size()) < view.size()) {
    crt.GotoXY(79, kListTop + kListRows - 1);
    crt.Write(static_cast<char>(kMoreBelow));
  }
}

// "Find: <text>" on the status line, how many users are shown on its right, and the cursor after
// the text.
void paintfind(App& app, const ListView& view, const ListState& state) {
  std::string count = std::to_string(view.size()) + " of " + std::to_string(app.users.count()) + " users";
  if (state.twinsOnly) count += ", twins only";
  if (state.marks.count() > 0) count += ", " + std::to_string(state.marks.count()) + " marked";
  std::string line = "Find: " + state.filter;
  const std::size_t room = 78;
  if (line.size() + 1 + count.size() <= room) line.append(room - line.size() - count.size(), ' ').append(count);
  statusprompt(app, line);
  app.crt.GotoXY(8 + static_cast<int>(state.filter.size()), 25);
}

// One key of the list, classified as the line editor's keys are, so that typing is text here.
struct ListKey {
  Keytype key = Keytype::nullkey;
  std::uint8_t ch = 0;
  bool fk = false;
  bool mouse = false;
  MouseEvent event;
};

ListKey listKeyOf(const InputEvent& e) {
  ListKey k;
  InKey(e, k.ch, k.fk, k.key);  // no paste reaches the list: it is thrown away
  k.mouse = e.kind == InputEvent::Mouse;
  k.event = e.mouse;
  return k;
}

// F4: the selected user's Alias in its column, scrolling sideways within it. The twins view shows
// what twins share in that column: the Alias comes back there while it is edited.
void editalias(App& app, ListView& view, bool twins, const ListState& state) {
  if (twins) paintrows(app, view, false, state);
  const ListLayout l = listlayout(app.users.count());
  ListPointer node = app.users.current();
  const usersrec before = node->user;
  Str255 text(node->user.Alias.view());
  InputString(app.crt, app.video, app.kbd, text,
              {.x = l.alias.first, .y = kListTop + view.selRow(), .l = 40, .room = l.alias.width});
  node->user.Alias.assign(text.view());
  keeprecordchange(app, before, "edit of Alias");
  app.video.CursorSmall();
}

// Insert: a new user after the selected one (after the current user when no row is found).
void adduser(App& app) {
  UserStore& s = app.users;
  const usersrec u = addeduser(highestindex(s), app.sys.GetDate());
  ListPointer after = s.current();
  ListPointer node = s.insertAfter(after, u);
  keepchange(app, insertchange(node, after, "adding of user " + std::to_string(u.index.get())));
  s.makeCurrent(node);
}

// Ctrl-A, and Alt-A for a terminal or tmux that keeps Ctrl-A for itself.
constexpr std::uint8_t kMarkAllKey = 1;

// Ctrl-Z or Ctrl-Y in the list. The user changed is selected and seen: when the filter would hide
// it, the filter goes, and the status line says so.
void undoinlist(App& app, ListView& view, ListState& state, bool undo) {
  const ListChange* c = undo ? undouser(app) : redouser(app);
  state.marks.dropUnlinked(app.users);
  if (c == nullptr) return;
  if (c->kind == ListChange::Kind::Order) state.sortedBy.reset();  // the order is no longer the heading's
  ListPointer changed = app.users.current();
  view.refresh();
  if (view.all() || app.users.current() == changed) return;
  state.filter.clear();
  state.twinsOnly = false;
  app.users.makeCurrent(changed);
  view.refresh();
  statusbar(app, std::string(undo ? "Undone: " : "Redone: ") + c->what + " - filter cleared to show it");
}

// What one key does; a way out of the list, or nothing to stay.
std::optional<ListExit> listkey(App& app, ListView& view, ListState& state, ListPointer before, const ListKey& k) {
  UserStore& s = app.users;
  if (k.mouse) {
    const MouseEvent& e = k.event;
    if (e.kind == MouseEvent::WheelUp) view.move(-1);
    if (e.kind == MouseEvent::WheelDown) view.move(1);
    if (e.kind == MouseEvent::Press && e.button == 0 && e.col >= 4 && e.col <= 77) {
      // A click selects a row; a click on the selected row opens it, as Enter does.
      const int r = e.row - kListTop;
      const bool again = view.selected() && r == view.selRow();
      if (view.pick(r) && again) return ListExit::Open;
    }
    return std::nullopt;
  }
  // Keys the classification leaves alone: Ctrl-Z and Ctrl-Y, Ctrl-A and Alt-A, Ctrl-Home and
  // Ctrl-End.
  if (!k.fk && (k.ch == kUndoKey || k.ch == kRedoKey)) {
    undoinlist(app, view, state, k.ch == kUndoKey);
    return std::nullopt;
  }
  if ((!k.fk && k.ch == kMarkAllKey) || (k.fk && k.ch == scan::kAltA)) {
    view.markall(state.marks);
    return std::nullopt;
  }
  if (k.fk && k.ch == scan::kCtrlHome) {
    view.tofirst();
    return std::nullopt;
  }
  if (k.fk && k.ch == scan::kCtrlEnd) {
    view.tolast();
    return std::nullopt;
  }
  switch (k.key) {
    case Keytype::UpArrow: view.move(-1); break;
    case Keytype::DownArrow: view.move(1); break;
    case Keytype::PgUp: view.page(-1); break;
    case Keytype::PgDn: view.page(1); break;
    case Keytype::HomeKey: view.tofirst(); break;
    case Keytype::EndKey: view.tolast(); break;
    case Keytype::CarriageReturn:
      if (view.selected()) return ListExit::Open;
      break;
    case Keytype::EscapeKey:
      if (!state.filter.empty()) {
        view.clearfilter();
        break;
      }
      if (before != nullptr && s.linked(before)) s.makeCurrent(before);
      return ListExit::Back;
    case Keytype::F1: listhelp(app); break;
    case Keytype::F2: saveuserdata(app, true); break;
    case Keytype::F4:
      if (!view.selected()) break;
      editalias(app, view, state.twinsOnly, state);
      view.refresh();
      break;
    case Keytype::F5: view.toggletwins(); break;
    case Keytype::InsertKey:
      adduser(app);
      // The added user is empty: no text finds it and it has no twin. It is shown, and the list
      // opens on it next time, with the filter gone.
      if (!view.all()) {
        state.filter.clear();
        state.twinsOnly = false;
        statusbar(app, "Filter cleared to show the added user");
      } else {
        randomstatus(app);
      }
      return ListExit::OpenNew;
    case Keytype::DelKey:
      if (state.marks.count() > 0) {
        const ListView::Place place = view.place();
        deletemarked(app, state.marks, state.marks.count() - view.markedshown(state.marks));
        view.refreshAfterDelete(place);
        break;
      }
      if (!view.selected()) break;
      {
        const ListView::Place place = view.place();
        deleteuser(app);
        view.refreshAfterDelete(place);
      }
      break;
    case Keytype::F8: {
      // Date first, then each column to the right in turn, the Name last, and round again.
      constexpr SortColumn kNext[] = {SortColumn::Suburb, SortColumn::Alias, SortColumn::Phone, SortColumn::Name,
                                      SortColumn::Date};
      const SortColumn column =
          state.sortedBy.has_value() ? kNext[static_cast<std::size_t>(*state.sortedBy)] : SortColumn::Date;
      sortlist(app, column);
      state.sortedBy = column;
      view.refresh();
      break;
    }
    case Keytype::F9:
      if (ListPointer other = view.pairedtwin()) {
        const ListView::Place place = view.place();
        mergetwins(app, s.current(), other);
        view.refreshAfterDelete(place);
      }
      break;
    case Keytype::F7:
      if (!view.selected()) break;
      state.marks.toggle(s.current());
      view.move(1);
      break;
    case Keytype::BackSpaceKey: view.backspace(); break;
    case Keytype::TextKey:
    case Keytype::NumberKey:
    case Keytype::SpaceKey:
      if (!k.fk) view.type(static_cast<char>(k.ch));
      break;
    default: break;
  }
  return std::nullopt;
}

}  // namespace

void paintlist(App& app, ListView& view, const ListState& state, bool findLine) {
  paintrows(app, view, state.twinsOnly, state);
  if (findLine) paintfind(app, view, state);
  app.video.CursorSmall();
  showhint(app, HintScreen::List);
}

namespace {

// The list on the screen loop, from the current user until Escape, Enter or Insert.
// The column after the status line's text (its last column when the text fills it).
int afterStatusText(Console& crt) {
  int col = TextScreen::kCols;
  while (col > 1 && crt.screen().ch(col, 25) == ' ') --col;
  return std::min(col + 1, TextScreen::kCols);
}

class ListScreen final : public Screen {
 public:
  ListScreen(App& app, ListState& state) : app_(app), state_(state), before_(app.users.current()), view_(app.users, state) {
    // The record screen's deletes and undos since the last visit may have taken marked users away.
    state.marks.dropUnlinked(app.users);
    view_.refresh();
    view_.opening();
  }

  void paint() override {
    paintlist(app_, view_, state_, !keepStatus_);
    // While a message stands, it is what the operator reads: the cursor waits after it, on the
    // status line, not somewhere in the frame.
    if (keepStatus_) app_.crt.GotoXY(afterStatusText(app_.crt), 25);
  }

  bool handle(const InputEvent& e) override {
    const ListKey k = listKeyOf(e);
    // Whatever the key does, a message it leaves on the status line stays there for a turn: the
    // line is put back to the list's own first, so that the same message twice is seen too.
    paintfind(app_, view_, state_);
    const std::uint64_t said = app_.status.said;
    exit_ = listkey(app_, view_, state_, before_, k);
    if (exit_) return false;
    // Only a message or a progress line counts: the help screen's own prompt is none, and the
    // list's line comes back after it.
    keepStatus_ = app_.status.said != said;
    return true;
  }

  ListExit exit() const { return *exit_; }

 private:
  App& app_;
  ListState& state_;
  const ListPointer before_;
  ListView view_;
  bool keepStatus_ = false;  // an action's message stands on the status line until the next key
  std::optional<ListExit> exit_;
};

}  // namespace

ListExit listscreen(App& app, ListState& state) {
  ListScreen screen(app, state);
  runScreen(app.crt, screen);
  return screen.exit();
}

}  // namespace kova
