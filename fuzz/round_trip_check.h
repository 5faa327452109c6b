// The round trip's property, for the fuzz target and the replay of its corpus: users such as the
// editor can make, built from the fuzz input, exported with /CONVERT and imported again with
// /MAINT, come back field for field but for the differences the README names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/answer_export.h"
#include "fuzz_app.h"
#include "import/answer_import.h"
#include "memory_file_system.h"
#include "record_builder.h"
#include "store/user_record.h"

namespace kova::fuzz {

// Reads the fuzz input byte by byte; past its end every byte is 0.
class InputBytes {
 public:
  explicit InputBytes(std::string_view in) : in_(in) {}
  std::uint8_t next() { return at_ < in_.size() ? static_cast<std::uint8_t>(in_[at_++]) : 0; }
  bool done() const { return at_ >= in_.size(); }

 private:
  std::string_view in_;
  std::size_t at_ = 0;
};

// Pieces of the answer file's own text, which a value may hold too: an input byte below 16 puts
// one of them into a value, so that the fuzzer meets them at once instead of by chance.
inline constexpr std::string_view kAnswerTextPieces[16] = {
    " on ", "completed", " completed questionnaire on ", "None", "none", ":", ": ", "+",
    "BBS: ", "BBS Name: ", "<---New User--->", "*** ", " ***", "BBS", " ", "\xb0"};

// A value of up to `limit` characters, each from 32 to 255, as typing in the line editor gives.
inline std::string fuzzValue(InputBytes& in, std::size_t limit) {
  const std::size_t len = in.next() % (limit + 1);
  std::string v;
  while (v.size() < len) {
    const std::uint8_t b = in.next();
    if (b < 16) {
      v += kAnswerTextPieces[b];
    } else {
      v += static_cast<char>(32 + (b - 16) % 224);
    }
  }
  v.resize(len);
  return v;
}

// One user the editor can make: any text in any field up to its width, the Kestro flag off or
// on, a board of any name or none (typed as "none", which keeps the other four fields, or cleared,
// which empties them), and a date as an import left it or as a user added by hand gets it. The
// bytes behind each value are noise, as the editor leaves them; they are never read back.
inline usersrec fuzzUser(InputBytes& in) {
  const std::uint8_t how = in.next();
  testing::RecordBuilder b = testing::RecordBuilder::overNoise(in.next());
  b.index(static_cast<long>(in.next()) * 256 + in.next());
  if (how & 1) {
    b.date("24-Dec-2026");  // added by hand: always 11 characters
  } else {
    b.date(fuzzValue(in, 12));
  }
  usersrec u = b;
  u.Name.assign(fuzzValue(in, u.Name.kCapacity));
  u.Alias.assign(fuzzValue(in, u.Alias.kCapacity));
  u.Address.assign(fuzzValue(in, u.Address.kCapacity));
  u.Suburb.assign(fuzzValue(in, u.Suburb.kCapacity));
  u.Phone.assign(fuzzValue(in, u.Phone.kCapacity));
  u.Computer.assign(fuzzValue(in, u.Computer.kCapacity));
  u.Modem.assign(fuzzValue(in, u.Modem.kCapacity));
  u.Comms.assign(fuzzValue(in, u.Comms.kCapacity));
  u.Languages.assign(fuzzValue(in, u.Languages.kCapacity));
  u.KestroBBS = (how >> 1) & 1;
  u.bbs.name.assign(fuzzValue(in, u.bbs.name.kCapacity));
  u.bbs.hours.assign(fuzzValue(in, u.bbs.hours.kCapacity));
  u.bbs.min.assign(fuzzValue(in, u.bbs.min.kCapacity));
  u.bbs.max.assign(fuzzValue(in, u.bbs.max.kCapacity));
  u.bbs.phone.assign(fuzzValue(in, u.bbs.phone.kCapacity));
  switch ((how >> 2) & 3) {
    case 0:  // "none" typed over the name: the other four stay as they were
      u.bbs.name.assign("none");
      break;
    case 1:  // the board cleared on the BBS screen
      u.bbs.name.assign("none");
      u.bbs.hours.len = u.bbs.min.len = u.bbs.max.len = u.bbs.phone.len = 0;
      break;
    default:  // a board, whatever its name
      break;
  }
  return u;
}

// Every field of a user as text, named, the number and the flag included.
inline std::vector<std::pair<const char*, std::string>> namedFields(const usersrec& u) {
  return {{"index", std::to_string(u.index.get())},
          {"qcomplete", u.qcomplete.str()},
          {"Name", u.Name.str()},
          {"Alias", u.Alias.str()},
          {"Address", u.Address.str()},
          {"Suburb", u.Suburb.str()},
          {"Phone", u.Phone.str()},
          {"Computer", u.Computer.str()},
          {"Modem", u.Modem.str()},
          {"Comms", u.Comms.str()},
          {"Languages", u.Languages.str()},
          {"KestroBBS", std::to_string(u.KestroBBS)},
          {"bbs.name", u.bbs.name.str()},
          {"bbs.hours", u.bbs.hours.str()},
          {"bbs.min", u.bbs.min.str()},
          {"bbs.max", u.bbs.max.str()},
          {"bbs.phone", u.bbs.phone.str()}};
}

// What the import gives back for user k (from 0) of the export: the user itself, but for the
// differences the README names. The users are numbered afresh; a date comes back as the first 11
// characters of the date and the header's " ***"; a user without a board comes back with "none"
// in all five board fields and the flag off. (Line ends and Ctrl-Z in values, the fourth, never
// occur here: the editor cannot type them.)
inline usersrec expectedBack(usersrec u, std::size_t k) {
  u.index.set(static_cast<long>(k + 1));
  std::string date = u.qcomplete.str();
  date += " ***";
  u.qcomplete.assign(std::string_view(date).substr(0, 11));
  if (u.bbs.name.view() == "none") {
    u.KestroBBS = 0;
    u.bbs.hours.assign("none");
    u.bbs.min.assign("none");
    u.bbs.max.assign("none");
    u.bbs.phone.assign("none");
  }
  return u;
}

// Makes printable what a fault report quotes of a value.
inline std::string printable(const std::string& v) {
  std::string s = "\"";
  for (unsigned char c : v) {
    if (c >= 32 && c < 127 && c != '\\' && c != '"') {
      s += static_cast<char>(c);
    } else {
      static const char* hex = "0123456789abcdef";
      s += "\\x";
      s += hex[c >> 4];
      s += hex[c & 15];
    }
  }
  return s + "\"";
}

// Up to eight users from the input, exported and imported on an in-memory file system: each comes
// back as expectedBack says, and the closing lines count them all.
inline std::string checkRoundTrip(std::string_view input) {
  InputBytes in(input);
  std::vector<usersrec> users;
  const std::size_t n = 1 + in.next() % 8;
  while (users.size() < n) users.push_back(fuzzUser(in));

  MemoryFileSystem fs;
  fs.addFile("KOVA.DAT", std::string(reinterpret_cast<const char*>(users.data()), users.size() * sizeof(usersrec)));
  fs.addFile("NEWUSER2.1", "");  // the export keeps the old answers and needs some
  FuzzApp a;
  App app{*a.crt, *a.video, a.kbd, a.users, a.sys, fs};
  try {
    converttotext(app);
    readfromanswerfile(app);
  } catch (const std::exception& e) {
    return std::string("the round trip stopped: ") + e.what();
  }
  const std::string saved = std::to_string(n) + " users saved to NEWUSER2.1\n";
  const std::string processed = "\n" + std::to_string(n) + " users processed\n";
  if (a.out.find(saved) == std::string::npos) return "no closing line \"" + saved + "\"";
  if (a.out.size() < processed.size() || a.out.compare(a.out.size() - processed.size(), processed.size(), processed) != 0)
    return "the import did not end with \"" + processed + "\"";

  const std::string dat = fs.contents("KOVA.DAT");
  if (dat.size() != n * sizeof(usersrec))
    return std::to_string(dat.size() / sizeof(usersrec)) + " users came back of " + std::to_string(n);
  for (std::size_t k = 0; k < n; ++k) {
    usersrec back;
    std::memcpy(&back, dat.data() + k * sizeof(usersrec), sizeof back);
    const auto want = namedFields(expectedBack(users[k], k));
    const auto got = namedFields(back);
    for (std::size_t f = 0; f < want.size(); ++f) {
      if (want[f].second != got[f].second)
        return "user " + std::to_string(k + 1) + " " + want[f].first + ": wrote " + printable(namedFields(users[k])[f].second) +
               ", want " + printable(want[f].second) + ", got " + printable(got[f].second);
    }
  }
  return "";
}

}  // namespace kova::fuzz
