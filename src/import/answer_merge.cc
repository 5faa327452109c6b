// /MERGE. The note KOVA.MRG says how many bytes of NEWUSER2.1 the last /MAINT, /MERGE or /CONVERT
// took or wrote and their hash: where the file still begins with those bytes, only the answer sets
// after them are new. KOVA.DAT is read whole (the new file is the old one with the new users
// behind it) and replaced as the import replaces it.
#include "import/answer_merge.h"

#include <cerrno>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "answers/merge_note.h"
#include "app/console_util.h"
#include "import/answer_import.h"
#include "import/answer_sets.h"
#include "platform/errors.h"
#include "platform/files/files.h"
#include "platform/signals.h"
#include "store/twins.h"
#include "store/user_file.h"

namespace kova {

namespace {

std::string nameAndDate(const usersrec& u) {
  std::string key(u.Name.view());
  key += '\0';
  key += u.qcomplete.view();
  return key;
}

std::string counted(long n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

bool present(FileSystem& fs, std::string_view name) { return nameExists(fs, name); }

std::vector<usersrec> readUsers(FileSystem& fs) {
  RecordReader in(fs, "KOVA.DAT");
  // A cut-off last record stops the merge before anything changes, as it stops the editor's load.
  if (in.size() % kRecordSize) throw RunError(100, in.name());
  std::vector<usersrec> users(static_cast<std::size_t>(in.size() / kRecordSize));
  if (!users.empty()) in.read(users.data(), users.size() * kRecordSize);
  in.close();
  return users;
}

}  // namespace

std::vector<bool> alreadyThere(std::span<const usersrec> users, std::span<const usersrec> sets) {
  std::unordered_set<std::string> keys;
  keys.reserve(users.size());
  for (const usersrec& u : users) keys.insert(nameAndDate(u));
  std::vector<bool> there;
  there.reserve(sets.size());
  for (const usersrec& s : sets) there.push_back(keys.count(nameAndDate(s)) != 0);
  return there;
}

long twinsOfUsers(std::span<const usersrec> users, std::span<const usersrec> added) {
  // The keys of the few new users, looked up for each user of the file.
  std::unordered_map<std::string, std::vector<std::size_t>> byName, byPhone;
  for (std::size_t i = 0; i < added.size(); ++i) {
    if (std::string k = twinNameKey(added[i].Name.view()); !k.empty()) byName[k].push_back(i);
    if (std::string k = twinPhoneKey(added[i].Phone.view()); !k.empty()) byPhone[k].push_back(i);
  }
  std::vector<bool> twin(added.size(), false);
  auto mark = [&twin](const auto& map, const std::string& key) {
    if (key.empty()) return;
    if (auto it = map.find(key); it != map.end())
      for (std::size_t i : it->second) twin[i] = true;
  };
  for (const usersrec& u : users) {
    if (!byName.empty()) mark(byName, twinNameKey(u.Name.view()));
    if (!byPhone.empty()) mark(byPhone, twinPhoneKey(u.Phone.view()));
  }
  long n = 0;
  for (bool t : twin) n += t ? 1 : 0;
  return n;
}

void mergeanswers(App& app) {
  Console& crt = app.crt;
  UserStore& s = app.users;
  // With no users to keep, the merge is the import.
  if (!present(app.fs, "KOVA.DAT")) {
    readfromanswerfile(app);
    return;
  }

  TextReader answers(app.fs);
  if (int x = answers.open("newuser2.1")) error(x, answers.problem());  // nothing has been touched
  ContentHash hash;
  answers.hashInto(hash);
  const std::optional<MergeNote> note = readMergeNote(app.fs);
  bool noted = false;
  if (note && answers.skip(note->bytes)) {
    answers.hashConsumed();
    noted = hash.digest() == note->hash;
  }
  if (noted) {
    s.setImported(note->count);
  } else {
    crt.WriteLn(note ? "NEWUSER2.1 no longer begins with the answers of the last run (KOVA.MRG):"
                     : "No note of the last run (KOVA.MRG):");
    crt.WriteLn("an answer set is already in KOVA.DAT when a user has its Name and questionnaire date");
    answers.close();
    if (int x = answers.open("newuser2.1")) error(x, answers.problem());
    hash = ContentHash();
    answers.hashInto(hash);
    s.setImported(0);
  }

  const std::vector<usersrec> users = readUsers(app.fs);
  checkInterrupted();

  // Every whole answer set after the noted bytes; a last one the board is still writing, and
  // anything after it, waits for the next run.
  AnswerSets sets(answers, s, &hash, noted ? *note : MergeNote{});
  std::vector<usersrec> read;
  usersrec user{};
  while (sets.more()) {
    checkInterrupted();
    sets.next(user);
    if (!sets.lastWhole()) break;
    read.push_back(user);
  }
  answers.close();
  const MergeNote taken = sets.taken();

  std::vector<usersrec> added;
  long already = noted ? note->sets : 0;
  if (noted) {
    added = std::move(read);
  } else {
    const std::vector<bool> there = alreadyThere(users, read);
    for (std::size_t i = 0; i < read.size(); ++i) {
      if (there[i]) {
        ++already;
      } else {
        added.push_back(read[i]);
      }
    }
  }

  bool otherLinks = false;
  std::string noteLost;
  if (!added.empty()) {
    ReplacingWriter usersdata(app.fs, "kova.dat",
                              ReplaceOptions()
                                  .keepingBackupAs(std::string(kUserFileBackup))
                                  .cancelledBySignal()
                                  .sayingWhenNoBackup([&crt](const std::string& line) { crt.WriteLn(line); }));
    if (!users.empty()) usersdata.write(users.data(), users.size() * kRecordSize);
    usersdata.write(added.data(), added.size() * kRecordSize);
    // As for the import: no note rather than one that no longer describes KOVA.DAT.
    noteLost = removeMergeNote(app.fs);
    usersdata.commit();
    otherLinks = usersdata.oldHadOtherLinks();
  }
  if (noteLost.empty() && note != taken) noteLost = writeMergeNote(app.fs, taken);

  crt.WriteLn(counted(static_cast<long>(added.size()), "new user added", "new users added") + ", " +
              std::to_string(already) + " already in KOVA.DAT");
  if (const long twins = twinsOfUsers(users, added)) {
    crt.WriteLn(counted(twins, "of them has a twin", "of them have twins") +
                " in KOVA.DAT by name or phone (F5 in the list shows them together)");
  }
  if (!noteLost.empty()) crt.WriteLn(noteLost);
  if (otherLinks) crt.WriteLn("KOVA.DAT had other links; they keep the old contents");
  if (!added.empty()) reportLateSignal(crt, "KOVA.DAT was replaced");
}

}  // namespace kova
