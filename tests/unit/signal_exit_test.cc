// How a termination signal ends a run: the exit code 128 + the signal's number, wherever the program noticed it.
#include <gtest/gtest.h>

#include <csignal>

#include "platform/signals.h"
#include "shell.h"
#include "test_app.h"

namespace kova {
namespace {

using testing::ScratchDir;
using testing::TestApp;
using testing::writeFile;

class SignalExit : public ::testing::Test {
 protected:
  void TearDown() override { raiseForTest(0); }
  ScratchDir dir;
};

// A mode with no progress step (the usage text, an empty answer file) never looks for the
// signal; the end of the run does, so the exit code still says the run was ended from outside.
TEST_F(SignalExit, NoticedAfterTheLastModeAtTheLatest) {
  writeFile("NEWUSER2.1", "");
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    TestApp t;
    raiseForTest(sig);
    EXPECT_EQ(runGuarded(*t.app, {"/HELP", "/MAINT"}, -1), 128 + sig);
    raiseForTest(0);
    TestApp u;
    EXPECT_EQ(runGuarded(*u.app, {"/HELP"}, -1), 0) << "without a signal";
  }
}

}  // namespace
}  // namespace kova
