/*
 * Makes benchmark questionnaire text from a seed. next() appends one answer set to a string,
 * drawing each value from the word tables or as digits, and writeAnswerFile() gathers sets in a
 * buffer and writes it out in large blocks. All randomness comes from one 64-bit state that
 * uniform() moves on by one step a call, so adding, removing or reordering a draw changes the
 * values that follow it. The percentages in the helpers set how often odd shapes turn up: empty,
 * overlong, lower case, extra blanks.
 */
#include "answer_gen.h"

#include <cerrno>
#include <cstdio>

namespace kova::bench {

namespace {

// Word tables. Surnames are built from syllables so that a large list has many different sort
// keys, with a realistic share of repeats.
const char* const kFirst[] = {
    "John",   "Mary",    "Peter",  "Susan",   "David",  "Karen",  "Michael", "Linda",  "Paul",    "Helen",
    "Mark",   "Julie",   "Andrew", "Wendy",   "Steven", "Kerry",  "Robert",  "Jenny",  "Craig",   "Tracey",
    "Brett",  "Nicole",  "Dean",   "Leanne",  "Glenn",  "Sharon", "Wayne",   "Donna",  "Darren",  "Kylie",
    "Shane",  "Melissa", "Trent",  "Rebecca", "Jason",  "Narelle", "Troy",   "Belinda", "Adam",   "Simone",
    "Ren\x82", "Zo\x89", "J\x81rgen", "Fran\x87ois", "Ana", "Li",   "Mohammed", "Nguyen", "Giuseppe", "Olga"};
// Eight of the twelve entries are empty, so two surnames in three get no prefix. "Van " brings its
// own blank, which puts a blank inside the surname.
const char* const kSyllableA[] = {"Mc", "O'", "Van ", "De", "", "", "", "", "", "", "", ""};
const char* const kSyllableB[] = {"Smith", "Brown", "Wil",  "Tay",  "John", "Mar", "Ander", "Thom", "Wal",  "Kel",
                                  "Rob",   "Har",   "Cam",  "Ste",  "Rich", "Lee",  "Mor",   "Ken",  "Bar",  "Fer",
                                  "Gra",   "Ross",  "Hen",  "Cox",  "Ward", "Ell",  "Pat",   "Nor",  "Hol",  "Din",
                                  "Zhou",  "Nguy",  "Pap",  "Kow",  "Sch",  "Bec",  "Mul",   "Fitz", "Oak",  "Ash"};
// Three of the thirty are empty: one name in ten ends after its middle syllable.
const char* const kSyllableC[] = {"",     "",    "",    "son", "ley",  "ton",  "er",  "ford", "wood", "man",
                                  "ell",  "ing", "ins", "lor", "burn", "ridge", "et", "opoulos", "ski", "en",
                                  "ham",  "ers", "an",  "ey",  "worth", "ock", "ier", "ovic", "ault", "stein"};
const char* const kStreet[] = {"Smith",  "George", "King",    "Queen",   "Church",  "Railway", "Station", "Park",
                               "Victoria", "Albert", "High",  "Bridge",  "Mill",    "Forest",  "Ocean",   "Hill",
                               "Wattle", "Banksia", "Jacaranda", "Great Western", "Pacific", "Old Northern",
                               "Princes", "Military"};
const char* const kStreetKind[] = {"Street", "Road", "Avenue", "Lane", "Parade", "Crescent", "Highway", "Drive",
                                   "Place", "Close", "St", "Rd", "Ave"};
// The last entry holds a byte above 127. A \x escape takes in every hex digit after it, so the
// letter that follows must not be 0-9 or a-f; the 'm' here ends it.
const char* const kSuburb[] = {"Northmead",   "Parramatta",   "Baulkham Hills", "Castle Hill", "Epping",
                               "Hornsby",     "Chatswood",    "Dee Why",        "Manly Vale",  "Brookvale",
                               "Penrith",     "Blacktown",    "Campbelltown",   "Liverpool",   "Bankstown",
                               "Kings Langley", "St Ives Chase", "Wahroonga",    "Woy Woy",     "Gosford",
                               "Wollongong",  "Newcastle",    "Katoomba",       "Springwood",  "Richmond",
                               "Upper Ferntree Gully", "North Rocks", "West Pennant Hills", "Mount Colah",
                               "Cr\x82mieux"};
const char* const kCpu[] = {"XT clone", "AT 286-12", "386SX-16", "386SX-25", "386DX-33", "386DX-40", "486SX-25",
                            "486DX-33", "486DX2-50", "486DX2-66", "68000 tower", "68030 desktop", "Z80 kit",
                            "8088 portable", "586-60"};
const char* const kCpuExtra[] = {"", "", " 640K", " 1MB", " 2MB RAM", " 4MB RAM", " 8MB RAM 120MB HDD",
                                 " 16MB RAM, 340MB IDE, SVGA, SB16", " 4MB, 80MB, VGA mono"};
const char* const kModem[] = {"300",  "1200", "2400", "2400 MNP5", "9600", "9600 V.32", "14400",
                              "14400 V.32bis", "14400 V.32bis V.42bis fax", "16800 HST", "19200 PEP",
                              "28800 V.34", "internal 2400 no-name", "none yet"};
const char* const kComms[] = {"SampleTerm", "ProDial", "Terminus", "DialMate", "QuickTerm 1.2", "TermPro 4.01",
                              "ModemBuddy", "LineCaller 3", "HyperLink Pro 2.5 registered", "my own",
                              "whatever came with the modem", "BitBridge"};
const char* const kLanguage[] = {"C", "C++", "Pascal", "Pascal 5.5", "BASIC", "BASIC 4.5", "Assembler",
                                 "Fortran", "COBOL", "Modula-2", "Prolog", "Lisp", "xBase", "COBOL-85", "Forth",
                                 "Ada", "REXX", "Logo"};
const char* const kBoardWord[] = {"The",      "Dark",    "Crystal", "Night",  "Silicon",  "Dragon's", "Eagle's",
                                  "Midnight", "Electric", "Digital", "Lost",   "Phantom", "Southern", "Outback",
                                  "Rainbow",  "Iron",     "Quantum", "Velvet", "Lunar",  "Coastal"};
const char* const kBoardNoun[] = {"Lair",  "Castle", "Node",   "Exchange", "Connection", "Gateway", "Realm",
                                  "Cave",  "Tower",  "Haven",  "Harbour",  "Junction",   "Outpost", "Garden"};
// A repeated entry is a weight: plain "BBS" comes up twice in seven. The speed tables below do the
// same.
const char* const kBoardKind[] = {"BBS", "BBS", "Board", "Online", "Systems", "BBS (2 nodes)", "BBS Node 3"};
const char* const kHours[] = {"24 hours", "24hrs", "10pm-6am", "10pm - 6am weekdays, 24 hours weekends",
                              "after 6pm", "9pm to 7am", "weekends only", "24 hours except Sunday mornings",
                              "when I'm home"};
const char* const kLowSpeed[] = {"300", "1200", "2400", "2400", "9600", "300 baud upwards"};
const char* const kHighSpeed[] = {"2400", "9600", "14400", "14400", "16800", "19200", "28800",
                                  "14400 v32bis"};
// Three letters each, which date() needs for its eleven-character form: 2 + 1 + 3 + 1 + 4.
const char* const kMonth[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kDay[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Two digits with a leading zero, for n of 0 or more: 7 gives "07". Hundreds are dropped, so 121
// gives "21".
void append2(std::string& out, int n) {
  out += static_cast<char>('0' + n / 10 % 10);
  out += static_cast<char>('0' + n % 10);
}

// An empty value still leaves the label and the line end, so an unanswered question keeps its
// line.
void line(std::string& out, const char* label, const std::string& value) {
  out += label;
  out += value;
  out += "\r\n";
}

}  // namespace

// The multiplier is odd, so different seeds give different starting states; the added constant
// keeps seed 0 from starting at state 0.
AnswerGenerator::AnswerGenerator(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}

std::uint64_t AnswerGenerator::uniform(std::uint64_t n) {
  // splitmix64: fast, good enough, and the same on every machine.
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // Scales z to 0 .. n-1 by taking the high half of the 128-bit product: for n = 10, z = 2^63
  // gives 5. There is no retry loop, so a call costs exactly one step of the state whatever n is.
  return static_cast<std::uint64_t>((static_cast<unsigned __int128>(z) * n) >> 64);
}

// chance(25) is true for draws 0 to 24, that is 2.5%. The draw is spent whether the answer is true
// or false.
bool AnswerGenerator::chance(unsigned perMille) { return uniform(1000) < perMille; }

void AnswerGenerator::digits(std::string& out, int count) {
  for (int i = 0; i < count; ++i) out += static_cast<char>('0' + uniform(10));
}

std::string AnswerGenerator::surname() {
  std::string s = pick(kSyllableA);
  s += pick(kSyllableB);
  s += pick(kSyllableC);
  // 4% get a second, hyphenated part, built without a prefix.
  if (chance(40)) {
    s += '-';
    s += pick(kSyllableB);
    s += pick(kSyllableC);
  }
  return s;
}

// One draw out of 1000 chooses the shape, and each test below takes the band above the one before:
// 780 to 899, for example, is the 12% with a middle name. The order of the tests therefore
// matters. The first name is drawn in every case, even where the result leaves it out.
std::string AnswerGenerator::personName() {
  unsigned form = static_cast<unsigned>(uniform(1000));
  std::string first = pick(kFirst);
  if (form < 780) return first + " " + surname();
  if (form < 900) return first + " " + pick(kFirst) + " " + surname();
  if (form < 930) {  // typed all in lower case: sorts after every capital
    std::string s = first + " " + surname();
    // Only A to Z change; the bytes above 127 stay as they are.
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  }
  if (form < 950) return surname();                  // one word: the whole name is the key
  if (form < 960) return first + "  " + surname();   // two blanks: the key starts with one
  // The first blank is the leading one, so the sort key is the whole name after it, first name
  // included.
  if (form < 965) return " " + first + " " + surname();
  // The only source of an empty name, since next() does not pass the name through maybeEmpty().
  if (form < 970) return "";
  // Longer than the 40 characters the record keeps.
  return first + " " + pick(kFirst) + " " + pick(kFirst) + " " + surname() + "-" + surname() + " Jnr";
}

std::string AnswerGenerator::date() {
  std::string d;
  // Stops at 28 so that the day exists in every month. Years run from 1990 to 1995.
  int day = 1 + static_cast<int>(uniform(28));
  const char* month = pick(kMonth);
  int year = 1990 + static_cast<int>(uniform(6));
  unsigned form = static_cast<unsigned>(uniform(100));
  if (form < 90) {  // 01-Jan-1994: the eleven characters the reader keeps
    append2(d, day);
    d += '-';
    d += month;
    d += '-';
    d += std::to_string(year);
  } else if (form < 95) {  // 21/09/94
    append2(d, day);
    d += '/';
    // The month number is a fresh draw; the month name drawn above goes unused in this form.
    append2(d, 1 + static_cast<int>(uniform(12)));
    d += '/';
    append2(d, year % 100);
  } else {  // Wednesday 21-Sep-1994
    // The weekday is drawn on its own and need not match the date.
    d = pick(kDay);
    d += ' ';
    append2(d, day);
    d += '-';
    d += month;
    d += '-';
    d += std::to_string(year);
  }
  return d;
}

std::string AnswerGenerator::address() {
  std::string a;
  if (chance(150)) {
    a += "Unit ";
    a += std::to_string(1 + uniform(40));
    a += '/';
  }
  // The inner draw picks the range: nine times in ten a number from 1 to 200, otherwise from 1 to
  // 2000.
  a += std::to_string(1 + uniform(chance(900) ? 200 : 2000));
  a += ' ';
  a += pick(kStreet);
  a += ' ';
  a += pick(kStreetKind);
  if (chance(60)) a += ", corner of " + std::string(pick(kStreet)) + " " + pick(kStreetKind);
  return a;
}

std::string AnswerGenerator::suburb() {
  std::string s = pick(kSuburb);
  if (chance(100)) s += " NSW " + std::to_string(2000 + uniform(800));
  return s;
}

// Three shapes: 60% "(0d) ddd dddd", 30% "ddd-dddd", 10% international with a remark behind, 32
// characters long. Each has at least seven digits. The short shape has only ten million values, so
// a list of a million users will hold repeated numbers.
std::string AnswerGenerator::phone() {
  std::string p;
  unsigned form = static_cast<unsigned>(uniform(100));
  if (form < 60) {
    p = "(0";
    digits(p, 1);
    p += ") ";
    digits(p, 3);
    p += ' ';
    digits(p, 4);
  } else if (form < 90) {
    digits(p, 3);
    p += '-';
    digits(p, 4);
  } else {
    p = "+61 ";
    digits(p, 1);
    p += ' ';
    digits(p, 4);
    p += ' ';
    digits(p, 4);
    p += " after 6pm please";
  }
  return p;
}

// No blank is added between the parts, because each non-empty extra starts with its own.
std::string AnswerGenerator::computer() { return std::string(pick(kCpu)) + pick(kCpuExtra); }

std::string AnswerGenerator::modem() {
  std::string m = pick(kModem);
  if (chance(50)) m += " external, hoping to upgrade to something faster soon";
  return m;
}

std::string AnswerGenerator::comms() { return pick(kComms); }

std::string AnswerGenerator::languages() {
  std::string l;
  // The loop below runs to n inclusive, so there is at least one language: 1 to 5 nine times in
  // ten, otherwise 1 to 18. The same one may come up twice.
  int n = static_cast<int>(uniform(chance(100) ? 18 : 5));
  for (int i = 0; i <= n; ++i) {
    if (i) l += ", ";
    l += pick(kLanguage);
  }
  return l;
}

std::string AnswerGenerator::boardName() {
  std::string b = pick(kBoardWord);
  b += ' ';
  b += pick(kBoardNoun);
  b += ' ';
  b += pick(kBoardKind);
  if (chance(40)) b += " - home of the finest shareware collection on the north shore, sysop welcomes all";
  return b;
}

std::string AnswerGenerator::hours() { return pick(kHours); }

std::string AnswerGenerator::speed(bool high) { return high ? pick(kHighSpeed) : pick(kLowSpeed); }

void AnswerGenerator::maybeEmpty(std::string& value) {
  if (chance(25)) value.clear();
}

void AnswerGenerator::maybeOverlong(std::string& value) {
  // Now and then a line longer than the 255 characters the reader keeps of it.
  if (chance(2)) {
    while (value.size() < 300) value += " and so on";
  }
}

// Appends without clearing, so a caller can collect many sets in one string.
void AnswerGenerator::next(std::string& out) {
  line(out, "<---New User--->", {});
  std::string name = personName();
  out += "*** ";
  out += name;
  out += " completed questionnaire on ";
  out += date();
  out += " ***\r\n";

  // 30% take the name up to its first blank: the whole of a one-word name, and nothing when the
  // name is empty or starts with a blank. The others join two board words without a blank, as in
  // "DarkCastle".
  std::string alias = chance(300) ? name.substr(0, name.find(' ')) : std::string(pick(kBoardWord)) + pick(kBoardNoun);
  maybeEmpty(alias);
  line(out, "Alias: ", alias);
  std::string v = address();
  maybeEmpty(v);
  line(out, "Address: ", v);
  v = suburb();
  maybeEmpty(v);
  line(out, "Suburb: ", v);
  v = phone();
  maybeEmpty(v);
  line(out, "Voice: ", v);
  v = computer();
  maybeEmpty(v);
  line(out, "Computer: ", v);
  v = modem();
  maybeEmpty(v);
  line(out, "Modem: ", v);
  v = comms();
  maybeEmpty(v);
  line(out, "Comms Program: ", v);
  v = languages();
  maybeEmpty(v);
  // Runs after maybeEmpty(), so a value just cleared can still be made overlong.
  maybeOverlong(v);
  line(out, "Languages: ", v);

  // Bands out of 100: 0-39 "None", 40-47 "none", 48-65 a plus on all five lines, 66-69 on the
  // first only, 70-99 no plus. The first two return early and draw nothing for a board.
  unsigned form = static_cast<unsigned>(uniform(100));
  if (form < 40) {
    line(out, "BBS: None", {});
    return;
  }
  if (form < 48) {
    line(out, "BBS: none", {});
    return;
  }
  // Five lines: marked on every line (what the export writes for a Kestro board), marked on the
  // first only (all the reader looks at), or plain.
  const char* mark = form < 70 ? "+" : "";
  // Its limit must not exceed the one for the first line's mark, or the later lines would be
  // marked without the first.
  const char* rest = form < 66 ? "+" : "";
  std::string bbs = boardName();
  maybeOverlong(bbs);
  out += mark;
  line(out, "BBS Name: ", bbs);
  out += rest;
  line(out, "BBS Hours: ", hours());
  out += rest;
  line(out, "BBS Min Speed: ", speed(false));
  out += rest;
  line(out, "BBS Max Speed: ", speed(true));
  out += rest;
  line(out, "BBS Phone: ", phone());
}

// An existing file is emptied on opening. With a count of 0 or less the loop never runs, and the
// result is an empty file and true.
bool writeAnswerFile(const std::string& path, std::uint64_t seed, long count) {
  // Binary mode, so that no C library translates the CR LF line ends.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  AnswerGenerator gen(seed);
  std::string chunk;
  chunk.reserve(1 << 20);
  bool ok = true;
  for (long i = 0; i < count && ok; ++i) {
    gen.next(chunk);
    // Writes out once less than 4096 bytes of the reserved 1 MiB are left, so a set shorter than
    // that fits without the buffer growing. The second test sends what remains after the last set.
    if (chunk.size() >= (1u << 20) - 4096 || i + 1 == count) {
      // A short write counts as failure and ends the loop through ok.
      ok = std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size();
      chunk.clear();
    }
  }
  // Taken before fclose(), which may overwrite the error left by a failed write.
  int e = errno;
  // Closing flushes what stdio still holds, so a full disk may show up only here.
  if (std::fclose(f) != 0) ok = false;
  // EIO stands in when no error number was set, so that a false result never comes with errno 0.
  if (!ok) errno = e ? e : EIO;
  return ok;
}

}  // namespace kova::bench
