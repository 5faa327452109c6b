/*
 * Finds, words and writes copies of the user list under a fixed series of rescue names. At start,
 * takenRescueNames lists the entries in order, rescueCopies splits them by owner and rescueNotice
 * fits the result to the status line. When a session is cut off, keepUnsavedEdits has
 * writeRescueCopy try the current directory, then the home directory, and rescueReport words the
 * outcome. Failures on that path travel as text in RescueAttempt, because both functions are
 * noexcept.
 */
#include "editor/rescue.h"

#include <algorithm>

#include "editor/frame.h"
#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/files/files.h"
#include "platform/files/path_walk.h"

namespace kova {

namespace {

// Which rescue name a directory entry is (its number), or -1.
int rescueNumber(const std::string& entry) {
  const std::string u = upperAscii(entry);
  for (int n = 0; n < kRescueNames; ++n)
    if (u == rescueName(n)) return n;
  return -1;
}

std::string inDirectory(const std::string& dir, const std::string& name) {
  // The current directory gives the bare name, so reports say KOVA.SAV; "/tmp" gives
  // "/tmp/KOVA.SAV", and a trailing slash is not doubled.
  if (dir.empty() || dir == ".") return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

const std::string kNoFreeName = "no free rescue name (" + rescueName(0) + " to " + rescueName(kRescueNames - 1) + ")";

std::string describeStop(const RunError& e) {
  std::string s = errorMeaning(e.code());
  s.append(" (");
  s.append(std::to_string(e.code()));
  s.push_back(')');
  return s;
}

// Whether two paths name one directory.
bool sameDirectory(FileSystem& fs, const std::string& a, const std::string& b) {
  FileInfo x, y;
  // Device and inode are compared because one directory can be reached by different paths. A stat
  // that fails counts as "different", so the home directory is still tried.
  return fs.stat(a, x) == 0 && fs.stat(b, y) == 0 && x.device == y.device && x.inode == y.inode;
}

}  // namespace

std::vector<std::string> takenRescueNames(FileSystem& fs, const std::string& dir) {
  std::vector<std::string> entries;
  // A directory that cannot be listed looks like one with no names taken; writeRescueCopy then
  // depends on mustBeNew to keep an existing file.
  if (fs.listDirectory(dir, entries) != 0) return {};
  std::vector<std::pair<int, std::string>> found;
  for (const std::string& e : entries) {
    int n = rescueNumber(e);
    if (n >= 0) found.emplace_back(n, e);
  }
  // Sorting by number first puts KOVA.SA2 before KOVA.SA10, which a plain text sort would reverse;
  // spellings of one name end up side by side.
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (auto& f : found) names.push_back(std::move(f.second));
  return names;
}

int takenRescueNameCount(FileSystem& fs, const std::string& dir) {
  std::vector<int> numbers;
  for (const std::string& name : takenRescueNames(fs, dir)) numbers.push_back(rescueNumber(name));
  // std::unique drops only neighbouring duplicates, so this needs the order takenRescueNames
  // gives: KOVA.SAV and kova.sav yield 0, 0 and count once.
  return static_cast<int>(std::unique(numbers.begin(), numbers.end()) - numbers.begin());  // sorted already
}

std::vector<std::string> rescueCopies(FileSystem& fs, std::vector<std::string>* others) {
  std::vector<std::string> copies;
  DirectoryHandle here;
  std::string why;
  if (walkToDirectory(fs, ".", here, why) != 0) return copies;
  Place dat;
  // Without a KOVA.DAT to take an owner from, only files of this account are offered.
  const bool haveDat = walkPath(fs, "KOVA.DAT", WalkRules{}, dat, why) == 0 && dat.entry.has_value();
  for (std::string& name : takenRescueNames(fs)) {
    FileInfo info;
    // An entry that vanished since the listing, or is no regular file, goes into neither list,
    // though it still counts as a taken name.
    if (fs.statAt(here.fd(), name, info) != 0 || info.kind != FileInfo::Kind::Regular) continue;
    if (info.uid == fs.userId() || (haveDat && info.uid == dat.entry->uid)) {
      copies.push_back(std::move(name));
    } else if (others != nullptr) {
      others->push_back(name + " of " + accountOf(fs, info.uid));
    }
  }
  return copies;
}

std::string rescueNotice(const std::vector<std::string>& names, int taken, const std::vector<std::string>& others) {
  if (taken >= kRescueNamesLow) {
    // The names running out matter more than which copies there are: the count, the first and
    // the last, and how many names are left.
    const int left = std::max(0, kRescueNames - taken);
    const std::string few = left == 0 ? "no rescue name left"
                            : left == 1 ? "only 1 rescue name left"
                                        : "only " + std::to_string(left) + " rescue names left";
    if (names.empty()) return "Rescue names taken by other files: " + few;
    std::string held = names.size() == 1 ? names[0] + " holds unsaved edits"
                                         : std::to_string(names.size()) + " files " + names.front() + " to " +
                                               names.back() + " hold unsaved edits";
    return held + "; " + few;
  }
  if (names.empty() && !others.empty()) {
    const std::string one = others[0] + " left alone, not offered";
    // An account name too long for the status line falls back to the sentence without it.
    if (others.size() == 1 && one.size() <= kStatusRoom) return one;
    if (others.size() == 1) return "A rescue copy of another account left alone, not offered";
    return std::to_string(others.size()) + " rescue copies of other accounts left alone, not offered";
  }
  if (names.empty()) return {};
  if (names.size() == 1) return names[0] + " holds unsaved edits - rename it to KOVA.DAT to use them";
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  const std::string tail = " hold unsaved edits - rename one to KOVA.DAT";
  // With room for 78 characters, three names make 31 + 44 = 75 and fit in full; KOVA.SAV to
  // KOVA.SA3 make 41 + 44 = 85 and go on to the shorter form, 23 + 44 = 67.
  if (list.size() + tail.size() <= kStatusRoom) return list + tail;
  // Shorter: the first name whole, then only the others' extensions (KOVA.SAV .SA1 .SA2).
  std::string brief = names[0];
  for (std::size_t i = 1; i < names.size(); ++i) {
    brief += ' ';
    // Each name must contain a dot: without one, find returns npos and substr throws.
    brief += names[i].substr(names[i].find('.'));
  }
  if (brief.size() + tail.size() <= kStatusRoom) return brief + tail;
  return std::to_string(names.size()) + " files " + names.front() + " to " + names.back() + tail;
}

RescueAttempt writeRescueCopy(FileSystem& fs, const UserStore& s, const std::string& dir) noexcept {
  RescueAttempt attempt;
  try {
    const std::string where = dir.empty() ? std::string(".") : dir;
    std::vector<std::string> taken = takenRescueNames(fs, where);
    for (std::string& t : taken) t = upperAscii(t);
    for (int n = 0; n < kRescueNames; ++n) {
      const std::string name = rescueName(n);
      // The names in taken were put in upper case above, so a file kova.sav also blocks KOVA.SAV.
      if (std::find(taken.begin(), taken.end(), name) != taken.end()) continue;
      const std::string path = inDirectory(dir, name);
      try {
        ReplacingWriter w(fs, path, ReplaceOptions().mustBeNew().takingAttributesOf("KOVA.DAT"));
        for (ListPointer p = s.first(); p != nullptr; p = p->next()) w.write(&p->user, sizeof p->user);
        w.commit();
        // Set only after commit returns, so a copy that failed partway is not reported as written.
        attempt.written = path;
        return attempt;
      } catch (const RunError& e) {
        // The name was taken meanwhile (the rename never replaces): the next one. Anything else
        // (a full disk, a directory that may not be written) fails the same under every name.
        std::vector<std::string> now = takenRescueNames(fs, where);
        // A name that has appeared since the first listing sends the loop on to the next number;
        // if it is still absent, the error had another cause and ends the attempt.
        bool appeared = std::any_of(now.begin(), now.end(), [&](const std::string& x) { return upperAscii(x) == name; });
        if (!appeared) {
          attempt.problem = describeStop(e);
          return attempt;
        }
      }
    }
    attempt.problem = kNoFreeName;
  } catch (const RunError& e) {
    attempt.problem = describeStop(e);
  } catch (...) {
    attempt.problem = errorMeaning(203);
  }
  return attempt;
}

RescueOutcome keepUnsavedEdits(FileSystem& fs, const UserStore& s, const std::string& home) noexcept {
  RescueOutcome out;
  out.here = writeRescueCopy(fs, s);
  if (!out.here.written.empty() || home.empty()) return out;
  try {
    if (sameDirectory(fs, ".", home)) return out;  // it would fail there the same way
    // Set only once the home directory is really going to be tried: rescueReport takes a non-empty
    // home to mean that atHome holds a result.
    out.home = home;
  } catch (...) {
    return out;
  }
  out.atHome = writeRescueCopy(fs, s, home);
  return out;
}

std::vector<std::string> rescueReport(const RescueOutcome& o) {
  if (!o.here.written.empty())
    return {"The unsaved edits are in " + o.here.written + " - rename it to KOVA.DAT to use them"};
  if (!o.atHome.written.empty())
    return {"No rescue copy here: " + o.here.problem,
            "The unsaved edits are in " + o.atHome.written + " - move it to KOVA.DAT to use them"};
  std::vector<std::string> lines{"The unsaved edits could not be kept: " + o.here.problem};
  if (!o.home.empty()) lines.push_back("Nor in " + o.home + ": " + o.atHome.problem);
  return lines;
}

}  // namespace kova
