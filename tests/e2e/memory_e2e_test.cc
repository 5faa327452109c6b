// Memory that follows the users, not the file's claims, on the real binary: a sparse KOVA.DAT of
// 4.4 GB (no disk used) under an address space of 2 GB. /CHECK reads it piece by piece and
// finishes; /EDIT, which holds every user, says in one line that it cannot, with 203.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "pty_harness.h"
#include "test_app.h"

namespace kova {
namespace {

using e2e::PtySession;
using e2e::RunResult;
using e2e::runCaptured;
using testing::ScratchDir;

const std::string kKova = KOVA_BINARY;
constexpr long long kSparseBytes = 8073394LL * 545;  // 4.4 GB of users that are all zeros
const std::string kLimit = "ulimit -v 2097152; ";   // 2 GB of address space, in KiB

bool makeSparse(const char* name) {
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const bool ok = ::ftruncate(fd, static_cast<off_t>(kSparseBytes)) == 0;
  ::close(fd);
  return ok;
}

TEST(MemoryE2E, CheckOfAHugeSparseUserFileFinishesInTwoGigabytes) {
  ScratchDir dir;
  if (!makeSparse("KOVA.DAT")) GTEST_SKIP() << "no sparse file of 4.4 GB here";
  RunResult r = runCaptured("/bin/sh", {"-c", kLimit + "exec \"$0\" /CHECK", kKova}, dir.path());
  // Every user has the index 0: that is a finding, so the status is 1, not a memory failure.
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.out.find("KOVA.DAT: index 0 is used by user 1, user 2, "), std::string::npos) << r.out.substr(0, 400);
  EXPECT_NE(r.out.find(" and 8073384 more"), std::string::npos);
  EXPECT_NE(r.out.find("KOVA.DAT: 8073394 users"), std::string::npos) << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0);
}

TEST(MemoryE2E, EditOfAUserFileLargerThanItsMemorySaysSoInOneLine) {
  ScratchDir dir;
  if (!makeSparse("KOVA.DAT")) GTEST_SKIP() << "no sparse file of 4.4 GB here";
  PtySession::Options o;
  o.args = {"-c", kLimit + "exec \"$0\" /EDIT 2>&1", kKova};
  o.cwd = dir.path();
  PtySession p("/bin/sh", o);
  EXPECT_EQ(p.waitExit(120000), 203) << p.screenText();
  EXPECT_NE(p.screenText().find("KOVA.DAT is " + std::to_string(kSparseBytes) + " bytes (8073394 users), more than"),
            std::string::npos)
      << p.screenText();
}

}  // namespace
}  // namespace kova
