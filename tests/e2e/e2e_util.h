// Small helpers shared by the end-to-end tests: palette numbers, record fields, trimmed rows.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "editor/fields.h"
#include "editor/user_actions.h"
#include "pty_harness.h"
#include "test_app.h"

namespace kova::e2e {

// A delete question takes only a key pressed kDeleteGuardMs after it appeared: an answer a test
// means to be taken waits that long first.
inline void waitOutTheDeleteGuard() { std::this_thread::sleep_for(std::chrono::milliseconds(kDeleteGuardMs + 100)); }

// Waits for the delete question, then answers it once the guard has passed.
inline void answerTheDeleteQuestion(PtySession& p, std::string_view answer) {
  ASSERT_TRUE(p.waitForText("(Y/N)?")) << p.screenText();
  waitOutTheDeleteGuard();
  p.send(answer);
}

// DOS colour numbers as the terminal's palette has them: red and blue swap places.
inline int ansi(int dos) { return (dos & 8) | ((dos & 1) << 2) | (dos & 2) | ((dos & 4) >> 2); }

// KOVA.DAT's layout as docs/FORMATS.md gives it: the size of a record and where the length byte
// of a field stands. Written out rather than taken from the record type, so that a change of the
// type's layout shows as a file the tests no longer read.
inline constexpr std::size_t kRec = 545;
inline constexpr std::size_t kNameAt = 15, kAddressAt = 97, kSuburbAt = 138;

// The processor time a process has used so far, user and system, in clock ticks
// (sysconf(_SC_CLK_TCK) a second): unlike the wall clock, what other work on the machine leaves
// alone.
inline long cpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields after the command name, which is in parentheses and may hold blanks.
  std::istringstream rest(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

// A bounded string field at byte `at` of record k of a KOVA.DAT image.
inline std::string field(const std::string& dat, std::size_t k, std::size_t at) {
  const std::size_t off = k * kRec + at;
  return dat.substr(off + 1, static_cast<unsigned char>(dat[off]));
}

// The row of the one text field of the record screen whose value shows highlighted (white), 0
// for none, -1 for more than one; `top` and `left` place the screen in a larger window.
inline int highlightedRow(const PtySession& p, int top = 0, int left = 0) {
  int found = 0;
  for (const FieldSpec& f : kRecordFields)
    if (f.isText() && p.cell(f.column + left, f.row + top).fg == ansi(15)) found = found ? -1 : f.row;
  return found;
}

inline std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Writes the example answer file into `dir` (the current directory), imports it with the real
// binary and returns the KOVA.DAT it made. Call through ASSERT_NO_FATAL_FAILURE.
inline void importExample(const std::string& dir, std::string& kovaDat) {
  testing::writeFile("NEWUSER2.1", testing::readFile(std::string(KOVA_SOURCE_DIR) + "/examples/NEWUSER2.1"));
  RunResult r = runCaptured(KOVA_BINARY, {"/MAINT"}, dir);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  kovaDat = testing::readFile("KOVA.DAT");
}

// Every entry of the current directory with its type, permission bits and (for a file) bytes: two
// snapshots are equal when nothing in the directory changed.
inline std::map<std::string, std::string> snapshot() {
  std::map<std::string, std::string> m;
  for (const std::string& name : testing::listDir()) {
    struct stat st {};
    ::lstat(name.c_str(), &st);
    std::string v = std::to_string(st.st_mode) + ":" + std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + ":";
    if (S_ISREG(st.st_mode)) v += testing::readFile(name);
    m[name] = v;
  }
  return m;
}

}  // namespace kova::e2e
