// The one write loop: bytes a descriptor takes a few at a time, a signal, a full non-blocking pipe,
// a reader gone and a failing disk, each on the fake; and a real non-blocking pipe whose reader is
// slow, through the data output of /CSV and /JSON.
#include "platform/files/write_all.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "memory_file_system.h"
#include "platform/errors.h"
#include "platform/terminal/data_output.h"

namespace kova {
namespace {

using Op = FileSystem::Op;
constexpr std::size_t kAll = static_cast<std::size_t>(-1);

const std::string kBytes = [] {
  std::string s;
  for (int i = 0; i < 1000; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}();

struct WriteCase {
  const char* what;
  std::size_t takesAtOnce, room;  // of the stream (MemoryFileSystem::addStream)
  bool readerGone;
  Op failing = Op::Count;  // a call that fails once, with `err`
  int err = 0;
  int result = 0;          // what writeAll gives
  std::size_t arrives;     // how many bytes reach the reader
  bool signalLookedFor;    // onSignal was called: a write came back short or with EINTR
};

TEST(WriteAll, WritesTheRestUntilAllIsOutOrSaysWhy) {
  const WriteCase cases[] = {
      {"all in one write", kAll, 0, false, Op::Count, 0, 0, kBytes.size(), false},
      {"a pipe taking seven bytes at a time", 7, 0, false, Op::Count, 0, 0, kBytes.size(), true},
      {"a full non-blocking pipe is waited on", kAll, 64, false, Op::Count, 0, 0, kBytes.size(), true},
      {"a signal cuts a write short", kAll, 0, false, Op::Write, EINTR, 0, kBytes.size(), true},
      {"a signal cuts the wait short", kAll, 100, false, Op::WaitWritable, EINTR, 0, kBytes.size(), true},
      {"the reader has gone", kAll, 0, true, Op::Count, 0, EPIPE, 0, false},
      {"a failing disk", 300, 0, false, Op::Write, EIO, EIO, 0, false},
      {"a failing wait", kAll, 300, false, Op::WaitWritable, EIO, EIO, 300, true},
      {"nothing taken and no reason given", 0, 0, false, Op::Count, 0, ENOSPC, 0, false},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    const int fd = fs.addStream(c.takesAtOnce, c.room);
    fs.stream(fd).readerGone = c.readerGone;
    if (c.failing != Op::Count) fs.failAt(c.failing, 1, c.err);
    int signals = 0;
    EXPECT_EQ(writeAll(fs, fd, kBytes, [&signals] { ++signals; }), c.result);
    EXPECT_EQ(fs.stream(fd).written, kBytes.substr(0, c.arrives));
    EXPECT_EQ(signals > 0, c.signalLookedFor) << signals;
    if (c.room != 0 && c.result == 0) {
      EXPECT_GE(fs.stream(fd).waits, 1);
    }
  }
}

TEST(WriteAll, AFileOfTheFileSystemGetsEveryByte) {
  MemoryFileSystem fs;
  int fd = -1;
  ASSERT_EQ(fs.open("out.txt", O_WRONLY | O_CREAT, 0644, fd), 0);
  EXPECT_EQ(writeAll(fs, fd, kBytes), 0);
  EXPECT_EQ(writeAll(fs, fd, std::string_view()), 0);
  fs.close(fd);
  EXPECT_EQ(fs.contents("out.txt"), kBytes);
}

// Another program may hand kova a non-blocking standard output: the data waits for room instead
// of ending the run as a full disk once the pipe holds its 64 KiB.
TEST(DataOutput, ANonBlockingPipeWithASlowReaderGetsEveryByte) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
  std::string data;
  for (int i = 0; i < 40000; ++i) data += std::to_string(i) + ",Ann Lee,\r\n";
  ASSERT_GT(data.size(), std::size_t{4} << 16);
  std::string got;
  std::thread reader([&got, r = fds[0]] {
    // Reads only once the pipe is full: the writer has met EAGAIN by then.
    for (int full = 0; full == 0;) {
      int n = 0;
      ::ioctl(r, FIONREAD, &n);
      full = n >= (1 << 16) - 4096 ? 1 : 0;
      if (!full) std::this_thread::yield();
    }
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(r, buf, sizeof buf);
      if (n == 0) break;
      if (n < 0) {
        if (errno != EAGAIN) break;
        std::this_thread::yield();
        continue;
      }
      got.append(buf, static_cast<std::size_t>(n));
    }
  });
  DataOutput out(systemFileSystem(), fds[1], false);
  EXPECT_TRUE(out.write(data));
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  EXPECT_TRUE(got == data) << got.size() << " bytes of " << data.size();
}

TEST(DataOutput, AReaderGoneIsFalseAndAFailureARunError) {
  MemoryFileSystem fs;
  const int gone = fs.addStream();
  fs.stream(gone).readerGone = true;
  EXPECT_FALSE(DataOutput(fs, gone, false).write("1,Ann Lee\r\n"));
  const int full = fs.addStream();
  fs.failAt(Op::Write, 1, ENOSPC);
  try {
    DataOutput(fs, full, false).write("1,Ann Lee\r\n");
    ADD_FAILURE() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.code(), 101);
  }
}

}  // namespace
}  // namespace kova
