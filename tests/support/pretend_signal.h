// Tests: a termination signal pretended to have arrived, as the handler records one (0 clears it
// again), so that the places that look for signals can be tried without sending one.
#pragma once

#include "platform/signals.h"

namespace kova {

inline void raiseForTest(int sig) { detail::gSignal = sig; }

}  // namespace kova
