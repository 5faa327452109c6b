/*
 * Checks which escape strings reportingFor picks to switch bracketed paste and mouse reports on
 * and off. Small builders each return one terminal's facts, the test alters a few of them, and a
 * table pairs each set with the exact strings expected. Off undoes on in reverse: mouse first,
 * then paste.
 */
#include "platform/terminal/reporting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kova {
namespace {

const std::string kXmOn = "\x1b[?1006;1000h", kXmOff = "\x1b[?1006;1000l";
const std::string kBe = "\x1b[?2004h", kBd = "\x1b[?2004l";
// Two separate sequences, unlike the combined XM strings above, so a comparison can tell the
// standard modes from terminfo's own strings.
const std::string kSgrOn = "\x1b[?1000h\x1b[?1006h", kSgrOff = "\x1b[?1006l\x1b[?1000l";

// Facts as this machine's terminfo gives them for a few entries.
ReportingFacts xterm256() { return {"xterm-256color", false, true, kBe, kBd, kXmOn, kXmOff, "\x1b[<"}; }
ReportingFacts tmux256(bool inside) { return {"tmux-256color", inside, true, kBe, kBd, "", "", "\x1b[M"}; }
// These facts hold no paste or mouse strings, so what the cases expect inside tmux has to come
// from reportingFor itself.
ReportingFacts screen256(bool inside) { return {"screen-256color", inside, true, "", "", "", "", "\x1b[M"}; }
ReportingFacts linuxConsole() { return {"linux", false, true, "", "", "", "", "\x1b[M"}; }
ReportingFacts vt100() { return {"vt100", false, true, "", "", "", "", ""}; }

TEST(ReportingTest, WhatEachTerminalIsAskedFor) {
  struct Case {
    const char* what;
    ReportingFacts facts;
    std::string on, off;
  };
  ReportingFacts noMouse = xterm256();
  noMouse.mouseWanted = false;
  ReportingFacts screenNoMouse = screen256(true);
  screenNoMouse.mouseWanted = false;
  // Apart from the name, the mouse key is the only change from vt100, whose own case expects two
  // empty strings.
  ReportingFacts kmousOnly = vt100();
  kmousOnly.term = "foot";
  kmousOnly.mouseKey = "\x1b[<";
  const std::vector<Case> cases = {
      {"xterm: terminfo's own strings", xterm256(), kBe + kXmOn, kXmOff + kBd},
      {"tmux's entry in tmux: its paste strings, the SGR mouse", tmux256(true), kBe + kSgrOn, kSgrOff + kBd},
      {"tmux's entry elsewhere: no mouse", tmux256(false), kBe, kBd},
      {"screen-256color in tmux: both, by the standard modes", screen256(true), kBe + kSgrOn, kSgrOff + kBd},
      {"screen-256color in screen: paste only", screen256(false), kBe, kBd},
      {"the SGR mouse key alone is enough", kmousOnly, kSgrOn, kSgrOff},
      {"KOVA_MOUSE=0", noMouse, kBe, kBd},
      {"KOVA_MOUSE=0 in tmux", screenNoMouse, kBe, kBd},
      {"Linux console: neither", linuxConsole(), "", ""},
      {"vt100: neither", vt100(), "", ""},
  };
  for (const Case& c : cases) {
    const Reporting r = reportingFor(c.facts);
    EXPECT_EQ(r.on, c.on) << c.what;
    EXPECT_EQ(r.off, c.off) << c.what;
  }
}

}  // namespace
}  // namespace kova
