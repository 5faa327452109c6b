// The questions and messages around loading, saving, deleting and sorting.
#include "editor/user_actions.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/editor.h"
#include "editor/hint_line.h"
#include "app/console_util.h"
#include "platform/errors.h"
#include "platform/terminal/screen_loop.h"
#include "platform/files/files.h"
#include "store/twins.h"
#include "store/user_file.h"
#include "store/user_history.h"
#include "store/user_store.h"
#include "store/user_sort.h"

namespace kova {

namespace {

// A Y/N question on the screen loop: the question is on the screen already; the answer is the
// byte the first key gives.
class AnswerQuestion final : public Screen {
 public:
  explicit AnswerQuestion(Console& crt) : crt_(crt) {}
  void paint() override {}
  bool handle(const InputEvent& e) override {
    if (e.kind == InputEvent::Mouse) return true;
    answer_ = crt_.byteOf(e);
    return false;
  }
  int answer() const { return answer_; }

 private:
  Console& crt_;
  int answer_ = 0;
};

}  // namespace

int readAnswerKey(Console& crt) {
  AnswerQuestion q(crt);
  runScreen(crt, q);
  return q.answer();
}

SaveProgress::SaveProgress(Console& crt) : crt_(crt) { crt_.GotoXY(1, 25); }

void SaveProgress::step(long count) { working(crt_, "Saving User Information", count); }

void SortProgress::step(long count) {
  crt_.GotoXY(1, 25);
  working(crt_, kSortProgress, count);
  last_ = count;
  stepped_ = true;
}

void SortProgress::left(App& app) const {
  if (!stepped_) return;
  std::string line(kSortProgress);
  line += "...";
  line += progressSpinner(last_);
  statusProgress(app, line, app.crt.textAttr());
}

void assigndatatolist(App& app) {
  try {
    assigndatatolist(app.users, app.fs);
  } catch (const UserFileReadError& e) {
    // Reported before anything is shown; the records read before it are never edited.
    std::vector<std::string> advice;
    if (e.code() == 100) {
      // The report's own advice rebuilds KOVA.DAT from the answers and loses every edit since
      // the last export: the operator hears of the copy that may still hold them first.
      if (fileIdentity(app.fs, kUserFileBackup)) advice.emplace_back("KOVA.BAK holds KOVA.DAT as it was before its last replace");
      advice.emplace_back("KOVA /MAINT rebuilds KOVA.DAT from NEWUSER2.1 and loses the edits not exported since");
    }
    error(e.code(), e.cause(), std::move(advice));
  }
}

SaveResult saveuserdata(App& app, bool autoSave) {
  Console& crt = app.crt;
  if (!autoSave) {
    // The status line as it stood, for going back to the editor as it was.
    const StatusLine before = app.status;
    statusQuestion(app, "Save User Data (Y/N)? ");
    crt.discardTypeahead();  // an answer typed before the question was seen is no answer
    // With unsaved changes only N leaves without them: any other key (the letter behind the
    // Escape of a slow Alt-S, a mistyped one, an extended key's two bytes) leaves the question
    // waiting. With nothing to lose, any key but Y and Escape leaves.
    const bool changes = app.users.modified();
    int answer = readAnswerKey(crt);
    while (changes && answer != 'Y' && answer != 'y' && answer != 'N' && answer != 'n' && answer != 27) {
      if (answer == 0) readAnswerKey(crt);  // the scan code after the zero byte is the same key
      answer = readAnswerKey(crt);
    }
    if (answer == 27) {
      restoreStatus(app, before);
      return SaveResult::Back;
    }
    if (answer != 'Y' && answer != 'y') {
      // What stays in sight once the terminal is back is that the edits are gone, not the last
      // status of the session ("Found 'x'", a failed save).
      if (changes) crt.setExitLine("Changes not saved");
      return SaveResult::Declined;
    }
  }

  // Another program may have replaced or changed KOVA.DAT since it was loaded or last saved:
  // writing over that is the operator's decision.
  if (userfilechanged(app.users, app.fs)) {
    statusQuestion(app, "KOVA.DAT changed since it was loaded - overwrite (Y/N)? ");
    crt.discardTypeahead();
    int answer = readAnswerKey(crt);
    if (answer != 'Y' && answer != 'y') {
      statusbar(app, "Not saved - edits kept");
      return SaveResult::Failed;
    }
  }

  long count = 0;
  bool otherLinks = false;
  std::string backupLost;
  try {
    SaveProgress progress(crt);
    count = writeuserdata(app.users, progress, app.fs, &otherLinks, &backupLost);
  } catch (const RunError& e) {
    // The old KOVA.DAT is as it was and the list holds every edit: the operator can make room
    // and save again, or leave.
    statusbar(app, "Save failed: " + std::string(errorMeaning(e.code())) + " (" + IntToStr(e.code()) +
                       ") - edits kept");
    return SaveResult::Failed;
  }
  std::string saved = IntToStr(count) + " users saved to disk";
  if (otherLinks) {
    // The other names of the old file still show the old records: the operator must know that.
    // Both texts fit the status line for up to 9999 users; beyond that the notice alone stands.
    constexpr std::string_view kLinks = "KOVA.DAT had other links; they keep the old contents";
    saved = saved.size() + 2 + kLinks.size() <= kStatusRoom ? saved + "; " + std::string(kLinks) : std::string(kLinks);
  }
  if (!backupLost.empty()) {
    // The replaced file is kept nowhere: that notice comes before all else, in the shorter form
    // where the whole line does not fit.
    constexpr std::string_view kLong = "; the replaced KOVA.DAT is not kept", kShort = "; old KOVA.DAT not kept";
    if (backupLost.size() > 78 && backupLost.size() >= kLong.size() &&
        backupLost.compare(backupLost.size() - kLong.size(), kLong.size(), kLong) == 0)
      backupLost.replace(backupLost.size() - kLong.size(), kLong.size(), kShort);
    saved = backupLost.substr(0, 78);
  }
  statusbar(app, saved);
  notesave(app);
  return SaveResult::Saved;
}

bool saveandshowfirst(App& app) {
  if (saveuserdata(app, true) != SaveResult::Saved) return false;
  app.crt.ClrScr();
  statusCleared(app);
  app.users.toFirst();
  return true;
}

void deleteuser(App& app) {
  Console& crt = app.crt;
  UserStore& s = app.users;
  if (s.count() == 1) {
    statusbar(app, "Cannot delete the only user");
    return;
  }
  crt.GotoXY(5, 23);
  crt.Write("Delete ");
  crt.Write(s.current()->user.Name.view());
  crt.Write(" (Y/N)? ");
  if (!readDeleteAnswer(crt)) return;
  ListPointer gone = s.current(), prev = gone->prev(), next = gone->next();
  if (s.unlinkCurrent()) {
    keepchange(app, deletechange(gone, prev, next, "delete of " + gone->user.Name.str()));
    statusbar(app, deletedMessage(gone->user.Name.view()));
  }
}

bool readDeleteAnswer(Console& crt) {
  // Typing "Sydney" on the record screen must not delete the user: a plain S asks, and the y
  // that follows it a moment later is no answer. Keys typed before the question and within the
  // guard's time after it are thrown away.
  crt.discardTypeahead();
  crt.holdKeys(kDeleteGuardMs);
  const int ch = readAnswerKey(crt);
  return ch == 'Y' || ch == 'y';
}

std::string deletedMessage(std::string_view name) {
  constexpr std::string_view kHead = "Deleted ", kTail = " - Ctrl-Z brings it back";
  // The name is cut so that the way back always shows.
  const std::size_t room = kStatusRoom - kHead.size() - kTail.size();
  return std::string(kHead).append(name.substr(0, room)).append(kTail);
}

std::string deletedMessage(long count) {
  return "Deleted " + std::to_string(count) + " users - Ctrl-Z brings them back";
}

void deletemarked(App& app, UserMarks& marks, long hidden) {
  Console& crt = app.crt;
  UserStore& s = app.users;
  const long n = marks.count();
  if (n >= s.count()) {
    // The editor always keeps one user to show.
    statusbar(app, "Cannot delete every user");
    return;
  }
  const std::string users = IntToStr(n) + (n == 1 ? " user" : " users");
  crt.GotoXY(5, 23);
  crt.Write("Delete " + IntToStr(n) + (n == 1 ? " marked user" : " marked users"));
  if (hidden > 0) crt.Write(", " + IntToStr(hidden) + " not shown");
  crt.Write(" (Y/N)? ");
  if (!readDeleteAnswer(crt)) return;
  ListPointer current = s.current();
  std::vector<std::uint32_t> gone = marks.numbers(), after;
  const std::string one = n == 1 ? s.nodeOf(gone.front())->user.Name.str() : std::string();
  s.unlinkNodes(gone, after);
  marks.clear();
  keepchange(app, deletemanychange(std::move(gone), std::move(after), current, "delete of " + users));
  statusbar(app, n == 1 ? deletedMessage(one) : deletedMessage(n));
}

void sortusers(App& app) {
  UserStore& s = app.users;
  ListPointer current = s.current();
  std::vector<std::uint32_t> before;
  SortProgress progress(app.crt);
  // A sort that moved nobody is no change: undo has nothing to put back.
  const bool moved = sortusers(s, progress, &before);
  progress.left(app);  // no message follows the progress line: it stays in sight
  if (moved) keepchange(app, orderchange(std::move(before), current, "sort by surname"));
  notesort(app, "surname");
}

void mergetwins(App& app, ListPointer selected, ListPointer other) {
  Console& crt = app.crt;
  UserStore& s = app.users;
  const std::string pair = selected->user.Name.str() + " and " + other->user.Name.str();
  crt.GotoXY(5, 23);
  crt.Write("Merge " + pair + " (Y/N)? ");
  if (!readDeleteAnswer(crt)) return;
  const bool first = staysOfTwins(selected->user, other->user);
  ListPointer stays = first ? selected : other, gone = first ? other : selected;
  const usersrec before = stays->user;
  mergeTwin(stays->user, gone->user);
  s.makeCurrent(stays);
  const std::uint32_t goneNumber = gone->number();
  std::vector<std::uint32_t> after;
  s.unlinkNodes(std::span<const std::uint32_t>(&goneNumber, 1), after);
  keepchange(app, mergechange(stays, before, goneNumber, after.front(), "merge of " + pair));
  statusbar(app, "Merged into " + stays->user.Name.str() + " - Ctrl-Z takes it back");
}

std::string_view sortname(SortColumn column) {
  switch (column) {
    case SortColumn::Date: return "date";
    case SortColumn::Suburb: return "suburb";
    case SortColumn::Alias: return "alias";
    case SortColumn::Phone: return "phone";
    case SortColumn::Name: return "surname";
  }
  return "";
}

void sortlist(App& app, SortColumn column) {
  UserStore& s = app.users;
  ListPointer current = s.current();
  std::vector<std::uint32_t> before;
  const std::string name(sortname(column));
  if (sortusersby(s, column, &before)) keepchange(app, orderchange(std::move(before), current, "sort by " + name));
  notesort(app, name);
}

void keepchange(App& app, ListChange c) {
  const long dropped = app.users.changesDropped();
  app.users.keep(std::move(c));
  // The first time the history runs out of room the operator hears of it; after that, the
  // oldest steps go quietly.
  if (dropped == 0 && app.users.changesDropped() > 0) statusbar(app, "Oldest undo steps dropped");
}

void keeprecordchange(App& app, const usersrec& before, std::string_view what) {
  ListPointer node = app.users.current();
  if (std::memcmp(&node->user, &before, sizeof before) == 0) return;
  keepchange(app, recordchange(node, before, std::string(what)));
}

const ListChange* undouser(App& app) {
  const ListChange* c = app.users.undo();
  statusbar(app, c != nullptr ? "Undone: " + c->what : std::string("Nothing to undo"));
  return c;
}

const ListChange* redouser(App& app) {
  const ListChange* c = app.users.redo();
  statusbar(app, c != nullptr ? "Redone: " + c->what : std::string("Nothing to redo"));
  return c;
}

}  // namespace kova
