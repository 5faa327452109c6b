// The store of the program's users: the in-memory list, the current user, the history of the
// editor's changes and the state the modes share. List work only: nothing here draws or asks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/file_system.h"
#include "platform/memory.h"
#include "store/user_record.h"

namespace kova {

// Told the running count after each step of a long pass over the list (a save, a sort). The store
// only counts; whoever runs the pass decides what the operator sees of it.
class ProgressReport {
 public:
  virtual void step(long count) = 0;

 protected:
  ~ProgressReport() = default;
};

// One change to the list as it can be taken back and made again (user_history.h makes them).
struct ListChange {
  enum class Kind : std::uint8_t {
    Record,  // a user's record changed: a field, the Kestro flag, the BBS details cleared
    Delete,  // a user was unlinked
    Order,   // the list was put in another order (a sort)
    Insert,  // a user was added by hand
    DeleteMany,  // several users were unlinked in one step (the list's marked users)
    Merge,       // twins made one: a record changed (node, before, after) and the other unlinked (gone)
  };
  Kind kind = Kind::Record;
  std::string what;            // how the editor names it: "edit of Address", "delete of Ann Lee"
  ListPointer node = nullptr;  // Record, Delete, Insert: the user concerned
  usersrec before{}, after{};  // Record: the whole record either side of the change
  ListPointer prev = nullptr, next = nullptr;  // Delete, Insert: its neighbours in the list
  // Order: the node numbers (ListBit::number) from first in the order not in effect: the one
  // before the sort while the sort is done, the one after it once undone. Undo and redo each
  // take the list's order of the moment in exchange, so one order is kept, four bytes a user.
  std::vector<std::uint32_t> otherOrder;
  ListPointer currentBefore = nullptr;  // Order, DeleteMany: the user current before the change
  // DeleteMany, Merge: the node numbers of the users unlinked, in the order they went, and of the node
  // each followed at that moment (UserStore::kNoNode: it was first). Undo puts them back in the
  // reverse order, each after the one it followed; eight bytes a user.
  std::vector<std::uint32_t> gone, goneAfter;
};

// The users and everything kept about them between the modes of one run.
//
// What the store keeps true after every call: the list is doubly linked from first() to last(),
// count() is its length, and current() is a node of the list, null only while the list is empty.
// Nodes are never given back while the program runs (an unlinked node stays allocated, so undo can
// put it back); they live in fixed chunks, so their addresses stay put, and are freed at exit.
class UserStore {
 public:
  UserStore() = default;
  UserStore(const UserStore&) = delete;
  UserStore& operator=(const UserStore&) = delete;

  // ---- The list.
  bool empty() const { return first_ == nullptr; }
  long count() const { return count_; }
  ListPointer first() const { return first_; }
  ListPointer last() const { return last_; }
  // The node at `index` from 0 (walked to from the nearer end); null outside the list.
  ListPointer at(long index) const;
  // Every node from first to last.
  std::vector<ListPointer> order() const;
  // Whether `node` (one the store handed out) is in the list now: its neighbours point back to it.
  bool linked(ListPointer node) const;
  // A walk along the list waits for each node's links before it can read the next node, but
  // nodes made one after the other (a list as loaded) stand one after the other in memory: asks
  // for the node a few places further on in memory to be fetched meanwhile. Only a hint, for any
  // node: it reads nothing and changes nothing.
  static void prefetchAhead(ListPointer node) {
    __builtin_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(node) + kAhead * sizeof(ListBit)));
  }

  // ---- The current user, the one the editor shows.
  ListPointer current() const { return current_; }
  // Where the current user stands, from 0 (-1 for an empty list). Known after every step to a
  // neighbour or an end; walked for only after a jump, so a key on a long list stays cheap.
  long currentIndex() const;
  // `node` must be a node of the list.
  void makeCurrent(ListPointer node);
  // The moves of the record screen; next and previous wrap around at the ends.
  void toFirst();
  void toLast();
  void toNext();
  void toPrevious();

  // ---- Changing the list. None of these touches the history (see keep below).
  // A new user holding `record`, linked after `where` (before the first user for null). It becomes
  // current only when the list was empty.
  ListPointer insertAfter(ListPointer where, const usersrec& record);
  ListPointer append(const usersrec& record) { return insertAfter(last_, record); }
  // Unlinks the current user; the one after it becomes current (the one before, at the end). The
  // only user of the list stays, since the editor always needs one to show: then false.
  bool unlinkCurrent();
  // Unlinks the nodes numbered in `nodes` (ListBit::number; each in the list, and not every user of
  // it) in that order, and gives in `after` the number of the node each one followed when it went
  // (kNoNode: it was first). When the current user goes, the first user after it that stays
  // becomes current (the last, when none does). The work is in the nodes unlinked, not the list.
  static constexpr std::uint32_t kNoNode = 0xFFFFFFFF;
  void unlinkNodes(std::span<const std::uint32_t> nodes, std::vector<std::uint32_t>& after);
  // Puts an unlinked node back after `where` (first for null), its record as it is. It becomes
  // current only when the list was empty.
  void relinkAfter(ListPointer node, ListPointer where);
  // Links the same nodes in this order; current stays the node it was.
  void reorder(std::span<const ListPointer> nodes);
  // No users and no history; the nodes stay allocated.
  void clear();
  // clear(), and the memory of every node goes back to the system: for a load that ran out of it,
  // when nothing points at a node any more.
  void clearAndRelease();

  // ---- The editor's changes, for undo and redo. changes_[0, done_) are in effect, the rest have
  // been undone and can be redone until a new change is kept.
  // Keeps a change just made; whatever was undone can no longer be redone. The history is held
  // within historyLimit(): the oldest changes are dropped to make room (never the one just kept).
  void keep(ListChange c);
  // What the changes kept take, in bytes, and the most they may take: an eighth of the memory of
  // the list's nodes (every node made, linked or not), and no less than 1 MiB, so a short list
  // keeps a useful history too.
  std::size_t historyBytes() const { return historyBytes_; }
  std::size_t historyLimit() const;
  // How many of the oldest changes were dropped to keep within the limit since the last clear().
  long changesDropped() const { return dropped_; }
  // Takes back the last change in effect and makes its user current (for a sort, the user current
  // before it); returns the change, or null when there is nothing to undo.
  const ListChange* undo();
  // Makes the next undone change again, its user current; null when there is nothing to redo.
  const ListChange* redo();
  // The list differs from KOVA.DAT as last loaded or saved. An undo back to that state counts as
  // no change.
  bool modified() const { return done_ != doneAtFile_; }
  // Counts every change kept, undone or redone: what was said of the list at one count (that it
  // was just sorted) holds while the count stays.
  std::uint64_t changeSerial() const { return changeSerial_; }

  // ---- KOVA.DAT as this list last saw it.
  // The list now matches the file that has this identity (just loaded or saved).
  void matchesFile(std::optional<FileIdentity> file);
  // What matchesFile was last told; empty before a load.
  const std::optional<FileIdentity>& fileSeen() const { return fileSeen_; }
  // The file seen is still the same, in a state our own failed replace left (its change time moved
  // on): the list is as modified as it was.
  void stillSameFile(const FileIdentity& file) { fileSeen_ = file; }

  // ---- What the modes of one run share besides the list.
  // The one record buffer: the import builds each record in it, the export and the load read each
  // record into it. Bytes behind a value's length are never cleared, so what one mode leaves there
  // goes into the next mode's records.
  usersrec& buffer() { return buffer_; }
  // The import's running count: users met in answer files so far in this run (two imports in one
  // run number on). The list is not counted.
  long imported() const { return imported_; }
  void countImported() { ++imported_; }
  void setImported(long n) { imported_ = n; }

  std::size_t nodesAllocated() const { return chunks_.empty() ? 0 : full_ + used_; }

  // A number for every node the store has handed out, from 0, and the node of a number: four
  // bytes where a pointer takes eight, for whoever keeps many nodes at once (the rows the list
  // found). Numbers stay with their nodes for the store's life.
  std::uint32_t serialOf(ListPointer node) const { return node->number(); }
  ListPointer nodeOf(std::uint32_t serial) const { return chunks_[serial / kChunk].get() + serial % kChunk; }

 private:
  ListPointer newNode(const usersrec& record);
  void link(ListPointer node, ListPointer where);
  // Unlinks `node`, which need not be current; the current user stays (the caller moves it first
  // when it is the one going).
  void unlinkNode(ListPointer node);

  // Links the nodes numbered in `order` in that order and gives back the order they were in.
  void exchangeOrder(std::vector<std::uint32_t>& order);
  void dropOldestChange();

  ListPointer first_ = nullptr;
  ListPointer last_ = nullptr;
  ListPointer current_ = nullptr;
  long count_ = 0;
  mutable long currentIndex_ = -1;  // -1: not known, walked for when asked

  std::deque<ListChange> changes_;
  std::size_t done_ = 0;
  std::size_t historyBytes_ = 0;  // changeBytes() of every change kept
  long dropped_ = 0;
  std::uint64_t changeSerial_ = 0;
  // done_ when the list last matched KOVA.DAT; kNever once that state can no longer be reached by
  // undo or redo.
  static constexpr std::size_t kNever = static_cast<std::size_t>(-1);
  std::size_t doneAtFile_ = 0;
  std::optional<FileIdentity> fileSeen_;

  usersrec buffer_{};
  long imported_ = 0;  // wider than the record's 16-bit index, so counts past 32767 print right

  static constexpr std::size_t kAhead = 8;  // nodes: about the memory's latency over a step's work
  static constexpr std::size_t kChunkBytes = 8 * kLargeBlockAlign;  // 16 MiB: 29,694 nodes
  static constexpr std::size_t kChunk = kChunkBytes / sizeof(ListBit);
  struct FreeChunk {
    void operator()(ListBit* chunk) const { freeLargeBlock(chunk); }  // nodes need no destructor
  };
  std::vector<std::unique_ptr<ListBit, FreeChunk>> chunks_;
  std::size_t used_ = kChunk;  // nodes handed out of the last chunk
  std::size_t full_ = 0;       // nodes in the chunks before it
};

}  // namespace kova
