// The user record as KOVA.DAT holds it and the node of the in-memory user list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/bstring.h"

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

// The board's name of a caller who runs none; whoever has another has a board of his own.
inline constexpr std::string_view kNoBoard = "none";
inline bool hasBoard(const usersrec& u) { return u.bbs.name.view() != kNoBoard; }

inline constexpr std::size_t kRecordSize = 545;
static_assert(sizeof(usersrec) == kRecordSize);
// Where each field stands is held, with what the program calls it, in the table of user_fields.h.

class ListBit;
using ListPointer = ListBit*;

// A node of the doubly linked user list. The record is the caller's to read and change; the links
// are the store's alone, so no one else can break the list. Packed: the 545-byte record and what
// follows it take 565 bytes instead of the 568 that aligning the links would round them to, three
// bytes a user that the editor's memory keeps (the processor reads the links unaligned at no cost).
class ListBit {
 public:
  ListBit() = default;
  explicit ListBit(const usersrec& record) : user(record) {}

  usersrec user{};
  ListPointer prev() const { return prev_; }
  ListPointer next() const { return next_; }
  // The node's place among all the store has handed out, from 0: a reference half the size of a
  // pointer, for the undo record of a sort.
  std::uint32_t number() const { return number_; }

 private:
  friend class UserStore;
  std::uint32_t number_ __attribute__((packed)) = 0;
  ListPointer prev_ __attribute__((packed)) = nullptr;
  ListPointer next_ __attribute__((packed)) = nullptr;
};
static_assert(sizeof(ListBit) == sizeof(usersrec) + 4 + 2 * sizeof(ListPointer), "a node is its record, its number and two links, nothing more");
static_assert(std::is_trivially_destructible_v<ListBit>, "the store frees its chunks of nodes without destroying each");

// The most users the exchange sort orders; a longer list is sorted another way (user_sort.h).
inline constexpr int maxusers = 2000;

// The node pointers the sort works on, entries counted from 1 (entry 0 is unused).
using userarray = std::vector<ListPointer>;

}  // namespace kova
