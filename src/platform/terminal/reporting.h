// Which reports (bracketed paste, SGR mouse) the terminal is asked for, and how they are switched off.
#pragma once

#include <string>

namespace kova {

// What the terminal description and the environment say about the reports. Strings are empty where
// terminfo lacks the capability.
struct ReportingFacts {
  std::string term;           // $TERM
  bool insideTmux = false;    // $TMUX is set: the terminal is a tmux pane, whatever TERM claims
  bool mouseWanted = true;    // not KOVA_MOUSE=0
  std::string pasteOn, pasteOff;  // terminfo BE, BD
  std::string mouseOn, mouseOff;  // terminfo XM with 1 and with 0
  std::string mouseKey;       // terminfo kmous
};

// The bytes that switch the reports on, and those that switch them off again (the mouse first).
struct Reporting {
  std::string on, off;
};

// Where terminfo lists them, its own strings. tmux and screen handle bracketed paste, and tmux the
// SGR mouse, though their usual entries (screen, screen-256color) say nothing of either: there the
// standard DEC modes are used (2004 for paste; 1000 with 1006 for the mouse inside tmux only, since
// screen has no SGR mouse). The Linux console and terminals like vt100 get neither.
Reporting reportingFor(const ReportingFacts& f);

}  // namespace kova
