#include "editor/rescue.h"

#include <sys/stat.h>

#include "platform/files.h"

namespace kova {

void writeRescueCopy(const UserStore& s) noexcept {
  try {
    ReplacingWriter w(kRescueFile);
    for (ListPointer p = s.head; p != nullptr; p = p->next) w.write(&p->user, sizeof p->user);
    w.commit();
  } catch (...) {
  }
}

bool rescueCopyExists() {
  struct stat st {};
  return ::lstat(resolveName(kRescueFile).c_str(), &st) == 0;
}

}  // namespace kova
