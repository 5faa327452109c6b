// The user record, the in-memory user list and the store that owns them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bstring.h"
#include "platform/files/file_system.h"

namespace kova {

// A 16-bit signed integer kept little-endian, whatever the host, as the record file holds it.
struct Int16LE {
  std::uint8_t b[2] = {0, 0};
  std::int16_t get() const { return static_cast<std::int16_t>(b[0] | (b[1] << 8)); }
  void set(long v) {
    auto u = static_cast<std::uint16_t>(v);  // wraps like the 16-bit field it is
    b[0] = static_cast<std::uint8_t>(u & 0xFF);
    b[1] = static_cast<std::uint8_t>(u >> 8);
  }
};

// The caller's own bulletin board. A name of exactly "none" means he runs none.
struct bbsrec {
  BStr<80> name;
  BStr<40> hours;
  BStr<10> min;
  BStr<10> max;
  BStr<20> phone;
};

// One caller's answers: exactly the 545-byte record of KOVA.DAT.
struct usersrec {
  Int16LE index;
  BStr<12> qcomplete;
  BStr<40> Name;
  BStr<40> Alias;
  BStr<40> Address;
  BStr<25> Suburb;
  BStr<20> Phone;
  BStr<40> Computer;
  BStr<40> Modem;
  BStr<30> Comms;
  BStr<80> Languages;
  std::uint8_t KestroBBS = 0;  // 0 false, 1 true; any other byte read is kept as it is
  bbsrec bbs;
};

inline constexpr std::size_t kRecordSize = 545;
static_assert(sizeof(usersrec) == kRecordSize);
static_assert(offsetof(usersrec, qcomplete) == 2);
static_assert(offsetof(usersrec, Name) == 15);
static_assert(offsetof(usersrec, Alias) == 56);
static_assert(offsetof(usersrec, Address) == 97);
static_assert(offsetof(usersrec, Suburb) == 138);
static_assert(offsetof(usersrec, Phone) == 164);
static_assert(offsetof(usersrec, Computer) == 185);
static_assert(offsetof(usersrec, Modem) == 226);
static_assert(offsetof(usersrec, Comms) == 267);
static_assert(offsetof(usersrec, Languages) == 298);
static_assert(offsetof(usersrec, KestroBBS) == 379);
static_assert(offsetof(usersrec, bbs) == 380);
static_assert(offsetof(usersrec, bbs) + offsetof(bbsrec, hours) == 461);
static_assert(offsetof(usersrec, bbs) + offsetof(bbsrec, min) == 502);
static_assert(offsetof(usersrec, bbs) + offsetof(bbsrec, max) == 513);
static_assert(offsetof(usersrec, bbs) + offsetof(bbsrec, phone) == 524);

struct ListBit;
using ListPointer = ListBit*;

// A node of the doubly linked user list.
struct ListBit {
  usersrec user;
  ListPointer prev = nullptr;
  ListPointer next = nullptr;
};

inline constexpr int maxusers = 2000;

// Told the running count after each step of a long pass over the list (a save, a sort). The store
// only counts; whoever runs the pass decides what the operator sees of it.
class ProgressReport {
 public:
  virtual void step(long count) = 0;

 protected:
  ~ProgressReport() = default;
};

// The largest number of users the exchange sort handles; the pointer array it works on.
using userarray = std::vector<ListPointer>;

// One change to the list as it can be taken back and made again (user_history.h works on them).
struct ListChange {
  enum class Kind : std::uint8_t {
    Record,  // a user's record changed: a field, the Kestro flag, the BBS details cleared
    Delete,  // a user was unlinked
    Order,   // the list was put in another order (a sort)
  };
  Kind kind = Kind::Record;
  std::string what;            // how the editor names it: "edit of Address", "delete of Ann Lee"
  ListPointer node = nullptr;  // Record, Delete: the user concerned
  usersrec before{}, after{};  // Record: the whole record either side of the change
  ListPointer prev = nullptr, next = nullptr;        // Delete: its neighbours when it was unlinked
  std::vector<ListPointer> orderBefore, orderAfter;  // Order: the nodes from head, either side
  ListPointer currentBefore = nullptr;               // Order: the user current before the sort
};

// The program's user state: the shared record buffer, the import's running count and the list.
// Nodes are never given back while the program runs (deleted nodes stay allocated, unlinked); the
// store owns them in fixed chunks, so their addresses stay put and they are freed at exit.
class UserStore {
 public:
  usersrec user{};
  long numusers = 0;  // wider than the record's 16-bit index, so counts past 32767 print right
  ListPointer head = nullptr;
  ListPointer current = nullptr;
  ListPointer list = nullptr;

  // The editor's changes since loading, oldest first: changes[0, changesDone) are in effect and
  // the rest have been undone (they can be redone until a new change is made).
  std::vector<ListChange> changes;
  std::size_t changesDone = 0;
  // changesDone when the list last matched KOVA.DAT (loaded or saved); kNever once that state
  // can no longer be reached by undo or redo.
  static constexpr std::size_t kNever = static_cast<std::size_t>(-1);
  std::size_t changesAtFile = 0;

  // KOVA.DAT as this list last saw it (loaded or saved), to tell whether another program changed
  // it since; empty before a load.
  std::optional<FileIdentity> fileSeen;

  // The list differs from what was last loaded or saved. An undo back to that state counts as
  // no change.
  bool modified() const { return changesDone != changesAtFile; }

  // A fresh node, record bytes zero, links null. Out of memory is a run-time stop (203).
  ListPointer newNode();
  std::size_t nodesAllocated() const { return chunks_.empty() ? 0 : full_ + used_; }

 private:
  static constexpr std::size_t kChunk = 4096;
  std::vector<std::unique_ptr<ListBit[]>> chunks_;
  std::size_t used_ = kChunk;  // nodes handed out of the last chunk
  std::size_t full_ = 0;       // nodes in the chunks before it
};

}  // namespace kova
