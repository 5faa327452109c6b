/*
 * Hands out list nodes in sequence from fixed-size chunks.
 */
#include "store/user_record.h"

#include <new>

#include "platform/errors.h"

namespace kova {

ListPointer UserStore::newNode() {
  if (used_ == kChunk) {
    try {
      chunks_.push_back(std::make_unique<ListBit[]>(kChunk));
    } catch (const std::bad_alloc&) {
      throw RunError(203, "");
    }
    // The first chunk adds nothing, since used_ starts at kChunk with no chunk filled.
    if (chunks_.size() > 1) full_ += kChunk;
    used_ = 0;
  }
  return &chunks_.back()[used_++];
}

}  // namespace kova
