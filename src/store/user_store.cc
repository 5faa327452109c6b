// The user list and the current user: every change of a link goes through here.
#include "store/user_store.h"

#include <new>
#include <utility>

#include "platform/errors.h"
#include "platform/memory.h"

namespace kova {

ListPointer UserStore::newNode(const usersrec& record) {
  if (used_ == kChunk) {
    try {
      // Raw memory: a node is made, with its record, only when handed out, so no page of a chunk
      // is written before its nodes are (a short list touches only the pages it uses).
      chunks_.emplace_back(static_cast<ListBit*>(allocateLargeBlock(kChunkBytes)));
    } catch (const std::bad_alloc&) {
      throw RunError(203, "");
    }
    if (chunks_.size() > 1) full_ += kChunk;
    used_ = 0;
  }
  ListPointer node = ::new (chunks_.back().get() + used_) ListBit(record);
  node->number_ = static_cast<std::uint32_t>(full_ + used_);
  ++used_;
  return node;
}

ListPointer UserStore::at(long index) const {
  if (index < 0 || index >= count_) return nullptr;
  ListPointer p;
  if (index <= count_ / 2) {
    p = first_;
    for (long k = 0; k < index; ++k) p = p->next_;
  } else {
    p = last_;
    for (long k = count_ - 1; k > index; --k) p = p->prev_;
  }
  return p;
}

std::vector<ListPointer> UserStore::order() const {
  std::vector<ListPointer> nodes;
  nodes.reserve(static_cast<std::size_t>(count_));
  for (ListPointer p = first_; p != nullptr; p = p->next_) nodes.push_back(p);
  return nodes;
}

long UserStore::currentIndex() const {
  if (current_ == nullptr) return -1;
  if (currentIndex_ < 0) {
    long k = 0;
    for (ListPointer p = first_; p != current_; p = p->next_) ++k;
    currentIndex_ = k;
  }
  return currentIndex_;
}

void UserStore::makeCurrent(ListPointer node) {
  if (node == current_) return;
  if (current_ != nullptr && currentIndex_ >= 0 && node == current_->next_) {
    ++currentIndex_;
  } else if (current_ != nullptr && currentIndex_ >= 0 && node == current_->prev_) {
    --currentIndex_;
  } else if (node == first_) {
    currentIndex_ = 0;
  } else if (node == last_) {
    currentIndex_ = count_ - 1;
  } else {
    currentIndex_ = -1;
  }
  current_ = node;
}

void UserStore::toFirst() { makeCurrent(first_); }

void UserStore::toLast() { makeCurrent(last_); }

void UserStore::toNext() {
  if (current_ == nullptr) return;
  makeCurrent(current_->next_ != nullptr ? current_->next_ : first_);
}

void UserStore::toPrevious() {
  if (current_ == nullptr) return;
  makeCurrent(current_->prev_ != nullptr ? current_->prev_ : last_);
}

void UserStore::link(ListPointer node, ListPointer where) {
  ListPointer after = where != nullptr ? where->next_ : first_;
  node->prev_ = where;
  node->next_ = after;
  if (where != nullptr) {
    where->next_ = node;
  } else {
    first_ = node;
  }
  if (after != nullptr) {
    after->prev_ = node;
  } else {
    last_ = node;
  }
  ++count_;
  if (current_ == nullptr) {
    current_ = node;
    currentIndex_ = 0;
  } else if (currentIndex_ >= 0 && after == current_) {
    ++currentIndex_;  // right before the current user
  } else if (currentIndex_ >= 0 && where != current_ && after != nullptr) {
    currentIndex_ = -1;  // before or after the current user: not known without a walk
  }
}

ListPointer UserStore::insertAfter(ListPointer where, const usersrec& record) {
  ListPointer node = newNode(record);
  link(node, where);
  return node;
}

void UserStore::relinkAfter(ListPointer node, ListPointer where) { link(node, where); }

bool UserStore::unlinkCurrent() {
  ListPointer gone = current_;
  if (gone == nullptr || count_ == 1) return false;
  if (gone->next_ != nullptr) {
    current_ = gone->next_;  // takes the place, and the index, of the one unlinked
  } else {
    current_ = gone->prev_;
    if (currentIndex_ >= 0) --currentIndex_;
  }
  unlinkNode(gone);
  return true;
}

bool UserStore::linked(ListPointer node) const {
  if (node->prev_ != nullptr ? node->prev_->next_ != node : first_ != node) return false;
  return node->next_ != nullptr ? node->next_->prev_ == node : last_ == node;
}

void UserStore::unlinkNode(ListPointer gone) {
  // The unlinked node keeps its own links as they were: nothing points to it any more.
  if (gone->prev_ != nullptr) {
    gone->prev_->next_ = gone->next_;
  } else {
    first_ = gone->next_;
  }
  if (gone->next_ != nullptr) {
    gone->next_->prev_ = gone->prev_;
  } else {
    last_ = gone->prev_;
  }
  --count_;
}

void UserStore::unlinkNodes(std::span<const std::uint32_t> nodes, std::vector<std::uint32_t>& after) {
  after.clear();
  after.reserve(nodes.size());
  ListPointer wasCurrent = current_;
  bool currentGone = false;
  for (std::uint32_t n : nodes) {
    ListPointer gone = nodeOf(n);
    after.push_back(gone->prev_ != nullptr ? gone->prev_->number() : kNoNode);
    currentGone = currentGone || gone == wasCurrent;
    unlinkNode(gone);
  }
  if (currentGone) {
    // Each unlinked node still points to the one that followed it when it went, which was in the
    // list then: following them leads to the first user after it that stays.
    ListPointer p = wasCurrent;
    while (p != nullptr && !linked(p)) p = p->next_;
    current_ = p != nullptr ? p : last_;
  }
  currentIndex_ = -1;
}

void UserStore::reorder(std::span<const ListPointer> nodes) {
  const std::size_t n = nodes.size();
  if (n == 0) return;
  for (std::size_t k = 0; k < n; ++k) {
    nodes[k]->prev_ = k == 0 ? nullptr : nodes[k - 1];
    nodes[k]->next_ = k + 1 == n ? nullptr : nodes[k + 1];
  }
  first_ = nodes.front();
  last_ = nodes.back();
  count_ = static_cast<long>(n);
  currentIndex_ = -1;
}

void UserStore::clear() {
  first_ = last_ = current_ = nullptr;
  count_ = 0;
  currentIndex_ = -1;
  changes_.clear();
  done_ = 0;
  doneAtFile_ = 0;
  historyBytes_ = 0;
  dropped_ = 0;
  ++changeSerial_;  // a new list: nothing said of the old one holds
}

void UserStore::clearAndRelease() {
  clear();
  chunks_.clear();
  chunks_.shrink_to_fit();
  used_ = kChunk;
  full_ = 0;
}

void UserStore::matchesFile(std::optional<FileIdentity> file) {
  fileSeen_ = std::move(file);
  doneAtFile_ = done_;
}

}  // namespace kova
