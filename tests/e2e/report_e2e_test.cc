// The real binary's /CSV, /JSON and /CHECK: the example's users read back by Python's csv and json
// modules, standard output holding the data alone, a reader that stops early, and a check that
// finds what is wrong and leaves the directory exactly as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "e2e_util.h"
#include "expected_texts.h"
#include "pty_harness.h"
#include "store/user_compare.h"
#include "test_app.h"

namespace kova {
namespace {

using e2e::importExample;
using e2e::runCaptured;
using e2e::RunResult;
using testing::ScratchDir;

TEST(ReportE2E, CsvAndJsonGiveEveryUserFieldForField) {
  ScratchDir dir;
  std::string dat;
  ASSERT_NO_FATAL_FAILURE(importExample(dir.path(), dat));
  for (const char* mode : {"/CSV", "-json"}) {
    SCOPED_TRACE(mode);
    RunResult r = runCaptured(KOVA_BINARY, {mode}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");  // no banner anywhere, nothing to say
    testing::writeFile(std::string(mode) == "/CSV" ? "users.csv" : "users.jsonl", r.out);
  }
  EXPECT_EQ(testing::readFile("users.csv").substr(0, 6), "index,");
  EXPECT_EQ(testing::readFile("users.jsonl").substr(0, 10), "{\"index\":1");
  RunResult py = runCaptured("/usr/bin/env",
                             {"python3", std::string(KOVA_SOURCE_DIR) + "/tests/e2e/read_users.py", "KOVA.DAT",
                              "users.csv", "users.jsonl"},
                             dir.path());
  EXPECT_EQ(py.exitCode, 0) << py.out << py.err;
  EXPECT_EQ(py.out, "20 users\n") << py.err;
}

TEST(ReportE2E, WithADataSwitchEveryOtherLineGoesToStandardError) {
  ScratchDir dir;
  std::string dat;
  ASSERT_NO_FATAL_FAILURE(importExample(dir.path(), dat));
  RunResult csv = runCaptured(KOVA_BINARY, {"/CSV"}, dir.path());
  // The usage text, /CHECK's report, and the stop of a mode after them: none of it in the data.
  RunResult r = runCaptured(KOVA_BINARY, {"/CSV", "/HELP", "/CHECK"}, dir.path());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, csv.out);
  EXPECT_NE(r.err.find("KOVA <options>"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("KOVA.DAT: 20 users, 0 problems"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Kestro User Editor"), std::string::npos) << r.err;

  // No KOVA.DAT: the stop of every mode, on standard error, and nothing on standard output.
  ::unlink("KOVA.DAT");
  RunResult missing = runCaptured(KOVA_BINARY, {"/JSON"}, dir.path());
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("KOVA.DAT"), std::string::npos) << missing.err;
  // A cut-off record: the whole users first, then the read error of every mode.
  testing::writeFile("KOVA.DAT", dat + "xyz");
  RunResult cut = runCaptured(KOVA_BINARY, {"/CSV"}, dir.path());
  EXPECT_EQ(cut.exitCode, 100);
  EXPECT_EQ(cut.out, csv.out);
}

TEST(ReportE2E, AReaderThatStopsEarlyEndsTheRunQuietly) {
  ScratchDir dir;
  std::string dat;
  ASSERT_NO_FATAL_FAILURE(importExample(dir.path(), dat));
  // 70,000 users: far more than a pipe holds, and enough for the pass to share the work among
  // threads where the machine has the cores; the text comes out whole and in order all the same.
  const RunResult small = runCaptured(KOVA_BINARY, {"/CSV"}, dir.path());
  const std::string header = small.out.substr(0, small.out.find("\r\n") + 2);
  std::string many, rows;
  for (int i = 0; i < 3500; ++i) {
    many += dat;
    rows += small.out.substr(header.size());
  }
  testing::writeFile("KOVA.DAT", many);
  const RunResult all = runCaptured(KOVA_BINARY, {"/CSV"}, dir.path());
  EXPECT_EQ(all.exitCode, 0);
  EXPECT_TRUE(all.out == header + rows) << all.out.size() << " bytes, not " << (header + rows).size();
  for (const char* mode : {"/CSV", "/JSON"}) {
    SCOPED_TRACE(mode);
    RunResult r = runCaptured("/bin/bash",
                              {"-c", "\"$0\" \"$1\" 2>err.txt | head -c 100 >/dev/null; echo \"${PIPESTATUS[0]}\"",
                               KOVA_BINARY, mode},
                              dir.path());
    EXPECT_EQ(r.out, "0\n");
    EXPECT_EQ(testing::readFile("err.txt"), "");
  }
  // A reader that neither reads nor goes away: a termination signal still ends the run, with its
  // status, while the pass waits to write.
  RunResult stuck = runCaptured("/bin/bash",
                                {"-c",
                                 "mkfifo full && exec 3<>full && { \"$0\" /CSV >full 2>err.txt & k=$!; sleep 0.3; "
                                 "kill -TERM $k; wait $k; echo $?; }",
                                 KOVA_BINARY},
                                dir.path());
  EXPECT_EQ(stuck.out, "143\n") << stuck.err;
  ::unlink("full");
}

// A standard output another program made non-blocking: the pass waits for the reader to make
// room, however long it takes to start reading, and never takes the full pipe for a full disk.
TEST(ReportE2E, ANonBlockingPipeGetsEveryUser) {
  ScratchDir dir;
  std::string dat;
  ASSERT_NO_FATAL_FAILURE(importExample(dir.path(), dat));
  std::string many;
  for (int i = 0; i < 500; ++i) many += dat;
  testing::writeFile("KOVA.DAT", many);
  const RunResult blocking = runCaptured(KOVA_BINARY, {"/CSV"}, dir.path());
  ASSERT_EQ(blocking.exitCode, 0);
  ASSERT_GT(blocking.out.size(), std::size_t{4} << 16);
  // The reader starts once the pipe is full, then reads as it comes.
  const char* script =
      "import fcntl, os, subprocess, sys, termios, struct\n"
      "r, w = os.pipe2(os.O_NONBLOCK)\n"
      "p = subprocess.Popen([sys.argv[1], sys.argv[2]], stdout=w, stderr=open('err.txt', 'wb'))\n"
      "os.close(w)\n"
      "os.set_blocking(r, True)\n"
      "while p.poll() is None and struct.unpack('i', fcntl.ioctl(r, termios.FIONREAD, b'    '))[0] < 60000: pass\n"
      "out = bytearray()\n"
      "while True:\n"
      "    b = os.read(r, 65536)\n"
      "    if not b: break\n"
      "    out += b\n"
      "sys.stdout.buffer.write(out)\n"
      "sys.exit(p.wait())\n";
  for (const char* mode : {"/CSV", "/JSON"}) {
    SCOPED_TRACE(mode);
    const RunResult want = runCaptured(KOVA_BINARY, {mode}, dir.path());
    const RunResult r = runCaptured("/usr/bin/env", {"python3", "-c", script, KOVA_BINARY, mode}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << testing::readFile("err.txt");
    EXPECT_EQ(testing::readFile("err.txt"), "");
    EXPECT_TRUE(r.out == want.out) << r.out.size() << " bytes, not " << want.out.size();
  }
}

// Everything /CHECK could change: each entry's bytes, mode and owner, its times, and the
// directory's own modification time.
std::string times(const char* path) {
  struct stat st {};
  ::lstat(path, &st);
  return std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "/" +
         std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
}

TEST(ReportE2E, CheckReportsAndChangesNothing) {
  ScratchDir dir;
  std::string dat;
  ASSERT_NO_FATAL_FAILURE(importExample(dir.path(), dat));
  const std::string answers = testing::readFile("NEWUSER2.1");
  std::string linux_answers;
  for (char c : answers)
    if (c != '\r') linux_answers += c;
  struct Case {
    const char* what;
    std::string dat, answers;
    int code;
    std::vector<std::string> lines;
  } cases[] = {
      {"sound", dat, answers, 0, {"KOVA.DAT: 20 users, 0 problems", "NEWUSER2.1: 20 answer sets, 0 problems"}},
      {"a user twice and a cut-off record, Linux line ends", dat + dat.substr(0, 545) + "abc", linux_answers, 1,
       {"KOVA.DAT: twins by name and phone: user 1 (Testa Caller) and user 21 (Testa Caller)",
        "KOVA.DAT: index 1 is used by user 1 and user 21",
        "KOVA.DAT: the last record is cut off: 3 bytes of 545 (the editor and /CONVERT stop there)",
        "KOVA.DAT: 21 users, 3 problems",
        "NEWUSER2.1: lines end with LF alone, not CR LF (the import reads them; the board writes CR LF)",
        "NEWUSER2.1: 20 answer sets, 1 problem"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::writeFile("KOVA.DAT", c.dat);
    testing::writeFile("NEWUSER2.1", c.answers);
    const auto before = e2e::snapshot();
    const std::string stamps = times(".") + times("KOVA.DAT") + times("NEWUSER2.1");
    RunResult r = runCaptured(KOVA_BINARY, {"/CHECK"}, dir.path());
    EXPECT_EQ(r.exitCode, c.code);
    std::string want = testing::kBanner;
    for (const std::string& l : c.lines) want += l + "\n";
    EXPECT_EQ(r.out, want);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(e2e::snapshot(), before);
    EXPECT_EQ(times(".") + times("KOVA.DAT") + times("NEWUSER2.1"), stamps);
  }
}

}  // namespace
}  // namespace kova

namespace kova {
namespace {

std::vector<usersrec> canonicalUsers(const std::string& dat) {
  std::vector<usersrec> users(dat.size() / kRecordSize);
  std::memcpy(users.data(), dat.data(), users.size() * kRecordSize);
  for (usersrec& u : users) u = canonicalUser(u);
  return users;
}

TEST(LoadE2E, CsvAndJsonComeBackFieldForField) {
  ScratchDir dir;
  std::string dat;
  ASSERT_NO_FATAL_FAILURE(importExample(dir.path(), dat));
  const std::string note = testing::readFile("KOVA.MRG");
  for (const char* mode : {"/CSV", "/JSON"}) {
    SCOPED_TRACE(mode);
    const RunResult out = runCaptured(KOVA_BINARY, {mode}, dir.path());
    ASSERT_EQ(out.exitCode, 0);
    const RunResult in = runCaptured(KOVA_BINARY, {"/LOAD"}, dir.path(), out.out);
    EXPECT_EQ(in.exitCode, 0) << in.err;
    EXPECT_EQ(in.err, "");
    EXPECT_EQ(in.out, testing::kBanner + "20 users loaded, 0 differ from the KOVA.DAT before\n");
    const std::string now = testing::readFile("KOVA.DAT");
    ASSERT_EQ(now.size(), dat.size());
    const std::vector<usersrec> a = canonicalUsers(dat), b = canonicalUsers(now);
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(std::memcmp(&a[i], &b[i], kRecordSize), 0) << "user " << i + 1;
    EXPECT_EQ(canonicalUsers(testing::readFile("KOVA.BAK")).size(), a.size()) << "the file replaced is kept";
  }
  EXPECT_EQ(testing::readFile("KOVA.MRG"), note) << "the merge note is left alone";
}

TEST(LoadE2E, AnEditedSheetInItsOwnOrderAndAFaultThatChangesNothing) {
  ScratchDir dir;
  std::string dat;
  ASSERT_NO_FATAL_FAILURE(importExample(dir.path(), dat));
  const std::string csv = runCaptured(KOVA_BINARY, {"/CSV"}, dir.path()).out;
  // The header, then the last two rows swapped in front of the rest, one name changed.
  std::vector<std::string> rows;
  for (std::size_t at = 0; at < csv.size();) {
    const std::size_t end = csv.find("\r\n", at) + 2;
    rows.push_back(csv.substr(at, end - at));
    at = end;
  }
  ASSERT_EQ(rows.size(), 21u);
  std::string sheet = rows[0] + rows[20] + rows[19];
  for (std::size_t i = 1; i < 19; ++i) sheet += rows[i];
  sheet.replace(sheet.find("Testa Caller"), 12, "Testa Callerr");
  const RunResult ok = runCaptured(KOVA_BINARY, {"/LOAD"}, dir.path(), sheet);
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_EQ(ok.out, testing::kBanner + "20 users loaded, 1 differs from the KOVA.DAT before\n");
  const std::string loaded = testing::readFile("KOVA.DAT");
  EXPECT_EQ(std::memcmp(loaded.data(), dat.data() + 19 * kRecordSize, 2), 0) << "the sheet's order: its first user was the 20th";

  const RunResult refused = runCaptured(KOVA_BINARY, {"/LOAD"}, dir.path(), sheet + "21,01-Jan-1994,Late Row\r\n");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, "kova /LOAD: line 22: 3 columns, the header names 17; KOVA.DAT is unchanged\n");
  EXPECT_EQ(testing::readFile("KOVA.DAT"), loaded);
  EXPECT_EQ(testing::listDir(), (std::vector<std::string>{"KOVA.BAK", "KOVA.DAT", "KOVA.MRG", "NEWUSER2.1"}));
}

}  // namespace
}  // namespace kova
