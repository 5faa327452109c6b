// The help pages, the mouse, paste and the line left after the editor ends, on the real binary in a
// pseudo-terminal.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e_util.h"
#include "pty_harness.h"
#include "test_app.h"

namespace kova {
namespace {

using e2e::field;
using e2e::PtySession;
using testing::ScratchDir;

constexpr std::size_t kNameAt = 15;
const VTermKey kF1 = static_cast<VTermKey>(VTERM_KEY_FUNCTION(1));

class OperatorAidsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(e2e::importExample(dir.path(), original));
    first = field(original, 0, kNameAt);
  }
  std::unique_ptr<PtySession> edit(int rows = 25, int cols = 80) {
    PtySession::Options o{{"/EDIT"}, dir.path(), {}};
    o.rows = rows;
    o.cols = cols;
    auto pty = std::make_unique<PtySession>(KOVA_BINARY, o);
    EXPECT_TRUE(pty->waitForText("Press F1 for Help")) << pty->screenText();
    pty->settle();
    return pty;
  }
  static void key(PtySession& p, VTermKey k) {
    p.sendKey(k);
    p.settle();
  }
  static void quitWithoutSaving(PtySession& p) {
    key(p, VTERM_KEY_ESCAPE);
    EXPECT_TRUE(p.waitForText("Save User Data (Y/N)? ")) << p.screenText();
    p.send("n");
    EXPECT_EQ(p.waitExit(), 0);
  }

  ScratchDir dir;
  std::string original, first;
};

TEST_F(OperatorAidsE2E, HelpPgDnShowsTheSecondPageAndPgUpTheFirst) {
  auto p = edit();
  key(*p, kF1);
  EXPECT_NE(p->row(5).find("Help \u25A0 Edit Mode"), std::string::npos) << p->screenText();
  key(*p, VTERM_KEY_PAGEDOWN);
  EXPECT_NE(p->row(5).find("Help \u25A0 More Keys"), std::string::npos) << p->screenText();
  EXPECT_NE(p->row(16).find("Letters       \u25A0 Act as Keys, not Text: H Up, P Down, S Delete"), std::string::npos)
      << p->screenText();
  EXPECT_NE(p->row(25).find("Press ESC to return"), std::string::npos);
  key(*p, VTERM_KEY_PAGEUP);
  EXPECT_NE(p->row(5).find("Help \u25A0 Edit Mode"), std::string::npos) << p->screenText();
  key(*p, VTERM_KEY_PAGEDOWN);
  key(*p, VTERM_KEY_ENTER);
  // Back on the record screen, the first user still current.
  EXPECT_NE(p->row(6).find(first), std::string::npos) << p->screenText();
  quitWithoutSaving(*p);
}

}  // namespace
}  // namespace kova
