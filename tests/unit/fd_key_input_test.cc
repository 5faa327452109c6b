// The wait for a key on a real descriptor: what it gives for a byte, for a timeout longer than one
// look for signals, and for a termination signal that came when nothing could cut the wait short.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <future>

#include "platform/terminal/key_reader.h"
#include "pretend_signal.h"

namespace kova {
namespace {

struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
};

TEST(FdKeyInput, AByteEndsTheWaitAndATimeoutPastSeveralLooksIsKept) {
  Pipe p;
  FdKeyInput in(p.fds[0]);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(in.wait(600), KeyInput::Wait::TimedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600));
  EXPECT_EQ(in.wait(0), KeyInput::Wait::TimedOut);
  ASSERT_EQ(::write(p.fds[1], "x", 1), 1);
  EXPECT_EQ(in.wait(-1), KeyInput::Wait::Ready);
}

// A signal whose handler ran between the wait's look for one and its poll (pretended here: the
// number is recorded and nothing interrupts the poll) still ends a wait for ever.
TEST(FdKeyInput, ASignalThatInterruptedNothingEndsAWaitForEver) {
  Pipe p;
  FdKeyInput in(p.fds[0]);
  auto waiting = std::async(std::launch::async, [&in] {
    try {
      in.wait(-1);
    } catch (const Interrupted& e) {
      return e.signal();
    }
    return 0;
  });
  raiseForTest(SIGTERM);
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the wait went on";
  EXPECT_EQ(waiting.get(), SIGTERM);
  raiseForTest(0);
}

}  // namespace
}  // namespace kova
