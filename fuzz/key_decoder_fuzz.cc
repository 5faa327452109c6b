// Fuzz target for the terminal key decoder - arbitrary input bytes, split and timed out arbitrarily.
#include <cstddef>
#include <cstdint>

#include "fuzz_app.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kova::fuzz::enterPrivateDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return kova::fuzz::verdict(kova::fuzz::checkKeyDecoder(kova::fuzz::asInput(data, size)));
}
