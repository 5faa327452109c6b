// Fuzz target for the line editor - arbitrary key bytes against arbitrary starting values, l from 0 to 255.
#include <cstddef>
#include <cstdint>

#include "fuzz_app.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kova::fuzz::enterPrivateDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return kova::fuzz::verdict(kova::fuzz::checkLineEditor(kova::fuzz::asInput(data, size)));
}
