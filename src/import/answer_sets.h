// The import's reading of NEWUSER2.1, one answer set at a time: what /MAINT and /MERGE share, so
// that a merged user is built exactly as the import builds him.
#pragma once

#include <cstdint>

#include "answers/merge_note.h"
#include "platform/bstring.h"
#include "platform/files/files.h"
#include "store/user_store.h"

namespace kova {

class AnswerSets {
 public:
  // `in` is open at the start of the text, or skipped to the end of what an earlier run took
  // (`before`); the store's import count is the running count there. `hash`, where given, is the
  // one `in` hashes into (TextReader::hashInto), holding the bytes before. Reads the first line.
  AnswerSets(TextReader& in, UserStore& s, ContentHash* hash = nullptr, const MergeNote& before = {});

  // Whether the text holds another answer set (or what the import takes for one).
  bool more() { return !(in_.eof() && info_.empty()); }
  // Reads it into `user`, every field assigned anew, the index the one the import gives it.
  void next(usersrec& user);
  // Whether the set read last is whole: its last line has its line end. The board may still be
  // writing a set that is not.
  bool lastWhole() const { return lastWhole_; }
  // The text up to the end of the last whole answer set read, as a note keeps it.
  MergeNote taken() const;

 private:
  TextReader& in_;
  UserStore& s_;
  ContentHash* hash_ = nullptr;
  Str255 info_;  // the line that should start the next answer set
  bool lastWhole_ = false;
  MergeNote taken_;
};

}  // namespace kova
