// The key tables of the screens that act on key bytes, a byte a turn (the record and BBS screens).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kova {

// A row of a screen's key table: the byte and what it does there. An extended key arrives as its
// zero byte in one turn and its scan code in the next, and a plain character acts exactly as the
// scan code of the same value (H as Up, S as Delete), so a row stands for both.
template <typename Action>
struct ByteKey {
  std::uint8_t byte;
  Action action;
};

// The table by byte, for a look-up a turn: what a byte not listed does is Action{}.
template <typename Action, std::size_t N>
constexpr std::array<Action, 256> actionsByByte(const ByteKey<Action> (&keys)[N]) {
  std::array<Action, 256> by{};
  for (const ByteKey<Action>& k : keys) by[k.byte] = k.action;
  return by;
}

}  // namespace kova
