// The keyboard: reads a terminal's input, decodes it and says what happened, on a clock of its own.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/terminal/input_event.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal.h"

namespace kova {

// Monotonic time for the key reader's waits. The terminal gives the system's; tests give their own.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual long nowMs() = 0;
  // Coarser and cheaper: for a rate limit on a call made for every step of a long walk.
  virtual long coarseNs() = 0;
};

class SystemClock : public Clock {
 public:
  long nowMs() override;
  long coarseNs() override;
};

// Where the key bytes come from.
class KeyInput {
 public:
  enum class Wait : std::uint8_t {
    Ready,        // bytes can be read
    TimedOut,     // nothing came
    Interrupted,  // a signal cut the wait short (a window change, a stop or continue)
  };
  virtual ~KeyInput() = default;
  // Waits up to `timeoutMs` (-1: for ever) for a byte. A termination signal, come before or during
  // the wait, throws Interrupted (see signals.h).
  virtual Wait wait(int timeoutMs) = 0;
  // Reads what is there without blocking for long: the number of bytes, 0 when the other end is
  // gone, or -1 with errno set.
  virtual long read(char* buf, std::size_t size) = 0;
};

// A terminal's input descriptor.
class FdKeyInput : public KeyInput {
 public:
  explicit FdKeyInput(int fd) : fd_(fd) {}
  // The signal mask in force during a wait (the one that lets the window-change signal in), or
  // null for the mask of the moment.
  void setWaitMask(const sigset_t* mask) { waitMask_ = mask; }
  Wait wait(int timeoutMs) override;
  long read(char* buf, std::size_t size) override;

 private:
  int fd_;
  const sigset_t* waitMask_ = nullptr;
};

struct KeyTimings {
  // How long a lone ESC waits for the rest of a sequence.
  int escapeDelayMs = 50;
  // How long the bytes held after a lone Escape ("[" or "O", perhaps the rest of a key whose ESC
  // the line delayed) wait for the rest of the sequence, byte to byte, where another sequence gets
  // the escape delay: a line slow enough to split a key once splits its rest as well. However late
  // they came after the Escape, bytes that complete a sequence are its rest and are dropped.
  int splitKeyWindowMs = 300;
  // How long a paste may pause before the rest of it counts as typed: its end marker never came.
  int pasteIdleMs = 2000;
  // How often poll() may ask the system: a search walk over a very large list polls for every
  // user and must not make a system call each time.
  long keyCheckIntervalNs = 2'000'000;
};

// Owns the decoder, the decoded keys not yet handed out, the decoder's timeouts and the wait.
// Time comes from the clock alone, so what a delay decides can be tested without a terminal.
// A keyboard that fails for good throws RunError 162.
class KeyReader {
 public:
  KeyReader(KeyInput& input, Clock& clock, KeyTimings timings = {});

  // Starts again with a new decoder (terminfo's keys go in through decoder()) and no keys.
  void reset(bool utf8, int escapeDelayMs);
  KeyDecoder& decoder() { return decoder_; }
  void setPasteAsText(bool asText) { decoder_.setPasteAsText(asText); }

  // The next event; waits for ever.
  InputEvent next();
  // The next event when one is there already, else None. Looks at the input at most once every
  // keyCheckIntervalNs (and reads the clock only every 16th call).
  InputEvent poll();
  // Puts an event next() or poll() gave back in front of what is still to come (a key, pasted
  // text, a mouse event): a reader that takes less than a whole event (the first byte of an
  // extended key, the first character of a paste) or only looks leaves it for the next one.
  void putBack(const InputEvent& e);
  // Takes pasted text that has arrived, at most `max` bytes, while the keys decoded begin with
  // it (see Terminal::takePaste); reads what has arrived meanwhile, without waiting.
  std::size_t takePaste(std::string& out, std::size_t max);
  // Throws away every key typed so far, read or not, and the rest of a sequence that has begun to
  // arrive (which comes within the escape delay, a split key's rest within its longer wait). A
  // paste under way goes on: its text is no key either way.
  void discardTypeahead();
  // For the next `ms` milliseconds every key, paste and mouse event that arrives is thrown away
  // as type-ahead is: a question that can destroy data takes only an answer given after it was
  // read, not the next letter of a word typed at a person's pace.
  void holdKeys(int ms);
  // Forgets the keys decoded and not handed out.
  void dropKeys();

 private:
  InputEvent decoded();
  InputEvent polled();  // poll() before keys held back are dropped
  // Reads what is there and decodes it; a hang-up is kept for the next event.
  void readInput();
  void decoderTimeout();
  int delayMs() const;
  // A stop or continue asked for, a hang-up or a window change noticed: the event, once.
  InputEvent noticed();
  // Whether `e` is input that came while keys are held back (and so is thrown away).
  bool heldBack(const InputEvent& e);
  void clearQueue();

  KeyInput& input_;
  Clock& clock_;
  KeyTimings timings_;
  KeyDecoder decoder_{true};
  // The keys decoded and not handed out yet, in the decoder's compact form (a character as its
  // byte, an extended key as 0 and its scan code): the one buffer between the terminal and the
  // screens, which get them as events.
  std::string queue_;
  std::size_t head_ = 0;
  std::vector<KeyDecoder::Span> pasted_;  // where in queue_ pasted text lies
  long pendingSinceMs_ = 0;
  long lastCheckNs_ = 0;
  unsigned checks_ = 0;
  bool resized_ = false;  // a wait was cut short by a window change not yet told
  bool hungUp_ = false;
  long heldUntilMs_ = -1;  // holdKeys: input before this time is dropped; -1 for none
};

}  // namespace kova
