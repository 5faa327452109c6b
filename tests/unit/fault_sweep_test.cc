// Every file operation with each of its file-system calls failing in turn: every kind of call, at
// every occurrence the operation makes, with a few errors. The calls are counted on a run without
// faults first, so a new call in any operation is swept without a change here. After each fault
// the promises the operator reads in README hold: the old files are kept, no temporary file is
// left, nothing stays open, and a failure is reported.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "csv_json/user_text.h"
#include "editor/rescue.h"
#include "editor/user_actions.h"
#include "memory_file_system.h"
#include "platform/errors.h"
#include "record_builder.h"
#include "platform/files/mode_lock.h"
#include "store/user_file.h"
#include "store/user_history.h"
#include "test_app.h"
#include "test_files.h"
#include "user_list_check.h"

namespace kova {
namespace {

using Op = FileSystem::Op;
using testing::listNames;
using testing::namedUserFile;
using testing::readFile;
using testing::runGuardedCapturing;
using testing::TestApp;

constexpr int kOps = static_cast<int>(Op::Count);
// For the failure messages; a new kind of call must be named here before it compiles.
constexpr std::array<const char*, kOps> kOpNames = {
    "open",   "read",     "write",          "fsync",      "close",  "fstat",       "stat",
    "lstat",  "readLink", "rename",         "renameNoReplace",      "link",        "unlink",
    "listDirectory",      "fchmod",         "fchown",     "setBlocking",           "syncDirectory",
    "mayWrite",           "tryLock",        "truncate",   "waitWritable", "openDirectory"};
constexpr int kErrors[] = {EIO, ENOSPC, EACCES};

// One run of an operation: its file system, the fault (none on the run that counts the calls),
// and what to call right before the operation, after the preparation that is not under test.
struct FaultedRun {
  MemoryFileSystem fs;
  std::optional<Op> faultOp;
  bool faultInLastCall = false;  // the last call of its kind that the operation makes
  std::function<void(MemoryFileSystem&)> arm;
  bool faultIn(Op op) const { return faultOp == op; }
  void start() { arm(fs); }
};
// One operation from its files to its promises: "" when every promise held, else the one broken.
using Operation = std::string (*)(FaultedRun& run);

const std::string kOriginal = namedUserFile({"Ann Lee", "Bo Day", "Cy Ong"});
// The list once the first user is deleted, as a save or a rescue copy writes it.
const std::string kEdited = kOriginal.substr(kRecordSize);
const std::string kOlderBackup = "an older backup";

// The names in the directory must be among `allowed`. Where the fault was in the call that would
// have removed a name, that name may stay: a temporary file, or the lock file. So may the lock file
// where the fault was in one of the last questions before its removal: whether the run holds the
// lock alone and whether the name is still the file it locked. Not knowing, it leaves the file,
// which harms no later run.
std::string strayNames(const FaultedRun& r, std::set<std::string> allowed) {
  const bool asking = r.faultIn(Op::TryLock) || r.faultIn(Op::Fstat) || r.faultIn(Op::Lstat);
  if (r.faultIn(Op::Unlink) || (asking && r.faultInLastCall)) allowed.insert("KOVA.LCK");
  for (const std::string& n : r.fs.names())
    if (!allowed.count(n) && !(r.faultIn(Op::Unlink) && n.rfind('.', 0) == 0)) return n + " left behind";
  return "";
}

// The file replaced is kept as KOVA.BAK; where that name cannot be taken, the replace goes ahead
// only after saying that the replaced file is kept nowhere, and the older backup stays.
bool backupAsPromised(const FaultedRun& r, bool replaced, const std::string& said) {
  const std::string bak = r.fs.contents("KOVA.BAK");
  if (!replaced) return bak == kOlderBackup;
  return bak == kOriginal || (bak == kOlderBackup && said.find("KOVA.BAK could not be replaced") != std::string::npos);
}

// A switch that failed said why: on standard error, or as one of the lines that end a pass.
bool failureSaid(const testing::GuardedRun& run, const std::string& out) {
  return !run.err.empty() || out.find("File Not Found - ") != std::string::npos ||
         out.find("Disk Read Error - ") != std::string::npos || out.find("Unkown Error #") != std::string::npos;
}

std::string saveInTheEditor(FaultedRun& r) {
  MemoryFileSystem& fs = r.fs;
  fs.addFile("KOVA.DAT", kOriginal);
  fs.addFile("KOVA.BAK", kOlderBackup);
  TestApp t;
  App app{*t.crt, *t.video, t.kbd, t.users, t.sys, fs};
  t.crt->beginFullScreen();
  assigndatatolist(app);
  ListPointer gone = t.users.first();
  t.users.unlinkCurrent();
  t.users.keep(deletechange(gone, nullptr, t.users.first(), "delete of Ann Lee"));
  // A fault that hides KOVA.DAT makes it look replaced by another program: the save asks first.
  t.type("y");
  r.start();
  const bool saved = saveuserdata(app, true) == SaveResult::Saved;
  if (fs.openFiles() != 0) return "a file left open";
  if (std::string bad = strayNames(r, {"KOVA.DAT", "KOVA.BAK"}); !bad.empty()) return bad;
  if (listNames(t.users) != std::vector<std::string>{"Bo Day", "Cy Ong"}) return "the list changed";
  if (!backupAsPromised(r, saved, t.row(25))) return "KOVA.BAK is neither the file replaced nor the older backup said to stay";
  if (saved) {
    if (fs.contents("KOVA.DAT") != kEdited) return "saved, but KOVA.DAT is not the list";
    if (t.users.modified()) return "saved, but the list still counts as modified";
    return "";
  }
  if (fs.contents("KOVA.DAT") != kOriginal) return "the save failed and KOVA.DAT is not the old file";
  if (t.row(25).rfind(" Save failed: ", 0) != 0 || t.row(25).find(" - edits kept") == std::string::npos)
    return "the save failed without saying so: " + t.row(25);
  if (!t.users.modified()) return "the save failed, yet the edits count as saved";
  return "";
}

// `sw` (/MAINT or /MERGE) over the example answers and the old KOVA.DAT: the answers stay, the
// backup is as promised, and KOVA.DAT is either what `whenDone` accepts or, after a failure that is
// said, the old file (with `noNoteOnFailure`, and no note left beside it).
std::string answerRun(FaultedRun& r, const char* sw, const char* what, bool noNoteOnFailure,
                      const std::function<bool(const std::string&)>& whenDone, const char* notDone) {
  static const std::string answers = readFile(KOVA_SOURCE_DIR "/examples/NEWUSER2.1");
  MemoryFileSystem& fs = r.fs;
  fs.addFile("NEWUSER2.1", answers);
  fs.addFile("KOVA.DAT", kOriginal);
  fs.addFile("KOVA.BAK", kOlderBackup);
  TestApp t;
  App app{*t.crt, *t.video, t.kbd, t.users, t.sys, fs};
  r.start();
  const testing::GuardedRun run = runGuardedCapturing(app, {sw});
  const bool done = run.code == 0;
  if (fs.openFiles() != 0) return "a file left open";
  if (std::string bad = strayNames(r, {"NEWUSER2.1", "KOVA.DAT", "KOVA.BAK", "KOVA.MRG"}); !bad.empty()) return bad;
  if (fs.contents("NEWUSER2.1") != answers) return "the answers changed";
  if (!backupAsPromised(r, done, run.err + t.out)) return "KOVA.BAK is neither the file replaced nor the older backup said to stay";
  if (done) return whenDone(fs.contents("KOVA.DAT")) ? "" : notDone;
  const std::string failed = std::string("the ") + what + " failed";
  if (fs.contents("KOVA.DAT") != kOriginal) return failed + " and KOVA.DAT is not the old file";
  if (noNoteOnFailure && fs.exists("KOVA.MRG")) return failed + " and left a note";
  if (!failureSaid(run, t.out)) return failed + " (" + std::to_string(run.code) + ") without saying why";
  return "";
}

std::string importAnswers(FaultedRun& r) {
  return answerRun(
      r, "/MAINT", "import", false,
      [](const std::string& dat) { return dat.size() % kRecordSize == 0 && !dat.empty() && dat != kOriginal; },
      "the import ended well, but KOVA.DAT is not its records");
}

std::string mergeAnswers(FaultedRun& r) {
  return answerRun(
      r, "/MERGE", "merge", true,
      [](const std::string& dat) {
        return dat.size() == kOriginal.size() + 20 * kRecordSize && dat.compare(0, kOriginal.size(), kOriginal) == 0;
      },
      "the merge ended well, but KOVA.DAT is not the old users and the 20 new ones");
}

std::string exportAnswers(FaultedRun& r) {
  const std::string oldAnswers = "the old answers\r\n";
  MemoryFileSystem& fs = r.fs;
  fs.addFile("KOVA.DAT", kOriginal);
  fs.addFile("NEWUSER2.1", oldAnswers, 0600, 65534, 65533);
  TestApp t;
  App app{*t.crt, *t.video, t.kbd, t.users, t.sys, fs};
  r.start();
  const testing::GuardedRun run = runGuardedCapturing(app, {"/CONVERT"});
  if (fs.openFiles() != 0) return "a file left open";
  if (fs.contents("KOVA.DAT") != kOriginal) return "KOVA.DAT changed";
  if (run.code == 0) {
    if (std::string bad = strayNames(r, {"KOVA.DAT", "NEWUSER2.1", "NEWUSER2.OLD", "KOVA.MRG"}); !bad.empty()) return bad;
    if (fs.contents("NEWUSER2.OLD") != oldAnswers) return "the export ended well, but the old answers are not kept";
    if (fs.contents("NEWUSER2.1").find("Ann Lee") == std::string::npos) return "the export ended well without the users";
    if (fs.info("NEWUSER2.1").mode != 0600u) return "the new answers lost the old file's mode";
    return "";
  }
  if (std::string bad = strayNames(r, {"KOVA.DAT", "NEWUSER2.1"}); !bad.empty())
    return "the export failed (" + std::to_string(run.code) + ") and " + bad;
  if (fs.contents("NEWUSER2.1") != oldAnswers || fs.info("NEWUSER2.1").mode != 0600u)
    return "the export failed and the answers are not as they were";
  if (!failureSaid(run, t.out)) return "the export failed (" + std::to_string(run.code) + ") without saying why";
  return "";
}

std::string writeRescue(FaultedRun& r) {
  const std::string earlier = "edits of an earlier session";
  MemoryFileSystem& fs = r.fs;
  fs.addFile("KOVA.DAT", kOriginal, 0640);
  fs.addFile("KOVA.SAV", earlier);
  UserStore s;
  assigndatatolist(s, fs);
  s.unlinkCurrent();
  r.start();
  const RescueAttempt attempt = writeRescueCopy(fs, s);
  const std::string& name = attempt.written;
  if (fs.openFiles() != 0) return "a file left open";
  if (fs.contents("KOVA.DAT") != kOriginal) return "KOVA.DAT changed";
  if (fs.contents("KOVA.SAV") != earlier) return "the earlier copy changed";
  if (name.empty()) {
    if (attempt.problem.empty()) return "no copy, and no word why";
    return strayNames(r, {"KOVA.DAT", "KOVA.SAV"});
  }
  if (name != "KOVA.SA1") return "the copy went to " + name;
  if (std::string bad = strayNames(r, {"KOVA.DAT", "KOVA.SAV", "KOVA.SA1"}); !bad.empty()) return bad;
  if (fs.contents("KOVA.SA1") != kEdited) return "the copy is not the list";
  if (fs.info("KOVA.SA1").mode != 0640u) return "the copy lost KOVA.DAT's mode";
  return "";
}

// /CSV on a standard output that takes a few bytes a write and makes the writer wait for room
// every couple of hundred (a pipe another program made non-blocking): its writes and waits are
// swept with the reads of KOVA.DAT and the lock. A run that ends well gave every user; one that
// failed said why, and what it gave before is the start of the users' text.
std::string usersAsCsv(FaultedRun& r) {
  std::string csv = csvHeader();
  for (std::size_t at = 0; at < kOriginal.size(); at += kRecordSize) {
    usersrec u;
    std::memcpy(&u, kOriginal.data() + at, kRecordSize);
    csv += csvRow(u);
  }
  MemoryFileSystem& fs = r.fs;
  fs.addFile("KOVA.DAT", kOriginal);
  const int out = fs.addStream(50, 120);
  TestApp t;
  App app{*t.crt, *t.video, t.kbd, t.users, t.sys, fs};
  app.outFd = out;
  r.start();
  const testing::GuardedRun run = runGuardedCapturing(app, {"/CSV"});
  const std::string& data = fs.stream(out).written;
  if (fs.openFiles() != 0) return "a file left open";
  if (fs.contents("KOVA.DAT") != kOriginal) return "KOVA.DAT changed";
  if (std::string bad = strayNames(r, {"KOVA.DAT"}); !bad.empty()) return bad;
  if (run.code == 0) return data == csv ? "" : "the run ended well, but the data is not every user: " + data;
  if (!failureSaid(run, t.out)) return "/CSV failed (" + std::to_string(run.code) + ") without saying why";
  if (csv.compare(0, data.size(), data) != 0) return "what went out before the failure is not the users' text";
  return "";
}

// The lock of a run of /EDIT, taken and let go: where it cannot be had the run ends with the
// reason (or, where the directory cannot be written, goes on without it), and either way the
// directory is left as it was.
std::string takeTheLock(FaultedRun& r) {
  MemoryFileSystem& fs = r.fs;
  fs.addFile("KOVA.DAT", kOriginal);
  r.start();
  try {
    ModeLock lock(fs, "/EDIT", true);
    lock.clearLeftovers();
  } catch (const RunError& e) {
    if (e.code() == 0) return "refused without a reason";
  }
  if (fs.openFiles() != 0) return "a file left open";
  if (fs.contents("KOVA.DAT") != kOriginal) return "KOVA.DAT changed";
  return strayNames(r, {"KOVA.DAT"});
}

struct Swept {
  const char* what;
  Operation run;
  bool hardLinks = true;  // false: the file system has none, so a backup is a copy
};

void PrintTo(const Swept& s, std::ostream* os) { *os << s.what; }

class FaultSweep : public ::testing::TestWithParam<Swept> {};

TEST_P(FaultSweep, EveryCallFailingInTurnKeepsThePromises) {
  const Swept& op = GetParam();
  // The calls the operation makes when nothing fails, by kind.
  std::array<int, kOps> made{};
  {
    FaultedRun clean;
    clean.fs.hardLinksWork = op.hardLinks;
    clean.arm = [&made](MemoryFileSystem& fs) {
      for (int k = 0; k < kOps; ++k) made[static_cast<std::size_t>(k)] = -fs.calls(static_cast<Op>(k));
    };
    ASSERT_EQ(op.run(clean), "") << "without a fault";
    for (int k = 0; k < kOps; ++k) made[static_cast<std::size_t>(k)] += clean.fs.calls(static_cast<Op>(k));
  }
  ASSERT_GT(made[static_cast<std::size_t>(Op::Open)], 0) << "the operation opened no file";
  for (int k = 0; k < kOps; ++k) {
    const Op kind = static_cast<Op>(k);
    for (int nth = 1; nth <= made[static_cast<std::size_t>(k)]; ++nth) {
      for (int err : kErrors) {
        FaultedRun r;
        r.fs.hardLinksWork = op.hardLinks;
        r.faultOp = kind;
        r.faultInLastCall = nth == made[static_cast<std::size_t>(k)];
        r.arm = [=](MemoryFileSystem& fs) { fs.failAt(kind, nth, err); };
        EXPECT_EQ(op.run(r), "") << kOpNames[static_cast<std::size_t>(k)] << " call " << nth << " failing with errno "
                                 << err;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FileOperations, FaultSweep,
                         ::testing::Values(Swept{"save", saveInTheEditor}, Swept{"saveCopyingTheBackup", saveInTheEditor, false},
                                           Swept{"import", importAnswers}, Swept{"importCopyingTheBackup", importAnswers, false},
                                           Swept{"merge", mergeAnswers},
                                           Swept{"export", exportAnswers}, Swept{"rescue", writeRescue},
                                           Swept{"lock", takeTheLock}, Swept{"csv", usersAsCsv}),
                         [](const ::testing::TestParamInfo<Swept>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace kova
