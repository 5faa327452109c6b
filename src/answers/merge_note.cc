// The merge note: a few lines of text, so that an operator can read it and a script check it.
#include "answers/merge_note.h"

#include <cerrno>
#include <charconv>
#include <vector>

#include "platform/errors.h"
#include "platform/files/files.h"

namespace kova {

namespace {

// A note whose first line differs from this by one byte reads as no note at all, so a changed
// layout needs a changed line here.
constexpr std::string_view kFormatLine = "KOVA.MRG 1";
constexpr std::string_view kBytes = "newuser2.1 bytes: ", kHash = "newuser2.1 xxh64: ", kCount = "import count: ",
                           kSets = "answer sets: ";

// True only when all of `s` is one number that fits T: "12x", " 12" and "+12" fail, while "-12"
// passes for a signed T. `out` may have been assigned even when the result is false.
template <class T>
bool number(std::string_view s, T& out, int base = 10) {
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base);
  return ec == std::errc() && end == s.data() + s.size();
}

std::string hex16(std::uint64_t v) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s(16, '0');
  // Filled from the last digit backwards, so a small value keeps its leading zeros: 26 gives
  // fourteen zeros and "1a". parseNote insists on all sixteen digits.
  for (int i = 15; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = kHex[v & 15];
  return s;
}

}  // namespace

std::string noteText(const MergeNote& note) {
  std::string s(kFormatLine);
  s += "\r\n";
  s += std::string(kBytes) + std::to_string(note.bytes) + "\r\n";
  s += std::string(kHash) + hex16(note.hash) + "\r\n";
  s += std::string(kCount) + std::to_string(note.count) + "\r\n";
  s += std::string(kSets) + std::to_string(note.sets) + "\r\n";
  return s;
}

std::optional<MergeNote> parseNote(std::string_view text) {
  std::vector<std::string_view> lines;
  // The LF that ends the last line leaves `text` empty and stops the loop, so five ended lines
  // count as five, not six. A bare LF, or a last line without an end, is taken too.
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
  }
  if (lines.size() != 5 || lines[0] != kFormatLine) return std::nullopt;
  // A wrong key gives an empty view, which number() refuses; the lines must therefore stand in the
  // order noteText writes them.
  auto value = [](std::string_view line, std::string_view key) {
    return line.substr(0, key.size()) == key ? line.substr(key.size()) : std::string_view();
  };
  MergeNote n;
  // The hash's length is tested on its own because number() would also take fewer digits; count
  // and sets are signed, so a minus sign parses and has to be refused afterwards.
  if (!number(value(lines[1], kBytes), n.bytes) || value(lines[2], kHash).size() != 16 ||
      !number(value(lines[2], kHash), n.hash, 16) || !number(value(lines[3], kCount), n.count) ||
      !number(value(lines[4], kSets), n.sets) || n.count < 0 || n.sets < 0)
    return std::nullopt;
  return n;
}

std::optional<MergeNote> readMergeNote(FileSystem& fs) {
  if (!nameExists(fs, kMergeNoteName)) return std::nullopt;
  RecordReader in(fs, kMergeNoteName);
  constexpr std::uint64_t kMost = 1024;  // a note is some 120 bytes
  // Tested before the buffer is made, so a huge file under this name costs no memory.
  if (in.size() > kMost) return std::nullopt;
  std::string text(static_cast<std::size_t>(in.size()), '\0');
  if (!text.empty()) in.read(text.data(), text.size());
  in.close();
  return parseNote(text);
}

std::string writeMergeNote(FileSystem& fs, const MergeNote& note) {
  try {
    ReplacingWriter out(fs, kMergeNoteName, ReplaceOptions().takingAttributesOf("KOVA.DAT"));
    const std::string text = noteText(note);
    out.write(text.data(), text.size());
    out.commit();
    return "";
  } catch (const RunError& e) {
    return std::string(kMergeNoteName) + " could not be written (" + errorMeaning(e.code()) +
           "): kova /MERGE will tell new callers by Name and date";
  }
}

std::string removeMergeNote(FileSystem& fs) {
  const int r = removeName(fs, kMergeNoteName);
  // An errno value, which dosError turns into the kind of code errorMeaning words.
  if (r == 0 || r == ENOENT) return "";
  return std::string(kMergeNoteName) + " could not be removed (" + errorMeaning(dosError(r, true)) +
         "): remove it by hand before kova /MERGE, which would go by it";
}

}  // namespace kova
