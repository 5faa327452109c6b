// A terminal that misbehaves under the editor: unknown and cut-off escape sequences, a resize to 20x5 in the middle of an edit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e_util.h"
#include "pty_harness.h"
#include "test_app.h"

namespace kova {
namespace {

using e2e::ansi;
using e2e::field;
using e2e::highlightedRow;
using e2e::kAddressAt;
using e2e::kNameAt;
using e2e::kRec;

using e2e::PtySession;
using e2e::runCaptured;
using testing::readFile;
using testing::ScratchDir;
using testing::writeFile;

const VTermKey kF2 = static_cast<VTermKey>(VTERM_KEY_FUNCTION(2));

class BadTerminalInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(e2e::importExample(dir.path(), original));
  }

  std::unique_ptr<PtySession> edit() {
    auto p = std::make_unique<PtySession>(KOVA_BINARY, PtySession::Options{{"/EDIT"}, dir.path(), {}});
    EXPECT_TRUE(p->waitForText("Press F1 for Help")) << p->screenText();
    p->settle();
    return p;
  }
  // Sends and waits well past the 50 ms escape delay, so a cut-off sequence has been settled.
  static void send(PtySession& p, const std::string& bytes) {
    p.send(bytes);
    p.settle(250);
  }
  static void key(PtySession& p, VTermKey k) {
    p.sendKey(k);
    p.settle();
  }
  static std::string at(const PtySession& p, int col, int row, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += p.cell(col + static_cast<int>(i), row).utf8;
    return s;
  }
  void quitSaving(PtySession& p) {
    key(p, kF2);
    key(p, VTERM_KEY_ESCAPE);
    EXPECT_TRUE(p.waitForText("Save User Data (Y/N)? ")) << p.screenText();
    send(p, "n");
    EXPECT_EQ(p.waitExit(), 0);
  }

  ScratchDir dir;
  std::string original;
};

// Sequences the decoder does not know, or that stop half-way, never turn into keys the editor
// acts on: the same user stays on the screen with the same field, and the next real key works.
TEST_F(BadTerminalInput, UnknownAndCutOffSequencesDoNothing) {
  auto p = edit();
  const std::string name = field(original, 0, kNameAt);
  const std::vector<std::string> junk = {
      "\x1b[99~",                                   // an unknown ~ number
      "\x1b[1;2;3;4;5;6y",                          // an unknown final with many parameters
      "\x1b[" + std::string(60, '1') + "~",         // longer than any sequence the decoder holds
      "\x1b[?62;1;6c",                              // a terminal's reply to a query nobody sent
      "\x1b[<0;10;5M",                              // a mouse report
      "\x1b[1;5",                                   // cut off
      "\x1b[",                                      // cut off right after the introducer
      "\x1bO",                                      // cut off: read as Alt-O, which the editor ignores
  };
  for (const std::string& j : junk) {
    send(*p, j);
    EXPECT_EQ(at(*p, 14, 6, name.size()), name) << "after the bytes of " << ::testing::PrintToString(j);
    EXPECT_EQ(highlightedRow(*p), 6) << "after the bytes of " << ::testing::PrintToString(j);
  }
  key(*p, VTERM_KEY_DOWN);
  EXPECT_EQ(highlightedRow(*p), 7) << "a real key after the junk";
  key(*p, VTERM_KEY_ESCAPE);
  ASSERT_TRUE(p->waitForText("Save User Data (Y/N)? ")) << p->screenText();
  send(*p, "n");
  EXPECT_EQ(p->waitExit(), 0);
  EXPECT_EQ(readFile("KOVA.DAT"), original);
}

// In the line editor a cut-off sequence must not read as Escape, which would end the edit: the
// letters after it still go into the field.
TEST_F(BadTerminalInput, ACutOffSequenceInTheLineEditorDoesNotEndTheEdit) {
  auto p = edit();
  send(*p, "\r");
  send(*p, "\x1b[1;");
  send(*p, "\x1b[99~");
  send(*p, "ab\r");
  quitSaving(*p);
  const std::string name = field(original, 0, kNameAt);
  EXPECT_EQ(field(readFile("KOVA.DAT"), 0, kNameAt), "ab" + name.substr(2));
}

TEST_F(BadTerminalInput, ResizedTo20x5AndBackInTheMiddleOfAnEdit) {
  auto p = edit();
  const std::string address = field(original, 0, kAddressAt);
  ASSERT_GE(address.size(), 3u);
  key(*p, VTERM_KEY_DOWN);
  send(*p, "\r");
  send(*p, "XY");
  p->resize(5, 20);
  ASSERT_TRUE(p->waitForText("kova needs")) << p->screenText();
  p->settle();
  send(*p, "Z\x1b");  // typed while the notice shows: thrown away, and the edit goes on
  p->settle();
  p->resize(25, 80);
  ASSERT_TRUE(p->waitForText("Kestro User Editor")) << p->screenText();
  p->settle();
  const std::string edited = "XY" + address.substr(2);
  EXPECT_EQ(at(*p, 14, 7, edited.size() + 1), edited + "\u2591") << "the field with its fill characters, whole again";
  EXPECT_NE(p->row(2).find("Kestro User Editor"), std::string::npos);
  send(*p, "\r");
  quitSaving(*p);
  EXPECT_EQ(field(readFile("KOVA.DAT"), 0, kAddressAt), edited);
}

}  // namespace
}  // namespace kova
