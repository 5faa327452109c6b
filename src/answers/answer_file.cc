// The answer-file line rules and the answer set as the export writes it.
#include "answers/answer_file.h"

#include <cstring>
#include <string>
#include <string_view>

#include "platform/files/files.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kova {

namespace {

// The first occurrence of `needle` in `hay`, or npos. The lines are short and the needles few:
// a plain scan for the first character beats a general search here.
std::size_t findText(std::string_view hay, std::string_view needle) {
  const std::size_t n = needle.size();
  if (n == 0 || hay.size() < n) return std::string_view::npos;
  const char first = needle[0];
  for (std::size_t i = 0, last = hay.size() - n; i <= last; ++i) {
    if (hay[i] == first && std::memcmp(hay.data() + i + 1, needle.data() + 1, n - 1) == 0) return i;
  }
  return std::string_view::npos;
}

// How many characters the value rule drops from the front of a labelled line: up to the first
// colon and one more, or just the first character when there is no colon.
std::size_t labelLength(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i)
    if (line[i] == ':') return i + 2;
  return 1;
}

// The text the export puts between the name and the date of a header line. A name may hold it
// too (or " on ", or "completed"), never the date behind it, which is at most 12 characters: so
// its last occurrence is the one the export wrote.
constexpr std::string_view kHeaderMiddle = " completed questionnaire on ";

std::size_t headerMiddle(std::string_view line) { return line.rfind(kHeaderMiddle); }

// What is left of a header line once the date rule has dropped its front: everything up to and
// including the export's middle text where the line holds it, else up to and including the first
// " on ", or the first three characters when there is none.
std::string_view dateRest(std::string_view line) {
  if (std::size_t m = headerMiddle(line); m != std::string_view::npos) return line.substr(m + kHeaderMiddle.size());
  std::size_t p = findText(line, " on ");
  std::size_t drop = p == std::string_view::npos ? 3 : p + 4;
  return line.substr(drop < line.size() ? drop : line.size());
}

}  // namespace

std::string_view getinfo(const Str255& info) {
  std::string_view v = info.view();
  std::size_t drop = labelLength(v);
  return v.substr(drop < v.size() ? drop : v.size());
}

std::string_view getname(const Str255& name) {
  std::string_view v = name.view();
  // The export's own header: the name is all that stands between the stars and the middle text.
  if (std::size_t m = headerMiddle(v); m != std::string_view::npos) return m < 4 ? std::string_view() : v.substr(4, m - 4);
  v = v.substr(v.size() < 4 ? v.size() : 4);
  std::size_t p = findText(v, "completed");
  // At the very start nothing goes; further on the blank in front of the word goes with it.
  if (p != std::string_view::npos && p >= 1) v = v.substr(0, p - 1);
  return v;
}

std::string_view grabdate(const Str255& date, char (&buf)[12]) {
  std::string_view r = dateRest(date.view());
  if (r.size() < 12) return r;
  // Characters 12 to 16 go; of the rest the field keeps one more, the 17th.
  std::memcpy(buf, r.data(), 11);
  if (r.size() < 17) return std::string_view(buf, 11);
  buf[11] = r[16];
  return std::string_view(buf, 12);
}

BbsForm bbsform(const Str255& first) {
  if (!first.empty() && first.at(0) == '+') return BbsForm::Kestro;
  // The label "BBS Name" opens a board's five lines whatever the name, "None" included: only the
  // one-line form is labelled "BBS".
  constexpr std::string_view kLabel = userField(UserFieldId::BbsName).answer;
  const std::string_view line = first.view();
  if (line.size() > kLabel.size() && line.substr(0, kLabel.size()) == kLabel && line[kLabel.size()] == ':')
    return BbsForm::Plain;
  // The questionnaire writes "None"; the export writes "none" and must read back the same way.
  std::string_view v = getinfo(first);
  if (v == "None" || v == "none") return BbsForm::NoBbs;
  return BbsForm::Plain;
}

void readbbsblock(TextReader& in, Str255& info, usersrec& u) {
  BbsForm form = bbsform(info);
  if (form == BbsForm::NoBbs) {
    u.KestroBBS = 0;
    for (const UserField& f : kBoardFields) setFieldText(u, f, kNoBoard);
    return;
  }
  u.KestroBBS = form == BbsForm::Kestro ? 1 : 0;
  // The first line is read already; each of the other four is read in turn.
  bool first = true;
  for (const UserField& f : kBoardFields) {
    if (!first) in.readLine(info);
    first = false;
    setFieldText(u, f, getinfo(info));
  }
}

namespace {

// One answer set is put together here and handed to the writer in one piece: forty small writes
// a record cost more than the copying itself. Every value is a field of at most 80 characters,
// so a set never comes near the size.
class AnswerSetText {
 public:
  void add(std::string_view s) {
    if (s.empty()) return;  // an empty view may have no storage at all
    std::memcpy(buf_ + n_, s.data(), s.size());
    n_ += s.size();
  }
  void endLine() { add("\r\n"); }
  // A value, noted as `field` for blankControlBytes.
  void value(std::string_view field, std::string_view v) {
    if (values_ < kMaxValues) spans_[values_++] = Span{n_, v.size(), field};
    add(v);
  }
  // A labelled line: `mark`, the field's label and the writer's blank, then the value.
  void line(std::string_view mark, std::string_view label, std::string_view v) {
    add(mark);
    add(label);
    add(": ");
    value(label, v);
    endLine();
  }
  // Writes every carriage return, line feed and Ctrl-Z inside a value as a blank: such a byte
  // would end the line or the text for a reader. Returns the fields where that happened, as
  // "Address, Suburb". Nearly always the set holds no such byte but the ends of its `lines`
  // lines, which one count over the whole text tells.
  std::string blankControlBytes(std::size_t lines) {
    std::string fields;
    if (countLineEndBytes(buf_, n_) == 2 * lines) return fields;
    for (std::size_t k = 0; k < values_; ++k) {
      bool blanked = false;
      for (char* p = buf_ + spans_[k].at; p != buf_ + spans_[k].at + spans_[k].size; ++p) {
        if (*p == '\r' || *p == '\n' || *p == 26) {
          *p = ' ';
          blanked = true;
        }
      }
      if (!blanked) continue;
      if (!fields.empty()) fields += ", ";
      fields += spans_[k].field;
    }
    return fields;
  }
  std::string_view text() const { return std::string_view(buf_, n_); }

 private:
  struct Span {
    std::size_t at, size;
    std::string_view field;
  };
  static constexpr std::size_t kMaxValues = 16;

  // The carriage returns, line feeds and Ctrl-Zs in the n bytes at p, sixteen bytes a step where
  // the processor has the vector instructions for it. The 16 bytes behind them are cleared first
  // (the buffer has room), so the last step may read past the end.
  static std::size_t countLineEndBytes(char* p, std::size_t n) {
    std::memset(p + n, 0, 16);
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), eot = _mm_set1_epi8(26);
    __m128i perLane = _mm_setzero_si128();  // at most 128 steps: each lane's count fits its byte
    for (std::size_t i = 0; i < n; i += 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, eot));
      perLane = _mm_sub_epi8(perLane, hit);  // a hit is -1
    }
    const __m128i sums = _mm_sad_epu8(perLane, _mm_setzero_si128());
    return static_cast<std::size_t>(_mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#else
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) count += (p[i] == '\r' || p[i] == '\n' || p[i] == 26) ? 1 : 0;
    return count;
#endif
  }

  char buf_[2048 + 16];
  std::size_t n_ = 0;
  Span spans_[kMaxValues];
  std::size_t values_ = 0;
};

}  // namespace

std::string writeanswerset(TextWriter& out, const usersrec& u) {
  AnswerSetText t;
  t.add(newrecord);
  t.endLine();
  t.add("*** ");
  t.value(userField(UserFieldId::Name).answer, u.Name.view());
  t.add(kHeaderMiddle);
  t.value(userField(UserFieldId::Completed).answer, u.qcomplete.view());
  t.add(" ***");
  t.endLine();
  for (const UserField& f : kAnswerLineFields) t.line("", f.answer, fieldText(u, f));
  if (!hasBoard(u)) {
    t.add("BBS: none");
    t.endLine();
  } else {
    // Every line of a Kestro board's block carries the mark, though the reader looks at the first.
    const std::string_view mark = u.KestroBBS ? "+" : "";
    for (const UserField& f : kBoardFields) t.line(mark, f.answer, fieldText(u, f));
  }
  std::string blanked = t.blankControlBytes(hasBoard(u) ? 15 : 11);
  out.write(t.text());
  return blanked;
}

}  // namespace kova
