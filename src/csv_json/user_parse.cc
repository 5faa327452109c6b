// The reader of /CSV's and /JSON's text. Both go over the input once, byte by byte, writing each
// value straight into its field; the first fault ends the parse.
#include "csv_json/user_parse.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/terminal/cp437.h"
#include "store/user_fields.h"

namespace kova {

namespace {

// `text` between double quotes. Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) of
// "\"" + std::string&&, which stopped the Release build.
std::string quoted(const std::string& text) {
  std::string q(1, '"');
  q.append(text).push_back('"');
  return q;
}

// Sizes the arrays that are indexed by a field's id, so the ids must stay below the number of
// entries in kUserFields.
constexpr std::size_t kFields = kUserFields.size();

// Four digits up to U+FFFF and six above: 0x20AC gives U+20AC, 0x1F600 gives U+01F600.
std::string hex4(char32_t c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string s = "U+";
  const int digits = c > 0xFFFF ? 6 : 4;
  for (int i = digits - 1; i >= 0; --i) s += kHex[(c >> (4 * i)) & 15];
  return s;
}

// A value being turned into a field: code page 437 bytes, the characters counted past the room.
struct Value {
  std::uint8_t bytes[256];
  std::size_t len = 0;    // bytes kept (at most 255)
  std::size_t chars = 0;  // characters seen
  std::string fault;      // what is wrong with the text itself

  // chars goes on counting when bytes is full, so an overlong value is still measured, and
  // reported, at its real length.
  void put(std::uint8_t b) {
    if (len < sizeof bytes) bytes[len++] = b;
    ++chars;
  }
  // A Unicode character: its code page 437 byte, or a fault.
  void putChar(char32_t c) {
    if (c < 0x80) return put(static_cast<std::uint8_t>(c));
    const int b = unicodeToCp437(c);
    if (b < 0) {
      // The first fault is kept. A character without a byte is not counted, which does no harm
      // because UserBuilder::text() looks at the fault before the length.
      if (fault.empty()) fault = "the character " + hex4(c) + " has no code page 437 byte";
      return;
    }
    put(static_cast<std::uint8_t>(b));
  }
  std::string_view view() const { return std::string_view(reinterpret_cast<const char*>(bytes), len); }
};

// One UTF-8 sequence at p (p < end): the character, and p moved past it; -1 for bytes that are
// not UTF-8 (p then moved one byte).
char32_t decodeUtf8(const char*& p, const char* end) {
  // Takes the lead byte, then folds in six bits from each following byte: E2 82 AC starts as 2,
  // becomes 0x82, then 0x20AC. Lead bytes 0xC0 and 0xC1 are refused because they could only begin
  // overlong forms, and those from 0xF5 up because they lie past U+10FFFF.
  const auto b0 = static_cast<std::uint8_t>(*p++);
  if (b0 < 0x80) return b0;
  int more;
  char32_t c;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    more = 1;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    more = 2;
    c = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    more = 3;
    c = b0 & 0x07;
  } else {
    return static_cast<char32_t>(-1);
  }
  // A sequence cut off by the end of the text. As in the other failures, p stays just behind the
  // lead byte, so the bytes after it are looked at afresh.
  if (end - p < more) return static_cast<char32_t>(-1);
  for (int i = 0; i < more; ++i) {
    const auto b = static_cast<std::uint8_t>(p[i]);
    if ((b & 0xC0) != 0x80) return static_cast<char32_t>(-1);
    c = (c << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
  if ((more == 2 && c < 0x800) || (more == 3 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
    return static_cast<char32_t>(-1);
  p += more;
  return c;
}

// Adds the UTF-8 text [p, end) to v.
void putUtf8Text(Value& v, const char* p, const char* end) {
  // A bad byte is noted in v.fault and the loop goes on; the value is refused later, in
  // UserBuilder::text(), where the field is known and can be named.
  while (p < end) {
    // ASCII runs are the common case.
    if (static_cast<std::uint8_t>(*p) < 0x80) {
      v.put(static_cast<std::uint8_t>(*p++));
      continue;
    }
    // Kept because decodeUtf8 moves p, and the message has to show the byte the bad sequence began
    // with.
    const char* at = p;
    const char32_t c = decodeUtf8(p, end);
    if (c == static_cast<char32_t>(-1)) {
      if (v.fault.empty()) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        const auto b = static_cast<std::uint8_t>(*at);
        v.fault = std::string("not UTF-8 (the byte 0x") + kHex[b >> 4] + kHex[b & 15] + ")";
      }
      continue;
    }
    v.putChar(c);
  }
}

// Tests the shape, not the calendar: 31-Feb-1999 passes, while 1-Feb-1999 and 01-feb-1999 do not.
bool readsAsDate(std::string_view d) {
  static constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  auto digits = [&d](std::size_t at, std::size_t n) {
    for (std::size_t i = at; i < at + n; ++i)
      if (d[i] < '0' || d[i] > '9') return false;
    return true;
  };
  // The length comes first: the indexing after it, here and in digits(), relies on there being
  // eleven characters.
  if (d.size() != 11 || d[2] != '-' || d[6] != '-' || !digits(0, 2) || !digits(7, 4)) return false;
  // Steps of three keep the match on whole names; a plain search would also find "anF" across Jan
  // and Feb.
  for (std::size_t m = 0; m < kMonths.size(); m += 3)
    if (d.substr(3, 3) == kMonths.substr(m, 3)) return true;
  return false;
}

// What each parse shares: the user being built and the rules of each field.
class UserBuilder {
 public:
  UserBuilder(ParsedUsers& out, std::string_view where) : out_(out), where_(where) {}

  // Must come before the fields of each user: it wipes the values and the marks of the one before,
  // which would otherwise count as given.
  void start(long line) {
    line_ = line;
    u_ = usersrec{};
    set_.fill(false);
  }
  // The field's value as text (already taken out of its CSV or JSON form). Returns false with the
  // fault set.
  bool text(const UserField& f, Value& v) {
    // A fault in the characters goes first, since the value is then incomplete and any later
    // message about it would mislead.
    if (!v.fault.empty()) return fail(f, v.fault);
    if (f.kind == UserField::Kind::Number) return number(f, v.view());
    if (f.kind == UserField::Kind::Flag) {
      if (equalsFolded(v.view(), "yes")) return flag(f, true);
      if (equalsFolded(v.view(), "no")) return flag(f, false);
      return fail(f, quoted(shown(v.view())).append(" is neither yes nor no"));
    }
    // Compares chars and not len, because len stops growing when the buffer is full.
    if (v.chars > f.capacity)
      return fail(f, std::to_string(v.chars) + " characters, the field holds " + std::to_string(f.capacity));
    setFieldText(u_, f, v.view());
    // An odd date is stored as it stands and only counted; the first one is kept with its line for
    // the caller's warning. An empty one is not odd.
    if (f.id == UserFieldId::Completed && !v.view().empty() && !readsAsDate(v.view())) {
      if (out_.oddDates++ == 0) {
        out_.firstOddDate = std::string(v.view());
        out_.firstOddDateLine = line_;
      }
    }
    return mark(f);
  }
  // At most six digits are taken, so n cannot overflow before the range test. "-32768" gives
  // 32768, then -32768, and passes; "32768", "-", an empty value and the seven digits of "0000001"
  // are refused.
  bool number(const UserField& f, std::string_view s) {
    long n = 0;
    std::size_t i = s.size() > 0 && s[0] == '-' ? 1 : 0;
    bool ok = i < s.size() && s.size() - i <= 6;
    for (; ok && i < s.size(); ++i) {
      if (s[i] < '0' || s[i] > '9') ok = false;
      else n = n * 10 + (s[i] - '0');
    }
    if (s.size() > 0 && s[0] == '-') n = -n;
    if (!ok || n < -32768 || n > 32767) return fail(f, quoted(shown(s)).append(" is not a number from -32768 to 32767"));
    // f serves the message and the mark only; the value goes to index whatever Number field is
    // passed.
    u_.index.set(n);
    return mark(f);
  }
  bool flag(const UserField& f, bool on) {
    u_.KestroBBS = on ? 1 : 0;
    return mark(f);
  }
  // JSON's "bbs": null.
  void noBoard() {
    // Only marks the board fields as given. They stay as start() left them, and finish() then
    // turns the empty fields into "none".
    for (const UserField& f : kBoardFields) mark(f);
  }
  bool seen(const UserField& f) const { return set_[static_cast<std::size_t>(f.id)]; }
  // The user is whole: every field given, no board where the five board fields are all empty.
  bool finish() {
    // Stops at the first field not given. For CSV the header has already vouched for every column,
    // so this matters for JSON, where any key may be left out.
    for (const UserField& f : kUserFields) {
      if (seen(f)) continue;
      // JSON has the board as one key.
      if (f.board && where_ == "key") return fail("no key bbs");
      return fail("no " + std::string(where_) + " " + std::string(f.column));
    }
    bool none = true;
    for (const UserField& f : kBoardFields) none = none && fieldText(u_, f).empty();
    // Happens only when the whole board is empty; if one board field has text, the empty ones stay
    // empty.
    if (none) {
      for (const UserField& f : kBoardFields) setFieldText(u_, f, "none");
    }
    // A copy goes into the list, so u_ can be wiped and filled again for the next user.
    out_.users.push_back(u_);
    return true;
  }
  bool fail(const UserField& f, const std::string& what) {
    return fail(std::string(where_) + " " + std::string(f.column) + ": " + what, true);
  }
  bool fail(const std::string& what, bool named = false) {
    // Keeps the first fault, so a later call cannot cover up the cause. The result is false in
    // either case, which lets callers fail and return in one statement.
    if (out_.fault.empty()) out_.fault = "line " + std::to_string(line_) + (named ? ", " : ": ") + what;
    return false;
  }
  long line() const { return line_; }
  void setLine(long line) { line_ = line; }

  // Quotes at most 40 bytes of the input, so a runaway value cannot flood the one-line message.
  static std::string shown(std::string_view s) {
    std::string r(s.substr(0, 40));
    if (s.size() > 40) r += "...";
    return r;
  }
  // Folds a only, and only A to Z; b must be given in lower case.
  static bool equalsFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      char c = a[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      if (c != b[i]) return false;
    }
    return true;
  }

 private:
  bool mark(const UserField& f) {
    set_[static_cast<std::size_t>(f.id)] = true;
    return true;
  }
  ParsedUsers& out_;
  std::string_view where_;  // "column" or "key"
  long line_ = 0;
  usersrec u_{};
  std::array<bool, kFields> set_{};
};

// ---------------------------------------------------------------- CSV

class CsvReader {
 public:
  CsvReader(std::string_view text, ParsedUsers& out, const ParseOptions& o)
      : p_(text.data()), end_(text.data() + text.size()), out_(out), b_(out, "column"), spreadsheet_(o.spreadsheet) {}

  // The header must come first because it fixes which field each column of the later rows fills. A
  // false from header() or row() ends the parse with the fault already in out_.
  void run() {
    skipEmptyLines();
    if (p_ == end_) return;  // no header: no users, said by the caller
    if (!header()) return;
    for (;;) {
      skipEmptyLines();
      if (p_ == end_) return;
      if (!row()) return;
    }
  }

 private:
  // Only lines with nothing in them are skipped; one holding blanks is read as a row. line_ counts
  // the skipped ones too, so messages match the input.
  void skipEmptyLines() {
    while (p_ < end_ && (*p_ == '\n' || (*p_ == '\r' && p_ + 1 < end_ && p_[1] == '\n'))) {
      p_ += *p_ == '\r' ? 2 : 1;
      ++line_;
    }
  }
  // One field, raw or UTF-8 decoded into v; returns false on a fault. Leaves p_ on the comma, the
  // line end or the end.
  bool field(Value& v, const UserField* f, bool decode) {
    v = Value{};
    if (p_ < end_ && *p_ == '"') {
      ++p_;
      // run marks the start of the piece not yet added. Pieces are cut at ASCII characters, which
      // cannot occur inside a UTF-8 sequence, so no character is split.
      const char* run = p_;
      for (;;) {
        if (p_ == end_) return fault(f, "a quote that is never closed");
        if (*p_ == '"') {
          add(v, run, p_, decode);
          // A doubled quote stands for one: for "a""b" the piece a is added, then a quote, and run
          // restarts at b, giving a"b.
          if (p_ + 1 < end_ && p_[1] == '"') {
            v.put('"');
            p_ += 2;
            run = p_;
            continue;
          }
          ++p_;
          break;
        }
        // Line ends inside quotes belong to the value but still count, so the rows after it keep
        // their right numbers.
        if (*p_ == '\n') ++line_;
        ++p_;
      }
      if (p_ < end_ && *p_ != ',' && *p_ != '\r' && *p_ != '\n') return fault(f, "text after the closing quote");
    } else {
      const char* run = p_;
      while (p_ < end_ && *p_ != ',' && *p_ != '\n' && *p_ != '\r') {
        if (*p_ == '"') return fault(f, "a double quote in a value without quotes");
        ++p_;
      }
      add(v, run, p_, decode);
    }
    // nextField() steps two bytes over a CR without looking at the second; this test is what makes
    // sure that an LF is there.
    if (p_ < end_ && *p_ == '\r' && !(p_ + 1 < end_ && p_[1] == '\n')) return fault(f, "a CR alone outside quotes");
    return true;
  }
  void add(Value& v, const char* from, const char* to, bool decode) {
    if (decode) {
      putUtf8Text(v, from, to);
    } else {
      for (const char* q = from; q < to; ++q) v.put(static_cast<std::uint8_t>(*q));
    }
  }
  // After a field: true at a comma (taken), false at the end of the row (the line end taken).
  bool nextField() {
    // A comma promises another field even at the end of a row: "a,b," has three, the last one
    // empty.
    if (p_ < end_ && *p_ == ',') {
      ++p_;
      return true;
    }
    if (p_ < end_) {
      p_ += *p_ == '\r' ? 2 : 1;
      ++line_;
    }
    return false;
  }
  bool fault(const UserField* f, const std::string& what) {
    // Faults are reported on the line where the row starts, even when a quoted value has carried
    // line_ further down.
    b_.setLine(rowLine_);
    if (f) return b_.fail(*f, what);
    return b_.fail(what);
  }

  // Columns may come in any order, but each must be there exactly once. Names are read as raw
  // bytes, without decoding, and columns_[k] then says which field the value at position k of a
  // row belongs to.
  bool header() {
    rowLine_ = line_;
    b_.setLine(line_);
    std::array<bool, kFields> named{};
    for (bool more = true; more;) {
      Value v;
      if (!field(v, nullptr, false)) return false;
      const UserField* f = userFieldByColumn(v.view());
      if (!f) return b_.fail("column \"" + UserBuilder::shown(v.view()) + "\": no such column", true);
      if (named[static_cast<std::size_t>(f->id)]) return b_.fail("column " + std::string(f->column) + ": named twice", true);
      named[static_cast<std::size_t>(f->id)] = true;
      columns_.push_back(f);
      more = nextField();
    }
    for (const UserField& f : kUserFields) {
      if (!named[static_cast<std::size_t>(f.id)]) return b_.fail("no column " + std::string(f.column));
    }
    return true;
  }

  bool row() {
    rowLine_ = line_;
    b_.start(line_);
    std::size_t k = 0;
    for (bool more = true; more; ++k) {
      // Tested before the value is read, as columns_[k] would otherwise run past the end.
      if (k >= columns_.size()) return fault(nullptr, "more columns than the header names (" + std::to_string(columns_.size()) + ")");
      const UserField& f = *columns_[k];
      Value v;
      if (!field(v, &f, true)) return false;
      // In spreadsheet mode one leading apostrophe is dropped from a text value: '+49 becomes +49,
      // and ''x keeps its second one. Done before text(), so the mark takes no room in the field.
      if (spreadsheet_ && f.isText() && v.len > 0 && v.bytes[0] == '\'') {
        std::memmove(v.bytes, v.bytes + 1, v.len - 1);
        --v.len;
        --v.chars;
      }
      b_.setLine(rowLine_);
      if (!b_.text(f, v)) return false;
      more = nextField();
    }
    // k is now the number of fields read, so a short row is refused here and not filled up with
    // empty values.
    if (k < columns_.size())
      return fault(nullptr, std::to_string(k) + " columns, the header names " + std::to_string(columns_.size()));
    b_.setLine(rowLine_);
    return b_.finish();
  }

  const char* p_;
  const char* end_;
  ParsedUsers& out_;
  UserBuilder b_;
  bool spreadsheet_;
  // line_ is where the reader stands, rowLine_ where the current row began; they part inside
  // quoted values with line ends.
  long line_ = 1, rowLine_ = 1;
  std::vector<const UserField*> columns_;
};

// ---------------------------------------------------------------- JSON Lines

class JsonLine {
 public:
  JsonLine(std::string_view line, UserBuilder& b) : p_(line.data()), end_(line.data() + line.size()), b_(b) {}

  // The caller has called start() on the builder. The object must fill the line: a second one
  // behind it is a fault.
  bool user() {
    ws();
    if (!take('{')) return b_.fail("not a JSON object");
    if (!members(false)) return false;
    ws();
    if (p_ != end_) return b_.fail("text after the object");
    return b_.finish();
  }

 private:
  void ws() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r')) ++p_;
  }
  // On a mismatch only blanks are passed over, so callers can try one character after another at
  // the same place.
  bool take(char c) {
    ws();
    if (p_ < end_ && *p_ == c) {
      ++p_;
      return true;
    }
    return false;
  }
  bool expected(const char* what) { return b_.fail(std::string(what) + " expected" + at()); }
  std::string at() const {
    if (p_ == end_) return " at the end of the line";
    return " at \"" + UserBuilder::shown(std::string_view(p_, static_cast<std::size_t>(end_ - p_)).substr(0, 10)) + "\"";
  }

  // A string's contents into v, escapes resolved (p_ after the opening quote).
  bool string(Value& v, bool decode) {
    // As in the CSV reader, run starts the piece not yet added; flush adds it before an escape and
    // before the closing quote.
    const char* run = p_;
    auto flush = [&] {
      if (decode) putUtf8Text(v, run, p_);
      else
        for (const char* q = run; q < p_; ++q) v.put(static_cast<std::uint8_t>(*q));
    };
    for (;;) {
      if (p_ == end_) return b_.fail("a string that is never closed");
      const char c = *p_;
      if (c == '"') {
        flush();
        ++p_;
        return true;
      }
      if (static_cast<std::uint8_t>(c) < 0x20) return b_.fail("a control character inside a string, not escaped");
      if (c != '\\') {
        ++p_;
        continue;
      }
      flush();
      ++p_;
      if (p_ == end_) return b_.fail("a string that is never closed");
      const char e = *p_++;
      char32_t ch;
      switch (e) {
        case '"': ch = '"'; break;
        case '\\': ch = '\\'; break;
        case '/': ch = '/'; break;
        case 'b': ch = '\b'; break;
        case 'f': ch = '\f'; break;
        case 'n': ch = '\n'; break;
        case 'r': ch = '\r'; break;
        case 't': ch = '\t'; break;
        case 'u': {
          if (!hex4(ch)) return b_.fail("a \\u escape without four hex digits");
          if (ch >= 0xD800 && ch <= 0xDBFF) {
            char32_t low;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return b_.fail("a lone surrogate in a \\u escape");
            p_ += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return b_.fail("a lone surrogate in a \\u escape");
            // Joins the two halves of a character past U+FFFF: D83D and DE00 give 0x10000 + 0xF400
            // + 0x200 = 0x1F600. A fault can then name the real character.
            ch = 0x10000 + ((ch - 0xD800) << 10) + (low - 0xDC00);
          } else if (ch >= 0xDC00 && ch <= 0xDFFF) {
            return b_.fail("a lone surrogate in a \\u escape");
          }
          break;
        }
        default: return b_.fail(std::string("the escape \\") + e + " is not JSON");
      }
      // An escape already yields a Unicode character, so it skips the UTF-8 decoding and goes
      // straight to putChar.
      v.putChar(ch);
      run = p_;
    }
  }
  // p_ moves even when a digit is wrong; that is harmless, as both callers then end the parse.
  bool hex4(char32_t& out) {
    if (end_ - p_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = *p_++;
      out <<= 4;
      if (c >= '0' && c <= '9') out |= static_cast<char32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') out |= static_cast<char32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') out |= static_cast<char32_t>(c - 'A' + 10);
      else return false;
    }
    return true;
  }
  // Does not look at what follows the word: for truex it takes true, and members() then stops at
  // the x.
  bool word(std::string_view w) {
    if (static_cast<std::size_t>(end_ - p_) >= w.size() && std::string_view(p_, w.size()) == w) {
      p_ += w.size();
      return true;
    }
    return false;
  }

  // The members of an object up to its closing brace (p_ after the opening one).
  bool members(bool inBbs) {
    // An empty object gets through here; the missing keys are found by finish(), or by the board
    // check below for a nested one.
    if (take('}')) return true;
    for (;;) {
      if (!take('"')) return expected("a key");
      Value key;
      if (!string(key, false)) return false;
      const UserField* f = userFieldByColumn(key.view(), inBbs);
      const bool bbs = !inBbs && key.view() == "bbs";
      if (!f && !bbs) return b_.fail("key \"" + UserBuilder::shown(key.view()) + "\": no such key", true);
      // A board field is accepted only inside the bbs object, not beside it.
      if (f && f->board && !inBbs) return b_.fail("key \"" + UserBuilder::shown(key.view()) + "\": no such key", true);
      // One board field can stand for bbs as a whole, because null and a complete object both mark
      // them all.
      if ((f && b_.seen(*f)) || (bbs && b_.seen(kBoardFields.front())))
        return b_.fail("key " + std::string(key.view()) + ": given twice", true);
      if (!take(':')) return expected("a colon");
      // word() and the number scan in value() do not skip blanks themselves.
      ws();
      if (bbs) {
        if (word("null")) {
          b_.noBoard();
        } else if (take('{')) {
          // Goes one level deep at most: with inBbs set, a key bbs is no longer taken as a nested
          // object.
          if (!members(true)) return false;
          for (const UserField& g : kBoardFields) {
            if (!b_.seen(g)) return b_.fail("key bbs: no key " + std::string(g.jsonKey()), true);
          }
        } else {
          return b_.fail("key bbs: null or an object expected", true);
        }
      } else if (!value(*f)) {
        return false;
      }
      // After a comma the loop insists on a key, so a comma before the closing brace is refused.
      if (take(',')) continue;
      if (take('}')) return true;
      return expected("a comma or a closing brace");
    }
  }
  bool value(const UserField& f) {
    if (f.kind == UserField::Kind::Flag) {
      if (word("true")) return b_.flag(f, true);
      if (word("false")) return b_.flag(f, false);
      return b_.fail(f, "true or false expected");
    }
    if (f.kind == UserField::Kind::Number) {
      const char* start = p_;
      if (p_ < end_ && *p_ == '-') ++p_;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
      // Takes the sign and the digits after it. Without a digit, number() refuses the piece; for
      // 1.5 it gets 1, and members() then stops at the point.
      return b_.number(f, std::string_view(start, static_cast<std::size_t>(p_ - start)));
    }
    if (!take('"')) return b_.fail(f, "a string expected");
    Value v;
    if (!string(v, true)) return false;
    return b_.text(f, v);
  }

  const char* p_;
  const char* end_;
  UserBuilder& b_;
};

// One builder serves all lines. Blank lines are skipped but counted, and the first bad line ends
// the loop, so nothing after it is looked at.
void parseJsonLines(std::string_view text, ParsedUsers& out) {
  UserBuilder b(out, "key");
  long line = 0;
  while (!text.empty()) {
    ++line;
    const std::size_t lf = text.find('\n');
    // Without a line feed, find gives npos and substr takes all that is left, so a last line
    // without a line end is read too.
    std::string_view l = text.substr(0, lf);
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (l.find_first_not_of(" \t") == std::string_view::npos) continue;
    b.start(line);
    if (!JsonLine(l, b).user()) return;
  }
}

}  // namespace

ParsedUsers parseUsers(std::string_view text, const ParseOptions& options) {
  ParsedUsers out;
  // A byte order mark would otherwise become part of the first column name, or hide the opening
  // brace from the test below.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  // The first character that is not blank picks the format. Anything but a brace is taken as CSV,
  // so a JSON array fails there on its header.
  if (first != std::string_view::npos && text[first] == '{') {
    parseJsonLines(text, out);
  } else {
    CsvReader(text, out, options).run();
  }
  if (!out.fault.empty()) {
    // Users read before the fault are dropped, so a caller gets either every user or none.
    out.users.clear();
  } else if (out.users.empty()) {
    out.fault = "line 1: no user (KOVA.DAT always keeps at least one)";
  }
  return out;
}

}  // namespace kova
