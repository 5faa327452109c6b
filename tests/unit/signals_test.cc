#include "platform/signals.h"

#include <gtest/gtest.h>

#include <csignal>

namespace kova {
namespace {

// The handlers only record: the stop itself happens where the terminal can be handed back.
class JobControlSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    sigaction(SIGTSTP, nullptr, &oldTstp_);
    sigaction(SIGCONT, nullptr, &oldCont_);
    installJobControlHandlers();
    clearJobSignal();
  }
  void TearDown() override {
    clearJobSignal();
    sigaction(SIGTSTP, &oldTstp_, nullptr);
    sigaction(SIGCONT, &oldCont_, nullptr);
  }
  struct sigaction oldTstp_ {}, oldCont_ {};
};

TEST_F(JobControlSignals, AStopAskedForIsRecordedNotObeyed) {
  ASSERT_EQ(raise(SIGTSTP), 0);  // the test goes on: nothing stopped it
  EXPECT_EQ(pendingJobSignal(), SIGTSTP);
  // A continue that comes before the stop was acted on does not cancel it.
  ASSERT_EQ(raise(SIGCONT), 0);
  EXPECT_EQ(pendingJobSignal(), SIGTSTP);
  clearJobSignal();
  EXPECT_EQ(pendingJobSignal(), 0);
}

TEST_F(JobControlSignals, AContinueAloneAsksForARepaint) {
  ASSERT_EQ(raise(SIGCONT), 0);
  EXPECT_EQ(pendingJobSignal(), SIGCONT);
  ASSERT_EQ(raise(SIGTSTP), 0);
  EXPECT_EQ(pendingJobSignal(), SIGTSTP) << "a stop outranks the repaint";
}

}  // namespace
}  // namespace kova
