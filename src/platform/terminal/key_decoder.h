// Turns the bytes a terminal sends for key presses into the DOS ReadKey byte stream.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/terminal.h"

namespace kova {

// Turns raw terminal input bytes into the DOS key byte stream (0 + scan code for extended keys).
//
// A plain character comes out as its byte: Enter 13, Tab 9, Ctrl-letters 1-26, Backspace (127 or
// 8) as 8, NUL (Ctrl-Space) as the DOS Ctrl-@ key 0 3, so a lone 0 never starts a broken pair.
// In UTF-8 mode a multi-byte character becomes its code page 437 byte, or nothing when the code
// page lacks it; invalid or cut-off UTF-8 is dropped without eating the byte that broke it.
// Without UTF-8, bytes 128-255 pass through as they are.
//
// Escape sequences understood (xterm, tmux/screen, the Linux console, rxvt):
// - CSI (ESC [) and SS3 (ESC O) cursor, Home/End and F1-F4 finals, with the xterm modifier
//   parameter (`CSI 1 ; m X`, `CSI n ; m ~`, and `ESC O m X`); m - 1 is a bit set of Shift 1,
//   Alt 2, Ctrl 4 and Meta 8 (read as Alt). With several modifiers Alt wins over Ctrl and Ctrl
//   over Shift, as on the PC keyboard; Shift on a cursor or editing key gives the plain key.
// - The ~ numbers 1-8 (Home, Insert, Delete, End, PgUp, PgDn, rxvt's Home 7 and End 8), 11-15,
//   17-21, 23, 24 (F1-F12) and 25-34 (Shift-F3 to Shift-F10 on rxvt and the Linux console, whose
//   Shift-F1 and Shift-F2 arrive as F11 and F12 and cannot be told apart from them).
// - rxvt's ^ (Ctrl), @ (Ctrl-Shift) and $ (Shift) finals, ESC [ a-d (Shift-arrows) and ESC O a-d
//   (Ctrl-arrows); the Linux console's ESC [ [ A to E (F1-F5); ESC [ Z (Shift-Tab); the keypad's
//   application-mode ESC O j-y, X and M as the characters they stand for.
// - `CSI code ; m u` and xterm's `CSI 27 ; m ; code ~` for modified plain keys.
// - ESC followed by a letter, digit or one of - = ] ; ' ` \ , . / is the Alt key (Alt-Q 16 ...
//   Alt-M 50, Alt-1 120 ... Alt-0 129), decided at once. ESC TAB is Shift-Tab, because that is
//   what the Linux console sends for it; the price is that Alt-Tab, which other terminals send
//   the same way, reads as Shift-Tab too. ESC before any other byte is Escape followed by that
//   byte.
// A CSI or SS3 sequence ends at its final byte (0x40-0x7E); a complete sequence not listed above
// (mouse reports, focus events, paste brackets, replies to queries) is swallowed whole, an X10
// mouse report (ESC [ M) with the three raw bytes behind it. Otherwise a control byte or a
// non-ASCII byte inside a sequence ends it: the sequence is dropped and the byte is read afresh. (A cursor position report reads as a modified F3; nothing here asks for one.)
// A sequence longer than `kMaxSequence` bytes is dropped and the rest of it skipped.
//
// Outside a paste, a typed character never becomes a control code: one whose code page byte is
// below 32 or 127 (the glyphs ← ♪ ▼ ...) is dropped like one the code page lacks.
//
// A bracketed paste (ESC [ 200 ~ text ESC [ 201 ~) is text, never keys: with `setPasteAsText(true)`
// its characters come out as bytes 32-255 (line ends and other control characters left out), else
// the whole paste is dropped.
//
// An SGR mouse report (ESC [ < b ; x ; y M) of a press or a wheel turn gives 0, scan::kMouse, and
// the event waits in `takeMouse()` (window cells, from 1); releases, motion and other buttons are
// swallowed.
//
// Over a slow link the ESC of a key may come apart from the rest, be given out as Escape at
// `timeout()`, and the rest arrive after it. So after a lone Escape, "[" or "O" as the next byte
// is held: when it goes on into a complete sequence, all of it is dropped, not read as keys;
// otherwise (or at the next `timeout()`) the bytes count as typed. `holdingSplitRest()` tells the
// caller that such bytes are held, since a line that split the key once may split its rest too:
// the caller gives them longer than the escape delay.
//
// Escape on its own cannot be told from the start of a sequence, so it comes out only at
// `timeout()`, or when a second ESC arrives (ESC ESC gives 27 and leaves the second ESC pending).
// At `timeout()` a lone ESC gives 27, ESC O gives Alt-O, and any other unfinished sequence or
// UTF-8 character is dropped.
//
// The decoder is a byte-at-a-time state machine: how the input is split between `feed()` calls
// makes no difference. Its state is one value (State) with the bytes it holds; when held bytes
// turn out to start with a complete key, the rest goes back on a small stack of bytes to read
// afresh, which feed() and timeout() empty before they take the next byte. Plain characters cost
// one append to `out`.
class KeyDecoder {
 public:
  // The longest sequence held while waiting for its end.
  static constexpr std::size_t kMaxSequence = 32;

  explicit KeyDecoder(bool utf8);  // utf8: the terminal sends UTF-8 (typed é arrives as C3 A9)

  // Adds a sequence (as terminfo lists it) that gives the extended key `scan`, or is swallowed
  // when `scan` is 0. It overrides the built-in reading of the same bytes; when one added
  // sequence is the beginning of another the decoder waits to see which one comes. Sequences
  // that do not start with ESC, are shorter than two bytes or longer than `kMaxSequence` are
  // ignored.
  void addSequence(std::string_view seq, std::uint8_t scan);

  // Where in an output string pasted text lies: [begin, end) byte offsets, in order.
  struct Span {
    std::size_t begin, end;
  };
  // Appends the DOS bytes decoded so far to `out`; with `pasted`, notes there which of the bytes
  // appended are the text of a paste.
  void feed(std::string_view bytes, std::string& out, std::vector<Span>* pasted = nullptr);

  // No byte came within the escape delay: resolves what is pending.
  void timeout(std::string& out);

  // A partial sequence or character waits for more bytes (the caller then waits ESCDELAY and
  // calls `timeout()` if nothing comes), or a paste is under way.
  bool pending() const;
  // A paste is under way: the caller waits longer before it calls `timeout()`, which ends it.
  bool pasting() const { return state_ == State::Paste; }

  void setPasteAsText(bool asText) { pasteAsText_ = asText; }
  bool pasteAsText() const { return pasteAsText_; }

  // The mouse event of the oldest "0, scan::kMouse" given out and not yet taken.
  MouseEvent takeMouse();
  // Makes `e` the oldest event again, for a marker put back in front of the others.
  void putBackMouse(const MouseEvent& e) { mice_.push_front(e); }
  // Forgets the events of mouse markers that were thrown away unread.
  void clearMice();

  // The bytes held are what followed a lone Escape: perhaps the rest of its key, still arriving.
  bool holdingSplitRest() const { return state_ == State::SplitRest; }

 private:
  enum class State : std::uint8_t {
    Ground,       // nothing held
    AfterEscape,  // a lone Escape was given out at the last timeout: "[" or "O" may be its rest
    Sequence,     // an escape sequence held in seq_
    SplitRest,    // held in seq_: what followed that Escape, dropped when it completes a sequence
    Skipping,     // the rest of an over-long sequence, up to its final byte
    Character,    // a UTF-8 character under way (utf_)
    Paste,        // inside a bracketed paste: utf_ may hold a character, pasteEndMatched_ counts
                  // the bytes of the end marker seen
  };
  // A UTF-8 character under way: continuation bytes still to come and the range the next may take.
  struct Utf8 {
    char32_t code = 0;
    std::uint8_t need = 0;
    std::uint8_t low = 0x80, high = 0xBF;
  };

  struct Extra {
    std::string seq;
    std::uint8_t scan;
  };
  struct Match {
    const Extra* exact = nullptr;
    bool longer = false;  // some added sequence goes on beyond the bytes held
  };

  void byte(unsigned char b, std::string& out);
  // One step of the machine; false when `b` is to be read again in the state it left.
  bool step(unsigned char b, std::string& out);
  // Reads the bytes put back, newest first.
  void drain(std::string& out);
  // Puts `bytes` back to be read before anything else, in their order.
  void putBack(std::string_view bytes);
  void hold(std::string_view bytes, State state);
  bool sequenceByte(unsigned char b, std::string& out);
  // Settles the held bytes if some prefix of them is complete: writes it out, puts the rest back
  // and returns true. Returns false while every prefix may still go on.
  bool resolveHeld(std::string& out);
  // A complete sequence of the built-in reading: a paste's start and mouse reports act here.
  void completed(std::string_view seq, bool splitRest, std::string& out);
  void mouseReport(std::string_view body, std::string& out);
  bool pasteByte(unsigned char b, std::string& out);
  bool pasteText(unsigned char b, std::string& out);
  void pastedChar(char c, std::string& out);
  bool utf8Start(unsigned char b);
  bool utf8Continue(unsigned char b, std::string& out);
  Match match(std::string_view s) const;

  bool utf8_;
  State state_ = State::Ground;
  std::array<char, kMaxSequence> seq_{};
  std::size_t seqLen_ = 0;
  Utf8 utf_;
  std::size_t pasteEndMatched_ = 0;
  // Bytes put back, the next to read last. Held and put-back bytes together never exceed one
  // sequence's worth.
  std::array<char, kMaxSequence> back_{};
  std::size_t backLen_ = 0;
  std::vector<Extra> extras_;  // sorted by seq
  bool pasteAsText_ = false;
  bool pasteAfterCr_ = false;  // the last pasted byte was a CR: an LF after it ends the same line
  std::deque<MouseEvent> mice_;
  std::vector<Span>* pasted_ = nullptr;  // during feed(): where the pasted bytes are noted
};

}  // namespace kova
