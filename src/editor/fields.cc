#include "editor/fields.h"

#include <cstring>

namespace kova {

void FieldText::assign(std::string_view s) const {
  std::size_t n = s.size() < capacity ? s.size() : capacity;
  if (n) std::memcpy(chars, s.data(), n);
  *len = static_cast<std::uint8_t>(n);
}

}  // namespace kova
