#include "import/answer_sets.h"

#include "answers/answer_file.h"
#include "store/user_fields.h"

namespace kova {

namespace {

// One answer set from its header line (in `info`) to its BBS block into `user`, every field
// assigned anew; `info` is left holding the set's last line.
void readanswerset(TextReader& usersinfo, Str255& info, usersrec& user) {
  char date[12];
  user.qcomplete = grabdate(info, date);
  user.Name = getname(info);
  // The eight labelled lines, known by their position alone; each value cut to its field.
  for (const UserField& f : kAnswerLineFields) {
    usersinfo.readLine(info);
    setFieldText(user, f, getinfo(info));
  }
  usersinfo.readLine(info);
  readbbsblock(usersinfo, info, user);
}

}  // namespace

AnswerSets::AnswerSets(TextReader& in, UserStore& s, ContentHash* hash, const MergeNote& before)
    : in_(in), s_(s), hash_(hash), taken_(before) {
  // One line of look-ahead: at the top of each turn `info_` holds the line that should start the
  // next answer set.
  in_.readLine(info_);
}

void AnswerSets::next(usersrec& user) {
  if (info_ == newrecord) {
    s_.countImported();
    in_.readLine(info_);
  }
  // Without its separator the line is taken as the header itself, and the user is not counted.
  user.index.set(s_.imported());
  readanswerset(in_, info_, user);
  lastWhole_ = in_.lastLineEnded();
  if (lastWhole_) {
    if (hash_) in_.hashConsumed();
    taken_.bytes = in_.consumed();
    taken_.count = s_.imported();
    ++taken_.sets;
  }
  in_.readLine(info_);
}

MergeNote AnswerSets::taken() const {
  MergeNote n = taken_;
  if (hash_) n.hash = hash_->digest();
  return n;
}

}  // namespace kova
