// /CHECK: each file read whole into memory, looked over, and reported line by line. Nothing is
// written, renamed or created: not even the lock file, whose shared lock is taken only where one
// is there (see the shell).
#include "check/file_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <span>

#include "answers/answer_file.h"
#include "platform/errors.h"
#include "platform/files/files.h"
#include "platform/files/line_splitter.h"
#include "platform/signals.h"
#include "store/twins.h"
#include "store/user_fields.h"

namespace kova {

namespace {

// A user or a value as a finding line shows it: at most 40 characters. The console shows control
// bytes and code page 437 on the terminal the way it shows every line.
std::string shown(std::string_view s) { return std::string(s.substr(0, 40)); }

std::string plural(long n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// "1, 2 and 3"; past ten, the first ten and how many more. `total` counts items not given too.
std::string listed(const std::vector<std::string>& items, std::size_t total = 0) {
  total = std::max(total, items.size());
  std::string s;
  const std::size_t shownCount = std::min(items.size(), kUsersNamed);
  for (std::size_t i = 0; i < shownCount; ++i) {
    if (i > 0) s += (i + 1 == shownCount && total <= kUsersNamed) ? " and " : ", ";
    s += items[i];
  }
  if (total > kUsersNamed) s += " and " + std::to_string(total - kUsersNamed) + " more";
  return s;
}

// ---------------------------------------------------------------- KOVA.DAT

std::string userLabel(long position, const usersrec& u) {
  return "user " + std::to_string(position) + " (" + shown(u.Name.view()) + ")";
}

}  // namespace

CheckReport checkUserFile(std::string_view bytes) {
  std::vector<usersrec> users(bytes.size() / kRecordSize);
  if (!users.empty()) std::memcpy(users.data(), bytes.data(), users.size() * kRecordSize);
  return checkUsers(users, bytes.size() % kRecordSize);
}

UserFileCheck::UserFileCheck() : uses_(65536, 0), firstUse_(65536, 0), sharing_(65536) {}

void UserFileCheck::add(std::span<const usersrec> users) {
  const std::string file = "KOVA.DAT: ";
  for (const usersrec& u : users) {
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&u);
    const long position = ++items_;
    const bool board = hasBoard(u);
    for (const UserField& f : kUserFields) {
      if (!f.isText()) continue;
      const std::uint8_t len = raw[f.at];
      if (len > f.capacity) {
        findings_.push_back(file + userLabel(position, u) + ": " + std::string(f.answer) + " has the length " +
                            std::to_string(len) + ", over its " + std::to_string(f.capacity) + " characters");
      }
      // Not written, so nothing of it can go wrong (a board's name of "none" holds no line end).
      if (f.board && !board) continue;
      const std::size_t n = std::min<std::size_t>(len, f.capacity);
      const auto* v = raw + f.at + 1;
      if (std::any_of(v, v + n, [](std::uint8_t c) { return c == 13 || c == 10 || c == 26; })) {
        findings_.push_back(file + userLabel(position, u) + ": " + std::string(f.answer) +
                            " holds a line end or Ctrl-Z, which /CONVERT writes as a blank");
      }
    }
    if (u.KestroBBS > 1) {
      findings_.push_back(file + userLabel(position, u) + ": the Kestro flag is the byte " +
                          std::to_string(u.KestroBBS) + ", not 0 or 1");
    }
    // Index values used more than once: each value's users up to what the finding names, and
    // their count, whatever the number of users.
    const auto v = static_cast<std::uint16_t>(u.index.get());
    if (uses_[v]++ == 0) firstUse_[v] = static_cast<std::uint64_t>(position);
    if (sharing_[v].size() <= kUsersNamed) sharing_[v].push_back("user " + std::to_string(position));
  }
}

CheckReport UserFileCheck::finish(const Twins& twins, const std::function<const usersrec&(std::uint32_t)>& at,
                                  std::size_t cutOff) {
  CheckReport r;
  r.items = items_;
  r.findings = std::move(findings_);
  const std::string file = "KOVA.DAT: ";
  for (std::size_t g = 0; g < twins.groups(); ++g) {
    std::vector<std::string> who;
    unsigned shares = 0;
    for (const Twin& t : twins.group(g)) {
      who.push_back(userLabel(static_cast<long>(t.user + 1), at(static_cast<std::uint32_t>(t.user))));
      shares |= static_cast<unsigned>(t.shares);
    }
    const char* by = shares == 3 ? "name and phone" : shares == 1 ? "name" : "phone";
    r.findings.push_back(file + "twins by " + by + ": " + listed(who));
  }
  // In the order of their first use.
  std::vector<std::uint16_t> order;
  for (std::size_t v = 0; v < uses_.size(); ++v)
    if (uses_[v] > 1) order.push_back(static_cast<std::uint16_t>(v));
  std::sort(order.begin(), order.end(), [this](std::uint16_t a, std::uint16_t b) { return firstUse_[a] < firstUse_[b]; });
  for (std::uint16_t v : order) {
    r.findings.push_back(file + "index " + std::to_string(static_cast<std::int16_t>(v)) + " is used by " +
                         listed(sharing_[v], static_cast<std::size_t>(uses_[v])));
  }
  if (cutOff) {
    r.findings.push_back(file + "the last record is cut off: " + std::to_string(cutOff) + " bytes of " +
                         std::to_string(kRecordSize) + " (the editor and /CONVERT stop there)");
  }
  return r;
}

CheckReport checkUsers(std::span<const usersrec> users, std::size_t cutOff) {
  UserFileCheck check;
  check.add(users);
  return check.finish(findTwins(users), [users](std::uint32_t u) -> const usersrec& { return users[u]; }, cutOff);
}

// ---------------------------------------------------------------- NEWUSER2.1

namespace {

// The text split into lines as the import splits it (line_splitter.h), with a count of each kind
// of line end for the findings about them. Each line keeps its whole length; the import keeps its
// first 255 bytes.
class AnswerLines {
 public:
  explicit AnswerLines(std::string_view bytes) : lines_(bytes) {
    const std::string_view text = lines_.text();
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r') {
        if (i + 1 < text.size() && text[i + 1] == '\n') {
          ++crlf_;
          ++i;
        } else {
          ++cr_;
        }
      } else if (text[i] == '\n') {
        ++lf_;
      }
    }
  }

  bool atEnd() const { return lines_.atEnd(); }
  long number() const { return number_; }  // of the line last taken, from 1
  std::size_t crlf() const { return crlf_; }
  std::size_t lf() const { return lf_; }
  std::size_t cr() const { return cr_; }

  // The next line, empty past the end (as the import reads it).
  std::string_view next() {
    ++number_;
    return lines_.next();
  }

 private:
  TextLines lines_;
  long number_ = 0;
  std::size_t crlf_ = 0, lf_ = 0, cr_ = 0;
};

// Whether the line's label (the text before its first colon, a "+" in front aside) is `label`,
// letter case aside. The import never looks at labels; the check uses them to see where a line is
// missing or one too many.
bool labelled(std::string_view line, std::string_view label) {
  if (!line.empty() && line[0] == '+') line.remove_prefix(1);
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon != label.size()) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    auto a = static_cast<unsigned char>(line[i]), b = static_cast<unsigned char>(label[i]);
    if (a >= 'a' && a <= 'z') a = static_cast<unsigned char>(a - 32);
    if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 32);
    if (a != b) return false;
  }
  return true;
}

// Built by appending: GCC 12 warns falsely (-Wrestrict) about "literal" + std::string&& at -O3.
std::string quotedLine(std::string_view line) {
  std::string s = "\"";
  s += shown(line);
  s += line.size() > 40 ? "...\"" : "\"";
  return s;
}

}  // namespace

CheckReport checkAnswerFile(std::string_view bytes) {
  CheckReport r;
  const std::string file = "NEWUSER2.1: ";
  AnswerLines in(bytes);

  if (in.lf() > 0 && in.crlf() == 0 && in.cr() == 0) {
    r.findings.push_back(file + "lines end with LF alone, not CR LF (the import reads them; the board writes CR LF)");
  } else if ((in.crlf() > 0) + (in.lf() > 0) + (in.cr() > 0) > 1) {
    r.findings.push_back(file + "mixed line ends: " + std::to_string(in.crlf()) + " CR LF, " + std::to_string(in.lf()) +
                         " LF alone, " + std::to_string(in.cr()) + " CR alone (the import goes by the first)");
  }

  // `line` is always the line taken last. Lines too long for the import are reported as they are
  // taken, each once.
  std::string_view line;
  auto take = [&] {
    line = in.next();
    if (line.size() > 255) {
      r.findings.push_back(file + "line " + std::to_string(in.number()) + " is " + std::to_string(line.size()) +
                           " characters long; the import keeps the first 255");
    }
  };
  auto lastLine = [&] { return in.atEnd() && line.empty(); };

  take();
  while (!lastLine()) {
    const long set = ++r.items;
    const long startLine = in.number();
    std::string where = file + "answer set " + std::to_string(set) + " (line " + std::to_string(startLine) + ")";
    bool inStepAtStart = true;
    if (line == newrecord) {
      take();
    } else {
      inStepAtStart = false;
      r.findings.push_back(where + " does not start with the separator " + std::string(newrecord) + " but with " +
                           quotedLine(line));
    }
    // The line just taken where `wanted` was expected: the set is out of step from here.
    bool inStep = true;
    auto lost = [&](const std::string& wanted) {
      r.findings.push_back(where + " is out of step at line " + std::to_string(in.number()) + ": " +
                           (line == newrecord ? std::string("the separator") : quotedLine(line)) + " where " + wanted +
                           " was expected");
      inStep = false;
    };
    // A labelled line: its label where the position wants it, its value within the field.
    auto labelledLine = [&](const UserField& want) {
      const std::string label(want.answer);
      if (line == newrecord || !labelled(line, want.answer)) return lost(std::string("\"") + label + ":\"");
      const std::size_t n = getinfo(Str255(line.substr(0, 255))).size();
      if (n > want.capacity) {
        r.findings.push_back(where + ", line " + std::to_string(in.number()) + ": " + label + " is " +
                             std::to_string(n) + " characters; the import keeps " + std::to_string(want.capacity));
      }
    };

    if (line.substr(0, 4) != "*** " && !inStepAtStart) {
      inStep = false;  // said already: no separator, and no header either
    } else if (line.substr(0, 4) != "*** ") {
      lost("the header line (*** name completed questionnaire on date ***)");
    } else {
      const Str255 header(line.substr(0, 255));
      where = file + "answer set " + std::to_string(set) + " (" + shown(getname(header)) + ", line " +
              std::to_string(startLine) + ")";
      if (getname(header).size() > 40) {
        r.findings.push_back(where + ": the name is " + std::to_string(getname(header).size()) +
                             " characters; the import keeps 40");
      }
    }
    for (std::size_t i = 0; inStep && i < kAnswerLineFields.size(); ++i) {
      take();
      labelledLine(kAnswerLineFields[i]);
    }
    if (inStep) {
      take();
      if (bbsform(Str255(line.substr(0, 255))) == BbsForm::NoBbs && labelled(line, "BBS")) {
        // the one line of a caller without a board
      } else if (line == newrecord || !labelled(line, "BBS Name")) {
        lost("the BBS block (\"BBS Name:\" or \"BBS: None\")");
      } else {
        labelledLine(kBoardFields[0]);
        for (std::size_t i = 1; inStep && i < kBoardFields.size(); ++i) {
          take();
          if (line == newrecord) {
            r.findings.push_back(where + " is out of step at line " + std::to_string(in.number()) +
                                 ": the BBS block is cut short (the separator where \"" + std::string(kBoardFields[i].answer) +
                                 ":\" was expected)");
            inStep = false;
          } else {
            labelledLine(kBoardFields[i]);
          }
        }
      }
    }
    if (inStep) {
      take();
      // A header without its separator is the next set's own finding; the import takes it as one.
      if (line == newrecord || lastLine() || line.substr(0, 4) == "*** ") continue;
      if (labelled(line, "BBS Hours")) {
        r.findings.push_back(where + " is out of step at line " + std::to_string(in.number() - 1) +
                             ": \"BBS: None\" where a BBS block was expected (line " + std::to_string(in.number()) +
                             " holds " + quotedLine(line) + ")");
      } else if (line.empty()) {
        r.findings.push_back(where + " is followed at line " + std::to_string(in.number()) +
                             " by more than one empty line; the import makes a user with every field empty of them");
      } else {
        r.findings.push_back(where + " is followed at line " + std::to_string(in.number()) + " by " +
                             quotedLine(line) + " where the next separator was expected");
      }
    }
    // Back in step at the next separator, as far as the check is concerned (the import is not):
    // one missing or extra line is reported once, not once for every set after it.
    while (line != newrecord && !in.atEnd()) take();
    if (line != newrecord) break;
  }
  return r;
}

// ---------------------------------------------------------------- the mode

namespace {

// Whether `name` is there (as anything: what is not a regular file is refused by the reader).
bool present(App& app, std::string_view name) { return nameExists(app.fs, name); }

void report(App& app, const CheckReport& r, const std::string& summary) {
  for (const std::string& line : r.findings) {
    checkInterrupted();
    app.crt.WriteLn(line);
  }
  app.crt.WriteLn(summary + ", " + plural(static_cast<long>(r.findings.size()), "problem", "problems"));
  if (!r.findings.empty()) app.exitStatus = 1;
}

}  // namespace

namespace {

// Users of an open KOVA.DAT by their position, read again where a check needs one: a window of
// records around the last ones asked for (the twins' walk goes through them in order), and one
// record on its own for a jump back.
class UsersOnDisk {
 public:
  explicit UsersOnDisk(const RecordReader& in) : in_(in), window_(kWindow) {}
  const usersrec& at(std::uint32_t u) {
    if (u >= start_ && u < start_ + count_) return window_[u - start_];
    if (u >= start_ + count_ && u < start_ + count_ + kWindow) {
      // Onwards: the window moves on, keeping some users behind the one asked for.
      start_ = u >= kBehind ? u - kBehind : 0;
      count_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(kWindow, in_.size() / kRecordSize - start_));
      readOrStop(static_cast<std::uint64_t>(start_) * kRecordSize, window_.data(), count_ * kRecordSize);
      return window_[u - start_];
    }
    readOrStop(static_cast<std::uint64_t>(u) * kRecordSize, &single_, kRecordSize);
    return single_;
  }

 private:
  static constexpr std::uint32_t kWindow = 4096, kBehind = 64;
  void readOrStop(std::uint64_t offset, void* dst, std::size_t n) {
    if (int dos = in_.readAt(offset, dst, n)) throw RunError(dos < 0 ? 100 : dos, in_.name());
  }
  const RecordReader& in_;
  std::vector<usersrec> window_;
  std::uint32_t start_ = 0, count_ = 0;
  usersrec single_{};
};

}  // namespace

CheckReport checkUserFileOn(FileSystem& fs) {
  RecordReader in(fs, "KOVA.DAT");
  const std::uint64_t whole = in.size() / kRecordSize;
  const auto cutOff = static_cast<std::size_t>(in.size() % kRecordSize);
  std::uint8_t probe;
  if (whole == 0 || in.readAt(0, &probe, 1) == -1) {
    // A file system that reads only in order: the users are read whole, as they have to be seen
    // twice.
    std::vector<usersrec> users(static_cast<std::size_t>(whole));
    if (!users.empty()) in.read(users.data(), users.size() * kRecordSize);
    in.close();
    return checkUsers(users, cutOff);
  }
  // In pieces, then the twins over the file again: memory for the findings and the keys only.
  UserFileCheck check;
  constexpr std::size_t kPiece = 4096;
  std::vector<usersrec> piece(kPiece);
  for (std::uint64_t done = 0; done < whole;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, whole - done));
    in.read(piece.data(), n * kRecordSize);
    check.add(std::span<const usersrec>(piece.data(), n));
    done += n;
    checkInterrupted();
  }
  piece = {};
  UsersOnDisk disk(in);
  auto at = [&disk](std::uint32_t u) -> const usersrec& { return disk.at(u); };
  const Twins twins = findTwins(static_cast<std::size_t>(whole), at);
  CheckReport r = check.finish(twins, at, cutOff);
  in.close();
  return r;
}

void checkfiles(App& app) {
  // Both files are read whole and closed before anything is said; a file that cannot be read
  // (not a regular file, no permission, a failed read) stops the run as in every other mode.
  if (present(app, "KOVA.DAT")) {
    const CheckReport r = checkUserFileOn(app.fs);
    report(app, r, "KOVA.DAT: " + plural(r.items, "user", "users"));
  } else {
    app.crt.WriteLn("KOVA.DAT: not in this directory");
  }
  if (present(app, "NEWUSER2.1")) {
    RecordReader in(app.fs, "NEWUSER2.1");
    std::string bytes(static_cast<std::size_t>(in.size()), '\0');
    if (!bytes.empty()) in.read(bytes.data(), bytes.size());
    in.close();
    const CheckReport r = checkAnswerFile(bytes);
    report(app, r, "NEWUSER2.1: " + plural(r.items, "answer set", "answer sets"));
  } else {
    app.crt.WriteLn("NEWUSER2.1: not in this directory");
  }
}

}  // namespace kova
