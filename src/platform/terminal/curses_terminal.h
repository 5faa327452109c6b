// The real terminal back end: ncursesw presents the text screen, raw input becomes DOS key bytes.
#pragma once

#include <memory>

#include "platform/terminal/terminal.h"

namespace kova {

std::unique_ptr<Terminal> makeCursesTerminal();

}  // namespace kova
