// An in-memory terminal for tests: scripted key bytes in, presented screens out.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/terminal.h"

namespace kova {

// Thrown when the program asks for a key that the script does not have, so a test never hangs.
class ScriptExhausted : public std::runtime_error {
 public:
  ScriptExhausted() : std::runtime_error("key script exhausted") {}
};

// Keys come in batches: only the current batch counts as "waiting" (type-ahead), the next one
// becomes available when the program blocks for a key, as an operator types after looking.
class MemoryTerminal : public Terminal {
 public:
  void enter() override { active_ = true; ++enters_; }
  void leave() override { active_ = false; ++leaves_; }
  bool active() const override { return active_; }
  void present(const TextScreen& screen) override {
    last_ = screen;
    ++presents_;
  }
  int readKey() override {
    while (current_.empty()) {
      if (batches_.empty()) throw ScriptExhausted();
      current_ = std::move(batches_.front());
      batches_.pop_front();
    }
    auto b = static_cast<unsigned char>(current_.front());
    current_.erase(0, 1);
    return b;
  }
  bool keyWaiting() override { return !current_.empty(); }

  // Queue a batch of DOS key bytes (0 + scan code for extended keys).
  void type(std::string_view bytes) { batches_.emplace_back(bytes); }
  // Queue bytes as type-ahead of the batch being read.
  void typeAhead(std::string_view bytes) { current_.append(bytes); }
  bool scriptDone() const { return current_.empty() && batches_.empty(); }

  const TextScreen& lastPresented() const { return last_; }
  int presents() const { return presents_; }
  int enters() const { return enters_; }
  int leaves() const { return leaves_; }

 private:
  std::deque<std::string> batches_;
  std::string current_;
  TextScreen last_;
  bool active_ = false;
  int presents_ = 0, enters_ = 0, leaves_ = 0;
};

}  // namespace kova
