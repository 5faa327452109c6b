/*
 * Alternates painting and event handling; no paint follows the last event.
 */
#include "platform/terminal/screen_loop.h"

namespace kova {

void runScreen(Console& crt, Screen& screen) {
  do {
    screen.paint();
  } while (screen.handle(crt.nextEvent()));
}

}  // namespace kova
