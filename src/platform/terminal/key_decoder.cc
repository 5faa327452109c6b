#include "platform/terminal/key_decoder.h"

#include <algorithm>

#include "platform/terminal/cp437.h"
#include "platform/terminal/scan_codes.h"

namespace kova {
namespace {

constexpr unsigned char kEsc = 0x1B;

enum class Step : std::uint8_t {
  Wait,   // the sequence may still go on
  Done,   // the sequence is complete (and has been written out, or swallowed)
  Retry,  // the last byte does not belong to the sequence: drop the rest, read that byte again
};

// Modifier bits as xterm counts them (its parameter is these bits plus one).
constexpr unsigned kShift = 1;
constexpr unsigned kAlt = 2;
constexpr unsigned kCtrl = 4;
constexpr unsigned kMeta = 8;

enum KeyId : std::uint8_t {
  kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kKeyCount
};

// The PC keyboard's scan codes for each extended key, plain and with one modifier.
struct Variants {
  std::uint8_t plain, shift, ctrl, alt;
};

constexpr std::array<Variants, kKeyCount> kVariants = [] {
  namespace sc = scan;
  std::array<Variants, kKeyCount> t{};
  t[kUp] = {sc::kUp, sc::kUp, sc::kCtrlUp, sc::kAltUp};
  t[kDown] = {sc::kDown, sc::kDown, sc::kCtrlDown, sc::kAltDown};
  t[kLeft] = {sc::kLeft, sc::kLeft, sc::kCtrlLeft, sc::kAltLeft};
  t[kRight] = {sc::kRight, sc::kRight, sc::kCtrlRight, sc::kAltRight};
  t[kHome] = {sc::kHome, sc::kHome, sc::kCtrlHome, sc::kAltHome};
  t[kEnd] = {sc::kEnd, sc::kEnd, sc::kCtrlEnd, sc::kAltEnd};
  t[kPgUp] = {sc::kPgUp, sc::kPgUp, sc::kCtrlPgUp, sc::kAltPgUp};
  t[kPgDn] = {sc::kPgDn, sc::kPgDn, sc::kCtrlPgDn, sc::kAltPgDn};
  t[kIns] = {sc::kInsert, sc::kInsert, sc::kCtrlInsert, sc::kAltInsert};
  t[kDel] = {sc::kDelete, sc::kDelete, sc::kCtrlDelete, sc::kAltDelete};
  for (int i = 0; i < 10; ++i) {
    const auto n = static_cast<std::uint8_t>(i);
    t[kF1 + i] = {static_cast<std::uint8_t>(sc::kF1 + n), static_cast<std::uint8_t>(sc::kShiftF1 + n),
                  static_cast<std::uint8_t>(sc::kCtrlF1 + n), static_cast<std::uint8_t>(sc::kAltF1 + n)};
  }
  t[kF11] = {sc::kF11, sc::kShiftF11, sc::kCtrlF11, sc::kAltF11};
  t[kF12] = {sc::kF12, sc::kShiftF12, sc::kCtrlF12, sc::kAltF12};
  return t;
}();

using scan::kAltO;
using scan::kCtrlAt;
using scan::kShiftTab;

// Alt with a character: the scan code of the key that carries it (0 for none).
constexpr std::array<std::uint8_t, 128> kAltScan = [] {
  std::array<std::uint8_t, 128> t{};
  auto row = [&t](std::string_view keys, int first) {
    for (char c : keys) {
      const auto code = static_cast<std::uint8_t>(first++);
      t[static_cast<unsigned char>(c)] = code;
      if (c >= 'a' && c <= 'z') t[static_cast<unsigned char>(c - 'a' + 'A')] = code;
    }
  };
  row("qwertyuiop", scan::kAltQ);
  row("asdfghjkl", scan::kAltA);
  row("zxcvbnm", scan::kAltZ);
  row("1234567890", scan::kAlt1);
  row("-=", scan::kAltMinus);
  row("[]", scan::kAltLeftBracket);
  row(";'`", scan::kAltSemicolon);
  row("\\", scan::kAltBackslash);
  row(",./", scan::kAltComma);
  return t;
}();

unsigned modifierBits(unsigned param) {
  if (param < 2) return 0;
  unsigned bits = (param - 1) & (kShift | kAlt | kCtrl | kMeta);
  if (bits & kMeta) bits = (bits & ~kMeta) | kAlt;
  return bits;
}

void emitScan(std::string& out, std::uint8_t scan) {
  out += '\0';
  out += static_cast<char>(scan);
}

void emitKey(std::string& out, KeyId key, unsigned mods) {
  const Variants& v = kVariants[key];
  if (mods & kAlt) {
    emitScan(out, v.alt);
  } else if (mods & kCtrl) {
    emitScan(out, v.ctrl);
  } else if (mods & kShift) {
    emitScan(out, v.shift);
  } else {
    emitScan(out, v.plain);
  }
}

// An ASCII byte typed on its own.
void emitPlain(std::string& out, unsigned char b) {
  if (b == 0x7F || b == 0x08) {
    out += '\x08';
  } else if (b == 0) {
    emitScan(out, kCtrlAt);
  } else {
    out += static_cast<char>(b);
  }
}

// A plain key reported with its modifiers as a code point (CSI u, xterm's modifyOtherKeys).
void emitCharKey(std::string& out, unsigned code, unsigned mods) {
  if (code < 0x80) {
    if ((mods & kAlt) && kAltScan[code] != 0) {
      emitScan(out, kAltScan[code]);
      return;
    }
    if (code == '\t' && (mods & kShift)) {
      emitScan(out, kShiftTab);
      return;
    }
    const bool letter = (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z');
    if ((mods & kCtrl) && letter) {
      out += static_cast<char>(code & 0x1F);
      return;
    }
    if ((mods & kShift) && code >= 'a' && code <= 'z') code -= 'a' - 'A';
    emitPlain(out, static_cast<unsigned char>(code));
    return;
  }
  // A character is never typed as a control code, whatever glyph the code page shows for it.
  const int b = unicodeToCp437(static_cast<char32_t>(code));
  if (b >= 0x20 && b != 0x7F) out += static_cast<char>(b);
}

// The numeric parameters of a CSI or SS3 sequence (the bytes between the introducer and the
// final byte). Sub-parameters after ':' are ignored; values are capped so long digit runs cannot
// overflow. `ok` is false for private or intermediate bytes, which keys never use.
struct Params {
  static constexpr std::size_t kMax = 4;
  std::array<unsigned, kMax> v{};
  std::size_t count = 0;
  bool ok = true;

  unsigned at(std::size_t i) const { return i < count ? v[i] : 0; }
};

Params parseParams(std::string_view p) {
  Params r;
  if (p.empty()) return r;
  r.count = 1;
  bool sub = false;
  for (char ch : p) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= '0' && c <= '9') {
      if (!sub && r.count <= Params::kMax) {
        unsigned& x = r.v[r.count - 1];
        x = std::min(x * 10 + (c - '0'), 65535u);
      }
    } else if (c == ';') {
      ++r.count;
      sub = false;
    } else if (c == ':') {
      sub = true;
    } else {
      r.ok = false;
      return r;
    }
  }
  r.count = std::min(r.count, Params::kMax);
  return r;
}

// The modifier of a letter-final sequence: `1 ; m X`, or `m X` as some terminals send.
unsigned letterModifiers(const Params& p) {
  return modifierBits(p.count >= 2 ? p.at(1) : p.at(0));
}

bool letterKey(unsigned char f, KeyId& key) {
  switch (f) {
    case 'A': key = kUp; return true;
    case 'B': key = kDown; return true;
    case 'C': key = kRight; return true;
    case 'D': key = kLeft; return true;
    case 'H': key = kHome; return true;
    case 'F': key = kEnd; return true;
    case 'P': key = kF1; return true;
    case 'Q': key = kF2; return true;
    case 'R': key = kF3; return true;
    case 'S': key = kF4; return true;
    default: return false;
  }
}

// rxvt's lower-case arrow finals: a Up, b Down, c Right, d Left.
bool rxvtArrow(unsigned char f, KeyId& key) {
  switch (f) {
    case 'a': key = kUp; return true;
    case 'b': key = kDown; return true;
    case 'c': key = kRight; return true;
    case 'd': key = kLeft; return true;
    default: return false;
  }
}

// `CSI n ~` and rxvt's `CSI n ^`, `CSI n @`, `CSI n $`. Unknown numbers are swallowed.
void emitNumberedKey(std::string& out, unsigned n, unsigned mods) {
  struct Entry {
    KeyId key;
    unsigned mods;
  };
  Entry e{};
  switch (n) {
    case 1: case 7: e = {kHome, 0}; break;
    case 2: e = {kIns, 0}; break;
    case 3: e = {kDel, 0}; break;
    case 4: case 8: e = {kEnd, 0}; break;
    case 5: e = {kPgUp, 0}; break;
    case 6: e = {kPgDn, 0}; break;
    case 11: case 12: case 13: case 14: case 15:
      e = {static_cast<KeyId>(kF1 + (n - 11)), 0};
      break;
    case 17: case 18: case 19: case 20: case 21:
      e = {static_cast<KeyId>(kF6 + (n - 17)), 0};
      break;
    case 23: e = {kF11, 0}; break;
    case 24: e = {kF12, 0}; break;
    case 25: e = {kF3, kShift}; break;
    case 26: e = {kF4, kShift}; break;
    case 28: e = {kF5, kShift}; break;
    case 29: e = {kF6, kShift}; break;
    case 31: e = {kF7, kShift}; break;
    case 32: e = {kF8, kShift}; break;
    case 33: e = {kF9, kShift}; break;
    case 34: e = {kF10, kShift}; break;
    default: return;
  }
  emitKey(out, e.key, e.mods | mods);
}

// A complete CSI sequence; `body` is everything after ESC [ up to and including the final byte.
void decodeCsi(std::string_view body, std::string& out) {
  const auto f = static_cast<unsigned char>(body.back());
  const Params p = parseParams(body.substr(0, body.size() - 1));
  if (!p.ok) return;
  KeyId key{};
  if (letterKey(f, key)) {
    emitKey(out, key, letterModifiers(p));
    return;
  }
  if (p.count == 0 && rxvtArrow(f, key)) {
    emitKey(out, key, kShift);
    return;
  }
  switch (f) {
    case 'Z':
      emitScan(out, kShiftTab);
      return;
    case '~':
      if (p.at(0) == 27 && p.count >= 3) {
        emitCharKey(out, p.at(2), modifierBits(p.at(1)));
      } else {
        emitNumberedKey(out, p.at(0), modifierBits(p.at(1)));
      }
      return;
    case '^':
      if (p.count == 1) emitNumberedKey(out, p.at(0), kCtrl);
      return;
    case '@':
      if (p.count == 1) emitNumberedKey(out, p.at(0), kCtrl | kShift);
      return;
    case '$':
      if (p.count == 1) emitNumberedKey(out, p.at(0), kShift);
      return;
    case 'u':
      if (p.count >= 1) emitCharKey(out, p.at(0), modifierBits(p.at(1)));
      return;
    default:
      return;  // mouse, focus, replies and anything else: swallowed
  }
}

// A complete SS3 sequence; `body` is everything after ESC O up to and including the final byte.
void decodeSs3(std::string_view body, std::string& out) {
  const auto f = static_cast<unsigned char>(body.back());
  const Params p = parseParams(body.substr(0, body.size() - 1));
  if (!p.ok) return;
  KeyId key{};
  if (letterKey(f, key)) {
    emitKey(out, key, letterModifiers(p));
  } else if (rxvtArrow(f, key)) {
    emitKey(out, key, kCtrl);
  } else if (f == 'M') {
    out += '\r';  // keypad Enter
  } else if (f >= 'j' && f <= 'y') {
    out += "*+,-./0123456789"[f - 'j'];  // application keypad
  } else if (f == 'X') {
    out += '=';
  }
}

bool isParamByte(unsigned char c) { return c >= 0x20 && c <= 0x3F; }

constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

// An SGR mouse report, ESC [ < b ; x ; y M (press) or m (release).
bool isSgrMouse(std::string_view s) { return s.size() > 3 && s.substr(0, 3) == "\x1b[<" && (s.back() == 'M' || s.back() == 'm'); }
bool isFinalByte(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

Step parseCsi(std::string_view s, std::string& out) {
  const std::string_view body = s.substr(2);
  if (body.empty()) return Step::Wait;
  const auto first = static_cast<unsigned char>(body[0]);
  if (first == '[') {  // Linux console F1-F5: ESC [ [ A .. E
    if (body.size() < 2) return Step::Wait;
    const auto c = static_cast<unsigned char>(body[1]);
    if (c >= 'A' && c <= 'E') {
      emitKey(out, static_cast<KeyId>(kF1 + (c - 'A')), 0);
      return Step::Done;
    }
    return c >= 0x20 && c <= 0x7E ? Step::Done : Step::Retry;
  }
  if (first == 'M') {  // X10 mouse report: three raw bytes follow
    return body.size() < 4 ? Step::Wait : Step::Done;
  }
  const auto last = static_cast<unsigned char>(body.back());
  if (isFinalByte(last)) {
    decodeCsi(body, out);
    return Step::Done;
  }
  if (!isParamByte(last)) return Step::Retry;
  // rxvt's Shift forms end in '$', which is otherwise an intermediate byte: `CSI digits $`.
  if (last == '$' && body.size() >= 2 &&
      std::all_of(body.begin(), body.end() - 1, [](char c) { return c >= '0' && c <= '9'; })) {
    decodeCsi(body, out);
    return Step::Done;
  }
  return Step::Wait;
}

Step parseSs3(std::string_view s, std::string& out) {
  const std::string_view body = s.substr(2);
  if (body.empty()) return Step::Wait;
  const auto last = static_cast<unsigned char>(body.back());
  if (isFinalByte(last)) {
    decodeSs3(body, out);
    return Step::Done;
  }
  if (last >= 0x30 && last <= 0x3F) return Step::Wait;
  if (body.size() == 1) emitScan(out, kAltO);  // ESC O then something else: it was Alt-O
  return Step::Retry;
}

// The built-in reading of the held sequence `s` (ESC and at least one more byte). Writes to `out`
// only when it returns Done or Retry.
Step parseBuiltin(std::string_view s, std::string& out) {
  const auto b1 = static_cast<unsigned char>(s[1]);
  if (b1 == '[') return parseCsi(s, out);
  if (b1 == 'O') return parseSs3(s, out);
  if (b1 == '\t') {  // the Linux console's Shift-Tab
    emitScan(out, kShiftTab);
    return Step::Done;
  }
  if (b1 < 0x80 && kAltScan[b1] != 0) {
    emitScan(out, kAltScan[b1]);
    return Step::Done;
  }
  out += static_cast<char>(kEsc);  // Escape, then the next byte on its own (also ESC ESC)
  return Step::Retry;
}

}  // namespace

KeyDecoder::KeyDecoder(bool utf8) : utf8_(utf8) {}

void KeyDecoder::addSequence(std::string_view seq, std::uint8_t scan) {
  if (seq.size() < 2 || seq.size() > kMaxSequence || static_cast<unsigned char>(seq[0]) != kEsc) {
    return;
  }
  const auto it = std::lower_bound(
      extras_.begin(), extras_.end(), seq,
      [](const Extra& e, std::string_view v) { return std::string_view(e.seq) < v; });
  if (it != extras_.end() && it->seq == seq) {
    it->scan = scan;
  } else {
    extras_.insert(it, Extra{std::string(seq), scan});
  }
}

KeyDecoder::Match KeyDecoder::match(std::string_view s) const {
  Match m;
  auto it = std::lower_bound(
      extras_.begin(), extras_.end(), s,
      [](const Extra& e, std::string_view v) { return std::string_view(e.seq) < v; });
  if (it != extras_.end() && it->seq == s) {
    m.exact = &*it;
    ++it;
  }
  // Sorted order puts every sequence that starts with `s` right here.
  m.longer = it != extras_.end() && it->seq.size() > s.size() &&
             std::string_view(it->seq).substr(0, s.size()) == s;
  return m;
}

void KeyDecoder::feed(std::string_view bytes, std::string& out, std::vector<Span>* pasted) {
  pasted_ = pasted;
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x20 && b < 0x7F && state_ == State::Ground) {
      out += ch;  // the common case: a printable character typed on its own
    } else {
      byte(b, out);
    }
  }
  pasted_ = nullptr;
}

void KeyDecoder::byte(unsigned char b, std::string& out) {
  while (!step(b, out)) {
  }
  drain(out);
}

void KeyDecoder::drain(std::string& out) {
  while (backLen_ > 0) {
    const auto b = static_cast<unsigned char>(back_[--backLen_]);
    while (!step(b, out)) {
    }
  }
}

void KeyDecoder::putBack(std::string_view bytes) {
  for (std::size_t i = bytes.size(); i-- > 0;) {
    if (backLen_ < back_.size()) back_[backLen_++] = bytes[i];
  }
}

void KeyDecoder::hold(std::string_view bytes, State state) {
  std::copy(bytes.begin(), bytes.end(), seq_.begin());
  seqLen_ = bytes.size();
  state_ = state;
}

bool KeyDecoder::step(unsigned char b, std::string& out) {
  switch (state_) {
    case State::Paste:
      return pasteByte(b, out);
    case State::AfterEscape:
      state_ = State::Ground;
      if (b == '[' || b == 'O') {
        // Perhaps the rest of a key whose Escape came too late to be seen with it: held as the
        // sequence it would be, and dropped if it completes one.
        const char held[2] = {static_cast<char>(kEsc), static_cast<char>(b)};
        hold(std::string_view(held, 2), State::SplitRest);
        return true;
      }
      return false;
    case State::Skipping:
      if (b >= 0x20 && b <= 0x7E) {
        if (!isParamByte(b)) state_ = State::Ground;  // the final byte ends the over-long sequence
        return true;
      }
      state_ = State::Ground;
      return false;
    case State::Sequence:
    case State::SplitRest:
      return sequenceByte(b, out);
    case State::Character:
      return utf8Continue(b, out);
    case State::Ground:
      break;
  }
  if (b == kEsc) {
    const char esc = static_cast<char>(kEsc);
    hold(std::string_view(&esc, 1), State::Sequence);
  } else if (b < 0x80) {
    emitPlain(out, b);
  } else if (!utf8_) {
    out += static_cast<char>(b);
  } else if (utf8Start(b)) {
    state_ = State::Character;
  }
  return true;
}

bool KeyDecoder::sequenceByte(unsigned char b, std::string& out) {
  if (seqLen_ == kMaxSequence) {  // garbage: drop what is held and skip to the end of it
    seqLen_ = 0;
    state_ = State::Skipping;
    return false;
  }
  seq_[seqLen_++] = static_cast<char>(b);
  if (!extras_.empty()) {
    const Match m = match(std::string_view(seq_.data(), seqLen_));
    if (m.longer) return true;
    if (m.exact != nullptr) {
      if (m.exact->scan != 0 && state_ != State::SplitRest) emitScan(out, m.exact->scan);
      seqLen_ = 0;
      state_ = State::Ground;
      return true;
    }
  }
  resolveHeld(out);
  return true;
}

void KeyDecoder::completed(std::string_view seq, bool splitRest, std::string& out) {
  if (seq == kPasteStart) {
    state_ = State::Paste;
    pasteEndMatched_ = 0;
    pasteAfterCr_ = false;
    utf_.need = 0;
  } else if (isSgrMouse(seq) && !splitRest) {
    mouseReport(seq.substr(3), out);
  }
}

void KeyDecoder::mouseReport(std::string_view body, std::string& out) {
  unsigned v[3] = {0, 0, 0};
  std::size_t n = 0;
  for (std::size_t i = 0; i + 1 < body.size(); ++i) {
    const char c = body[i];
    if (c == ';') {
      if (++n == 3) return;
    } else if (c >= '0' && c <= '9') {
      v[n] = std::min(v[n] * 10 + static_cast<unsigned>(c - '0'), 65535u);
    } else {
      return;
    }
  }
  if (n != 2 || body.back() != 'M') return;  // releases are not reported
  const unsigned b = v[0];
  MouseEvent e;
  if (b & 32) return;  // motion
  if (b & 64) {
    if ((b & 3) > 1) return;  // sideways wheels
    e.kind = (b & 1) ? MouseEvent::WheelDown : MouseEvent::WheelUp;
  } else {
    if ((b & 3) == 3) return;
    e.kind = MouseEvent::Press;
    e.button = static_cast<int>(b & 3);
  }
  e.col = static_cast<int>(v[1]);
  e.row = static_cast<int>(v[2]);
  mice_.push_back(e);
  emitScan(out, scan::kMouse);
}

MouseEvent KeyDecoder::takeMouse() {
  if (mice_.empty()) return MouseEvent{};
  MouseEvent e = mice_.front();
  mice_.pop_front();
  return e;
}

bool KeyDecoder::pasteByte(unsigned char b, std::string& out) {
  if (static_cast<char>(b) == kPasteEnd[pasteEndMatched_]) {
    if (++pasteEndMatched_ == kPasteEnd.size()) {
      state_ = State::Ground;
      pasteEndMatched_ = 0;
      utf_.need = 0;
    }
    return true;
  }
  if (pasteEndMatched_ > 0) {
    // Not the end after all: what looked like it was text (but its Escape, a control character).
    const std::size_t n = pasteEndMatched_;
    pasteEndMatched_ = 0;
    for (std::size_t i = 1; i < n; ++i) {
      while (!pasteText(static_cast<unsigned char>(kPasteEnd[i]), out)) {
      }
    }
    if (b == kEsc) {
      pasteEndMatched_ = 1;
      return true;
    }
  }
  return pasteText(b, out);
}

bool KeyDecoder::pasteText(unsigned char b, std::string& out) {
  if (utf_.need > 0) return utf8Continue(b, out);
  // A line end (CR LF counted once) or a TAB between pasted words becomes one blank, so that
  // "Jr" and "Second line" do not run together in a one-line field.
  const bool lfOfCrLf = b == '\n' && pasteAfterCr_;
  pasteAfterCr_ = b == '\r';
  if (b == '\r' || b == '\n' || b == '\t') {
    if (pasteAsText_ && !lfOfCrLf) pastedChar(' ', out);
    return true;
  }
  if (b < 0x80) {
    if (pasteAsText_ && b >= 0x20 && b != 0x7F) pastedChar(static_cast<char>(b), out);
  } else if (!utf8_) {
    if (pasteAsText_) pastedChar(static_cast<char>(b), out);
  } else {
    utf8Start(b);
  }
  return true;
}

bool KeyDecoder::resolveHeld(std::string& out) {
  const std::string_view s(seq_.data(), seqLen_);
  const bool splitRest = state_ == State::SplitRest;
  const std::size_t mark = out.size();
  std::size_t used = 0;
  bool complete = false;
  // Added sequences may have kept bytes beyond the end of a shorter match; the longest added
  // sequence among the prefixes wins, then the first prefix the built-in reading completes.
  if (!extras_.empty()) {
    for (std::size_t n = s.size(); n >= 2 && used == 0; --n) {
      if (const Match m = match(s.substr(0, n)); m.exact != nullptr) {
        if (m.exact->scan != 0) emitScan(out, m.exact->scan);
        used = n;
        complete = true;
      }
    }
  }
  // Without added sequences every shorter prefix has already been found incomplete.
  for (std::size_t n = extras_.empty() ? s.size() : 2; n <= s.size() && used == 0; ++n) {
    switch (parseBuiltin(s.substr(0, n), out)) {
      case Step::Wait:
        break;
      case Step::Done:
        used = n;
        complete = true;
        break;
      case Step::Retry:
        used = n - 1;
        break;
    }
  }
  if (used == 0) return false;
  state_ = State::Ground;
  if (complete) completed(s.substr(0, used), splitRest, out);
  if (splitRest) {
    // The rest of a key whose Escape was given out on its own: none of it is a key. When it is no
    // sequence after all, the bytes after the Escape were typed as characters.
    out.resize(mark);
    if (!complete) used = 1;
  }
  // Whatever follows the resolved part is read afresh.
  seqLen_ = 0;
  putBack(s.substr(used));
  return true;
}

bool KeyDecoder::utf8Start(unsigned char b) {
  utf_ = Utf8{};
  if (b >= 0xC2 && b <= 0xDF) {
    utf_.need = 1;
    utf_.code = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    utf_.need = 2;
    utf_.code = b & 0x0F;
    if (b == 0xE0) utf_.low = 0xA0;   // no over-long forms
    if (b == 0xED) utf_.high = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    utf_.need = 3;
    utf_.code = b & 0x07;
    if (b == 0xF0) utf_.low = 0x90;   // no over-long forms
    if (b == 0xF4) utf_.high = 0x8F;  // nothing beyond U+10FFFF
  }
  // Anything else cannot start a character and is dropped.
  return utf_.need > 0;
}

bool KeyDecoder::utf8Continue(unsigned char b, std::string& out) {
  if (b < utf_.low || b > utf_.high) {  // cut short: drop it and read this byte afresh
    utf_.need = 0;
    if (state_ == State::Character) state_ = State::Ground;
    return false;
  }
  utf_.code = (utf_.code << 6) | (b & 0x3F);
  utf_.low = 0x80;
  utf_.high = 0xBF;
  if (--utf_.need == 0) {
    // Typed, a character never becomes a control code (the code page's glyphs for 1-31 and 127
    // are Enter, Escape, Alt-S ... to the screens); pasted as text it may be any byte from 32 up.
    const int c = unicodeToCp437(utf_.code);
    if (state_ == State::Paste) {
      if (pasteAsText_ && c >= 0x20) pastedChar(static_cast<char>(c), out);
    } else {
      state_ = State::Ground;
      if (c >= 0x20 && c != 0x7F) out += static_cast<char>(c);
    }
  }
  return true;
}

void KeyDecoder::timeout(std::string& out) {
  utf_.need = 0;
  switch (state_) {
    case State::Paste:
      // The paste's end never came: what follows is typed again.
      state_ = State::Ground;
      pasteEndMatched_ = 0;
      return;
    case State::Skipping:
    case State::Character:
      state_ = State::Ground;
      return;
    case State::Ground:
    case State::AfterEscape:
      return;
    case State::SplitRest: {
      // An unfinished sequence after a lone Escape: the bytes were typed as characters.
      const std::size_t n = seqLen_;
      seqLen_ = 0;
      state_ = State::Ground;
      putBack(std::string_view(seq_.data() + 1, n - 1));
      drain(out);
      break;
    }
    case State::Sequence:
      break;
  }
  // Normally one pass. When the held bytes resolve into a key plus more bytes, those may leave
  // something pending again (a trailing ESC, say), which the next pass settles; every pass
  // consumes at least one byte for good.
  while (state_ == State::Sequence) {
    if (!extras_.empty()) {
      if (const Match m = match(std::string_view(seq_.data(), seqLen_)); m.exact != nullptr) {
        if (m.exact->scan != 0) emitScan(out, m.exact->scan);
        seqLen_ = 0;
        state_ = State::Ground;
        break;
      }
    }
    if (seqLen_ == 1) {
      out += static_cast<char>(kEsc);
      seqLen_ = 0;
      state_ = State::AfterEscape;
      break;
    }
    if (resolveHeld(out)) {
      drain(out);
      continue;
    }
    if (seqLen_ == 2 && static_cast<unsigned char>(seq_[1]) == 'O') emitScan(out, kAltO);
    seqLen_ = 0;
    state_ = State::Ground;
  }
  utf_.need = 0;
  if (state_ == State::Skipping || state_ == State::Character) state_ = State::Ground;
}

bool KeyDecoder::pending() const { return state_ != State::Ground && state_ != State::AfterEscape; }

void KeyDecoder::pastedChar(char c, std::string& out) {
  out += c;
  if (pasted_ == nullptr) return;
  if (!pasted_->empty() && pasted_->back().end == out.size() - 1) {
    ++pasted_->back().end;
  } else {
    pasted_->push_back(Span{out.size() - 1, out.size()});
  }
}

void KeyDecoder::clearMice() { mice_.clear(); }

}  // namespace kova
