/*
 * Keeps one mark bit per node number, with count_ stepped at each bit flipped so it equals the
 * number of bits set.
 */
#include "store/user_marks.h"

#include <bit>

namespace kova {

void UserMarks::setNumber(std::uint32_t n, bool on) {
  if (n / 64 >= bits_.size()) {
    if (!on) return;
    bits_.resize(n / 64 + 1);
  }
  std::uint64_t& word = bits_[n / 64];
  const std::uint64_t bit = std::uint64_t{1} << (n % 64);
  // Past this test the bit must change, so the XOR and the count step both hold.
  if (((word & bit) != 0) == on) return;
  word ^= bit;
  count_ += on ? 1 : -1;
}

void UserMarks::clear() {
  bits_.clear();
  count_ = 0;
}

std::vector<std::uint32_t> UserMarks::numbers() const {
  std::vector<std::uint32_t> out;
  out.reserve(static_cast<std::size_t>(count_));
  for (std::size_t w = 0; w < bits_.size(); ++w) {
    // Dropping the lowest set bit each time gives ascending numbers: bit 3 of word 1 is 67.
    for (std::uint64_t word = bits_[w]; word != 0; word &= word - 1)
      out.push_back(static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(word))));
  }
  return out;
}

void UserMarks::dropUnlinked(const UserStore& s) {
  if (count_ == 0) return;
  for (std::size_t w = 0; w < bits_.size(); ++w) {
    // Walks a copy of the word, so clearing bits in bits_[w] leaves the loop undisturbed.
    for (std::uint64_t word = bits_[w]; word != 0; word &= word - 1) {
      const int b = std::countr_zero(word);
      if (s.linked(s.nodeOf(static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(b))))) continue;
      bits_[w] &= ~(std::uint64_t{1} << b);
      --count_;
    }
  }
}

}  // namespace kova
