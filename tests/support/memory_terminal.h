// An in-memory terminal for tests: scripted key bytes, pastes and mouse events in, presented screens out.
// The scripts are written in DOS key bytes (0 and the scan code for an extended key), turned into
// events as the program reads them.
#pragma once

#include <algorithm>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/terminal/scan_codes.h"
#include "platform/signals.h"
#include "platform/terminal/terminal.h"

namespace kova {

// Thrown when the program asks for a key that the script does not have, so a test never hangs.
class ScriptExhausted : public std::runtime_error {
 public:
  ScriptExhausted() : std::runtime_error("key script exhausted") {}
};

// Keys come in batches: only the current batch counts as "waiting" (type-ahead), the next one
// becomes available when the program blocks for a key, as an operator types after looking.
// A paste and a mouse event are batches of their own; a paste is turned into keys (or thrown
// away) by the paste setting in force when the program comes to read it.
class MemoryTerminal : public Terminal {
 public:
  void enter() override { active_ = true; ++enters_; }
  void leave() override { active_ = false; ++leaves_; }
  bool active() const override { return active_; }
  void present(const TextScreen& screen) override {
    last_ = screen;
    ++presents_;
  }
  InputEvent nextEvent() override {
    if (!back_.empty()) {
      InputEvent e = std::move(back_.front());
      back_.pop_front();
      return e;
    }
    load();
    if (head_ < pasteEnd_) {
      InputEvent e = InputEvent::pasted(current_.substr(head_, pasteEnd_ - head_));
      head_ = pasteEnd_;
      return e;
    }
    const auto b = static_cast<unsigned char>(current_[head_++]);
    if (b != 0) return InputEvent::key(b);
    // An extended key: its scan code follows, in the next batch when this one ends with the zero.
    load();
    const auto code = static_cast<unsigned char>(current_[head_++]);
    if (code == scan::kMouse && currentMouse_) {
      InputEvent e = InputEvent::pointer(*currentMouse_);
      currentMouse_.reset();
      return e;
    }
    return InputEvent::key(code, true);
  }
  bool eventWaiting() override { return !back_.empty() || head_ < current_.size(); }
  void putBack(const InputEvent& e) override { back_.push_front(e); }
  std::size_t takePaste(std::string& out, std::size_t max) override {
    if (!back_.empty()) {
      InputEvent& e = back_.front();
      if (e.kind != InputEvent::Paste) return 0;
      const std::size_t n = std::min(max, e.text.size());
      out.append(e.text, 0, n);
      e.text.erase(0, n);
      if (e.text.empty()) back_.pop_front();
      return n;
    }
    const std::size_t n = std::min(max, pasteEnd_ > head_ ? pasteEnd_ - head_ : 0);
    out.append(current_, head_, n);
    head_ += n;
    return n;
  }
  void discardTypeahead() override {
    back_.clear();
    current_.clear();
    head_ = pasteEnd_ = 0;
    currentMouse_.reset();
    ++discards_;
  }
  // Scripted batches come when the program looks, so none is early: the hold is only noted.
  void holdKeys(int ms) override { heldMs_ = ms; }
  int heldMs() const { return heldMs_; }
  void setPasteAsText(bool asText) override { pasteAsText_ = asText; }
  void setHintLine(std::string_view text) override { hint_ = text; }
  int colorCount() const override { return colors_; }
  void setLineCursorVisible(bool visible) override { lineCursorVisible_ = visible; }
  // Nothing to hand back: a test process is never stopped.
  void handleJobControl() override {
    clearJobSignal();
    ++jobControls_;
  }

  // Queue a batch of DOS key bytes (0 + scan code for extended keys).
  void type(std::string_view bytes) { batches_.push_back(Batch{std::string(bytes), false, {}}); }
  // Queue bytes as type-ahead of the batch being read.
  void typeAhead(std::string_view bytes) { current_.append(bytes); }
  // Queue a paste of code page 437 text (what the terminal's paste decodes to).
  void paste(std::string_view cp437) { batches_.push_back(Batch{std::string(cp437), true, {}}); }
  // Queue a mouse event (as the bytes "0, scan::kMouse" and the event behind them).
  void mouse(const MouseEvent& e) {
    batches_.push_back(Batch{std::string{'\0', static_cast<char>(scan::kMouse)}, false, e});
  }
  void setColorCount(int colors) { colors_ = colors; }
  // Every key of the script read (what the program put back it has read).
  bool scriptDone() const { return head_ == current_.size() && batches_.empty(); }

  const TextScreen& lastPresented() const { return last_; }
  int presents() const { return presents_; }
  int enters() const { return enters_; }
  int leaves() const { return leaves_; }
  int discards() const { return discards_; }
  int jobControls() const { return jobControls_; }
  bool pasteAsText() const { return pasteAsText_; }
  const std::string& hintLine() const { return hint_; }
  bool lineCursorVisible() const { return lineCursorVisible_; }

 private:
  // Makes the next batch current once the current one has been read.
  void load() {
    while (head_ == current_.size()) {
      if (batches_.empty()) throw ScriptExhausted();
      Batch b = std::move(batches_.front());
      batches_.pop_front();
      current_.clear();
      head_ = pasteEnd_ = 0;
      if (b.paste) {
        for (char c : b.bytes) {
          if (pasteAsText_ && static_cast<unsigned char>(c) >= 32) current_ += c;
        }
        pasteEnd_ = current_.size();
      } else {
        current_ = std::move(b.bytes);
      }
      if (b.mouse) currentMouse_ = b.mouse;
    }
  }

  struct Batch {
    std::string bytes;
    bool paste = false;
    std::optional<MouseEvent> mouse;
  };
  std::deque<Batch> batches_;
  std::string current_;
  std::size_t head_ = 0;      // the next byte of current_ to give out
  std::size_t pasteEnd_ = 0;  // current_ is pasted text up to here
  std::optional<MouseEvent> currentMouse_;
  std::deque<InputEvent> back_;  // put back by the program, given out before the script goes on
  TextScreen last_;
  std::string hint_;
  bool active_ = false;
  bool pasteAsText_ = false;
  bool lineCursorVisible_ = true;
  int colors_ = 16;
  int presents_ = 0, enters_ = 0, leaves_ = 0, discards_ = 0, jobControls_ = 0;
  int heldMs_ = 0;
};

}  // namespace kova
