// Fuzz target for /LOAD's reader: any bytes as CSV or JSON Lines (load_check.h).
#include <cstddef>
#include <cstdint>

#include "fuzz_app.h"
#include "load_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return kova::fuzz::verdict(kova::fuzz::checkLoad(kova::fuzz::asInput(data, size)));
}
