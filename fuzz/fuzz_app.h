// Fuzzing support: the program on an in-memory terminal fed from fuzz input, and what each fuzz target checks.
//
// Every `check...` function runs one input in the current directory and returns an empty string
// when all its properties hold, or a description of the first one that failed. The fuzz targets
// abort on a description; tests/unit/fuzz_regression_test.cc replays the seed corpora and every
// input that ever failed through the same functions.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "editor/editor.h"
#include "line_edit/keyboard.h"
#include "line_edit/line_editor.h"
#include "platform/terminal/console.h"
#include "platform/errors.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/scan_codes.h"
#include "platform/signals.h"
#include "platform/terminal/terminal.h"
#include "answers/merge_note.h"
#include "import/answer_import.h"
#include "platform/files/content_hash.h"
#include "program_harness.h"
#include "record_builder.h"
#include "test_files.h"
#include "editor/user_actions.h"
#include "store/user_store.h"
#include "store/user_sort.h"
#include "store/user_record.h"
#include "video/video.h"
#include "pretend_signal.h"

namespace kova::fuzz {

// ------------------------------------------------------------------------------------ files

using testing::listDir;
using testing::readFile;
using testing::writeFile;

// Empties the current directory of plain files, so one input never sees another's leftovers.
inline void clearDirectory() {
  for (const std::string& n : listDir()) ::unlink(n.c_str());
}

// Called once by each fuzz target: a fresh directory of its own under $TMPDIR (or /tmp) becomes
// the current directory for the whole run. fuzz/run.sh points TMPDIR at a directory it removes.
inline void enterPrivateDirectory() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kova-fuzz-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr || ::chdir(buf.data()) != 0) {
    std::perror("kova fuzz: private directory");
    std::abort();
  }
}

// What a fuzz target does with a check's result: nothing, or a report and an abort, which
// libFuzzer records as a crash together with the input.
inline int verdict(const std::string& fault) {
  if (!fault.empty()) {
    std::fprintf(stderr, "kova fuzz: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}

inline std::string_view asInput(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// ------------------------------------------------------------------------------------ records

// The first text field of `u` whose length byte lies above its capacity, or "".
inline std::string fieldOverLength(const usersrec& u) {
  struct Field {
    const char* name;
    std::size_t len, cap;
  };
  const Field fields[] = {
      {"qcomplete", u.qcomplete.len, u.qcomplete.kCapacity}, {"Name", u.Name.len, u.Name.kCapacity},
      {"Alias", u.Alias.len, u.Alias.kCapacity},             {"Address", u.Address.len, u.Address.kCapacity},
      {"Suburb", u.Suburb.len, u.Suburb.kCapacity},          {"Phone", u.Phone.len, u.Phone.kCapacity},
      {"Computer", u.Computer.len, u.Computer.kCapacity},    {"Modem", u.Modem.len, u.Modem.kCapacity},
      {"Comms", u.Comms.len, u.Comms.kCapacity},             {"Languages", u.Languages.len, u.Languages.kCapacity},
      {"bbs.name", u.bbs.name.len, u.bbs.name.kCapacity},    {"bbs.hours", u.bbs.hours.len, u.bbs.hours.kCapacity},
      {"bbs.min", u.bbs.min.len, u.bbs.min.kCapacity},       {"bbs.max", u.bbs.max.len, u.bbs.max.kCapacity},
      {"bbs.phone", u.bbs.phone.len, u.bbs.phone.kCapacity},
  };
  for (const Field& f : fields)
    if (f.len > f.cap) return std::string(f.name) + " has length " + std::to_string(f.len);
  return "";
}

inline usersrec recordAt(const std::string& dat, std::size_t k) {
  usersrec u;
  std::memcpy(&u, dat.data() + k * kRecordSize, kRecordSize);
  return u;
}

// ------------------------------------------------------------------------------------ the app

// Thrown when the program keeps asking for keys after the input and every way-out key are spent.
class NoWayOut : public std::runtime_error {
 public:
  NoWayOut() : std::runtime_error("the program still wants keys after every way-out key was given") {}
};

// Key bytes from the fuzz input; then the bytes of `tail` over and over, at most `tailLimit` of
// them, which must get the program to its end. `onRead` runs before every key is handed out.
class FuzzTerminal : public Terminal {
 public:
  FuzzTerminal(std::string keys, std::string tail, std::size_t tailLimit, std::function<void()> onRead)
      : keys_(std::move(keys)), tail_(std::move(tail)), tailLimit_(tailLimit), onRead_(std::move(onRead)) {}
  void enter() override { active_ = true; }
  void leave() override { active_ = false; }
  bool active() const override { return active_; }
  void present(const TextScreen&) override {}
  InputEvent nextEvent() override {
    if (!back_.empty()) {
      InputEvent e = back_.front();
      back_.pop_front();
      return e;
    }
    const std::uint8_t b = nextByte();
    if (b != 0) return InputEvent::key(b);
    // "0, kMouse" in the input is a left click at the top left corner; any other byte after a
    // zero is an extended key's scan code.
    const std::uint8_t code = nextByte();
    if (code == scan::kMouse) return InputEvent::pointer(MouseEvent{MouseEvent::Press, 0, 1, 1});
    return InputEvent::key(code, true);
  }
  // The rest of the input counts as typed ahead.
  bool eventWaiting() override { return !back_.empty() || pos_ < keys_.size(); }
  void putBack(const InputEvent& e) override { back_.push_front(e); }
  // The input is typed, never pasted.
  std::size_t takePaste(std::string&, std::size_t) override { return 0; }
  // Kept, not thrown away: each input byte is also a key pressed after looking, and a question
  // that emptied the input would end every run at the first question.
  void discardTypeahead() override {}
  void holdKeys(int) override {}  // every fuzzed key comes at once: none would be an answer
  void setPasteAsText(bool) override {}
  void setHintLine(std::string_view) override {}
  int colorCount() const override { return 16; }
  void setLineCursorVisible(bool) override {}
  void handleJobControl() override { clearJobSignal(); }

 private:
  std::uint8_t nextByte() {
    if (onRead_) onRead_();
    if (pos_ < keys_.size()) return static_cast<unsigned char>(keys_[pos_++]);
    if (tail_.empty() || tailUsed_ >= tailLimit_) throw NoWayOut();
    return static_cast<unsigned char>(tail_[tailUsed_++ % tail_.size()]);
  }

  std::string keys_, tail_;
  std::size_t tailLimit_;
  std::function<void()> onRead_;
  std::size_t pos_ = 0, tailUsed_ = 0;
  std::deque<InputEvent> back_;
  bool active_ = false;
};

// A fixed date and a draw sequence that visits every status message now and then.
class FuzzServices : public SystemServices {
 public:
  DosDate GetDate() override { return DosDate{1994, 9, 21, 3}; }
  DosTime GetTime() override { return DosTime{14, 5}; }
  // No home directory: a rescue copy that fails in the scratch directory must not land in the
  // home of whoever runs the fuzzer.
  std::string homeDirectory() override { return {}; }
  int Random(int n) override {
    draw_ = (draw_ * 37 + 11) % 1000;
    return n > 0 ? draw_ % n : 0;
  }

 private:
  int draw_ = 0;
};

// The whole program state on a FuzzTerminal; standard output is collected in `out`. The progress
// line is rewritten in memory and not sent: the fuzzer spends its time in the program.
struct FuzzApp : harness::Program<FuzzTerminal, FuzzServices> {
  explicit FuzzApp(std::string keys = {}, std::string tail = {}, std::size_t tailLimit = 0,
                   std::function<void()> onRead = {})
      : Program(harness::ProgramOptions{.progressIntervalMs = 1 << 30}, std::move(keys), std::move(tail), tailLimit,
                std::move(onRead)) {}
};

// The directory holds exactly `names`: a temporary file left behind shows here.
inline std::string unexpectedFiles(const std::vector<std::string>& names) {
  std::vector<std::string> want = names;
  std::sort(want.begin(), want.end());
  std::vector<std::string> have = listDir();
  if (have == want) return "";
  std::string s = "the directory holds";
  for (const std::string& n : have) s += " " + n;
  return s;
}

// ------------------------------------------------------------------------------------ 1: import

// Arbitrary bytes as NEWUSER2.1, then /MAINT: every record whole, every length byte within its
// field, the flag 0 or 1, the numbers never going down and ending at the count reported; the
// answer file untouched and no temporary file left.
inline std::string checkImport(std::string_view input) {
  clearDirectory();
  writeFile("NEWUSER2.1", input);
  FuzzApp a;
  try {
    readfromanswerfile(*a.app);
  } catch (const std::exception& e) {
    return std::string("the import stopped: ") + e.what();
  }
  if (std::string bad = unexpectedFiles({"KOVA.DAT", "KOVA.MRG", "NEWUSER2.1"}); !bad.empty()) return bad;
  if (readFile("NEWUSER2.1") != input) return "the import changed NEWUSER2.1";
  const std::string dat = readFile("KOVA.DAT");
  if (dat.size() % kRecordSize != 0) return "KOVA.DAT has " + std::to_string(dat.size()) + " bytes";
  const std::size_t n = dat.size() / kRecordSize;
  const long counted = a.users.imported();
  if (static_cast<long>(n) < counted)
    return std::to_string(n) + " records for " + std::to_string(counted) + " users counted";
  // The note covers whole answer sets of the text only, each a record made.
  const std::optional<MergeNote> note = parseNote(readFile("KOVA.MRG"));
  if (!note) return "KOVA.MRG is no note";
  if (note->bytes > input.size() || note->hash != contentHash(input.substr(0, note->bytes)))
    return "the note's bytes are not the start of the text";
  if (note->sets > static_cast<long>(n) || note->count > counted) return "the note counts more than the import made";
  long last = 0;
  for (std::size_t k = 0; k < n; ++k) {
    usersrec u = recordAt(dat, k);
    if (std::string bad = fieldOverLength(u); !bad.empty()) return "record " + std::to_string(k) + ": " + bad;
    if (u.KestroBBS > 1) return "record " + std::to_string(k) + ": KestroBBS byte " + std::to_string(u.KestroBBS);
    long index = static_cast<std::uint16_t>(u.index.get());
    if (index < last) return "record " + std::to_string(k) + ": index goes down";
    last = index;
  }
  if (n > 0 && last != static_cast<std::uint16_t>(counted)) return "the last index differs from the count";
  const std::string closing = std::to_string(counted) + " users processed";
  if (a.out.find(closing) == std::string::npos) return "no closing line \"" + closing + "\"";
  return "";
}

// ------------------------------------------------------------------------------------ 2: loader and saver

// Arbitrary bytes as KOVA.DAT, loaded into the list and saved again: either the disk-read error
// for a file cut off inside a record, or a saved file identical to the input byte for byte.
inline std::string checkLoadSave(std::string_view input) {
  clearDirectory();
  writeFile("KOVA.DAT", input);
  FuzzApp a;
  UserStore& s = a.users;
  try {
    assigndatatolist(*a.app);
  } catch (const ProgramExit& e) {
    if (input.size() % kRecordSize == 0) return "a whole file failed to load: " + e.line();
    if (e.code() != 100 || e.line() != "Disk Read Error - Please Run KOVA /MAINT")
      return "a cut-off file gave " + std::to_string(e.code()) + " " + e.line();
    return "";
  } catch (const std::exception& e) {
    return std::string("the load stopped: ") + e.what();
  }
  if (input.size() % kRecordSize != 0) return "a cut-off file loaded without the read error";
  std::size_t nodes = 0;
  for (ListPointer p = s.first(); p != nullptr && nodes <= s.nodesAllocated(); p = p->next()) ++nodes;
  if (nodes != input.size() / kRecordSize)
    return std::to_string(nodes) + " nodes for " + std::to_string(input.size() / kRecordSize) + " records";
  try {
    saveuserdata(*a.app, true);
  } catch (const std::exception& e) {
    return std::string("the save stopped: ") + e.what();
  }
  if (s.current() != s.first()) return "the save moved the current user";
  if (std::string bad = unexpectedFiles({"KOVA.BAK", "KOVA.DAT"}); !bad.empty()) return bad;
  if (readFile("KOVA.DAT") != input) return "the saved file differs from the loaded one";
  if (readFile("KOVA.BAK") != input) return "the backup differs from the file it replaced";
  return "";
}

// ------------------------------------------------------------------------------------ 3: line editor

// Input: l, x, y, a flag byte (bit 0 insert mode), the starting value's length and bytes, then the
// key bytes; Enter follows them. No edit drops a character it was not told to: the result is never
// longer than the limit or the starting value, whichever is more, and typing printable characters
// in insert mode keeps every character of the starting value, in order. The edit ends on Enter or
// Escape.
inline std::string checkLineEditor(std::string_view input) {
  if (input.size() < 5) return "";
  auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(input[i]); };
  const std::uint8_t l = byteAt(0), x = byteAt(1), y = byteAt(2), flags = byteAt(3);
  std::size_t n = byteAt(4);
  std::string_view rest = input.substr(5);
  if (n > rest.size()) n = rest.size();
  Str255 s(rest.substr(0, n));
  std::string keys(rest.substr(n));

  FuzzApp a(keys, "\r", 4);
  a.kbd.InsertOn = (flags & 1) != 0;
  a.kbd.Key = static_cast<Keytype>((flags >> 1) % 28);
  a.crt->beginFullScreen();
  try {
    InputString(*a.crt, *a.video, a.kbd, s, {.x = x, .y = y, .l = l});
  } catch (const std::exception& e) {
    return std::string("the edit stopped: ") + e.what();
  }
  const std::string_view before = rest.substr(0, n);
  if (s.length() > std::max<std::size_t>(l, before.size())) return "the result is longer than the limit";
  const bool onlyTyping =
      (flags & 1) != 0 && std::all_of(keys.begin(), keys.end(), [](char c) { return c >= 32 && c <= 126; });
  if (onlyTyping) {
    // Every character of the starting value must still be there, in order, around what was typed.
    std::size_t i = 0;
    for (char c : s.view())
      if (i < before.size() && c == before[i]) ++i;
    if (i != before.size()) return "typing lost a character of the value";
  }
  if (a.kbd.Key != Keytype::CarriageReturn && a.kbd.Key != Keytype::EscapeKey) return "the edit ended on another key";
  return "";
}

// ------------------------------------------------------------------------------------ 4: key decoder

// Input: a flag byte (bit 0 UTF-8, bit 1 the terminfo keys of an xterm, bit 2 one sequence of the
// input's own: a length byte, the bytes, a scan code), then pieces, each a header byte (low 5 bits
// the piece's length, bit 5 an escape-delay timeout after it) and the bytes. Checked: every
// extended key comes out as 0 and a scan code; a timeout settles everything pending (so a reader
// never waits for ever); and feeding the bytes one at a time gives the same keys.
inline std::string checkKeyDecoder(std::string_view input) {
  if (input.empty()) return "";
  const std::uint8_t flags = static_cast<std::uint8_t>(input[0]);
  std::string_view rest = input.substr(1);

  struct Added {
    std::string seq;
    std::uint8_t scan;
  };
  std::vector<Added> added;
  if (flags & 2) {
    static constexpr struct {
      const char* seq;
      std::uint8_t scan;
    } kXterm[] = {{"\x1bOH", 71},    {"\x1bOF", 79},    {"\x1bOA", 72},      {"\x1bOB", 80},     {"\x1bOD", 75},
                  {"\x1bOC", 77},    {"\x1b[5~", 73},   {"\x1b[6~", 81},     {"\x1b[2~", 82},    {"\x1b[3~", 83},
                  {"\x1b[Z", 15},    {"\x1bOP", 59},    {"\x1bOQ", 60},      {"\x1bOR", 61},     {"\x1bOS", 62},
                  {"\x1b[15~", 63},  {"\x1b[17~", 64},  {"\x1b[1;5H", 119},  {"\x1b[1;5F", 117}, {"\x1b[15;5~", 98}};
    for (const auto& k : kXterm) added.push_back({k.seq, k.scan});
  }
  if ((flags & 4) && !rest.empty()) {
    std::size_t n = static_cast<std::uint8_t>(rest[0]) % 40;
    rest.remove_prefix(1);
    if (n + 1 <= rest.size()) {
      added.push_back({std::string(rest.substr(0, n)), static_cast<std::uint8_t>(rest[n])});
      rest.remove_prefix(n + 1);
    }
  }

  KeyDecoder chunked(flags & 1), single(flags & 1);
  for (const Added& e : added) {
    chunked.addSequence(e.seq, e.scan);
    single.addSequence(e.seq, e.scan);
  }
  std::string outChunked, outSingle;
  auto settle = [](KeyDecoder& d, std::string& out) -> bool {
    for (int i = 0; i < 3 && d.pending(); ++i) d.timeout(out);
    return !d.pending();
  };
  while (!rest.empty()) {
    const std::uint8_t header = static_cast<std::uint8_t>(rest[0]);
    rest.remove_prefix(1);
    std::size_t n = header & 31;
    if (n > rest.size()) n = rest.size();
    std::string_view piece = rest.substr(0, n);
    rest.remove_prefix(n);
    chunked.feed(piece, outChunked);
    for (char c : piece) single.feed(std::string_view(&c, 1), outSingle);
    if (header & 32) {
      if (!settle(chunked, outChunked) || !settle(single, outSingle)) return "a timeout left input pending";
    }
  }
  if (!settle(chunked, outChunked) || !settle(single, outSingle)) return "a timeout left input pending";
  if (outChunked != outSingle) return "the keys depend on how the input was split";
  for (std::size_t i = 0; i < outChunked.size(); ++i) {
    if (outChunked[i] != '\0') continue;
    if (i + 1 >= outChunked.size()) return "an extended key without its scan code at the end";
    if (outChunked[i + 1] == '\0') return "an extended key with the scan code 0";
    ++i;
  }
  return "";
}

// ------------------------------------------------------------------------------------ 5: record screen

// A small list for the record screen: four users with the awkward values the editor meets, as
// KOVA.DAT bytes. `count` (1 to 4) of them go into the file.
inline std::string smallUserFile(int count) {
  std::string dat;
  for (int k = 0; k < count; ++k) {
    testing::RecordBuilder b;
    b.index(k + 1).date("03-Jan-1994");
    usersrec u;
    switch (k) {
      case 0:
        // Languages is edited with a length argument that wraps round.
        u = b.name("Testa Caller")
                .address("1 Sample Street")
                .suburb("Testville")
                .languages(std::string(60, 'L'))
                .bbs("The Sample Board", "24 hours", "2400", "14400", "555-0199")
                .kestro(1);
        break;
      case 1:
        u = b.name("Ima Sample").computer("386DX-33").bbsName("none");
        break;
      case 2:
        u = b.name("").kestro(2).bbsName("None");
        u.Suburb.len = 200;  // a length byte above the field, as no writer of ours makes
        break;
      default:
        u = b.name("Zed").modem(std::string(40, 'M'));
        u.bbs.name.len = 255;
        break;
    }
    dat.append(reinterpret_cast<const char*>(&u), kRecordSize);
  }
  return dat;
}

// The list's rules between two editor turns, on the nodes the load made (`members`): the first
// with a null prev, neighbours pointing at each other, no node twice, nothing but members, the
// count its length and current one of them.
inline std::string listFault(const UserStore& s, const std::set<const ListBit*>& members) {
  if (s.first() == nullptr) return "head is null";
  if (s.first()->prev() != nullptr) return "the first node has a prev";
  std::set<const ListBit*> seen;
  bool currentSeen = false;
  for (const ListBit* p = s.first(); p != nullptr; p = p->next()) {
    // The loaded nodes, or ones the store handed out since (the list's Insert adds users).
    const bool handedOut = p->number() < s.nodesAllocated() && s.nodeOf(p->number()) == p;
    if (!members.count(p) && !handedOut) return "a node the store did not make is linked";
    if (!seen.insert(p).second) return "a node is linked twice";
    if (p->next() != nullptr && p->next()->prev() != p) return "a node's next does not point back";
    if (p == s.current()) currentSeen = true;
  }
  if (!currentSeen) return "current is not a node of the list";
  if (s.count() != static_cast<long>(seen.size())) return "the count is not the list's length";
  return "";
}

// The list's records from head, as a save or the rescue copy writes them.
inline std::string listBytes(const UserStore& s) {
  std::string out;
  for (const ListBit* p = s.first(); p != nullptr; p = p->next())
    out.append(reinterpret_cast<const char*>(&p->user), kRecordSize);
  return out;
}

// Input: a byte, then key bytes for /EDIT; three Escapes and an "n", over and over, follow them
// until the editor ends. Three, because in the list with a find text an Escape only clears the
// text and "n" starts a new one: one Escape clears it, the next goes back to the record screen,
// the third asks whether to save, and "n" leaves. Where fewer Escapes reach the question, the
// third one takes it back and the next turn gets there. The byte's low two bits choose 1 to 4
// users; its top five bits, when not 0, the key at which a hang-up (bit 2 clear) or SIGTERM
// (bit 2 set) arrives, as the terminal back end reports it: the next progress step or key read
// throws. The list rules hold at every key the program asks for and at the end; the file is
// always a whole number of records with no temporary file beside it; after a signal, KOVA.SAV
// holds the list as it stands when it differs from the file, and there is no KOVA.SAV when it
// does not.
inline std::string checkRecordScreen(std::string_view input) {
  if (input.empty()) return "";
  const auto control = static_cast<std::uint8_t>(input[0]);
  const int count = control % 4 + 1;
  const int signalAt = control >> 3;  // 0: no signal, else at key signalAt - 1
  const int sig = (control & 4) ? SIGTERM : SIGHUP;
  clearDirectory();
  raiseForTest(0);
  const std::string original = smallUserFile(count);
  writeFile("KOVA.DAT", original);

  std::set<const ListBit*> members;
  std::string fault;
  UserStore* store = nullptr;
  int keys = 0;
  auto onRead = [&]() {
    if (members.empty()) {
      for (const ListBit* p = store->first(); p != nullptr && members.size() <= store->nodesAllocated(); p = p->next())
        members.insert(p);
      if (members.size() != static_cast<std::size_t>(count)) fault = "the load made a list of another length";
    }
    if (fault.empty()) fault = listFault(*store, members);
    if (!fault.empty()) throw std::logic_error(fault);
    // The signal arrives while this key is read and is noticed at the next progress step or key.
    if (signalAt != 0 && keys == signalAt - 1) {
      raiseForTest(sig);
    } else {
      checkInterrupted();
    }
    ++keys;
  };
  FuzzApp a(std::string(input.substr(1)), std::string("\x1b\x1b\x1bn", 4), 200, onRead);
  store = &a.users;
  int caught = 0;
  try {
    displayrecord(*a.app);
  } catch (const Interrupted& e) {
    caught = e.signal();
  } catch (const std::exception& e) {
    raiseForTest(0);
    return fault.empty() ? std::string("the editor stopped: ") + e.what() : fault;
  }
  raiseForTest(0);
  if (members.empty()) return "the editor never asked for a key";
  if (std::string bad = listFault(a.users, members); !bad.empty()) return "at the end: " + bad;
  if (a.crt->fullScreen()) return "the editor ended in full screen";
  const std::string dat = readFile("KOVA.DAT");
  if (dat.size() % kRecordSize != 0) return "KOVA.DAT is not a whole number of records";
  // A save kept the file it replaced as KOVA.BAK.
  std::vector<std::string> names = {"KOVA.DAT"};
  if (const auto have = listDir(); std::find(have.begin(), have.end(), "KOVA.BAK") != have.end()) {
    if (readFile("KOVA.BAK").size() % kRecordSize != 0) return "KOVA.BAK is not a whole number of records";
    names.push_back("KOVA.BAK");
  }
  if (caught != 0) {
    if (caught != sig) return "the editor ended by another signal";
    // A rescue copy only when the list differs from what was loaded or last saved.
    if (!a.users.modified()) {
      if (std::string bad = unexpectedFiles(names); !bad.empty()) return "nothing to rescue, yet " + bad;
      return "";
    }
    names.push_back("KOVA.SAV");
    if (std::string bad = unexpectedFiles(names); !bad.empty()) return bad;
    if (readFile("KOVA.SAV") != listBytes(a.users)) return "KOVA.SAV differs from the list";
    return "";
  }
  // A signal that came with the last key the editor read is noticed after it, by the caller.
  if (std::string bad = unexpectedFiles(names); !bad.empty()) return bad;
  return "";
}

}  // namespace kova::fuzz
