// /CSV and /JSON over a user file large enough for the worker threads: the text is the same as
// one thread's, and a read that fails on any piece stops the run there, with nothing written of
// that piece or after it.
#include "csv_json/user_report.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <string>
#include <vector>

#include "memory_file_system.h"
#include "platform/errors.h"
#include "record_builder.h"
#include "test_app.h"

namespace kova {
namespace {

using testing::RecordBuilder;
using testing::TestApp;

// 70 pieces of 1024 users (the threads start from 64 pieces on), each user told apart by its name.
std::string manyUsers() {
  constexpr int kUsers = 70 * 1024;
  std::string dat;
  dat.reserve(static_cast<std::size_t>(kUsers) * kRecordSize);
  for (int i = 1; i <= kUsers; ++i) {
    const usersrec u = RecordBuilder::sample("User " + std::to_string(i)).index(i % 30000);
    dat.append(reinterpret_cast<const char*>(&u), sizeof u);
  }
  return dat;
}

struct Report {
  std::string out;
  int error = 0;  // the RunError's code, 0 for none
};

Report report(const std::string& dat, UserTextFormat format, bool atOffsets, int failingRead) {
  TestApp t;
  MemoryFileSystem fs;
  fs.readsAtOffsets = atOffsets;
  fs.addFile("KOVA.DAT", dat);
  if (failingRead > 0) fs.failAt(FileSystem::Op::Read, failingRead, EIO);
  App app{*t.crt, *t.video, t.kbd, t.users, t.sys, fs};
  // Standard output is a file of the in-memory file system too.
  EXPECT_EQ(fs.open("OUT", O_WRONLY | O_CREAT | O_TRUNC, 0644, app.outFd), 0);
  Report r;
  try {
    writeusers(app, format);
  } catch (const RunError& e) {
    r.error = e.code();
  }
  fs.close(app.outFd);
  r.out = fs.contents("OUT");
  EXPECT_EQ(fs.openFiles(), 0);
  return r;
}

TEST(UserReport, WorkerThreadsGiveTheTextOfOneThreadAndStopAtAFailedRead) {
  const std::string dat = manyUsers();
  for (UserTextFormat format : {UserTextFormat::Csv, UserTextFormat::Json}) {
    SCOPED_TRACE(format == UserTextFormat::Csv ? "CSV" : "JSON");
    const Report inOrder = report(dat, format, false, 0);
    ASSERT_EQ(inOrder.error, 0);
    const Report threaded = report(dat, format, true, 0);
    EXPECT_EQ(threaded.error, 0);
    EXPECT_TRUE(threaded.out == inOrder.out) << "the threads' text differs from one thread's";
    // A read that fails, early or late: the run stops with the disk's error, and what was
    // written is the whole text up to a piece's end, never a piece twice or out of turn. (The
    // first read looks whether the file reads at offsets; the workers may read ahead of the last
    // piece, so the last reads are not counted on.)
    for (int failing : {2, 10, 40, 60}) {
      SCOPED_TRACE(failing);
      const Report broken = report(dat, format, true, failing);
      EXPECT_NE(broken.error, 0);
      EXPECT_LT(broken.out.size(), inOrder.out.size());
      EXPECT_TRUE(inOrder.out.compare(0, broken.out.size(), broken.out) == 0) << "not the text's beginning";
    }
  }
}

}  // namespace
}  // namespace kova
