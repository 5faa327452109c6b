#include "store/user_history.h"

#include <utility>

#include "store/user_list.h"

namespace kova {

namespace {

// Links the nodes in this order from head, as a sort relinks them.
void relink(UserStore& s, const std::vector<ListPointer>& order) {
  const std::size_t n = order.size();
  s.head = order.front();
  for (std::size_t k = 0; k < n; ++k) {
    order[k]->prev = k == 0 ? nullptr : order[k - 1];
    order[k]->next = k + 1 == n ? nullptr : order[k + 1];
  }
}

// Puts an unlinked node back between the neighbours it had; they are neighbours again by now,
// since every later change has been taken back first.
void relinkBetween(UserStore& s, ListPointer node, ListPointer prev, ListPointer next) {
  node->prev = prev;
  node->next = next;
  if (prev != nullptr) {
    prev->next = node;
  } else {
    s.head = node;
  }
  if (next != nullptr) next->prev = node;
}

}  // namespace

ListChange recordchange(ListPointer node, const usersrec& before, std::string what) {
  ListChange c;
  c.kind = ListChange::Kind::Record;
  c.what = std::move(what);
  c.node = node;
  c.before = before;
  c.after = node->user;
  return c;
}

ListChange deletechange(ListPointer node, ListPointer prev, ListPointer next, std::string what) {
  ListChange c;
  c.kind = ListChange::Kind::Delete;
  c.what = std::move(what);
  c.node = node;
  c.prev = prev;
  c.next = next;
  return c;
}

std::vector<ListPointer> listorder(const UserStore& s) {
  std::vector<ListPointer> order;
  for (ListPointer p = s.head; p != nullptr; p = p->next) order.push_back(p);
  return order;
}

ListChange orderchange(std::vector<ListPointer> before, std::vector<ListPointer> after, ListPointer currentBefore,
                       std::string what) {
  ListChange c;
  c.kind = ListChange::Kind::Order;
  c.what = std::move(what);
  c.orderBefore = std::move(before);
  c.orderAfter = std::move(after);
  c.currentBefore = currentBefore;
  return c;
}

void keepchange(UserStore& s, ListChange c) {
  // A saved state among the undone changes cannot come back once they are dropped.
  if (s.changesAtFile != UserStore::kNever && s.changesAtFile > s.changesDone) s.changesAtFile = UserStore::kNever;
  s.changes.resize(s.changesDone);
  s.changes.push_back(std::move(c));
  s.changesDone = s.changes.size();
}

const ListChange* undochange(UserStore& s) {
  if (s.changesDone == 0) return nullptr;
  const ListChange& c = s.changes[--s.changesDone];
  switch (c.kind) {
    case ListChange::Kind::Record:
      c.node->user = c.before;
      s.current = c.node;
      break;
    case ListChange::Kind::Delete:
      relinkBetween(s, c.node, c.prev, c.next);
      s.current = c.node;
      break;
    case ListChange::Kind::Order:
      relink(s, c.orderBefore);
      s.current = c.currentBefore;
      break;
  }
  return &c;
}

const ListChange* redochange(UserStore& s) {
  if (s.changesDone == s.changes.size()) return nullptr;
  const ListChange& c = s.changes[s.changesDone++];
  switch (c.kind) {
    case ListChange::Kind::Record:
      c.node->user = c.after;
      s.current = c.node;
      break;
    case ListChange::Kind::Delete:
      s.current = c.node;
      unlinkcurrent(s);  // the user after it (or before it, at the end) is current, as after the delete
      break;
    case ListChange::Kind::Order:
      relink(s, c.orderAfter);
      s.current = c.orderAfter.back();
      break;
  }
  return &c;
}

void markfilestate(UserStore& s) { s.changesAtFile = s.changesDone; }

void clearhistory(UserStore& s) {
  s.changes.clear();
  s.changesDone = 0;
  s.changesAtFile = 0;
}

}  // namespace kova
