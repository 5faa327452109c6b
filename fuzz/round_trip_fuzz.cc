// Fuzz target for the round trip: users such as the editor makes, exported with /CONVERT and
// imported again with /MAINT, must come back field for field (round_trip_check.h).
#include <cstddef>
#include <cstdint>

#include "round_trip_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return kova::fuzz::verdict(kova::fuzz::checkRoundTrip(kova::fuzz::asInput(data, size)));
}
