// The changes for undo and redo, and the store's history of them.
#include "store/user_history.h"

#include <algorithm>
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

ListChange orderchange(std::vector<std::uint32_t> before, ListPointer currentBefore, std::string what) {
  ListChange c;
  c.kind = ListChange::Kind::Order;
  c.what = std::move(what);
  c.otherOrder = std::move(before);
  c.currentBefore = currentBefore;
  return c;
}

ListChange deletemanychange(std::vector<std::uint32_t> gone, std::vector<std::uint32_t> goneAfter,
                            ListPointer currentBefore, std::string what) {
  ListChange c;
  c.kind = ListChange::Kind::DeleteMany;
  c.what = std::move(what);
  c.gone = std::move(gone);
  c.goneAfter = std::move(goneAfter);
  c.currentBefore = currentBefore;
  return c;
}

ListChange mergechange(ListPointer stays, const usersrec& before, std::uint32_t gone, std::uint32_t goneAfter,
                       std::string what) {
  ListChange c = recordchange(stays, before, std::move(what));
  c.kind = ListChange::Kind::Merge;
  c.gone = {gone};
  c.goneAfter = {goneAfter};
  c.currentBefore = stays;
  return c;
}

std::vector<std::uint32_t> nodenumbers(std::span<const ListPointer> nodes) {
  std::vector<std::uint32_t> numbers;
  numbers.reserve(nodes.size());
  for (ListPointer p : nodes) numbers.push_back(p->number());
  return numbers;
}

namespace {

// What a change takes in memory: itself, its text and its order.
std::size_t changeBytes(const ListChange& c) {
  return sizeof(ListChange) + c.what.capacity() +
         (c.otherOrder.capacity() + c.gone.capacity() + c.goneAfter.capacity()) * sizeof(std::uint32_t);
}

}  // namespace

std::size_t UserStore::historyLimit() const {
  constexpr std::size_t kFloor = std::size_t{1} << 20;
  return std::max(nodesAllocated() * sizeof(ListBit) / 8, kFloor);
}

void UserStore::dropOldestChange() {
  historyBytes_ -= changeBytes(changes_.front());
  changes_.pop_front();
  --done_;
  // The state before the dropped change is out of reach now.
  if (doneAtFile_ != kNever) doneAtFile_ = doneAtFile_ == 0 ? kNever : doneAtFile_ - 1;
  ++dropped_;
}

void UserStore::keep(ListChange c) {
  // A saved state among the undone changes cannot come back once they are dropped.
  if (doneAtFile_ != kNever && doneAtFile_ > done_) doneAtFile_ = kNever;
  while (changes_.size() > done_) {
    historyBytes_ -= changeBytes(changes_.back());
    changes_.pop_back();
  }
  historyBytes_ += changeBytes(c);
  changes_.push_back(std::move(c));
  done_ = changes_.size();
  ++changeSerial_;
  while (historyBytes_ > historyLimit() && changes_.size() > 1) dropOldestChange();
}

void UserStore::exchangeOrder(std::vector<std::uint32_t>& order) {
  std::vector<std::uint32_t> now;
  now.reserve(static_cast<std::size_t>(count_));
  for (ListPointer p = first_; p != nullptr; p = p->next_) now.push_back(p->number());  // by value: the field is packed
  ListPointer prev = nullptr;
  for (std::uint32_t n : order) {
    ListPointer p = nodeOf(n);
    p->prev_ = prev;
    if (prev != nullptr) {
      prev->next_ = p;
    } else {
      first_ = p;
    }
    prev = p;
  }
  if (prev != nullptr) prev->next_ = nullptr;
  last_ = prev;
  currentIndex_ = -1;
  order.swap(now);
}

const ListChange* UserStore::undo() {
  if (done_ == 0) return nullptr;
  ++changeSerial_;
  ListChange& c = changes_[--done_];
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
      // The same users as after the sort: every later change has been taken back first.
      exchangeOrder(c.otherOrder);
      makeCurrent(c.currentBefore);
      break;
    case ListChange::Kind::Merge:
      c.node->user = c.before;
      [[fallthrough]];
    case ListChange::Kind::DeleteMany:
      // Back in the reverse order: each finds the list as it was when it went.
      for (std::size_t k = c.gone.size(); k-- > 0;)
        relinkAfter(nodeOf(c.gone[k]), c.goneAfter[k] == kNoNode ? nullptr : nodeOf(c.goneAfter[k]));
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
  ++changeSerial_;
  ListChange& c = changes_[done_++];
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
      exchangeOrder(c.otherOrder);
      makeCurrent(last_);  // as the sort leaves it
      break;
    case ListChange::Kind::Insert:
      relinkAfter(c.node, c.prev);
      makeCurrent(c.node);
      break;
    case ListChange::Kind::Merge:
      c.node->user = c.after;
      [[fallthrough]];
    case ListChange::Kind::DeleteMany: {
      makeCurrent(c.currentBefore);
      std::vector<std::uint32_t> after;
      unlinkNodes(c.gone, after);  // the same neighbours as the first time
      break;
    }
  }
  return &c;
}

}  // namespace kova
