// Moving through the user list and unlinking from it.
#include "store/user_list.h"

namespace kova {

void showfirstuser(UserStore& s) { s.current = s.head; }

void showlastuser(UserStore& s) {
  // Walks on from the current node; every caller is on the list, so it reaches the last one.
  while (s.current->next != nullptr) s.current = s.current->next;
}

void shownextuser(UserStore& s) {
  if (s.current->next != nullptr) {
    s.current = s.current->next;
  } else {
    showfirstuser(s);
  }
}

void showprevuser(UserStore& s) {
  if (s.current->prev != nullptr) {
    s.current = s.current->prev;
  } else {
    showlastuser(s);
  }
}

bool unlinkcurrent(UserStore& s) {
  if (s.current == s.head && s.head->next == nullptr) return false;
  if (s.current == s.head) {
    delfirst(s);
  } else if (s.current->next == nullptr) {
    dellast(s);
  } else {
    delmid(s);
  }
  return true;
}

// The unlinked node is kept, its own links as they were: nothing points to it any more.

void delfirst(UserStore& s) {
  if (s.current->next == nullptr) return;  // the first is also the last: the list would be empty
  s.head = s.current->next;
  s.head->prev = nullptr;
  s.current = s.head;
}

void delmid(UserStore& s) {
  ListPointer gone = s.current;
  gone->prev->next = gone->next;
  gone->next->prev = gone->prev;
  s.current = gone->next;
}

void dellast(UserStore& s) {
  s.current = s.current->prev;
  s.current->next = nullptr;
}

}  // namespace kova
