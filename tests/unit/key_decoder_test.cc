/*
 * Feeds a KeyDecoder the bytes that terminals send and compares its output with DOS key bytes:
 * plain characters as single bytes, extended keys as 0 followed by a scan code. Many tests are
 * tables of Case given to expectCases, which has decode build a fresh decoder for each input, feed
 * it in pieces and read the output before and after timeout, the call that stands for the escape
 * delay running out. Tests that watch state between calls, such as mouse events, paste spans or
 * the rest of a split key, drive a decoder directly. The last one compares two decoders on random
 * bytes.
 */
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/scan_codes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kova {
namespace {

// Results are compared as hex text, so that a failure message shows control bytes and zeros
// readably: ext(72) becomes "00 48", and an empty result becomes "(nothing)".
std::string hex(std::string_view s) {
  if (s.empty()) return "(nothing)";
  std::string r;
  char buf[4];
  for (char c : s) {
    // Without the cast a byte above 0x7F would be sign-extended where char is signed: 0x82 would
    // be formatted as FFFFFF82 and be cut to fit buf.
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned char>(c));
    if (!r.empty()) r += ' ';
    r += buf;
  }
  return r;
}

// The DOS bytes of an extended key.
std::string ext(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

// Kept as a string of its own so that text can be joined to it. Written as one literal, "\x1bab"
// would be read as a single long hex escape instead of ESC, a, b.
const std::string kEsc = "\x1b";
// The bytes of a sequence that starts with ESC [. The Linux console's function keys have a second
// bracket, so csi("[A") gives ESC [ [ A.
std::string csi(std::string_view rest) { return "\x1b[" + std::string(rest); }
std::string ss3(std::string_view rest) { return "\x1bO" + std::string(rest); }

// `want` is the whole output for `input`, not just its last key; an empty `want` says that the
// input must be swallowed without a trace.
struct Case {
  std::string name;
  std::string input;
  std::string want;
};

using Extras = std::vector<std::pair<std::string, std::uint8_t>>;

// The extra sequences are added before any byte is fed and in the order given; when one is given
// twice, the later code counts.
KeyDecoder makeDecoder(bool utf8, const Extras& extras) {
  KeyDecoder d(utf8);
  for (const auto& [seq, scan] : extras) d.addSequence(seq, scan);
  return d;
}

// Feeds `input` in pieces of `chunk` bytes (0: all at once); the result before and after the
// escape delay runs out.
struct Outcome {
  std::string beforeTimeout;
  bool pendingBeforeTimeout = false;
  // Includes beforeTimeout, since decode starts it as a copy; what the timeout itself released is
  // the part behind that.
  std::string afterTimeout;
  bool pendingAfterTimeout = false;
};

// The output of the pieces collects in one string, because feed appends to it. The decoder lives
// for one call, so nothing held back by one case can reach the next.
Outcome decode(const std::string& input, std::size_t chunk, bool utf8 = true,
               const Extras& extras = {}) {
  KeyDecoder d = makeDecoder(utf8, extras);
  Outcome r;
  // One more than the length makes a single piece cover the whole input and keeps the step above
  // zero even when the input is empty.
  if (chunk == 0) chunk = input.size() + 1;
  for (std::size_t i = 0; i < input.size(); i += chunk) {
    d.feed(std::string_view(input).substr(i, chunk), r.beforeTimeout);
  }
  r.pendingBeforeTimeout = d.pending();
  // The timeout appends to a copy, so that beforeTimeout keeps what had come out while the decoder
  // could still wait for more bytes.
  r.afterTimeout = r.beforeTimeout;
  d.timeout(r.afterTimeout);
  r.pendingAfterTimeout = d.pending();
  return r;
}

// AtOnce also demands that nothing is pending before the timeout. AtTimeout looks at the final
// state alone, so it does not prove that the decoder waited; EscapeAlone checks that directly.
enum class When { AtOnce, AtTimeout };

// Checks a table: each input, fed whole, one byte per call and two bytes per call, must give the
// wanted bytes, either as soon as it has arrived (AtOnce) or only once the escape delay ran out.
void expectCases(const std::vector<Case>& cases, When when, bool utf8 = true,
                 const Extras& extras = {}) {
  for (const Case& c : cases) {
    // One byte per call cuts a sequence at each place where it can be cut, so the decoder has to
    // carry its state from call to call; two bytes per call mix cut and uncut places.
    for (std::size_t chunk : {0, 1, 2}) {
      const Outcome r = decode(c.input, chunk, utf8, extras);
      const std::string where =
          c.name + ": input " + hex(c.input) + ", fed " +
          (chunk == 0 ? std::string("whole") : std::to_string(chunk) + " byte(s) per call");
      if (when == When::AtOnce) {
        EXPECT_EQ(hex(r.beforeTimeout), hex(c.want)) << where << " (before the timeout)";
        EXPECT_FALSE(r.pendingBeforeTimeout) << where;
      }
      // Checked for AtOnce cases too: once a key is complete, the timeout must not add anything to
      // it.
      EXPECT_EQ(hex(r.afterTimeout), hex(c.want)) << where;
      EXPECT_FALSE(r.pendingAfterTimeout) << where;
    }
  }
}

// The keys every terminal has, as each terminal family sends them.
struct KeyForm {
  // One row for a key: the scan code wanted and the bytes from five kinds of terminal. The string
  // columns are filled by position, so a new column has to go into each row of keyForms at the
  // same place.
  const char* key;
  int scan;
  std::string xtermApp, xtermNormal, screen, linux, rxvt;
};

// The families differ most in Home, End and F1 to F5: F1 is ESC O P for xterm, ESC [ [ A on the
// Linux console and ESC [ 1 1 ~ for rxvt. The numbers before ~ have gaps, as F5 is 15 but F6 is
// 17.
std::vector<KeyForm> keyForms() {
  return {
      {"Up", 72, ss3("A"), csi("A"), ss3("A"), csi("A"), csi("A")},
      {"Down", 80, ss3("B"), csi("B"), ss3("B"), csi("B"), csi("B")},
      {"Right", 77, ss3("C"), csi("C"), ss3("C"), csi("C"), csi("C")},
      {"Left", 75, ss3("D"), csi("D"), ss3("D"), csi("D"), csi("D")},
      {"Home", 71, ss3("H"), csi("H"), csi("1~"), csi("1~"), csi("7~")},
      {"End", 79, ss3("F"), csi("F"), csi("4~"), csi("4~"), csi("8~")},
      {"PgUp", 73, csi("5~"), csi("5~"), csi("5~"), csi("5~"), csi("5~")},
      {"PgDn", 81, csi("6~"), csi("6~"), csi("6~"), csi("6~"), csi("6~")},
      {"Insert", 82, csi("2~"), csi("2~"), csi("2~"), csi("2~"), csi("2~")},
      {"Delete", 83, csi("3~"), csi("3~"), csi("3~"), csi("3~"), csi("3~")},
      {"F1", 59, ss3("P"), ss3("P"), ss3("P"), csi("[A"), csi("11~")},
      {"F2", 60, ss3("Q"), ss3("Q"), ss3("Q"), csi("[B"), csi("12~")},
      {"F3", 61, ss3("R"), ss3("R"), ss3("R"), csi("[C"), csi("13~")},
      {"F4", 62, ss3("S"), ss3("S"), ss3("S"), csi("[D"), csi("14~")},
      {"F5", 63, csi("15~"), csi("15~"), csi("15~"), csi("[E"), csi("15~")},
      {"F6", 64, csi("17~"), csi("17~"), csi("17~"), csi("17~"), csi("17~")},
      {"F7", 65, csi("18~"), csi("18~"), csi("18~"), csi("18~"), csi("18~")},
      {"F8", 66, csi("19~"), csi("19~"), csi("19~"), csi("19~"), csi("19~")},
      {"F9", 67, csi("20~"), csi("20~"), csi("20~"), csi("20~"), csi("20~")},
      {"F10", 68, csi("21~"), csi("21~"), csi("21~"), csi("21~"), csi("21~")},
      {"F11", 133, csi("23~"), csi("23~"), csi("23~"), csi("23~"), csi("23~")},
      {"F12", 134, csi("24~"), csi("24~"), csi("24~"), csi("24~"), csi("24~")},
      {"Shift-Tab", 15, csi("Z"), csi("Z"), csi("Z"), "\x1b\t", csi("Z")},
  };
}

// The decoder is not told which terminal it serves, so the forms of all five families must work
// side by side. The 23 keys give 115 cases, some of them with the same bytes.
TEST(KeyDecoderTest, KeysOfEachTerminal) {
  std::vector<Case> cases;
  for (const KeyForm& k : keyForms()) {
    const std::string want = ext(k.scan);
    cases.push_back({std::string("xterm application mode ") + k.key, k.xtermApp, want});
    cases.push_back({std::string("xterm normal mode ") + k.key, k.xtermNormal, want});
    cases.push_back({std::string("tmux/screen ") + k.key, k.screen, want});
    cases.push_back({std::string("linux ") + k.key, k.linux, want});
    cases.push_back({std::string("rxvt ") + k.key, k.rxvt, want});
  }
  expectCases(cases, When::AtOnce);
}

// In xterm's scheme the modifier is 1 plus Shift 1, Alt 2, Ctrl 4 and Meta 8: 5 is Ctrl, 6
// Ctrl-Shift, 7 Ctrl-Alt. The table fixes which one wins when several are held, and that Shift
// with a cursor key gives the plain key's code. rxvt marks the modifier by the final character
// instead: ^ for Ctrl, $ for Shift, @ for both.
TEST(KeyDecoderTest, ModifiedKeys) {
  expectCases(
      {
          {"Ctrl-Home", csi("1;5H"), ext(119)},
          {"Ctrl-End", csi("1;5F"), ext(117)},
          {"Ctrl-PgUp", csi("5;5~"), ext(132)},
          {"Ctrl-PgDn", csi("6;5~"), ext(118)},
          {"Ctrl-Left", csi("1;5D"), ext(115)},
          {"Ctrl-Right", csi("1;5C"), ext(116)},
          {"Ctrl-Up", csi("1;5A"), ext(141)},
          {"Ctrl-Down", csi("1;5B"), ext(145)},
          {"Ctrl-Insert", csi("2;5~"), ext(146)},
          {"Ctrl-Delete", csi("3;5~"), ext(147)},
          {"Alt-Up", csi("1;3A"), ext(152)},
          {"Alt-End", csi("1;3F"), ext(159)},
          {"Shift-Up gives Up", csi("1;2A"), ext(72)},
          {"Shift-Home gives Home", csi("1;2H"), ext(71)},
          {"Shift-Delete gives Delete", csi("3;2~"), ext(83)},
          {"Shift-PgDn gives PgDn", csi("6;2~"), ext(81)},
          {"Shift-F11", csi("23;2~"), ext(135)},
          {"Ctrl-F12", csi("24;5~"), ext(138)},
          {"Alt-F12", csi("24;3~"), ext(140)},
          {"Ctrl-Shift-Home: Ctrl wins", csi("1;6H"), ext(119)},
          {"Ctrl-Alt-Up: Alt wins", csi("1;7A"), ext(152)},
          {"Meta-Up reads as Alt", csi("1;9A"), ext(152)},
          {"modifier 1 is none", csi("1;1A"), ext(72)},
          {"SS3 with a modifier digit: Ctrl-Home", ss3("5H"), ext(119)},
          {"SS3 with a modifier digit: Shift-F1", ss3("2P"), ext(84)},
          {"SS3 with 1;m: Ctrl-Up", ss3("1;5A"), ext(141)},
          {"CSI with a lone modifier: Ctrl-Left", csi("5D"), ext(115)},
          {"rxvt Shift-Up", csi("a"), ext(72)},
          {"rxvt Shift-Left", csi("d"), ext(75)},
          {"rxvt Ctrl-Up", ss3("a"), ext(141)},
          {"rxvt Ctrl-Down", ss3("b"), ext(145)},
          {"rxvt Ctrl-Right", ss3("c"), ext(116)},
          {"rxvt Ctrl-Left", ss3("d"), ext(115)},
          {"rxvt Ctrl-Home", csi("7^"), ext(119)},
          {"rxvt Ctrl-End", csi("8^"), ext(117)},
          {"rxvt Ctrl-PgUp", csi("5^"), ext(132)},
          {"rxvt Ctrl-F1", csi("11^"), ext(94)},
          {"rxvt Ctrl-Shift-F1: Ctrl wins", csi("11@"), ext(94)},
          {"rxvt Shift-Insert", csi("2$"), ext(82)},
          {"rxvt Shift-F11", csi("23$"), ext(135)},
          {"rxvt/linux F13 is Shift-F3", csi("25~"), ext(86)},
          {"rxvt/linux F14 is Shift-F4", csi("26~"), ext(87)},
          {"rxvt/linux F15 is Shift-F5", csi("28~"), ext(88)},
          {"rxvt/linux F20 is Shift-F10", csi("34~"), ext(93)},
          {"rxvt Ctrl-F13 is Ctrl-F3", csi("25^"), ext(96)},
      },
      When::AtOnce);
}

TEST(KeyDecoderTest, ModifiedFunctionKeys) {
  // xterm's F1-F10 with the modifier m in place of '%'.
  const char* forms[] = {"1;%P", "1;%Q", "1;%R", "1;%S", "15;%~",
                         "17;%~", "18;%~", "19;%~", "20;%~", "21;%~"};
  // `m` is the digit put into the sequence and firstScan the code of F1 with that modifier; the
  // codes up to F10 follow it without a gap.
  struct Modifier {
    const char* name;
    char m;
    int firstScan;
  };
  const Modifier mods[] = {{"Shift", '2', 84}, {"Ctrl", '5', 94}, {"Alt", '3', 104}};
  std::vector<Case> cases;
  for (const Modifier& mod : mods) {
    // Stops at F10 because F11 and F12 do not continue the run: Shift-F10 is 93 but Shift-F11 is
    // 135, which ModifiedKeys covers.
    for (int i = 0; i < 10; ++i) {
      std::string form = forms[i];
      // For Ctrl and i = 4, "15;%~" becomes "15;5~", which is Ctrl-F5 and must give 94 + 4 = 98.
      form[form.find('%')] = mod.m;
      cases.push_back({std::string(mod.name) + "-F" + std::to_string(i + 1), csi(form),
                       ext(mod.firstScan + i)});
    }
  }
  expectCases(cases, When::AtOnce);
  // The one the editor's help names.
  EXPECT_EQ(hex(decode(csi("15;5~"), 0).beforeTimeout), hex(ext(98)));
}

// Alt with a key arrives as ESC and the character. The scan codes follow the rows of the keyboard,
// not the alphabet: q to p are 16 to 25, a to l 30 to 38, z to m 44 to 50. Capitals must give the
// same code as small letters.
TEST(KeyDecoderTest, AltLettersAndDigits) {
  const std::pair<char, int> letters[] = {
      {'q', 16}, {'w', 17}, {'e', 18}, {'r', 19}, {'t', 20}, {'y', 21}, {'u', 22},
      {'i', 23}, {'o', 24}, {'p', 25}, {'a', 30}, {'s', 31}, {'d', 32}, {'f', 33},
      {'g', 34}, {'h', 35}, {'j', 36}, {'k', 37}, {'l', 38}, {'z', 44}, {'x', 45},
      {'c', 46}, {'v', 47}, {'b', 48}, {'n', 49}, {'m', 50},
  };
  std::vector<Case> cases;
  for (const auto& [letter, scan] : letters) {
    const char upper = static_cast<char>(letter - 'a' + 'A');
    cases.push_back({std::string("Alt-") + letter, kEsc + letter, ext(scan)});
    // ESC O waits for a possible SS3 sequence; it is checked separately below.
    if (upper != 'O') cases.push_back({std::string("Alt-") + upper, kEsc + upper, ext(scan)});
  }
  const char digits[] = "1234567890";
  // The digits are listed from 1 to 9 with 0 last, as on the keyboard, so that the code is 120
  // plus the position: Alt-1 is 120 and Alt-0 is 129.
  for (int i = 0; i < 10; ++i) {
    cases.push_back({std::string("Alt-") + digits[i], kEsc + digits[i], ext(120 + i)});
  }
  // The a completes Alt-a, so the b behind it is ordinary text and must not be taken into the key.
  cases.push_back({"Alt-a then text", kEsc + "ab", ext(30) + "b"});
  cases.push_back({"Alt-S twice", kEsc + "s" + kEsc + "S", ext(31) + ext(31)});
  expectCases(cases, When::AtOnce);

  // ESC O alone could still become an application mode key such as ESC O A, so it is held until
  // the delay runs out; then it is Alt-O with code 24, the same as for the small letter.
  expectCases({{"Alt-Shift-O once the delay ran out", kEsc + "O", ext(24)},
               {"Alt-Shift-O followed by Enter", kEsc + "O\r", ext(24) + "\r"}},
              When::AtTimeout);
}

// Both Backspace bytes come out as 08. A typed NUL cannot pass as a lone 0, because 0 announces a
// scan code in the output; it becomes the pair 0, 3. In keypad application mode the digits have
// letters of their own: ESC O p is 0 and ESC O y is 9.
TEST(KeyDecoderTest, PlainCharacters) {
  expectCases(
      {
          {"letter", "a", "a"},
          {"text", "Hello, World! 0-9", "Hello, World! 0-9"},
          {"Enter", "\r", "\r"},
          {"Ctrl-J", "\n", "\n"},
          {"Tab", "\t", "\t"},
          {"Backspace as DEL", "\x7f", "\x08"},
          {"Backspace as BS", "\x08", "\x08"},
          {"Ctrl-A", "\x01", "\x01"},
          {"Ctrl-Z", "\x1a", "\x1a"},
          {"Ctrl-\\", "\x1c", "\x1c"},
          {"NUL is DOS Ctrl-@", std::string(1, '\0'), ext(3)},
          {"text around a key", std::string("a") + csi("A") + "b", std::string("a") + ext(72) + "b"},
          {"keypad Enter in application mode", ss3("M"), "\r"},
          {"keypad digits in application mode", ss3("p") + ss3("y") + ss3("k"), "09+"},
      },
      When::AtOnce);
}

// Here the terminal names the character by its code point. CSI u puts it first, so 97;5 is a with
// Ctrl and gives 01; the modifyOtherKeys form puts the modifier first, as in 27;5;97. A code point
// that has no key byte, such as 57399, must give nothing.
TEST(KeyDecoderTest, KeysReportedAsCodePoints) {
  expectCases(
      {
          {"CSI u Alt-a", csi("97;3u"), ext(30)},
          {"CSI u Shift-Tab", csi("9;2u"), ext(15)},
          {"CSI u Ctrl-a", csi("97;5u"), "\x01"},
          {"CSI u Shift-a", csi("97;2u"), "A"},
          {"CSI u Enter", csi("13u"), "\r"},
          {"CSI u Backspace", csi("127u"), "\x08"},
          {"CSI u e acute", csi("233u"), "\x82"},
          {"CSI u private-use function key is swallowed", csi("57399u"), ""},
          {"modifyOtherKeys Ctrl-a", csi("27;5;97~"), "\x01"},
          {"modifyOtherKeys Alt-x", csi("27;3;120~"), ext(45)},
      },
      When::AtOnce);
}

// Works on the decoder directly to see the wait itself: no output and a pending byte after feed,
// then exactly one Escape from timeout.
TEST(KeyDecoderTest, EscapeAlone) {
  KeyDecoder d(true);
  std::string out;
  d.feed(kEsc, out);
  EXPECT_EQ(hex(out), hex("")) << "Escape must wait: it may start a sequence";
  EXPECT_TRUE(d.pending());
  d.timeout(out);
  EXPECT_EQ(hex(out), hex(kEsc));
  EXPECT_FALSE(d.pending());
}

// An arrow key whose ESC came apart from its "[A" over a slow link: the ESC has been given out as
// Escape, and the rest must not arrive as keys ("[" would answer a question "no").
TEST(KeyDecoderTest, TheRestOfAKeyAfterALoneEscapeIsDropped) {
  struct After {
    std::string name, later;
    bool timeoutAfter;  // the escape delay runs out after `later`
    std::string want;    // after the Escape
  };
  // The rest of a split key is dropped when it forms a complete sequence without its ESC. If it
  // stays unfinished or something else breaks it off, the held bytes come out as typed text: "["
  // followed by Enter gives both. A first byte that cannot start a rest ends the watch, so in
  // "y[A" the bracket counts as text.
  const std::vector<After> cases = {
      {"cursor key", "[A", false, ""},
      {"application cursor key", "OB", false, ""},
      {"numbered key", "[3~", false, ""},
      {"modified key", "[1;5H", false, ""},
      {"mouse report: no event either", "[<0;3;4M", false, ""},
      {"a letter is typed", "y", false, "y"},
      {"a second Escape waits", "\x1b", true, "\x1b"},
      {"[ alone is typed, at the delay", "[", true, "["},
      {"O alone is typed, not Alt-O", "O", true, "O"},
      {"unfinished sequence is typed", "[1;", true, "[1;"},
      {"[ before Enter is typed", "[\r", false, "[\r"},
      {"only the first byte is watched", "y[A", false, "y[A"},
      {"over-long sequence is dropped", "[<0;" + std::string(40, ';') + "M", true, ""},
  };
  // The second round adds sequences whose rests are "OB" and "[3~", which are also in the table,
  // so added keys must have their rests dropped just like the built-in ones.
  for (const Extras& extras : {Extras{}, Extras{{"\x1bOB", 80}, {"\x1b[3~", 83}}}) {
    for (const After& c : cases) {
      for (std::size_t chunk : {0, 1}) {
        KeyDecoder d = makeDecoder(true, extras);
        std::string out;
        d.feed(kEsc, out);
        // This makes the decoder give out the ESC as a key of its own, which is the state that the
        // bytes in `later` have to arrive in.
        d.timeout(out);
        ASSERT_EQ(hex(out), hex(kEsc)) << c.name;
        out.clear();
        const std::size_t step = chunk == 0 ? c.later.size() : chunk;
        for (std::size_t i = 0; i < c.later.size(); i += step) d.feed(std::string_view(c.later).substr(i, step), out);
        if (c.timeoutAfter) d.timeout(out);
        EXPECT_EQ(hex(out), hex(c.want)) << c.name << (extras.empty() ? "" : ", with terminfo keys") << ", chunk " << chunk;
        // A dropped mouse report must not leave an event behind either; a column of 0 means that
        // none is waiting.
        EXPECT_EQ(hex(d.takeMouse().col == 0 ? "" : "event"), hex("")) << c.name;
        // Afterwards keys decode as ever.
        out.clear();
        // A complete key with its own ESC has to decode after each case, which shows that neither
        // held bytes nor the watch for a rest linger.
        d.feed(csi("B"), out);
        EXPECT_EQ(hex(out), hex(ext(80))) << c.name;
      }
    }
  }
}

// The back end gives the rest of a split key longer than the escape delay: the decoder tells it
// apart from a sequence that began with its own ESC.
TEST(KeyDecoderTest, TheHeldRestOfASplitKeyIsToldApart) {
  // pending is true in both situations, so it cannot tell them apart: ESC [ still owns its ESC,
  // while a "[" after a timed-out ESC is the rest of a split key. One decoder goes through both in
  // turn.
  KeyDecoder d(true);
  std::string out;
  d.feed(kEsc + "[", out);
  EXPECT_TRUE(d.pending());
  EXPECT_FALSE(d.holdingSplitRest()) << "a sequence with its ESC";
  d.feed("B", out);
  ASSERT_EQ(hex(out), hex(ext(80)));
  out.clear();
  d.feed(kEsc, out);
  d.timeout(out);
  ASSERT_EQ(hex(out), hex(kEsc));
  out.clear();
  EXPECT_FALSE(d.holdingSplitRest()) << "nothing held yet";
  // The held rest grows over three calls to "[1;5" and must be reported as held after each of
  // them; the H fed below completes it.
  for (const char* part : {"[", "1;", "5"}) {
    d.feed(part, out);
    EXPECT_TRUE(d.holdingSplitRest()) << "after " << part;
  }
  d.feed("H", out);
  EXPECT_FALSE(d.holdingSplitRest());
  EXPECT_FALSE(d.pending());
  EXPECT_EQ(hex(out), hex("")) << "the rest of Ctrl-Home is dropped";
  d.feed(kEsc + "[", out);
  EXPECT_FALSE(d.holdingSplitRest()) << "the watch ends with the rest";
}

TEST(KeyDecoderTest, PasteIsTextOrNothing) {
  const std::string start = csi("200~"), end = csi("201~");
  struct Paste {
    std::string name, text, asText;
  };
  // A line end of CR and LF together is one blank, but two CRs or an LF before a CR are two line
  // ends and give two. Control characters in the text are removed, ESC among them, so a key
  // sequence in a paste leaves its printable part: ESC [ A becomes "[A".
  const std::vector<Paste> cases = {
      {"plain text", "New addr", "New addr"},
      {"a line end or a tab is one blank", "Jr\r\nSecond line\tTab\n", "Jr Second line Tab "},
      {"every line end counts", "a\r\rb\n\nc\n\r", "a  b  c  "},
      {"glyphs of control codes are left out", "\xE2\x86\x90Sy<\xE2\x99\xAA", "Sy<"},
      {"code page letters stay", "caf\xC3\xA9 \xE2\x96\x91", "caf\x82 \xB0"},
      {"house glyph is text here", "\xE2\x8C\x82", "\x7F"},
      {"keys inside are characters", csi("A") + "\x1b" + "x" + "\x7f", "[Ax"},
      {"what looks like the end is text", "\x1b[201x\x1b[20", "[201x[20"},
      {"DOS key bytes are no keys", std::string("\0S\x1f", 3), "S"},
  };
  for (bool asText : {true, false}) {
    for (const Paste& c : cases) {
      for (std::size_t chunk : {0, 1, 2}) {
        KeyDecoder d(true);
        d.setPasteAsText(asText);
        // The keys around the paste must survive in both modes: a before it, b and Down after it.
        // That also shows that the end mark was found, since otherwise b would belong to the
        // paste.
        const std::string input = "a" + start + c.text + end + "b" + csi("B");
        const std::size_t step = chunk == 0 ? input.size() : chunk;
        std::string out;
        std::vector<KeyDecoder::Span> pasted;
        for (std::size_t i = 0; i < input.size(); i += step) {
          // The same vector goes into each call, so a paste spread over many calls has to extend
          // one span instead of starting a new one each time.
          d.feed(std::string_view(input).substr(i, step), out, &pasted);
        }
        EXPECT_EQ(hex(out), hex("a" + (asText ? c.asText : "") + "b" + ext(80)))
            << c.name << (asText ? " as text" : " thrown away") << ", chunk " << chunk;
        // The pasted bytes are told apart from the keys around them, in one piece.
        const std::size_t len = asText ? c.asText.size() : 0;
        // A paste that is thrown away leaves no span at all, not an empty one.
        ASSERT_EQ(pasted.size(), len > 0 ? 1u : 0u) << c.name << ", chunk " << chunk;
        if (len > 0) {
          // The offsets count bytes of `out`: the a takes offset 0, so the paste begins at 1, and
          // `end` lies one past its last byte. For "New addr", with 8 bytes, the span is 1 to 9.
          EXPECT_EQ(pasted[0].begin, 1u) << c.name;
          EXPECT_EQ(pasted[0].end, 1 + len) << c.name;
        }
        EXPECT_FALSE(d.pending()) << c.name;
      }
    }
  }
  // A paste whose end never comes ends at the delay; keys decode again afterwards.
  KeyDecoder d(true);
  d.setPasteAsText(true);
  std::string out;
  d.feed(start + "abc", out);
  EXPECT_TRUE(d.pasting());
  // Text pasted so far stays in the output, but the decoder stops treating what follows as pasted;
  // otherwise ESC [ A below would add "[A" instead of Up.
  d.timeout(out);
  EXPECT_FALSE(d.pending());
  d.feed(csi("A"), out);
  EXPECT_EQ(hex(out), hex("abc" + ext(72)));
}

TEST(KeyDecoderTest, MousePressesAndWheelTurnsAreReported) {
  struct Report {
    std::string name, seq;
    bool reported;
    MouseEvent want;
  };
  // The first number of a report holds the button and some flags: 16 is Ctrl, 32 motion, 64 the
  // wheel. So 16 is still a left click, 32 a drag that is not reported, and 66 a sideways turn
  // that is not reported. Column and row follow, and a final m instead of M is a release.
  const std::vector<Report> cases = {
      {"left press", csi("<0;10;5M"), true, {MouseEvent::Press, 0, 10, 5}},
      {"middle press", csi("<1;1;1M"), true, {MouseEvent::Press, 1, 1, 1}},
      {"right press far out", csi("<2;300;100M"), true, {MouseEvent::Press, 2, 300, 100}},
      {"Ctrl-click is a click", csi("<16;7;8M"), true, {MouseEvent::Press, 0, 7, 8}},
      {"wheel up", csi("<64;40;12M"), true, {MouseEvent::WheelUp, 0, 40, 12}},
      {"wheel down", csi("<65;40;12M"), true, {MouseEvent::WheelDown, 0, 40, 12}},
      {"release", csi("<0;10;5m"), false, {}},
      {"drag", csi("<32;11;5M"), false, {}},
      {"sideways wheel", csi("<66;40;12M"), false, {}},
      {"too few numbers", csi("<0;10M"), false, {}},
  };
  for (const Report& c : cases) {
    for (std::size_t chunk : {0, 1}) {
      KeyDecoder d(true);
      std::string out;
      const std::string input = c.seq + "x";
      const std::size_t step = chunk == 0 ? input.size() : chunk;
      for (std::size_t i = 0; i < input.size(); i += step) d.feed(std::string_view(input).substr(i, step), out);
      // A reported event puts a marker key, 0 and scan::kMouse, into the key stream, which keeps
      // its order among the typed keys; the position and button are fetched separately with
      // takeMouse. The x shows that the report was consumed exactly to its end.
      EXPECT_EQ(hex(out), hex((c.reported ? ext(scan::kMouse) : "") + "x")) << c.name;
      const MouseEvent e = d.takeMouse();
      // Columns in reports count from 1, so a column of 0 can stand for "no event"; the other
      // fields are not compared in that case.
      if (!c.reported) {
        EXPECT_EQ(e.col, 0) << c.name << ": no event waits";
        continue;
      }
      EXPECT_EQ(e.kind, c.want.kind) << c.name;
      EXPECT_EQ(e.button, c.want.button) << c.name;
      EXPECT_EQ(e.col, c.want.col) << c.name;
      EXPECT_EQ(e.row, c.want.row) << c.name;
    }
  }
}

// A second ESC settles the first as an Escape key at once, but then has to wait itself, as ESC ESC
// [ A is an Escape followed by Up.
TEST(KeyDecoderTest, EscapeEscape) {
  KeyDecoder d(true);
  std::string out;
  d.feed(kEsc + kEsc, out);
  EXPECT_EQ(hex(out), hex(kEsc));
  EXPECT_TRUE(d.pending()) << "the second ESC may start a sequence";
  d.timeout(out);
  EXPECT_EQ(hex(out), hex(kEsc + kEsc));
  EXPECT_FALSE(d.pending());
}

// ESC before a byte that forms no Alt key with it is an Escape, and the byte keeps its own
// meaning. Enter, space, Backspace and a typed accented letter must not be lost or changed by it.
TEST(KeyDecoderTest, EscapeBeforeOtherBytes) {
  expectCases(
      {
          {"ESC ESC then a sequence (rxvt's Alt-Up)", kEsc + csi("A"), kEsc + ext(72)},
          {"ESC then Enter", kEsc + "\r", kEsc + "\r"},
          {"ESC then space", kEsc + " ", kEsc + " "},
          {"ESC then Backspace", kEsc + "\x7f", kEsc + "\x08"},
          {"ESC then a typed e acute", kEsc + "\xC3\xA9", kEsc + "\x82"},
          {"ESC TAB is Shift-Tab, not Alt-Tab", kEsc + "\t", ext(15)},
      },
      When::AtOnce);
  expectCases({{"three ESCs", kEsc + kEsc + kEsc, kEsc + kEsc + kEsc}}, When::AtTimeout);
}

// These must disappear as a whole, since leftover bytes would be taken as typed text. The X10
// mouse report has no final character: exactly three bytes follow ESC [ M, whatever their values,
// so E0 FF 80 must not start a UTF-8 character.
TEST(KeyDecoderTest, UnknownCompleteSequencesAreSwallowed) {
  const std::vector<std::pair<std::string, std::string>> unknown = {
      {"SGR mouse release", csi("<0;10;5m")},
      {"SGR mouse motion", csi("<32;10;5M")},
      {"X10 mouse report", csi("M !!")},
      {"X10 mouse report with high bytes", csi("M\xE0\xFF\x80")},
      {"focus in", csi("I")},
      {"focus out", csi("O")},
      {"paste end", csi("201~")},
      {"device attributes reply", csi("?62;22c")},
      {"secondary attributes reply", csi(">41;354;0c")},
      {"unknown ~ number", csi("99~")},
      {"keypad 5", csi("E")},
      {"keypad 5 with Ctrl", csi("1;5E")},
      {"intermediate byte", csi("2 q")},
      {"DECRQM-style reply", csi("?1;2$y")},
      {"unknown SS3", ss3("Z")},
      {"Linux console ESC [ [ with an unknown letter", csi("[Z")},
  };
  std::vector<Case> cases;
  // Each sequence is tried alone, between letters and before a key. The letters catch a decoder
  // that swallows a byte too many or too few, and the key one that stays in the wrong state.
  for (const auto& [name, seq] : unknown) {
    cases.push_back({name, seq, ""});
    cases.push_back({name + " between text", "a" + seq + "b", "ab"});
    cases.push_back({name + " before a key", seq + csi("B"), ext(80)});
  }
  expectCases(cases, When::AtOnce);
}

TEST(KeyDecoderTest, UnfinishedSequences) {
  // An unfinished sequence is dropped at the delay rather than typed, in contrast to the rest of a
  // key that lost its ESC, which has no ESC to prove that it was a sequence.
  expectCases(
      {
          {"CSI cut off at the timeout", csi("1;5"), ""},
          {"bare CSI", csi(""), ""},
          {"SS3 with a modifier but no final", ss3("5"), ""},
          {"Linux console ESC [ [", csi("["), ""},
          {"half a mouse report", csi("M !"), ""},
      },
      When::AtTimeout);
  // A byte that cannot belong to the sequence ends it and is then decoded for itself: the started
  // sequence vanishes, the Enter, Tab, accented letter or new key remains. ESC O is the exception,
  // since it is a key in its own right and comes out as Alt-O before the Enter.
  expectCases(
      {
          {"CSI cut by Enter", csi("1;5\r"), "\r"},
          {"CSI cut by ESC starts anew", csi("1") + csi("A"), ext(72)},
          {"CSI cut by a non-ASCII byte", csi("1\xC3\xA9"), "\x82"},
          {"ESC [ [ cut by a control byte", csi("[\t"), "\t"},
          {"ESC O then an Enter", ss3("\r"), ext(24) + "\r"},
      },
      When::AtOnce);

  // After a timeout dropped something, the next bytes decode normally.
  KeyDecoder d(true);
  std::string out;
  d.feed(csi("1;5"), out);
  EXPECT_TRUE(d.pending());
  d.timeout(out);
  d.feed(std::string("a") + ss3("A"), out);
  EXPECT_EQ(hex(out), hex(std::string("a") + ext(72)));
  EXPECT_FALSE(d.pending());
}

// However long the parameters are, the sequence must be skipped up to its final character and no
// further: with "~x" the ~ still belongs to it and the x is text. The 26 leading zeros in the last
// case do not change the value 1, so that sequence is still Ctrl-Up.
TEST(KeyDecoderTest, OverlongGarbageIsDroppedAndSkipped) {
  const std::string digits(1000, '1');
  expectCases(
      {
          {"1000 parameter digits then a final", csi(digits) + "~x", "x"},
          {"1000 parameter digits then a key", csi(digits) + "A" + ss3("B"), ext(80)},
          {"1000 semicolons cut by Enter", csi(std::string(1000, ';')) + "\r", "\r"},
          {"long SS3 parameters", ss3(digits) + "Hz", "z"},
          {"just under the cap is still a key", csi(std::string(26, '0') + "1;5A"), ext(141)},
      },
      When::AtOnce);
  expectCases({{"1000 digits and then nothing", csi(digits), ""}}, When::AtTimeout);

  // The skipping ends with the escape delay: a letter typed afterwards is a letter.
  KeyDecoder d(true);
  std::string out;
  d.feed(csi(digits), out);
  // Nothing will come out of these digits, but the decoder still waits for the final character
  // that ends the skipping.
  EXPECT_TRUE(d.pending());
  d.timeout(out);
  d.feed("A", out);
  EXPECT_EQ(hex(out), hex("A"));
}

// Typed characters are turned into code page bytes, and those with no byte there are dropped. The
// glyphs drawn for codes 1 to 31 and 127 are dropped too, since their bytes would act as keys.
// Malformed UTF-8 gives nothing, but the byte that cuts a character short is kept. Literals such
// as "\xC3" "a" are split so that the letter is not read as a further hex digit.
TEST(KeyDecoderTest, Utf8Input) {
  expectCases(
      {
          {"e acute", "\xC3\xA9", "\x82"},
          {"C cedilla", "\xC3\x87", "\x80"},
          {"light shade", "\xE2\x96\x91", "\xB0"},
          {"smiley glyph (code 1) is no Ctrl-A", "\xE2\x98\xBA" "x", "x"},
          {"left arrow glyph (code 27) is no Escape", "\xE2\x86\x90" "x", "x"},
          {"note glyph (code 13) is no Enter", "\xE2\x99\xAA" "x", "x"},
          {"down triangle glyph (code 31) is no Alt-S", "\xE2\x96\xBC" "x", "x"},
          {"house glyph (code 127) is no Backspace", "\xE2\x8C\x82" "x", "x"},
          {"no-break space", "\xC2\xA0", "\xFF"},
          {"beta typed for sharp s", "\xCE\xB2", "\xE1"},
          {"mixed text", "a\xC3\xA9 \xC3\xBC" "b", "a\x82 \x81" "b"},
          {"euro sign is not in the code page", "\xE2\x82\xAC", ""},
          {"CJK is not in the code page", "\xE4\xB8\xAD" "x", "x"},
          {"emoji is not in the code page", "\xF0\x9F\x98\x80" "x", "x"},
          {"C1 control U+009B is not a CSI", "\xC2\x9B" "A", "A"},
          {"lead byte cut by ASCII keeps the ASCII", "\xC3" "a", "a"},
          {"3-byte character cut by ASCII", "\xE2\x96" "c", "c"},
          {"character cut by a sequence keeps the key", "\xE2\x96" + csi("A"), ext(72)},
          {"lone continuation byte", "\xA9" "b", "b"},
          {"over-long NUL", "\xC0\x80" "d", "d"},
          {"over-long 3-byte A", "\xE0\x81\x81" "e", "e"},
          {"over-long 4-byte A", "\xF0\x80\x81\x81" "e", "e"},
          {"surrogate", "\xED\xA0\x80" "f", "f"},
          {"beyond U+10FFFF", "\xF4\x90\x80\x80" "g", "g"},
          {"invalid lead bytes", "\xF5\xF8\xFE\xFF" "h", "h"},
          {"new lead byte cuts an old one", "\xC3\xC3\xA9", "\x82"},
      },
      When::AtOnce);
  expectCases({{"character cut off at the timeout", "\xE2\x96", ""},
               {"lead byte alone at the timeout", "\xC3", ""}},
              When::AtTimeout);
}

// With utf8 false, bytes above 0x7F pass unchanged and need no waiting for a continuation byte;
// escape sequences and the DEL to 08 change work as before.
TEST(KeyDecoderTest, BytesPassThroughWithoutUtf8) {
  expectCases(
      {
          {"code page byte", "\x82", "\x82"},
          {"UTF-8 bytes are just bytes", "\xC3\xA9", "\xC3\xA9"},
          {"shade and no-break space", "\xB0\xFF", "\xB0\xFF"},
          {"ESC then a high byte", kEsc + "\xE9", kEsc + "\xE9"},
          {"keys still decode", csi("A") + "\x7f", ext(72) + "\x08"},
      },
      When::AtOnce, /*utf8=*/false);
}

TEST(KeyDecoderTest, AddedSequences) {
  // xterm's F13-F24 are Shift-F1 to Shift-F12 and F25-F36 the Ctrl ones, as the curses back end
  // registers them from terminfo.
  const char* fkeys[] = {"1;%P", "1;%Q", "1;%R", "1;%S", "15;%~", "17;%~",
                         "18;%~", "19;%~", "20;%~", "21;%~", "23;%~", "24;%~"};
  const int shiftScans[] = {84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 135, 136};
  const int ctrlScans[] = {94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 137, 138};
  Extras extras;
  std::vector<Case> cases;
  // For i = 0 this adds ESC [ 1;2P as 84, named F13, and ESC [ 1;5P as 94, named F25. The three
  // arrays run in step, so an entry added to one needs its partner in the others.
  for (int i = 0; i < 12; ++i) {
    std::string shifted = fkeys[i];
    std::string ctrl = fkeys[i];
    shifted[shifted.find('%')] = '2';
    ctrl[ctrl.find('%')] = '5';
    extras.push_back({csi(shifted), static_cast<std::uint8_t>(shiftScans[i])});
    extras.push_back({csi(ctrl), static_cast<std::uint8_t>(ctrlScans[i])});
    cases.push_back({std::string("F") + std::to_string(13 + i), csi(shifted), ext(shiftScans[i])});
    cases.push_back({std::string("F") + std::to_string(25 + i), csi(ctrl), ext(ctrlScans[i])});
  }
  // The pairs above agree with the built-in codes. From here on the entries differ from them,
  // which is what shows that an added sequence goes before the built-in reading.
  extras.push_back({csi("25~"), 84});      // overrides the built-in Shift-F3
  extras.push_back({ss3("A"), 80});        // overrides the built-in Up
  extras.push_back({csi("57;5~"), 100});   // unknown to the built-in reading
  extras.push_back({csi("I"), 0});         // 0: swallow (it is swallowed anyway)
  extras.push_back({csi("3~"), 0});        // 0: swallow a key the built-in reading knows
  extras.push_back({"x", 99});             // ignored: does not start with ESC
  extras.push_back({kEsc, 99});            // ignored: too short
  extras.push_back({csi(std::string(40, '1') + "~"), 99});  // ignored: too long
  cases.push_back({"override of ESC [ 25 ~", csi("25~"), ext(84)});
  cases.push_back({"override of ESC O A", ss3("A"), ext(80)});
  cases.push_back({"new sequence", csi("57;5~"), ext(100)});
  cases.push_back({"swallowed", csi("3~") + "a", "a"});
  cases.push_back({"built-ins still work", csi("B") + csi("1;5H"), ext(80) + ext(119)});
  // The x was added with code 99 and must still be typed as x, and PgUp still gives 73.
  cases.push_back({"ignored additions change nothing", std::string("x") + csi("5~"), std::string("x") + ext(73)});
  expectCases(cases, When::AtOnce, true, extras);
  expectCases({{"lone ESC still waits for the timeout", kEsc, kEsc}}, When::AtTimeout, true,
              extras);

  // Adding the same sequence again replaces its code.
  KeyDecoder d(true);
  d.addSequence(csi("57;5~"), 100);
  d.addSequence(csi("57;5~"), 101);
  std::string out;
  d.feed(csi("57;5~"), out);
  EXPECT_EQ(hex(out), hex(ext(101)));
}

// When an added sequence is the beginning of a longer one, or a built-in key is, the decoder must
// wait for the next byte. ESC x could become the added ESC x y, so z settles it: Alt-x, code 45,
// then the text z. In the same way ESC O A then C gives code 50 and the letter C.
TEST(KeyDecoderTest, AddedSequenceThatExtendsAnother) {
  const Extras extras = {{kEsc + "xy", 100}, {ss3("A"), 50}, {ss3("AB"), 60}};
  expectCases(
      {
          {"the longer added sequence", kEsc + "xy", ext(100)},
          {"Alt-x then another letter", kEsc + "xz", ext(45) + "z"},
          {"Alt-x then a key", kEsc + "x" + csi("A"), ext(45) + ext(72)},
          {"added prefix then the longer one", ss3("AB"), ext(60)},
          {"added prefix then a letter", ss3("AC"), ext(50) + "C"},
      },
      When::AtOnce, true, extras);
  // If no byte follows, the delay decides for the shorter key. Without the longer additions these
  // would come out at once, as Alt-x does in AltLettersAndDigits.
  expectCases(
      {
          {"Alt-x alone waits, then is Alt-x", kEsc + "x", ext(45)},
          {"added prefix alone waits, then is itself", ss3("A"), ext(50)},
      },
      When::AtTimeout, true, extras);
}

// Random input: the decoder never gets stuck, its output is a well-formed DOS key stream, and
// how the bytes are split between calls makes no difference.
TEST(KeyDecoderTest, RandomInputIsHandledAndSplitDoesNotMatter) {
  // The fixed seed gives the same inputs in each run, so a failure can be repeated.
  std::mt19937 rng(12345);
  const std::string alphabet = "\x1b[O;0123456789~ABCDHFPQRSZamu\t\r\x7f\xC3\xA9\xE2\x96\x91";
  for (bool utf8 : {true, false}) {
    for (int round = 0; round < 50; ++round) {
      std::string input;
      for (int i = 0; i < 2000; ++i) {
        // Mostly bytes that build sequences, some of any value.
        input += rng() % 4 == 0 ? static_cast<char>(rng() % 256)
                                : alphabet[rng() % alphabet.size()];
      }
      KeyDecoder whole(utf8);
      KeyDecoder pieces(utf8);
      // An added sequence takes part as well, and both decoders need the same one for their
      // outputs to be comparable.
      whole.addSequence(csi("1;2P"), 84);
      pieces.addSequence(csi("1;2P"), 84);
      std::string a;
      std::string b;
      whole.feed(input, a);
      for (std::size_t i = 0; i < input.size();) {
        // Pieces of 1 to 7 bytes cut sequences and UTF-8 characters at changing places; substr
        // shortens the last piece when it would run past the end.
        const std::size_t n = 1 + rng() % 7;
        pieces.feed(std::string_view(input).substr(i, n), b);
        i += n;
      }
      // Both must be flushed before the comparison, as the input may end in the middle of a
      // sequence; the check that nothing is pending relies on it too.
      whole.timeout(a);
      pieces.timeout(b);
      ASSERT_EQ(hex(a), hex(b)) << "round " << round << " input " << hex(input);
      EXPECT_FALSE(whole.pending());
      // Every 0 starts a pair with a scan code.
      for (std::size_t i = 0; i < a.size(); ++i) {
        // Walks the output key by key. The extra step below skips the scan code, so that it is not
        // mistaken for the start of another key; a pair of two zeros must not occur, as a typed
        // NUL is 0, 3.
        if (a[i] == '\0') {
          ASSERT_LT(i + 1, a.size()) << "dangling 0 for input " << hex(input);
          EXPECT_NE(a[i + 1], '\0') << "input " << hex(input);
          ++i;
        }
      }
      // Not stuck: a key right after decodes.
      std::string after;
      // The timeout has cleared whatever the random bytes left behind, so ESC O A must be read as
      // Up and as nothing else.
      whole.feed(ss3("A"), after);
      EXPECT_EQ(hex(after), hex(ext(72))) << "input " << hex(input);
    }
  }
}

}  // namespace
}  // namespace kova
