// Users marked in the list, for acting on many at once (a delete). A bit a user, by the node's
// number: a million users take 125 kB. Marks are this run's only; no file ever holds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "store/user_store.h"

namespace kova {

class UserMarks {
 public:
  bool marked(ListPointer node) const {
    const std::uint32_t n = node->number();
    return n / 64 < bits_.size() && (bits_[n / 64] >> (n % 64) & 1) != 0;
  }
  void set(ListPointer node, bool on) { setNumber(node->number(), on); }
  // The same by the node's number (UserStore::serialOf), for rows kept by number: no node is read.
  void setNumber(std::uint32_t n, bool on);
  // Room for the marks of `nodes` nodes at once, so that marking them all takes no more than a bit
  // each.
  void reserveFor(std::size_t nodes) { bits_.reserve((nodes + 63) / 64); }
  void toggle(ListPointer node) { set(node, !marked(node)); }
  // How many are marked, and the bytes the marks take.
  long count() const { return count_; }
  std::size_t bytes() const { return bits_.capacity() * sizeof(std::uint64_t); }
  void clear();
  // The numbers of the nodes marked (ListBit::number), smallest first.
  std::vector<std::uint32_t> numbers() const;
  // Forgets the marks of users no longer in the list (deleted, an addition undone): a mark is of a
  // user in sight, and one brought back by undo comes back unmarked.
  void dropUnlinked(const UserStore& s);

 private:
  std::vector<std::uint64_t> bits_;
  long count_ = 0;
};

}  // namespace kova
