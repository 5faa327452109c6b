// The key reader on a scripted input and a clock of its own: what the escape delay, a key split
// by a slow line, a paste's pauses and type-ahead discarding give, without a terminal.
#include "platform/terminal/key_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/terminal/scan_codes.h"

namespace kova {
namespace {

// Bytes that arrive at given times; the clock moves only when the reader waits. A wait for ever
// with nothing more to come ends the script.
struct ScriptEnd : std::runtime_error {
  ScriptEnd() : std::runtime_error("script done") {}
};

class ScriptedInput : public KeyInput, public Clock {
 public:
  struct Arrival {
    long atMs;
    std::string bytes;  // empty: the other end goes away (or the read fails with `error`)
    int error = 0;
  };
  explicit ScriptedInput(std::vector<Arrival> script) : script_(script.begin(), script.end()) {}

  long nowMs() override { return now_; }
  long coarseNs() override { return now_ * 1'000'000L; }
  void advanceTo(long ms) { now_ = ms; }

  Wait wait(int timeoutMs) override {
    ++waits_;
    if (due()) return Wait::Ready;
    if (script_.empty()) {
      if (timeoutMs < 0) throw ScriptEnd();
      now_ += timeoutMs;
      return Wait::TimedOut;
    }
    const long at = script_.front().atMs;
    if (timeoutMs >= 0 && at > now_ + timeoutMs) {
      now_ += timeoutMs;
      return Wait::TimedOut;
    }
    now_ = std::max(now_, at);
    return Wait::Ready;
  }
  long read(char* buf, std::size_t size) override {
    if (!due()) {
      errno = EAGAIN;
      return -1;
    }
    std::string& a = script_.front().bytes;
    if (a.empty() && script_.front().error != 0) {
      errno = script_.front().error;
      script_.pop_front();
      return -1;
    }
    if (a.empty()) return 0;  // gone
    const std::size_t n = std::min(size, a.size());
    a.copy(buf, n);
    a.erase(0, n);
    if (a.empty()) script_.pop_front();
    return static_cast<long>(n);
  }
  int waits() const { return waits_; }

 private:
  bool due() const { return !script_.empty() && script_.front().atMs <= now_; }

  std::deque<Arrival> script_;
  long now_ = 1000;
  int waits_ = 0;
};

std::string hex(const std::string& s) {
  std::string r;
  char b[4];
  for (unsigned char c : s) {
    std::snprintf(b, sizeof b, r.empty() ? "%02x" : " %02x", c);
    r += b;
  }
  return r;
}

// An event as the tables write it: "key 1b @1050", "paste 61 62 @1000", "mouse 5,7 @1000".
std::string describe(const InputEvent& e, long atMs) {
  static const char* const kNames[] = {"none", "key", "paste", "mouse", "resize", "stop", "continue", "hang-up"};
  // Built by appending: GCC 12 warns falsely (-Wrestrict) about "literal" + std::string&& at -O3.
  std::string s = kNames[e.kind];
  if (e.kind == InputEvent::Key) {
    s += ' ';
    s += hex(e.extended ? std::string{'\0', static_cast<char>(e.code)} : std::string(1, static_cast<char>(e.code)));
  }
  if (e.kind == InputEvent::Paste) {
    s += ' ';
    s += hex(e.text);
  }
  if (e.kind == InputEvent::Mouse) {
    s += ' ';
    s += std::to_string(e.mouse.col);
    s += ',';
    s += std::to_string(e.mouse.row);
  }
  s += " @";
  s += std::to_string(atMs);
  return s;
}

// Every event the reader gives for the script, until it would wait for ever.
std::vector<std::string> eventsOf(ScriptedInput& in, KeyReader& r) {
  std::vector<std::string> got;
  try {
    for (;;) {
      const InputEvent e = r.next();
      got.push_back(describe(e, in.nowMs()));
      if (e.kind == InputEvent::HangUp) break;
    }
  } catch (const ScriptEnd&) {
  } catch (const std::exception& e) {
    got.push_back(std::string("thrown: ") + e.what());
  }
  return got;
}

const std::string kEsc = "\x1b", kPasteStart = "\x1b[200~", kPasteEnd = "\x1b[201~";

struct Case {
  const char* what;
  std::vector<ScriptedInput::Arrival> script;
  std::vector<std::string> want;
};

TEST(KeyReader, TimingDecidesAsTheTableSays) {
  // The clock starts at 1000; the escape delay is 50, a split key's rest waits 300, a paste 2000.
  const Case cases[] = {
      {"a lone Escape comes out at the escape delay", {{1000, kEsc}}, {"key 1b @1050"}},
      {"a sequence that arrives whole is its key at once", {{1000, kEsc + "[A"}}, {"key 00 48 @1000"}},
      {"a key split within the delay is still one key", {{1000, kEsc}, {1030, "[A"}}, {"key 00 48 @1030"}},
      {"split beyond the delay: Escape, and the late rest is dropped", {{1000, kEsc}, {1080, "[A"}}, {"key 1b @1050"}},
      {"the late rest may come byte by byte within the longer wait",
       {{1000, kEsc}, {1080, "["}, {1300, "1;5"}, {1550, "A"}},
       {"key 1b @1050"}},
      {"a late \"[\" that goes no further was typed", {{1000, kEsc}, {1080, "["}}, {"key 1b @1050", "key 5b @1380"}},
      {"a late \"[\" then a line end: both typed", {{1000, kEsc}, {1080, "[\r"}},
       {"key 1b @1050", "key 5b @1080", "key 0d @1080"}},
      {"a late \"[\" that completes a sequence was its key's rest", {{1000, kEsc}, {1080, "[x"}}, {"key 1b @1050"}},
      {"ESC O alone is Alt-O at the delay", {{1000, kEsc + "O"}}, {"key 00 18 @1050"}},
      {"ESC ESC: the first at once, the second at the delay", {{1000, kEsc + kEsc}}, {"key 1b @1000", "key 1b @1050"}},
      {"a paste in two reads is two pieces of text",
       {{1000, kPasteStart + "ab"}, {1100, "cd" + kPasteEnd + "x"}},
       {"paste 61 62 @1000", "paste 63 64 @1100", "key 78 @1100"}},
      {"a paste that pauses less than its wait goes on",
       {{1000, kPasteStart + "ab"}, {2900, "c" + kPasteEnd}},
       {"paste 61 62 @1000", "paste 63 @2900"}},
      {"a paste whose end never comes ends after its wait; then keys again",
       {{1000, kPasteStart + "ab"}, {3100, "c"}},
       {"paste 61 62 @1000", "key 63 @3100"}},
      {"a mouse press", {{1000, "\x1b[<0;5;7M\x1b[<0;5;7m"}}, {"mouse 5,7 @1000"}},
      {"a hang-up after a key", {{1000, "a"}, {1010, ""}}, {"key 61 @1000", "hang-up @1010"}},
      {"a line that drops fails the read with EIO: a hang-up too", {{1000, "a"}, {1010, "", EIO}},
       {"key 61 @1000", "hang-up @1010"}},
  };
  for (const Case& c : cases) {
    ScriptedInput in(c.script);
    KeyReader r(in, in);
    r.reset(true, 50);
    r.setPasteAsText(true);
    EXPECT_EQ(eventsOf(in, r), c.want) << c.what;
  }
}

TEST(KeyReader, DiscardingTypeAheadTakesWhatArrivesWithinTheDelay) {
  struct Discard {
    const char* what;
    std::vector<ScriptedInput::Arrival> script;
    int handedOut;  // events read before the discard
    long discardAt;
    std::vector<std::string> want;  // after the discard
  } cases[] = {
      {"keys typed before are gone", {{1000, "abc"}, {1020, "d"}}, 0, 1010, {"key 64 @1020"}},
      {"the rest of a key begun before goes too", {{1000, kEsc}, {1040, "[A"}, {1100, "x"}}, 0, 1010, {"key 78 @1100"}},
      {"a key begun and never ended goes at the delay", {{1000, kEsc}, {1200, "x"}}, 0, 1010, {"key 78 @1200"}},
      // The Escape was given out at 1050; its rest begins to arrive after.
      {"a split key's rest gets its longer wait",
       {{1000, kEsc}, {1060, "["}, {1300, "A"}, {1700, "x"}},
       1,
       1200,
       {"key 78 @1700"}},
      {"a paste under way goes on",
       {{1000, kPasteStart + "ab"}, {1020, "cd" + kPasteEnd}},
       0,
       1010,
       {"paste 63 64 @1020"}},
  };
  for (const Discard& c : cases) {
    ScriptedInput in(c.script);
    KeyReader r(in, in);
    r.reset(true, 50);
    r.setPasteAsText(true);
    for (int i = 0; i < c.handedOut; ++i) r.next();
    in.advanceTo(std::max(in.nowMs(), c.discardAt));
    r.discardTypeahead();
    EXPECT_EQ(eventsOf(in, r), c.want) << c.what;
  }
}

// A question that can destroy data holds keys back: what arrives before the hold ends is thrown
// away, key, paste or click alike; what comes after is the answer; signals and hang-ups still come.
TEST(KeyReader, HeldKeysAreThoseThatArriveTooSoonAfterTheQuestion) {
  const std::vector<Case> cases = {
      {"a word typed at a person's pace: only its letters after the hold",
       {{1100, "y"}, {1250, "d"}, {1400, "n"}, {1550, "e"}, {1650, "y"}},
       {"key 65 @1550", "key 79 @1650"}},
      {"the first key at the hold's end is the answer", {{1499, "y"}, {1500, "n"}}, {"key 6e @1500"}},
      {"a paste and an extended key within it go as well",
       {{1010, kPasteStart + "Sy" + kPasteEnd}, {1100, kEsc + "[A"}, {1600, "Y"}},
       {"key 59 @1600"}},
      {"a hang-up is no key", {{1100, ""}}, {"hang-up @1100"}},
  };
  for (const Case& c : cases) {
    ScriptedInput in(c.script);
    KeyReader r(in, in);
    r.reset(true, 50);
    r.setPasteAsText(true);
    r.holdKeys(500);  // at 1000
    EXPECT_EQ(eventsOf(in, r), c.want) << c.what;
  }
  // Polled keys are held back the same way.
  ScriptedInput in({{1100, "y"}, {1600, "n"}});
  KeyReader r(in, in, KeyTimings{.keyCheckIntervalNs = 0});
  r.reset(true, 50);
  r.holdKeys(500);
  in.advanceTo(1100);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(r.poll().kind, InputEvent::None) << "the y came too soon";
  in.advanceTo(1600);
  InputEvent e;
  for (int i = 0; i < 32 && e.kind == InputEvent::None; ++i) e = r.poll();
  EXPECT_EQ(describe(e, in.nowMs()), "key 6e @1600");
}

TEST(KeyReader, PollingOftenAsksTheInputSeldom) {
  ScriptedInput in({{1000, "a"}, {1000, "b"}});
  KeyReader r(in, in);
  r.reset(true, 50);
  int keys = 0;
  for (int i = 0; i < 10000; ++i) keys += r.poll().kind == InputEvent::Key ? 1 : 0;
  // Ten thousand polls within one millisecond: one look at the input, which found "a".
  EXPECT_EQ(in.waits(), 1);
  EXPECT_EQ(keys, 1);
  in.advanceTo(1003);
  for (int i = 0; i < 16; ++i) keys += r.poll().kind == InputEvent::Key ? 1 : 0;
  EXPECT_EQ(keys, 2);
}

// A walk that only polls between its steps (a search the operator may stop) still gets a lone
// Escape: no byte follows it, so the clock alone ends the wait for the rest of a sequence.
TEST(KeyReader, PollingGivesALoneEscapeAtTheEscapeDelay) {
  ScriptedInput in({{1000, kEsc}});
  KeyReader r(in, in);
  r.reset(true, 50);
  std::string got;
  for (long t = 1000; t <= 2000 && got.empty(); ++t) {
    in.advanceTo(t);
    for (int i = 0; i < 16 && got.empty(); ++i) {
      if (InputEvent e = r.poll(); e.kind != InputEvent::None) got = describe(e, in.nowMs());
    }
  }
  EXPECT_EQ(got.substr(0, 10), "key 1b @10");
  EXPECT_GE(got, "key 1b @1050");
  EXPECT_LE(got, "key 1b @1053") << "within a key check of the delay";
}

TEST(KeyReader, APasteSpreadOverManyReadsIsTakenWhole) {
  const std::string text(5000, 'x');
  ScriptedInput in({{1000, kPasteStart + text + kPasteEnd + "y"}});
  KeyReader r(in, in);
  r.reset(true, 50);
  r.setPasteAsText(true);
  InputEvent first = r.next();
  ASSERT_EQ(first.kind, InputEvent::Paste);
  std::string got = first.text;
  EXPECT_LT(got.size(), text.size()) << "the first read holds only part of it";
  r.takePaste(got, 1 << 20);
  EXPECT_EQ(got, text);
  EXPECT_EQ(describe(r.next(), in.nowMs()), "key 79 @1000") << "the key after the paste is no text";
}

// What a reader put back comes next, in the order given back, and as what it was: a scan code put
// back as a plain byte stays one, the rest of a paste stays text, a mouse event keeps its place.
TEST(KeyReader, WhatIsPutBackComesFirst) {
  ScriptedInput in({{1000, kPasteStart + std::string("abc") + kPasteEnd + "\x1b[Bz"}});
  KeyReader r(in, in);
  r.reset(true, 50);
  r.setPasteAsText(true);
  InputEvent paste = r.next();
  ASSERT_EQ(paste.kind, InputEvent::Paste);
  InputEvent down = r.next();
  EXPECT_EQ(describe(down, 0), "key 00 50 @0");
  r.putBack(InputEvent::key(down.code));  // the rest of the key after its zero byte
  r.putBack(InputEvent::pasted(paste.text.substr(1)));
  r.putBack(InputEvent::pointer(MouseEvent{MouseEvent::Press, 0, 7, 3}));
  EXPECT_EQ(eventsOf(in, r), (std::vector<std::string>{"mouse 7,3 @1000", "paste 62 63 @1000", "key 50 @1000",
                                                        "key 7a @1000"}));
}

// Taking a paste's text ends where the paste does: with a key typed after it (and another paste
// begun behind that), nothing more is read from the input until that key has been handed out.
TEST(KeyReader, TakingAPasteStopsAtTheKeyTypedAfterIt) {
  ScriptedInput in({{1000, kPasteStart + "ab" + kPasteEnd + "x" + kPasteStart + "cd"}, {1000, "ef" + kPasteEnd}});
  KeyReader r(in, in);
  r.reset(true, 50);
  r.setPasteAsText(true);
  EXPECT_EQ(describe(r.next(), in.nowMs()), "paste 61 62 @1000");
  const int waits = in.waits();
  std::string got;
  EXPECT_EQ(r.takePaste(got, 1 << 20), 0u);
  EXPECT_EQ(got, "");
  EXPECT_EQ(in.waits(), waits) << "the input was read past the key after the paste";
  EXPECT_EQ(eventsOf(in, r), (std::vector<std::string>{"key 78 @1000", "paste 63 64 @1000", "paste 65 66 @1000"}));
}

}  // namespace
}  // namespace kova
