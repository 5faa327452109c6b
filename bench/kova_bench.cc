// kova_bench: the in-process pieces of kova side by side with plain loops doing the same work.
//
// Extra flags, before Google Benchmark's own:
//   --users=N    the size of the big list (default 1000000)
//   --data=DIR   take DIR/KOVA.DAT and DIR/NEWUSER2.1 (kova_gen's output) instead of making them
// Pairs meant to be compared are named BM_X/kova and BM_X/plain (or /stable_sort); run them with
// --benchmark_repetitions and --benchmark_enable_random_interleaving, so that the two alternate.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "answers/answer_file.h"
#include "answer_gen.h"
#include "app/app.h"
#include "editor/editor.h"
#include "editor/list_screen.h"
#include "platform/terminal/console.h"
#include "platform/terminal/curses_terminal.h"
#include "platform/files/files.h"
#include "import/answer_import.h"
#include "app/console_util.h"
#include "editor/user_actions.h"
#include "store/user_store.h"
#include "store/user_history.h"
#include "store/user_marks.h"
#include "store/user_sort.h"
#include "video/video.h"

namespace kova::bench {
namespace {

constexpr std::uint64_t kSeed = 1994;
constexpr long kSmallFileSets = 20000;  // the line reader and the import run over this many

// ---------------------------------------------------------------- the terminal

// The real terminal back end, on a pseudo-terminal whose other side a thread reads and counts.
// Standard input and output point at the terminal while the scope lives; the benchmark library
// prints only between benchmark runs, so its reports still reach the real standard output.
class PtyScope {
 public:
  PtyScope() {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty failed");
    std::fflush(stdout);
    savedIn_ = ::dup(0);
    savedOut_ = ::dup(1);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::close(slave);
    reader_ = std::thread([this] {
      char buf[65536];
      for (;;) {
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) break;
        bytes_ += static_cast<std::uint64_t>(n);
      }
    });
  }
  ~PtyScope() {
    std::fflush(stdout);
    ::dup2(savedIn_, 0);
    ::dup2(savedOut_, 1);
    ::close(savedIn_);
    ::close(savedOut_);
    // The slave is closed everywhere now: the reader sees the end.
    reader_.join();
    ::close(master_);
  }
  PtyScope(const PtyScope&) = delete;
  PtyScope& operator=(const PtyScope&) = delete;
  std::uint64_t bytes() const { return bytes_; }

 private:
  int master_ = -1, savedIn_ = -1, savedOut_ = -1;
  std::atomic<std::uint64_t> bytes_{0};
  std::thread reader_;
};

// The program's state around a given user list. With `fullScreen` the console runs the record
// editor's way, on the real terminal back end (so construct a PtyScope first); otherwise it is a
// batch console whose output is collected and dropped.
class BenchApp {
 public:
  BenchApp(UserStore& users, bool fullScreen) {
    Console::Options o;
    Console::TerminalFactory factory;
    if (fullScreen) {
      o.outIsTerminal = true;
      o.interactive = true;
      factory = [] { return makeCursesTerminal(); };
    } else {
      o.capture = &out_;
    }
    crt_ = std::make_unique<Console>(screen_, factory, o);
    video_ = std::make_unique<Video>(*crt_, 3);
    app_ = std::make_unique<App>(App{*crt_, *video_, kbd_, users, sys_});
    if (fullScreen) {
      crt_->beginFullScreen();
      crt_->ClrScr();
      crt_->refresh();
    }
  }
  ~BenchApp() { crt_->restore(); }
  BenchApp(const BenchApp&) = delete;
  BenchApp& operator=(const BenchApp&) = delete;
  App& app() { return *app_; }
  Console& crt() { return *crt_; }

 private:
  TextScreen screen_;
  std::string out_;
  std::unique_ptr<Console> crt_;
  std::unique_ptr<Video> video_;
  Keyboard kbd_;
  SystemServices sys_;
  std::unique_ptr<App> app_;
};

// ---------------------------------------------------------------- the data

class ChangeDir {
 public:
  explicit ChangeDir(const std::string& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~ChangeDir() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
  }

 private:
  std::filesystem::path old_;
};

// The users the benchmarks work on: a list loaded from KOVA.DAT as the editor loads it, its order
// after loading (to undo a sort), and a small answer file. Made on first use.
class Dataset {
 public:
  Dataset(long users, std::string dataDir) : users_(users), dataDir_(std::move(dataDir)) {}
  ~Dataset() {
    if (!scratch_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(scratch_, ec);
    }
  }

  UserStore& store() {
    ensure();
    return *store_;
  }
  const std::vector<ListPointer>& order() {
    ensure();
    return order_;
  }
  const std::string& smallAnswerFile() {
    ensure();
    return smallAnswers_;
  }
  const std::string& scratch() {
    ensure();
    return scratch_;
  }
  // Puts the list back in its loaded order.
  void restoreOrder() {
    ensure();
    store_->reorder(order_);
    store_->toFirst();
  }

 private:
  void ensure() {
    if (store_) return;
    char tmpl[] = "/tmp/kova-bench-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
    scratch_ = tmpl;
    smallAnswers_ = scratch_ + "/small/NEWUSER2.1";
    std::filesystem::create_directories(scratch_ + "/small");
    if (!writeAnswerFile(smallAnswers_, kSeed, kSmallFileSets)) throw std::runtime_error("cannot write answers");

    std::string dir = dataDir_;
    if (dir.empty()) {
      // No data given: make it as kova_gen does, with kova's own import.
      dir = scratch_ + "/big";
      std::filesystem::create_directories(dir);
      if (!writeAnswerFile(dir + "/NEWUSER2.1", kSeed, users_)) throw std::runtime_error("cannot write answers");
      ChangeDir cd(dir);
      UserStore importer;
      BenchApp batch(importer, false);
      readfromanswerfile(batch.app());
    }
    store_ = std::make_unique<UserStore>();
    {
      ChangeDir cd(dir);
      BenchApp batch(*store_, false);
      assigndatatolist(batch.app());
    }
    if (store_->empty()) throw std::runtime_error("no users in " + dir);
    order_ = store_->order();
  }

  long users_;
  std::string dataDir_;
  std::string scratch_;
  std::string smallAnswers_;
  std::unique_ptr<UserStore> store_;
  std::vector<ListPointer> order_;
};

// ---------------------------------------------------------------- the same work, plainly

// The sort key, as the sort takes it: everything after the first blank of the name.
std::string_view plainKey(const ListBit* node) {
  std::string_view name = node->user.Name.view();
  std::size_t p = name.find(' ');
  return p == std::string_view::npos ? name : name.substr(p + 1);
}

void plainExchangeSort(userarray& A, int N) {
  if (N < 2) return;
  for (int I = 1; I <= N - 1; ++I) {
    for (int J = I + 1; J <= N; ++J) {
      if (compareBytes(plainKey(A[I]), plainKey(A[J])) > 0) Swap(A[I], A[J]);
    }
  }
}

// The same exchange sort on keys made beforehand: each key moves with its entry.
void precomputedExchangeSort(userarray& A, std::vector<std::string_view>& keys, int N) {
  for (int I = 1; I <= N - 1; ++I) {
    for (int J = I + 1; J <= N; ++J) {
      if (compareBytes(keys[static_cast<std::size_t>(I)], keys[static_cast<std::size_t>(J)]) > 0) {
        Swap(A[I], A[J]);
        std::swap(keys[static_cast<std::size_t>(I)], keys[static_cast<std::size_t>(J)]);
      }
    }
  }
}

// A sort key's first 16 bytes as two big-endian numbers (zero bytes after a short key), the node
// and the whole key: the entry of a sort that compares the heads first.
struct HeadEntry {
  std::uint64_t hi = 0, lo = 0;
  ListPointer node = nullptr;
  std::string_view key;
};

HeadEntry headEntry(ListPointer node) {
  HeadEntry e;
  e.node = node;
  e.key = plainKey(node);
  unsigned char b[16] = {};
  std::memcpy(b, e.key.data(), std::min<std::size_t>(e.key.size(), sizeof b));
  for (int i = 0; i < 8; ++i) e.hi = e.hi << 8 | b[i];
  for (int i = 8; i < 16; ++i) e.lo = e.lo << 8 | b[i];
  return e;
}

bool headLess(const HeadEntry& a, const HeadEntry& b) {
  if (a.hi != b.hi) return a.hi < b.hi;
  if (a.lo != b.lo) return a.lo < b.lo;
  if (a.key.size() <= 16 && b.key.size() <= 16) return a.key.size() < b.key.size();
  return compareBytes(a.key, b.key) < 0;
}

// ---------------------------------------------------------------- benchmarks

void lineReaderKova(benchmark::State& state, Dataset& data) {
  const std::string& path = data.smallAnswerFile();
  std::uint64_t bytes = std::filesystem::file_size(path);
  long lines = 0;
  for (auto _ : state) {
    TextReader in;
    if (in.open(path) != 0) throw std::runtime_error("open failed");
    Str255 line;
    while (!in.eof()) {
      in.readLine(line);
      ++lines;
    }
    benchmark::DoNotOptimize(line);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["lines"] = static_cast<double>(lines) / static_cast<double>(state.iterations());
}

void lineReaderPlain(benchmark::State& state, Dataset& data) {
  const std::string& path = data.smallAnswerFile();
  std::uint64_t bytes = std::filesystem::file_size(path);
  std::vector<char> buf(1 << 16);
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_RDONLY);
    Str255 line;
    std::size_t kept = 0;
    for (;;) {
      ssize_t n = ::read(fd, buf.data(), buf.size());
      if (n <= 0) break;
      const char* p = buf.data();
      const char* end = p + n;
      while (p < end) {
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
        const char* stop = cr ? cr : end;
        std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(stop - p), 255 - kept);
        std::memcpy(line.chars + kept, p, take);
        kept += take;
        if (!cr) break;
        line.len = static_cast<std::uint8_t>(kept);
        kept = 0;
        p = cr + 1;
        if (p < end && *p == '\n') ++p;
      }
    }
    ::close(fd);
    benchmark::DoNotOptimize(line);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

// The line rules of one answer set, on lines already read: what the import does between reads.
void answerSetRules(benchmark::State& state, Dataset& data) {
  std::vector<Str255> lines;
  {
    TextReader in;
    if (in.open(data.smallAnswerFile()) != 0) throw std::runtime_error("open failed");
    Str255 line;
    while (!in.eof() && lines.size() < 200000) {
      in.readLine(line);
      lines.push_back(line);
    }
  }
  usersrec u{};
  std::size_t i = 0;
  long sets = 0;
  for (auto _ : state) {
    if (i + 16 > lines.size()) i = 0;
    if (lines[i] == newrecord) ++i;
    char date[12];
    u.qcomplete = grabdate(lines[i], date);
    u.Name = getname(lines[i]);
    u.Alias = getinfo(lines[i + 1]);
    u.Address = getinfo(lines[i + 2]);
    u.Suburb = getinfo(lines[i + 3]);
    u.Phone = getinfo(lines[i + 4]);
    u.Computer = getinfo(lines[i + 5]);
    u.Modem = getinfo(lines[i + 6]);
    u.Comms = getinfo(lines[i + 7]);
    u.Languages = getinfo(lines[i + 8]);
    const Str255& first = lines[i + 9];
    if (bbsform(first) == BbsForm::NoBbs) {
      u.bbs.name = "none";
      i += 10;
    } else {
      u.bbs.name = getinfo(first);
      u.bbs.hours = getinfo(lines[i + 10]);
      u.bbs.min = getinfo(lines[i + 11]);
      u.bbs.max = getinfo(lines[i + 12]);
      u.bbs.phone = getinfo(lines[i + 13]);
      i += 14;
    }
    benchmark::DoNotOptimize(u);
    ++sets;
  }
  state.SetItemsProcessed(sets);
}

// The whole /MAINT pass in-process over the small answer file (KOVA.DAT written and flushed).
void importPass(benchmark::State& state, Dataset& data) {
  std::string dir = std::filesystem::path(data.smallAnswerFile()).parent_path();
  ChangeDir cd(dir);
  for (auto _ : state) {
    UserStore users;
    BenchApp batch(users, false);
    readfromanswerfile(batch.app());
  }
  state.SetItemsProcessed(kSmallFileSets * state.iterations());
}

// F6 on maxusers users: the exchange sort with its progress line on row 25, shown on the real
// terminal back end as the editor shows it, against the same loop without the progress calls.
userarray firstUsers(Dataset& data, int n) {
  const auto& order = data.order();
  if (static_cast<int>(order.size()) < n) throw std::runtime_error("too few users for the exchange sort");
  userarray a;
  a.push_back(nullptr);
  a.insert(a.end(), order.begin(), order.begin() + n);
  return a;
}

void exchangeSortKova(benchmark::State& state, Dataset& data) {
  const userarray original = firstUsers(data, maxusers);
  userarray A;
  PtyScope pty;
  BenchApp editor(data.store(), true);
  SortProgress progress(editor.app().crt);
  for (auto _ : state) {
    A = original;
    BubbleSort(A, maxusers, progress);
    benchmark::DoNotOptimize(A.data());
  }
  state.counters["terminal_bytes"] = static_cast<double>(pty.bytes());
}

void exchangeSortPlain(benchmark::State& state, Dataset& data) {
  const userarray original = firstUsers(data, maxusers);
  userarray A;
  for (auto _ : state) {
    A = original;
    plainExchangeSort(A, maxusers);
    benchmark::DoNotOptimize(A.data());
  }
}

// The same exchange sort with every key made beforehand, outside the timing.
void exchangeSortPrecomputed(benchmark::State& state, Dataset& data) {
  const userarray original = firstUsers(data, maxusers);
  std::vector<std::string_view> originalKeys(original.size());
  for (std::size_t k = 1; k < original.size(); ++k) originalKeys[k] = plainKey(original[k]);
  userarray A;
  std::vector<std::string_view> keys;
  for (auto _ : state) {
    state.PauseTiming();
    A = original;
    keys = originalKeys;
    state.ResumeTiming();
    precomputedExchangeSort(A, keys, maxusers);
    benchmark::DoNotOptimize(A.data());
  }
}

// F6 on the whole list (above maxusers): walk, sort, relink, against std::stable_sort of the same
// pointers by the same key.
void bigSortKova(benchmark::State& state, Dataset& data) {
  UserStore& s = data.store();
  PtyScope pty;
  BenchApp editor(s, true);
  for (auto _ : state) {
    state.PauseTiming();
    data.restoreOrder();
    state.ResumeTiming();
    sortusers(editor.app());
    benchmark::DoNotOptimize(s.first());
  }
  state.counters["users"] = static_cast<double>(data.order().size());
}

void bigSortStable(benchmark::State& state, Dataset& data) {
  const auto& order = data.order();
  std::vector<ListPointer> v;
  for (auto _ : state) {
    state.PauseTiming();
    v.assign(order.begin(), order.end());
    state.ResumeTiming();
    std::stable_sort(v.begin(), v.end(),
                     [](const ListBit* a, const ListBit* b) { return compareBytes(plainKey(a), plainKey(b)) < 0; });
    benchmark::DoNotOptimize(v.data());
  }
  state.counters["users"] = static_cast<double>(order.size());
}

// std::stable_sort of the same 16-byte key heads (the node and the whole key beside each, for the
// keys that agree in them), made beforehand outside the timing: the sort alone.
void bigSortPrecomputed(benchmark::State& state, Dataset& data) {
  const auto& order = data.order();
  std::vector<HeadEntry> made;
  made.reserve(order.size());
  for (ListPointer p : order) made.push_back(headEntry(p));
  std::vector<HeadEntry> v;
  for (auto _ : state) {
    state.PauseTiming();
    v = made;
    state.ResumeTiming();
    std::stable_sort(v.begin(), v.end(), headLess);
    benchmark::DoNotOptimize(v.data());
  }
  state.counters["users"] = static_cast<double>(order.size());
}

// A search of the Languages field over the whole list for a text no user has: kova's walk with its
// progress line and its check for a waiting key, against a plain loop over the same nodes doing the
// same upper-casing and substring test.
constexpr int kSearchField = 8;
constexpr std::string_view kAbsent = "qzx fortran";

void searchKova(benchmark::State& state, Dataset& data) {
  UserStore& s = data.store();
  data.restoreOrder();
  PtyScope pty;
  BenchApp editor(s, true);
  Str255 text(kAbsent);
  for (auto _ : state) {
    s.makeCurrent(s.first());
    bool found = true;
    find(editor.app(), kSearchField, text, found);
    if (found) state.SkipWithError("the text was found");
    benchmark::DoNotOptimize(found);
  }
  state.counters["users"] = static_cast<double>(data.order().size());
}

void searchPlain(benchmark::State& state, Dataset& data) {
  UserStore& s = data.store();
  data.restoreOrder();
  Str255 text(kAbsent);
  UpStr(text);
  for (auto _ : state) {
    ListPointer start = s.first();
    ListPointer p = start;
    bool found = false;
    Str255 value;
    do {
      p = p->next() != nullptr ? p->next() : s.first();
      value = p->user.Languages.view();
      UpStr(value);
      if (p != start && value.find(text.view()) != Str255::npos) found = true;
    } while (p != start && !found);
    if (found) state.SkipWithError("the text was found");
    benchmark::DoNotOptimize(found);
  }
}

// ---------------------------------------------------------------- the list (F3)

// The list opens on the current user, whose place the store knows (the place strip shows it on
// every screen): a user in the middle of the list, reached by steps, as an operator reaches one.
void toMiddle(UserStore& s) {
  s.toFirst();
  for (long k = s.count() / 2; k > 0; --k) s.toNext();
}

// The editor on the real terminal with the list's state over the data's users, the current one in
// the middle.
struct ListBench {
  explicit ListBench(Dataset& data) : s(data.store()) {
    data.restoreOrder();
    toMiddle(s);
    view.refresh();
  }
  // Paints the list as the view has it and shows it.
  void show() {
    paintlist(editor.app(), view, list);
    editor.crt().refresh();
  }
  UserStore& s;
  PtyScope pty;
  BenchApp editor{s, true};
  ListState list;
  ListView view{s, list};
};

// Opening the list: its view found and its rows painted over the frame, then shown on the real
// terminal, which had the record screen; against painting the record screen where the list was,
// the same change of the whole screen the other way.
void listOpenKova(benchmark::State& state, Dataset& data) {
  ListBench b(data);
  for (auto _ : state) {
    state.PauseTiming();
    showuser(b.editor.app(), 1);
    b.editor.crt().refresh();
    state.ResumeTiming();
    ListView view(b.s, b.list);
    view.refresh();
    paintlist(b.editor.app(), view, b.list);
    b.editor.crt().refresh();
  }
}

void listOpenRecord(benchmark::State& state, Dataset& data) {
  ListBench b(data);
  for (auto _ : state) {
    state.PauseTiming();
    b.show();
    state.ResumeTiming();
    showuser(b.editor.app(), 1);
    gotofield(b.editor.app(), 1);
    b.editor.crt().refresh();
  }
}

// One key typed into the list's text to find, over every user, finding nobody (no generated user
// has the character in any text): the walk, the empty list painted and shown. Against a bare loop
// over the same nodes and the same fifteen texts, each tested for the character in either case.
constexpr char kListAbsent = '~';

void listFindKova(benchmark::State& state, Dataset& data) {
  ListBench b(data);
  for (auto _ : state) {
    state.PauseTiming();
    b.view.clearfilter();
    b.show();
    state.ResumeTiming();
    b.view.type(kListAbsent);
    b.show();
    if (b.view.size() != 0) state.SkipWithError("the character was found");
  }
  state.counters["users"] = static_cast<double>(b.s.count());
}

bool plainContains(std::string_view value, std::string_view upper) {
  auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  for (std::size_t i = 0; i + upper.size() <= value.size(); ++i) {
    std::size_t j = 0;
    while (j < upper.size() && up(value[i + j]) == upper[j]) ++j;
    if (j == upper.size()) return true;
  }
  return false;
}

void listFindPlain(benchmark::State& state, Dataset& data) {
  UserStore& s = data.store();
  data.restoreOrder();
  const std::string text(1, kListAbsent);
  for (auto _ : state) {
    long found = 0;
    for (ListPointer p = s.first(); p != nullptr; p = p->next()) {
      const usersrec& u = p->user;
      const std::string_view fields[] = {u.Name,     u.Alias,     u.Address,  u.Suburb,      u.Phone,
                                         u.Computer, u.Modem,     u.Comms,    u.Languages,   u.bbs.name,
                                         u.bbs.hours, u.bbs.min,  u.bbs.max,  u.bbs.phone,   u.qcomplete};
      for (std::string_view f : fields) {
        if (plainContains(f, text)) {
          ++found;
          break;
        }
      }
    }
    if (found != 0) state.SkipWithError("the character was found");
    benchmark::DoNotOptimize(found);
  }
}

// The fifteen texts of every user laid end to end, a to z made lower case, made beforehand: one
// memmem over them for the character (also folded), which nobody has.
void listFindMemmem(benchmark::State& state, Dataset& data) {
  UserStore& s = data.store();
  data.restoreOrder();
  std::string text;
  for (ListPointer p = s.first(); p != nullptr; p = p->next()) {
    const usersrec& u = p->user;
    for (std::string_view f : {u.Name.view(), u.Alias.view(), u.Address.view(), u.Suburb.view(), u.Phone.view(),
                               u.Computer.view(), u.Modem.view(), u.Comms.view(), u.Languages.view(),
                               u.bbs.name.view(), u.bbs.hours.view(), u.bbs.min.view(), u.bbs.max.view(),
                               u.bbs.phone.view(), u.qcomplete.view()})
      text += f;
  }
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  const char needle = kListAbsent;  // no letter: the same folded
  for (auto _ : state) {
    const void* at = ::memmem(text.data(), text.size(), &needle, 1);
    if (at != nullptr) state.SkipWithError("the character was found");
    benchmark::DoNotOptimize(at);
  }
  state.counters["text_bytes"] = static_cast<double>(text.size());
}

// F5 in the list over every user: the twins found, their rows painted and shown. Against one plain
// hashing pass over the same nodes doing the same finding: each name's and phone's key built as the
// twins rule has it (case and runs of blanks aside; the digits, six or more) and looked up in a
// standard hash map of the keys met so far, a user whose key is there marked a twin with the one
// met first.
void twinsKova(benchmark::State& state, Dataset& data) {
  ListBench b(data);
  long twins = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (b.list.twinsOnly) b.view.toggletwins();
    b.show();
    state.ResumeTiming();
    b.view.toggletwins();
    b.show();
    twins = b.view.size();
  }
  state.counters["twins"] = static_cast<double>(twins);
}

// The twins rule's keys, built plainly into `out` (room for 80 characters): their lengths, 0 for
// no key.
std::size_t plainNameKey(std::string_view name, char* out) {
  std::size_t n = 0;
  bool gap = false;
  for (char c : name) {
    if (c == ' ' || c == '\t') {
      gap = n > 0;
      continue;
    }
    if (gap) out[n++] = ' ';
    gap = false;
    out[n++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  }
  return n;
}

std::size_t plainPhoneKey(std::string_view phone, char* out) {
  std::size_t n = 0;
  for (char c : phone)
    if (c >= '0' && c <= '9') out[n++] = c;
  return n >= 6 ? n : 0;
}

// The first user met with each key, in a standard hash map of strings: an allocation a new key.
class StringKeyTable {
 public:
  explicit StringKeyTable(std::size_t users) { first_.reserve(users); }
  std::uint32_t firstWith(const char* key, std::size_t len, std::uint32_t user) {
    return first_.try_emplace(std::string(key, len), user).first->second;
  }

 private:
  std::unordered_map<std::string, std::uint32_t> first_;
};

// The same in open-addressed slots of fixed-size keys, each key copied into its slot's own room.
class FixedKeyTable {
 public:
  explicit FixedKeyTable(std::size_t users)
      : mask_(std::bit_ceil(std::max<std::size_t>(16, users * 2)) - 1), slots_(new Slot[mask_ + 1]()) {}
  std::uint32_t firstWith(const char* key, std::size_t len, std::uint32_t user) {
    for (std::size_t i = std::hash<std::string_view>{}(std::string_view(key, len)) & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.first1 == 0) {
        std::memcpy(s.key, key, len);
        s.len = static_cast<std::uint32_t>(len);
        s.first1 = user + 1;
        return user;
      }
      if (s.len == len && std::memcmp(s.key, key, len) == 0) return s.first1 - 1;
    }
  }

 private:
  struct Slot {
    char key[48];
    std::uint32_t len = 0;
    std::uint32_t first1 = 0;  // the first user with the key, plus one; 0 for an empty slot
  };
  std::size_t mask_;
  std::unique_ptr<Slot[]> slots_;
};

// One plain pass over the nodes: each name's and phone's key built by the twins rule and looked up
// in a table of the first user met with each key (made for every user at the start of the pass,
// as F5 makes its own), a user whose key is there marked a twin with that first one.
template <class Table>
void twinsPass(benchmark::State& state, Dataset& data) {
  UserStore& s = data.store();
  data.restoreOrder();
  const auto n = static_cast<std::size_t>(s.count());
  long twins = 0;
  char key[80];
  for (auto _ : state) {
    Table names(n), phones(n);
    std::vector<std::uint8_t> twin(n, 0);
    auto meet = [&twin](Table& table, std::size_t len, const char* k, std::uint32_t i) {
      if (len == 0) return;
      const std::uint32_t first = table.firstWith(k, len, i);
      if (first != i) twin[first] = twin[i] = 1;
    };
    std::uint32_t i = 0;
    for (ListPointer p = s.first(); p != nullptr; p = p->next(), ++i) {
      meet(names, plainNameKey(p->user.Name.view(), key), key, i);
      meet(phones, plainPhoneKey(p->user.Phone.view(), key), key, i);
    }
    twins = std::count(twin.begin(), twin.end(), std::uint8_t{1});
    benchmark::DoNotOptimize(twins);
  }
  state.counters["twins"] = static_cast<double>(twins);
}

// Through a standard hash map of strings, and (the row that holds the target) through tables of
// fixed-size keys with no allocation a key.
void twinsPlain(benchmark::State& state, Dataset& data) { twinsPass<StringKeyTable>(state, data); }
void twinsFixedHash(benchmark::State& state, Dataset& data) { twinsPass<FixedKeyTable>(state, data); }

// The hashing alone, for comparison: the same keys built and hashed, nothing looked up or kept.
void twinsKeysOnly(benchmark::State& state, Dataset& data) {
  UserStore& s = data.store();
  data.restoreOrder();
  char key[80];
  for (auto _ : state) {
    std::size_t sum = 0;
    for (ListPointer p = s.first(); p != nullptr; p = p->next()) {
      sum += std::hash<std::string_view>{}(std::string_view(key, plainNameKey(p->user.Name.view(), key)));
      if (std::size_t len = plainPhoneKey(p->user.Phone.view(), key))
        sum += std::hash<std::string_view>{}(std::string_view(key, len));
    }
    benchmark::DoNotOptimize(sum);
  }
}

// One Down key's repaint: the user painted over the frame with the next field highlighted, then
// shown on the real terminal back end (diffed against what the terminal already has).
void framePaintNextField(benchmark::State& state, Dataset& data) {
  UserStore& s = data.store();
  data.restoreOrder();
  PtyScope pty;
  BenchApp editor(s, true);
  int field = 1;
  showuser(editor.app(), field);
  editor.crt().refresh();
  std::uint64_t before = pty.bytes();
  for (auto _ : state) {
    field = field % 9 + 1;
    showuser(editor.app(), field);
    gotofield(editor.app(), field);
    editor.crt().refresh();
  }
  state.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(pty.bytes() - before), benchmark::Counter::kAvgIterations);
}

// Paging to the next user: most value cells change.
void framePaintNextUser(benchmark::State& state, Dataset& data) {
  UserStore& s = data.store();
  data.restoreOrder();
  PtyScope pty;
  BenchApp editor(s, true);
  showuser(editor.app(), 1);
  editor.crt().refresh();
  std::uint64_t before = pty.bytes();
  for (auto _ : state) {
    s.toNext();
    showuser(editor.app(), 1);
    gotofield(editor.app(), 1);
    editor.crt().refresh();
  }
  state.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(pty.bytes() - before), benchmark::Counter::kAvgIterations);
}


// ---------------------------------------------------------------- many users at once (marks, F8)

// A tenth of the users, spread over the whole list: the rows a text to find might show.
std::vector<ListPointer> everyTenth(const std::vector<ListPointer>& order) {
  std::vector<ListPointer> shown;
  for (std::size_t k = 0; k < order.size(); k += 10) shown.push_back(order[k]);
  return shown;
}

// Ctrl-A over those rows and Delete of them, as the list does it: each row (kept by the node's
// number, as the list keeps the rows a text found) marked, the marks' numbers taken, the nodes
// unlinked and the undo record kept. Against unlinking the same nodes in a loop.
void markDeleteKova(benchmark::State& state, Dataset& data) {
  UserStore& s = data.store();
  const std::vector<ListPointer> shown = everyTenth(data.order());
  const std::vector<std::uint32_t> rows = nodenumbers(shown);
  for (auto _ : state) {
    state.PauseTiming();
    data.restoreOrder();
    state.ResumeTiming();
    UserMarks marks;
    marks.reserveFor(s.nodesAllocated());
    for (std::uint32_t n : rows) marks.setNumber(n, true);
    ListPointer current = s.current();
    std::vector<std::uint32_t> gone = marks.numbers(), after;
    s.unlinkNodes(gone, after);
    s.keep(deletemanychange(std::move(gone), std::move(after), current, "delete of users"));
    benchmark::DoNotOptimize(s.first());
  }
  state.counters["deleted"] = static_cast<double>(shown.size());
}

void markDeleteUnlink(benchmark::State& state, Dataset& data) {
  UserStore& s = data.store();
  const std::vector<ListPointer> shown = everyTenth(data.order());
  for (auto _ : state) {
    state.PauseTiming();
    data.restoreOrder();
    state.ResumeTiming();
    for (ListPointer p : shown) {
      s.makeCurrent(p);
      s.unlinkCurrent();
    }
    benchmark::DoNotOptimize(s.first());
  }
}

// F8's first sort, by date, with its undo record, against parsing the same dates and a
// std::stable_sort of them with their nodes.
void sortDateKova(benchmark::State& state, Dataset& data) {
  UserStore& s = data.store();
  for (auto _ : state) {
    state.PauseTiming();
    data.restoreOrder();
    state.ResumeTiming();
    ListPointer current = s.current();
    std::vector<std::uint32_t> before;
    if (sortusersby(s, SortColumn::Date, &before)) s.keep(orderchange(std::move(before), current, "sort by date"));
    benchmark::DoNotOptimize(s.first());
  }
}

void sortDateStable(benchmark::State& state, Dataset& data) {
  const auto& order = data.order();
  struct Entry {
    std::uint32_t key;
    ListPointer node;
  };
  std::vector<Entry> v;
  for (auto _ : state) {
    v.clear();
    v.reserve(order.size());
    for (ListPointer p : order) v.push_back({datekey(p->user.qcomplete.view()), p});
    std::stable_sort(v.begin(), v.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    benchmark::DoNotOptimize(v.data());
  }
}

// The marks of every user: the bytes they take, reported as a counter against a bit a user (in
// whole 64-bit words).
void marksMemory(benchmark::State& state, Dataset& data) {
  const auto& order = data.order();
  UserMarks marks;
  marks.reserveFor(data.store().nodesAllocated());
  for (auto _ : state) {
    for (ListPointer p : order) marks.set(p, true);
    benchmark::DoNotOptimize(marks.count());
  }
  state.counters["bytes"] = static_cast<double>(marks.bytes());
  state.counters["allowed"] = static_cast<double>((order.size() + 63) / 64 * 8);  // a bit a user, in whole words
}

}  // namespace
}  // namespace kova::bench

int main(int argc, char** argv) {
  long users = 1000000;
  std::string dataDir;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--users=", 0) == 0) {
      users = std::strtol(a.c_str() + 8, nullptr, 10);
    } else if (a.rfind("--data=", 0) == 0) {
      dataDir = std::filesystem::absolute(a.substr(7)).string();
    } else {
      rest.push_back(argv[i]);
    }
  }
  // The terminal back end as an operator's terminal would have it.
  ::setenv("TERM", "xterm-256color", 1);
  ::setenv("ESCDELAY", "0", 1);
  std::setlocale(LC_ALL, "C.UTF-8");

  using kova::bench::Dataset;
  Dataset data(users, dataDir);
  auto reg = [&data](const char* name, void (*fn)(benchmark::State&, Dataset&)) {
    return benchmark::RegisterBenchmark(name, [fn, &data](benchmark::State& st) { fn(st, data); });
  };
  using benchmark::kMicrosecond;
  using benchmark::kMillisecond;
  reg("BM_LineReader/kova", kova::bench::lineReaderKova)->Unit(kMillisecond)->UseRealTime();
  reg("BM_LineReader/plain", kova::bench::lineReaderPlain)->Unit(kMillisecond)->UseRealTime();
  reg("BM_AnswerSetRules", kova::bench::answerSetRules)->Unit(benchmark::kNanosecond);
  reg("BM_ImportPass", kova::bench::importPass)->Unit(kMillisecond)->UseRealTime();
  reg("BM_ExchangeSort/kova", kova::bench::exchangeSortKova)->Unit(kMillisecond)->UseRealTime();
  reg("BM_ExchangeSort/plain", kova::bench::exchangeSortPlain)->Unit(kMillisecond)->UseRealTime();
  reg("BM_ExchangeSort/precomputed", kova::bench::exchangeSortPrecomputed)->Unit(kMillisecond)->UseRealTime();
  reg("BM_BigSort/kova", kova::bench::bigSortKova)->Unit(kMillisecond)->UseRealTime();
  reg("BM_BigSort/stable_sort", kova::bench::bigSortStable)->Unit(kMillisecond)->UseRealTime();
  reg("BM_BigSort/precomputed", kova::bench::bigSortPrecomputed)->Unit(kMillisecond)->UseRealTime();
  reg("BM_Search/kova", kova::bench::searchKova)->Unit(kMillisecond)->UseRealTime();
  reg("BM_Search/plain", kova::bench::searchPlain)->Unit(kMillisecond)->UseRealTime();
  reg("BM_ListOpen/kova", kova::bench::listOpenKova)->Unit(kMicrosecond)->UseRealTime();
  reg("BM_ListOpen/record", kova::bench::listOpenRecord)->Unit(kMicrosecond)->UseRealTime();
  reg("BM_ListFind/kova", kova::bench::listFindKova)->Unit(kMillisecond)->UseRealTime();
  reg("BM_ListFind/plain", kova::bench::listFindPlain)->Unit(kMillisecond)->UseRealTime();
  reg("BM_ListFind/memmem", kova::bench::listFindMemmem)->Unit(kMillisecond)->UseRealTime();
  reg("BM_Twins/kova", kova::bench::twinsKova)->Unit(kMillisecond)->UseRealTime();
  reg("BM_Twins/plain", kova::bench::twinsPlain)->Unit(kMillisecond)->UseRealTime();
  reg("BM_Twins/keys_only", kova::bench::twinsKeysOnly)->Unit(kMillisecond)->UseRealTime();
  reg("BM_Twins/fixed_hash", kova::bench::twinsFixedHash)->Unit(kMillisecond)->UseRealTime();
  // The list's work on many users at once.
  reg("BM_MarkDelete/kova", kova::bench::markDeleteKova)->Unit(kMillisecond)->UseRealTime();
  reg("BM_MarkDelete/unlink", kova::bench::markDeleteUnlink)->Unit(kMillisecond)->UseRealTime();
  reg("BM_SortDate/kova", kova::bench::sortDateKova)->Unit(kMillisecond)->UseRealTime();
  reg("BM_SortDate/stable_sort", kova::bench::sortDateStable)->Unit(kMillisecond)->UseRealTime();
  reg("BM_MarksMemory", kova::bench::marksMemory)->Unit(kMillisecond)->UseRealTime();
  reg("BM_FramePaint/next_field", kova::bench::framePaintNextField)->Unit(kMicrosecond)->UseRealTime();
  reg("BM_FramePaint/next_user", kova::bench::framePaintNextUser)->Unit(kMicrosecond)->UseRealTime();

  int n = static_cast<int>(rest.size());
  rest.push_back(nullptr);
  benchmark::Initialize(&n, rest.data());
  if (benchmark::ReportUnrecognizedArguments(n, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
