// Fuzz target for the record screen's key loop on a small list - arbitrary key bytes, then Escapes and n until it ends.
#include <cstddef>
#include <cstdint>

#include "fuzz_app.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kova::fuzz::enterPrivateDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return kova::fuzz::verdict(kova::fuzz::checkRecordScreen(kova::fuzz::asInput(data, size)));
}
