// Fuzz target for the record loader and saver - arbitrary bytes as KOVA.DAT, loaded and saved again.
#include <cstddef>
#include <cstdint>

#include "fuzz_app.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kova::fuzz::enterPrivateDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return kova::fuzz::verdict(kova::fuzz::checkLoadSave(kova::fuzz::asInput(data, size)));
}
