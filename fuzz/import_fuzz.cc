// Fuzz target for the answer-file import - arbitrary bytes as NEWUSER2.1 through /MAINT.
#include <cstddef>
#include <cstdint>

#include "fuzz_app.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kova::fuzz::enterPrivateDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return kova::fuzz::verdict(kova::fuzz::checkImport(kova::fuzz::asInput(data, size)));
}
