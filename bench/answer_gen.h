// Realistic NEWUSER2.1 answer text for the benchmarks, the same bytes for the same seed and count.
#pragma once

#include <cstdint>
#include <string>

namespace kova::bench {

// Makes answer sets one after the other in the questionnaire's layout: separator, header, the
// eight labelled lines, then a BBS block in one of its forms ("+" on all five lines, "+" on the
// first only, five plain lines, "BBS: None" as the questionnaire writes it, "BBS: none" as our
// export writes it). Values vary in length, some beyond their field's width and a few beyond the
// reader's 255 characters; some are empty, some hold code page 437 letters above 127.
class AnswerGenerator {
 public:
  explicit AnswerGenerator(std::uint64_t seed);

  // Appends the next answer set to `out`, every line ended by CR LF.
  void next(std::string& out);

 private:
  std::uint64_t uniform(std::uint64_t n);  // 0 .. n-1
  bool chance(unsigned perMille);          // true perMille times in 1000
  template <std::size_t K>
  const char* pick(const char* const (&table)[K]) {
    return table[uniform(K)];
  }
  void digits(std::string& out, int count);
  std::string surname();
  std::string personName();
  std::string date();
  std::string address();
  std::string suburb();
  std::string phone();
  std::string computer();
  std::string modem();
  std::string comms();
  std::string languages();
  std::string boardName();
  std::string hours();
  std::string speed(bool high);
  void maybeEmpty(std::string& value);
  void maybeOverlong(std::string& value);

  std::uint64_t state_;
};

// Writes `count` answer sets made from `seed` into the file at `path` (replacing it). Returns
// false, with errno set, when the file cannot be written.
bool writeAnswerFile(const std::string& path, std::uint64_t seed, long count);

}  // namespace kova::bench
