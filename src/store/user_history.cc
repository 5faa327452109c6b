// The changes for undo and redo, and the store's history of them.
#include "store/user_history.h"

#include <utility>

namespace kova {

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

ListChange insertchange(ListPointer node, ListPointer prev, std::string what) {
  ListChange c;
  c.kind = ListChange::Kind::Insert;
  c.what = std::move(what);
  c.node = node;
  c.prev = prev;
  c.next = node->next();
  return c;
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

void UserStore::keep(ListChange c) {
  // A saved state among the undone changes cannot come back once they are dropped.
  if (doneAtFile_ != kNever && doneAtFile_ > done_) doneAtFile_ = kNever;
  changes_.resize(done_);
  changes_.push_back(std::move(c));
  done_ = changes_.size();
}

const ListChange* UserStore::undo() {
  if (done_ == 0) return nullptr;
  const ListChange& c = changes_[--done_];
  switch (c.kind) {
    case ListChange::Kind::Record:
      c.node->user = c.before;
      makeCurrent(c.node);
      break;
    case ListChange::Kind::Delete:
      // Its neighbours are neighbours again by now: every later change has been taken back first.
      relinkAfter(c.node, c.prev);
      makeCurrent(c.node);
      break;
    case ListChange::Kind::Order:
      reorder(c.orderBefore);
      makeCurrent(c.currentBefore);
      break;
    case ListChange::Kind::Insert:
      // The user it was added after is current again (the one after it, when it was first).
      makeCurrent(c.node);
      unlinkCurrent();
      if (c.prev != nullptr) makeCurrent(c.prev);
      break;
  }
  return &c;
}

const ListChange* UserStore::redo() {
  if (done_ == changes_.size()) return nullptr;
  const ListChange& c = changes_[done_++];
  switch (c.kind) {
    case ListChange::Kind::Record:
      c.node->user = c.after;
      makeCurrent(c.node);
      break;
    case ListChange::Kind::Delete:
      makeCurrent(c.node);
      unlinkCurrent();  // the user after it (or before it, at the end) is current, as after the delete
      break;
    case ListChange::Kind::Order:
      reorder(c.orderAfter);
      makeCurrent(c.orderAfter.back());
      break;
    case ListChange::Kind::Insert:
      relinkAfter(c.node, c.prev);
      makeCurrent(c.node);
      break;
  }
  return &c;
}

}  // namespace kova
