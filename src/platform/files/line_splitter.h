// How the answer text is cut into lines: the one rule that the import reads NEWUSER2.1 by and that
// /CHECK looks at it with, so that the check reports the lines the import will see.
//
// Until the first line end, a carriage return or a line feed ends a line; that first end decides
// for the rest of the text. Lines then end at a CR, and one LF right after it belongs to the end
// (CR LF, or CR alone), or they end at an LF, and a CR right before it belongs to the end (LF, or
// CR LF in a file of line feeds). A Ctrl-Z ends the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kova {

namespace line_splitter_detail {

// Where the text of a line ends in the n bytes at p: the first byte equal to a, b or c, or n.
// Sixteen bytes a step where the processor has the vector instructions for it.
inline std::size_t firstOf(const std::uint8_t* p, std::size_t n, std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(static_cast<char>(a));
  const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
  const __m128i vc = _mm_set1_epi8(static_cast<char>(c));
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)), _mm_cmpeq_epi8(v, vc));
    auto hits = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (hits != 0) return i + static_cast<std::size_t>(__builtin_ctz(hits));
  }
#endif
  while (i < n && p[i] != a && p[i] != b && p[i] != c) ++i;
  return i;
}

}  // namespace line_splitter_detail

class LineSplitter {
 public:
  static constexpr std::uint8_t kEndOfText = 26;  // Ctrl-Z

  // How many of the n bytes at p come before the line's end (a line end as the rule stands, or a
  // Ctrl-Z): n when they hold neither, and the line goes on behind them. Inline: the import asks
  // once a line.
  std::size_t lineLength(const std::uint8_t* p, std::size_t n) const;

  // What else belongs to the end of a line that `end` (a CR or an LF) ended.
  enum class EndAlso {
    LineFeedAfter,         // a CR: one LF right after it
    CarriageReturnBefore,  // an LF: a CR right before it, which is no part of the line
  };
  // Takes the end byte of a line; the first one decides the rule.
  EndAlso ended(std::uint8_t end) {
    if (by_ == 0) by_ = end;
    return end == '\r' ? EndAlso::LineFeedAfter : EndAlso::CarriageReturnBefore;
  }

 private:
  std::uint8_t by_ = 0;  // the byte that ends lines, 0 until the first end
};

// The lines of a text held whole, cut by that rule; each keeps its whole length.
class TextLines {
 public:
  explicit TextLines(std::string_view text) : text_(text.substr(0, text.find(static_cast<char>(LineSplitter::kEndOfText)))) {}

  std::string_view text() const { return text_; }  // up to the Ctrl-Z
  bool atEnd() const { return pos_ >= text_.size(); }
  // The next line, empty past the end.
  std::string_view next();

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  LineSplitter rule_;
};

inline std::size_t LineSplitter::lineLength(const std::uint8_t* p, std::size_t n) const {
  if (by_ == 0) return line_splitter_detail::firstOf(p, n, '\r', '\n', kEndOfText);
  return line_splitter_detail::firstOf(p, n, by_, kEndOfText, kEndOfText);
}

}  // namespace kova
