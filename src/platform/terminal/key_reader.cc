#include "platform/terminal/key_reader.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/errors.h"
#include "platform/signals.h"
#include "platform/terminal/scan_codes.h"

namespace kova {
namespace {

// A keyboard that fails ends the program as a device failure, run-time error 162 ("hardware
// failure"): no file is to blame. A terminal that hangs up is not that: see readInput().
constexpr int kKeyboardLost = 162;

long monotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long>(ts.tv_sec) * 1'000'000'000L + ts.tv_nsec;
}

}  // namespace

long SystemClock::nowMs() { return monotonicNs() / 1'000'000L; }

long SystemClock::coarseNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<long>(ts.tv_sec) * 1'000'000'000L + ts.tv_nsec;
}

KeyInput::Wait FdKeyInput::wait(int timeoutMs) {
  // A termination or job control signal that came while the program was busy has been handled
  // already and will not cut the wait short: it is looked for first. One that comes between that
  // look and the wait is seen at the next look: the wait lasts at most kSignalLookMs at a time.
  // Blocking the signals from the look into ppoll() would close that gap exactly, at two system
  // calls for every key; a signal that lands in it is acted on a fraction of a second later
  // instead. The window-change signal is blocked outside the wait all along (WindowChanges) and let
  // in by ppoll's mask, so it is never missed.
  constexpr long kSignalLookNs = 250'000'000L;
  const long deadline = timeoutMs >= 0 ? monotonicNs() + timeoutMs * 1'000'000L : 0;
  for (long left = timeoutMs >= 0 ? timeoutMs * 1'000'000L : -1;;) {
    checkInterrupted();
    if (pendingJobSignal() != 0) return Wait::Interrupted;
    const long step = left < 0 || left > kSignalLookNs ? kSignalLookNs : left;
    pollfd pfd{fd_, POLLIN, 0};
    const timespec ts{step / 1'000'000'000L, step % 1'000'000'000L};
    const int r = ppoll(&pfd, 1, &ts, waitMask_);
    if (r < 0) {
      if (errno != EINTR) throw RunError(kKeyboardLost, "keyboard");
      checkInterrupted();
      return Wait::Interrupted;
    }
    if (r > 0) return Wait::Ready;
    if (step == left) return Wait::TimedOut;
    if (timeoutMs >= 0) {
      left = deadline - monotonicNs();
      if (left <= 0) return Wait::TimedOut;
    }
  }
}

long FdKeyInput::read(char* buf, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd_, buf, size);
    if (n >= 0 || errno != EINTR) return static_cast<long>(n);
    checkInterrupted();
  }
}

KeyReader::KeyReader(KeyInput& input, Clock& clock, KeyTimings timings)
    : input_(input), clock_(clock), timings_(timings) {}

void KeyReader::reset(bool utf8, int escapeDelayMs) {
  const bool pasteAsText = decoder_.pasteAsText();
  decoder_ = KeyDecoder(utf8);
  decoder_.setPasteAsText(pasteAsText);
  timings_.escapeDelayMs = escapeDelayMs;
  clearQueue();
}

int KeyReader::delayMs() const {
  if (decoder_.pasting()) return timings_.pasteIdleMs;
  return decoder_.holdingSplitRest() ? timings_.splitKeyWindowMs : timings_.escapeDelayMs;
}

void KeyReader::clearQueue() {
  queue_.clear();
  head_ = 0;
  pasted_.clear();
}

void KeyReader::dropKeys() {
  clearQueue();
  decoder_.clearMice();
}

InputEvent KeyReader::decoded() {
  InputEvent e;
  if (head_ == queue_.size()) return e;
  while (!pasted_.empty() && pasted_.front().end <= head_) pasted_.erase(pasted_.begin());
  if (!pasted_.empty() && pasted_.front().begin <= head_) {
    e.kind = InputEvent::Paste;
    e.text.assign(queue_, head_, pasted_.front().end - head_);
    head_ = pasted_.front().end;
  } else if (queue_[head_] == '\0' && head_ + 1 < queue_.size()) {
    // The decoder gives out an extended key's two bytes together.
    if (static_cast<unsigned char>(queue_[head_ + 1]) == scan::kMouse) {
      e.kind = InputEvent::Mouse;
      e.mouse = decoder_.takeMouse();
    } else {
      e = InputEvent::key(static_cast<std::uint8_t>(queue_[head_ + 1]), true);
    }
    head_ += 2;
  } else {
    e = InputEvent::key(static_cast<std::uint8_t>(queue_[head_++]));
  }
  if (head_ == queue_.size()) clearQueue();
  return e;
}

InputEvent KeyReader::noticed() {
  InputEvent e;
  if (hungUp_) {
    e.kind = InputEvent::HangUp;
  } else if (const int sig = pendingJobSignal(); sig != 0) {
    clearJobSignal();
    e.kind = sig == SIGTSTP ? InputEvent::Stop : InputEvent::Continue;
  } else if (resized_) {
    resized_ = false;
    e.kind = InputEvent::Resize;
  }
  return e;
}

void KeyReader::readInput() {
  char buf[512];
  const long n = input_.read(buf, sizeof buf);
  if (n > 0) {
    if (head_ == queue_.size()) clearQueue();
    decoder_.feed(std::string_view(buf, static_cast<std::size_t>(n)), queue_, &pasted_);
    if (decoder_.pending()) pendingSinceMs_ = clock_.nowMs();
    return;
  }
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
  // Nobody is left to type. A terminal that hangs up (the line dropped, the SSH session closed)
  // reads as its end or fails with EIO, often before the SIGHUP that goes with it arrives, or
  // without one when another process leads the session: either way it is a hang-up.
  if (n == 0 || errno == EIO) {
    hungUp_ = true;
    return;
  }
  checkInterrupted();
  throw RunError(kKeyboardLost, "keyboard");
}

void KeyReader::decoderTimeout() {
  decoder_.timeout(queue_);
  if (decoder_.pending()) pendingSinceMs_ = clock_.nowMs();
}

bool KeyReader::heldBack(const InputEvent& e) {
  if (heldUntilMs_ < 0 || (e.kind != InputEvent::Key && e.kind != InputEvent::Paste && e.kind != InputEvent::Mouse))
    return false;
  if (clock_.nowMs() < heldUntilMs_) return true;
  heldUntilMs_ = -1;  // the hold is over: no clock to read for the keys after it
  return false;
}

void KeyReader::holdKeys(int ms) { heldUntilMs_ = clock_.nowMs() + ms; }

InputEvent KeyReader::next() {
  for (;;) {
    if (InputEvent e = decoded(); e.kind != InputEvent::None) {
      if (heldBack(e)) continue;
      return e;
    }
    if (InputEvent e = noticed(); e.kind != InputEvent::None) return e;
    int timeout = -1;  // nothing decoded and nothing half-read: sleep until a byte or a signal
    if (decoder_.pending()) {
      const long waited = clock_.nowMs() - pendingSinceMs_;
      if (waited >= delayMs()) {
        decoderTimeout();
        continue;
      }
      timeout = static_cast<int>(delayMs() - waited);
    }
    switch (input_.wait(timeout)) {
      case KeyInput::Wait::Ready: readInput(); break;
      case KeyInput::Wait::TimedOut: break;
      case KeyInput::Wait::Interrupted: resized_ = true; break;
    }
  }
}

InputEvent KeyReader::poll() {
  InputEvent e = polled();
  return heldBack(e) ? InputEvent{} : e;
}

InputEvent KeyReader::polled() {
  if (InputEvent e = decoded(); e.kind != InputEvent::None) return e;
  // Even the coarse clock costs more than a step of a search walk: look at it every 16th call.
  if ((++checks_ & 15u) != 0) return InputEvent{};
  const long now = clock_.coarseNs();
  if (now - lastCheckNs_ < timings_.keyCheckIntervalNs) return InputEvent{};
  lastCheckNs_ = now;
  if (InputEvent e = noticed(); e.kind != InputEvent::None) return e;
  switch (input_.wait(0)) {
    case KeyInput::Wait::Ready: readInput(); break;
    case KeyInput::Wait::TimedOut: break;
    case KeyInput::Wait::Interrupted: resized_ = true; break;
  }
  if (head_ == queue_.size() && decoder_.pending() && clock_.nowMs() - pendingSinceMs_ >= delayMs()) decoderTimeout();
  if (InputEvent e = decoded(); e.kind != InputEvent::None) return e;
  return noticed();
}

void KeyReader::putBack(const InputEvent& e) {
  std::string bytes;
  if (e.kind == InputEvent::Key) {
    if (e.extended) bytes += '\0';
    bytes += static_cast<char>(e.code);
  } else if (e.kind == InputEvent::Paste) {
    bytes = e.text;
  } else if (e.kind == InputEvent::Mouse) {
    bytes = {'\0', static_cast<char>(scan::kMouse)};
    decoder_.putBackMouse(e.mouse);
  }
  if (bytes.empty()) return;
  if (head_ == queue_.size()) clearQueue();
  // What is left of the pasted text starts where the keys still to come do, at the earliest.
  while (!pasted_.empty() && pasted_.front().end <= head_) pasted_.erase(pasted_.begin());
  for (KeyDecoder::Span& p : pasted_) p.begin = std::max(p.begin, head_);
  // Before the keys still to come; where the bytes handed out already make room, in their place.
  const std::size_t n = bytes.size();
  if (head_ >= n) {
    head_ -= n;
    queue_.replace(head_, n, bytes);
  } else {
    queue_.insert(head_, bytes);
    for (KeyDecoder::Span& p : pasted_) {
      p.begin += n;
      p.end += n;
    }
  }
  if (e.kind == InputEvent::Paste) pasted_.insert(pasted_.begin(), KeyDecoder::Span{head_, head_ + n});
}

std::size_t KeyReader::takePaste(std::string& out, std::size_t max) {
  std::size_t n = 0;
  for (;;) {
    while (!pasted_.empty() && pasted_.front().end <= head_) pasted_.erase(pasted_.begin());
    if (!pasted_.empty() && pasted_.front().begin <= head_) {
      const std::size_t take = std::min(max - n, pasted_.front().end - head_);
      out.append(queue_, head_, take);
      head_ += take;
      n += take;
      if (head_ == queue_.size()) clearQueue();
    }
    // Only what has already arrived: a paste's next bytes usually have.
    if (n == max || !queue_.empty() || !decoder_.pasting() || hungUp_) return n;
    const KeyInput::Wait w = input_.wait(0);
    if (w == KeyInput::Wait::Interrupted) resized_ = true;
    if (w != KeyInput::Wait::Ready) return n;
    readInput();
  }
}

void KeyReader::discardTypeahead() {
  while (!hungUp_ && input_.wait(0) == KeyInput::Wait::Ready) readInput();
  while (!hungUp_ && decoder_.pending() && !decoder_.pasting()) {
    const long waited = clock_.nowMs() - pendingSinceMs_;
    if (waited >= delayMs() || input_.wait(static_cast<int>(delayMs() - waited)) != KeyInput::Wait::Ready) {
      decoderTimeout();
      break;
    }
    readInput();
  }
  dropKeys();
}

}  // namespace kova
