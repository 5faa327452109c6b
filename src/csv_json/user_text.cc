// CSV rows and JSON lines of users. A million users go out at close to the speed of reading their
// file, so each value is looked at sixteen bytes a step for the few bytes that need care, and the
// runs between them are copied sixteen bytes a step too.
#include "csv_json/user_text.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/terminal/cp437.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kova {

namespace {

// A text field of the record as the writers below are specialised for it: where its length byte
// stands and how many characters it holds (the table's entry, reduced to what a template takes).
struct Field {
  std::size_t at;
  std::size_t room;
};

// Every board field comes after every other: a user without a board ends his row or line with
// the rest of the table left out at once.
constexpr std::size_t kFirstBoardColumn = static_cast<std::size_t>(UserFieldId::BbsName);
static_assert(kBoardFields.data() == kUserFields.data() + kFirstBoardColumn &&
              kFirstBoardColumn + kBoardFields.size() == kUserFields.size());

// Bytes 128-255 in UTF-8, as the screens show them.
inline char* putUtf8(char* out, std::uint8_t c) {
  const Utf8Glyph& u = cp437Utf8(c);
  std::memcpy(out, u.bytes.data(), 4);  // the room is there; only `size` bytes count
  return out + u.size;
}

template <std::size_t N>
inline char* putLiteral(char* out, const char (&s)[N]) {
  std::memcpy(out, s, N - 1);
  return out + N - 1;
}

// Which bytes of a value (at most 80) need care, one bit per byte: `quote` those that make a CSV
// field quoted, `change` those that are not copied as they are (CSV: the double quote and the
// bytes from 128; JSON: those and every control character and the backslash).
struct ByteBits {
  std::uint64_t w[2] = {0, 0};
  bool any() const { return (w[0] | w[1]) != 0; }
};

// p holds the value's `len` bytes, and `avail` bytes may be read from p (the rest of the record).
// The bits are gathered in registers and stored once.
template <bool Json>
inline void classify(const std::uint8_t* p, std::size_t len, [[maybe_unused]] std::size_t avail, ByteBits& quote, ByteBits& change) {
  std::uint64_t c0 = 0, c1 = 0, k0 = 0, k1 = 0;
  // The bits of the bytes from `at` on (at most 64 of them, all in one word or the other).
  auto mark = [&](std::size_t at, std::uint64_t c, std::uint64_t k) {
    if (at < 64) {
      c0 |= c << at;
      k0 |= k << at;
    } else {
      c1 |= c << (at - 64);
      k1 |= k << (at - 64);
    }
  };
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i low = _mm_set1_epi8(0x20), zero = _mm_setzero_si128(), del = _mm_set1_epi8(0x7F),
                dq = _mm_set1_epi8('"'), other = _mm_set1_epi8(Json ? '\\' : ',');
  for (; i < len && i + 16 <= avail; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i high = _mm_cmplt_epi8(v, zero);                        // 128-255, signed
    const __m128i ctl = _mm_andnot_si128(high, _mm_cmplt_epi8(v, low));  // 0-31
    const __m128i q = _mm_cmpeq_epi8(v, dq), o = _mm_cmpeq_epi8(v, other), d = _mm_cmpeq_epi8(v, del);
    std::uint64_t c, k;
    if (Json) {
      c = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(high, ctl), _mm_or_si128(_mm_or_si128(q, o), d))));
      k = 0;
    } else {
      c = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(q, high)));
      k = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(ctl, d), _mm_or_si128(q, o))));
    }
    mark(i, c, k);
  }
#endif
  for (; i < len; ++i) {
    const std::uint8_t b = p[i];
    const bool ctl = b < 0x20 || b == 0x7F;
    const std::uint64_t c = Json ? (ctl || b >= 0x80 || b == '"' || b == '\\') : (b == '"' || b >= 0x80);
    const std::uint64_t k = !Json && (ctl || b == '"' || b == ',');
    mark(i, c, k);
  }
  // Bits past the value came from bytes behind it, which mean nothing.
  if (len < 64) {
    const std::uint64_t keep = (std::uint64_t{1} << len) - 1;
    c0 &= keep;
    k0 &= keep;
    c1 = k1 = 0;
  } else if (len < 128) {
    const std::uint64_t keep = (std::uint64_t{1} << (len - 64)) - 1;
    c1 &= keep;
    k1 &= keep;
  }
  change.w[0] = c0;
  change.w[1] = c1;
  quote.w[0] = k0;
  quote.w[1] = k1;
}

// The common case, on its own: copies the value when no byte of it needs care (for CSV, also when
// it only needs quotes) and returns the end; otherwise returns null with `out` holding some of
// it, to be written over. The whole room of the
// field is looked at in a fixed number of steps, whatever the value's length, so that the loop
// never guesses wrong where a short value ends; the bytes behind the value are masked off.
template <Field F, bool Json>
inline char* copyPlain(char* out, const std::uint8_t* p, std::size_t len) {
#if defined(__SSE2__)
  constexpr std::size_t kSteps = (F.room + 15) / 16, kAvail = kRecordSize - (F.at + 1);
  static_assert(kAvail >= 16 && kSteps <= 5);
  const __m128i low = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F), dq = _mm_set1_epi8('"'),
                other = _mm_set1_epi8(Json ? '\\' : ',');
  __m128i v[kSteps];
  std::uint64_t bad[2] = {0, 0};
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          if constexpr (16 * I + 16 <= kAvail) {
            v[I] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * I));
          } else {
            // The last step of the record's last field: its bytes from the end of the record back,
            // shifted into place (what lies beyond the record reads as zero and is masked off).
            v[I] = _mm_srli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + kAvail - 16)),
                                  static_cast<int>(16 * I + 16 - kAvail));
          }
          // Signed: below 0x20 catches the control characters and the bytes from 0x80 alike.
          const __m128i b = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v[I], low), _mm_cmpeq_epi8(v[I], del)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v[I], dq), _mm_cmpeq_epi8(v[I], other)));
          bad[I / 4] |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(b))) << (16 * (I % 4));
        }(),
        ...);
  }(std::make_index_sequence<kSteps>{});
  auto keep = [len](std::uint64_t (&m)[2]) {
    if (len < 64) {
      m[0] &= (std::uint64_t{1} << len) - 1;
      m[1] = 0;
    } else {
      m[1] &= (std::uint64_t{1} << (len - 64)) - 1;
    }
  };
  keep(bad);
  std::size_t at = 0;  // where the value goes: behind an opening quote for a quoted CSV field
  if (bad[0] | bad[1]) {
    if (Json) return nullptr;
    // CSV: nothing to change but something that wants quotes (a comma, nearly always) is as
    // common as a plain field, since a list of languages holds commas.
    const __m128i zero = _mm_setzero_si128();
    std::uint64_t change[2] = {0, 0};
    for (std::size_t i = 0; i < kSteps; ++i) {
      const __m128i c = _mm_or_si128(_mm_cmpeq_epi8(v[i], dq), _mm_cmplt_epi8(v[i], zero));
      change[i / 4] |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(c))) << (16 * (i % 4));
    }
    keep(change);
    if (change[0] | change[1]) return nullptr;
    *out = '"';
    at = 1;
  }
  for (std::size_t i = 0; i < kSteps; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at + 16 * i), v[i]);
  if (at) out[len + 1] = '"';
  return out + len + 2 * at;
#else
  for (std::size_t i = 0; i < len; ++i) {
    const std::uint8_t b = p[i];
    if (b < 0x20 || b >= 0x7F || b == '"' || b == (Json ? '\\' : ',')) return nullptr;
    out[i] = static_cast<char>(b);
  }
  return out + len;
#endif
}

// Copies p[from, to) to out, sixteen bytes a step where they may be read; returns the end.
inline char* copyRun(char* out, const std::uint8_t* p, std::size_t from, std::size_t to, [[maybe_unused]] std::size_t avail) {
  std::size_t i = from;
#if defined(__SSE2__)
  for (; i < to && i + 16 <= avail; i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (i - from)), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
#endif
  for (; i < to; ++i) out[i - from] = static_cast<char>(p[i]);
  return out + (to - from);
}

inline std::size_t lengthOf(const std::uint8_t* rec, Field f) {
  std::size_t len = rec[f.at];
  return len > f.room ? f.room : len;
}

// Writes the value with every byte of `change` replaced by `put(out, byte)`, the rest copied.
template <class Put>
inline char* putChanged(char* out, const std::uint8_t* p, std::size_t len, std::size_t avail, const ByteBits& change,
                        Put&& put) {
  std::size_t pos = 0;
  for (std::size_t w = 0; w < 2; ++w) {
    for (std::uint64_t m = change.w[w]; m; m &= m - 1) {
      const std::size_t b = 64 * w + static_cast<std::size_t>(__builtin_ctzll(m));
      out = copyRun(out, p, pos, b, avail);
      out = put(out, p[b]);
      pos = b + 1;
    }
  }
  return copyRun(out, p, pos, len, avail);
}

// A byte a spreadsheet takes as the start of a formula (or, ', as the mark that keeps one off).
inline bool startsFormula(std::uint8_t b) {
  return b == '=' || b == '+' || b == '-' || b == '@' || b == '\t' || b == '\r' || b == '\'';
}

// A CSV value in a style other than the plain one, byte by byte: quoted where the plain one would
// be, with the ' of the spreadsheet style inside the quotes.
char* putStyledCsvValue(char* out, const std::uint8_t* p, std::size_t len, const CsvStyle& style) {
  bool quote = false;
  for (std::size_t i = 0; i < len; ++i)
    if (p[i] < 0x20 || p[i] == 0x7F || p[i] == '"' || p[i] == ',') quote = true;
  if (quote) *out++ = '"';
  if (style.spreadsheet && len > 0 && startsFormula(p[0])) *out++ = '\'';
  for (std::size_t i = 0; i < len; ++i) {
    const std::uint8_t b = p[i];
    if (b >= 0x80) {
      out = putUtf8(out, b);
    } else if (b == '"') {
      out[0] = out[1] = '"';
      out += 2;
    } else if (style.showControls && (b == '\r' || b == '\n' || b == '\t')) {
      out[0] = '^';
      out[1] = static_cast<char>(b + 64);
      out += 2;
    } else {
      *out++ = static_cast<char>(b);
    }
  }
  if (quote) *out++ = '"';
  return out;
}

template <Field F>
inline char* putCsvField(char* out, const std::uint8_t* rec, const CsvStyle& style) {
  const std::size_t len = lengthOf(rec, F);
  const std::uint8_t* p = rec + F.at + 1;
  if (!style.plain()) return putStyledCsvValue(out, p, len, style);
  constexpr std::size_t avail = kRecordSize - (F.at + 1);
  if (char* end = copyPlain<F, false>(out, p, len)) return end;
  ByteBits quote, change;
  classify<false>(p, len, avail, quote, change);
  if (quote.any()) *out++ = '"';
  out = putChanged(out, p, len, avail, change, [](char* o, std::uint8_t c) {
    if (c >= 0x80) return putUtf8(o, c);
    o[0] = o[1] = '"';  // the only other byte changed: a quote, doubled
    return o + 2;
  });
  if (quote.any()) *out++ = '"';
  return out;
}

template <Field F>
inline char* putJsonString(char* out, const std::uint8_t* rec) {
  const std::size_t len = lengthOf(rec, F);
  const std::uint8_t* p = rec + F.at + 1;
  constexpr std::size_t avail = kRecordSize - (F.at + 1);
  *out++ = '"';
  if (char* end = copyPlain<F, true>(out, p, len)) {
    *end = '"';
    return end + 1;
  }
  ByteBits quote, change;
  classify<true>(p, len, avail, quote, change);
  out = putChanged(out, p, len, avail, change, [](char* o, std::uint8_t c) {
    static constexpr char kHex[] = "0123456789abcdef";
    if (c >= 0x80) return putUtf8(o, c);
    *o++ = '\\';
    switch (c) {
      case '"': *o++ = '"'; break;
      case '\\': *o++ = '\\'; break;
      case '\b': *o++ = 'b'; break;
      case '\f': *o++ = 'f'; break;
      case '\n': *o++ = 'n'; break;
      case '\r': *o++ = 'r'; break;
      case '\t': *o++ = 't'; break;
      default:
        o = putLiteral(o, "u00");
        *o++ = kHex[c >> 4];
        *o++ = kHex[c & 15];
    }
    return o;
  });
  *out++ = '"';
  return out;
}

char* putIndex(char* out, const usersrec& u) {
  long v = u.index.get();
  if (v < 0) {
    *out++ = '-';
    v = -v;
  }
  char digits[8];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  while (n) *out++ = digits[--n];
  return out;
}

inline const std::uint8_t* bytesOf(const usersrec& u) { return reinterpret_cast<const std::uint8_t*>(&u); }

}  // namespace

namespace {

// What stands in front of the JSON member K: the brace that opens the line or the "bbs" object,
// or a comma, then the key and its colon.
template <std::size_t K>
struct JsonKey {
  static constexpr std::string_view open = K == 0 ? "{\"" : K == kFirstBoardColumn ? ",\"bbs\":{\"" : ",\"";
  static constexpr std::string_view key = kUserFields[K].jsonKey();
  static constexpr std::array<char, open.size() + key.size() + 2> text = [] {
    std::array<char, open.size() + key.size() + 2> a{};
    std::size_t n = 0;
    for (char c : open) a[n++] = c;
    for (char c : key) a[n++] = c;
    a[n++] = '"';
    a[n] = ':';
    return a;
  }();
};

// Column K of a CSV row (its comma, but for the first, and its value) or member K of a JSON line
// (what stands in front of it, and its value).
template <bool Json, std::size_t K>
inline char* putColumn(char* out, const usersrec& u, const std::uint8_t* r, const CsvStyle& style) {
  constexpr const UserField& f = kUserFields[K];
  if constexpr (Json) {
    constexpr const auto& key = JsonKey<K>::text;
    std::memcpy(out, key.data(), key.size());
    out += key.size();
  } else if constexpr (K > 0) {
    *out++ = ',';
  }
  if constexpr (f.kind == UserField::Kind::Number) {
    return putIndex(out, u);
  } else if constexpr (f.kind == UserField::Kind::Flag) {
    if constexpr (Json) return r[f.at] ? putLiteral(out, "true") : putLiteral(out, "false");
    return r[f.at] ? putLiteral(out, "yes") : putLiteral(out, "no");
  } else if constexpr (Json) {
    return putJsonString<Field{f.at, f.capacity}>(out, r);
  } else {
    return putCsvField<Field{f.at, f.capacity}>(out, r, style);
  }
}

template <bool Json, std::size_t... K>
inline char* putColumns(char* out, const usersrec& u, const std::uint8_t* r, std::index_sequence<K...>,
                        const CsvStyle& style = {}) {
  ((out = putColumn<Json, K>(out, u, r, style)), ...);
  return out;
}

template <std::size_t From, std::size_t... K>
constexpr std::index_sequence<(From + K)...> columnsFrom(std::index_sequence<K...>) {
  return {};
}
constexpr auto kOwnColumns = std::make_index_sequence<kFirstBoardColumn>{};
constexpr auto kBoardColumns = columnsFrom<kFirstBoardColumn>(std::make_index_sequence<kBoardFields.size()>{});

}  // namespace

char* putCsvHeader(char* out) {
  bool first = true;
  for (const UserField& f : kUserFields) {
    if (!first) *out++ = ',';
    first = false;
    std::memcpy(out, f.column.data(), f.column.size());
    out += f.column.size();
  }
  return putLiteral(out, "\r\n");
}

char* putCsvRow(char* out, const usersrec& u, const CsvStyle& style) {
  const std::uint8_t* r = bytesOf(u);
  out = putColumns<false>(out, u, r, kOwnColumns, style);
  static_assert(kBoardFields.size() == 5);
  if (!hasBoard(u)) return putLiteral(out, ",,,,,\r\n");
  out = putColumns<false>(out, u, r, kBoardColumns, style);
  return putLiteral(out, "\r\n");
}

char* putJsonLine(char* out, const usersrec& u) {
  const std::uint8_t* r = bytesOf(u);
  out = putColumns<true>(out, u, r, kOwnColumns);
  if (!hasBoard(u)) return putLiteral(out, ",\"bbs\":null}\n");
  out = putColumns<true>(out, u, r, kBoardColumns);
  return putLiteral(out, "}}\n");
}

namespace {
template <class Put>
std::string asString(Put&& put) {
  std::string s(kMaxUserText, '\0');
  s.resize(static_cast<std::size_t>(put(s.data()) - s.data()));
  return s;
}
}  // namespace

std::string csvHeader() { return asString([](char* out) { return putCsvHeader(out); }); }
std::string csvRow(const usersrec& u, const CsvStyle& style) {
  return asString([&](char* out) { return putCsvRow(out, u, style); });
}
std::string jsonLine(const usersrec& u) { return asString([&u](char* out) { return putJsonLine(out, u); }); }

}  // namespace kova
