// The full screen: the terminal back end that shows the text screen, from the first refresh until
// full screen ends, and what it is told beside the cells.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/terminal/terminal.h"
#include "platform/terminal/text_screen.h"

namespace kova {

class ScreenSession {
 public:
  using TerminalFactory = std::function<std::unique_ptr<Terminal>()>;
  ScreenSession(TextScreen& screen, TerminalFactory factory, int refreshIntervalMs)
      : screen_(screen), factory_(std::move(factory)), refreshIntervalMs_(refreshIntervalMs) {}

  // The terminal back end, made at the first call (none where the factory gives none): it is
  // entered lazily, at the first refresh, so a mode that fails before it shows anything never
  // flashes the screen.
  Terminal* terminal();
  void begin() { active_ = true; }
  // Hands the terminal back; returns the exit line (see setExitLine), for standard output.
  std::string end();
  bool active() const { return active_; }
  // Shows the text screen now (full screen only).
  void refresh();
  // Shows it when refreshIntervalMs has passed since it was last shown.
  void refreshIfDue();

  // Kept here so that a terminal made later still gets them.
  void setPasteAsText(bool asText);
  void setHintLine(std::string_view text);
  const std::string& hintLine() const { return hintLine_; }
  void setExitLine(std::string line) { exitLine_ = std::move(line); }

  // Outside full screen: the terminal's own cursor while plain lines are written.
  void hideLineCursor(bool hide);
  int colorCount();

 private:
  TextScreen& screen_;
  TerminalFactory factory_;
  std::unique_ptr<Terminal> terminal_;
  int refreshIntervalMs_;
  bool active_ = false;
  std::uint64_t lastRefresh_ = 0;
  bool pasteAsText_ = false;
  std::string hintLine_;
  std::string exitLine_;
  bool lineCursorHidden_ = false;
};

}  // namespace kova
