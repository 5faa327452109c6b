/*
 * Hands out an in-memory text line by line, the first line end fixing the rule.
 */
#include "platform/files/line_splitter.h"

namespace kova {

std::string_view TextLines::next() {
  if (atEnd()) return {};
  const auto* p = reinterpret_cast<const std::uint8_t*>(text_.data());
  const std::size_t start = pos_;
  std::size_t end = start + rule_.lineLength(p + start, text_.size() - start);
  pos_ = end;
  if (end < text_.size()) {
    ++pos_;
    if (rule_.ended(p[end]) == LineSplitter::EndAlso::LineFeedAfter) {
      // For "a\r\nb", pos_ goes from 2 to 3; otherwise the LF would begin the next line.
      if (pos_ < text_.size() && p[pos_] == '\n') ++pos_;
    } else if (end > start && p[end - 1] == '\r') {
      --end;
    }
  }
  return text_.substr(start, end - start);
}

}  // namespace kova
