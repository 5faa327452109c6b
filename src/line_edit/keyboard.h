// The keyboard unit: key classification for the line editor, and the state it keeps across edits.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "platform/bstring.h"
#include "platform/terminal/console.h"

namespace kova {

enum class Keytype : std::uint8_t {
  nullkey = 0, F1, F2, F3, F4, F5, F6, F7, F8, F9, F10,
  CarriageReturn,  // 11
  TabKey, BackSpaceKey, UpArrow, DownArrow, RightArrow, LeftArrow, DelKey, InsertKey,
  HomeKey,  // 20
  EndKey, TextKey, NumberKey, SpaceKey, PgUp, PgDn,
  EscapeKey  // 27
};

// A set of key kinds, one bit per member: ordinal n is bit n mod 8 of byte n div 8.
struct KeySetType {
  std::uint8_t bits[4] = {0, 0, 0, 0};
  KeySetType() = default;
  KeySetType(std::initializer_list<Keytype> keys) {
    for (Keytype k : keys) add(k);
  }
  void add(Keytype k) {
    auto n = static_cast<unsigned>(k);
    bits[n / 8] = static_cast<std::uint8_t>(bits[n / 8] | (1u << (n % 8)));
  }
  bool contains(Keytype k) const {
    auto n = static_cast<unsigned>(k);
    return (bits[n / 8] >> (n % 8)) & 1u;
  }
};
static_assert(sizeof(KeySetType) == 4);

// What the line editor shares across calls. The unit's start-up: no key yet, overwrite mode.
struct Keyboard {
  Keytype Key = Keytype::nullkey;
  bool InsertOn = false;
};

// Classifies an event: `ch` the character or, for an extended key (fk true), its scan code; `key`
// its kind. A key outside the tables leaves `key` as it was. Pasted text reads as its first
// character; a mouse event as the extended code scan::kMouse, which no table lists.
void InKey(const InputEvent& e, std::uint8_t& ch, bool& fk, Keytype& key);
// Waits for a key and classifies it. Of a paste only the first character is taken: the rest
// stays for the next call.
void InKey(Console& crt, std::uint8_t& ch, bool& fk, Keytype& key);

}  // namespace kova
