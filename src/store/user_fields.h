// The fields of the user record, once: where each stands in the 545 bytes, how many characters it
// holds, and how every part of the program names and treats it. The import and export of answer
// sets, /CSV and /JSON, /CHECK, the editor's screens, its search and the list all read this table
// instead of writing the layout again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "store/user_record.h"

namespace kova {

// The fields in record order, which is also the order of the CSV columns.
enum class UserFieldId : std::uint8_t {
  Index,
  Completed,
  Name,
  Alias,
  Address,
  Suburb,
  Phone,
  Computer,
  Modem,
  Comms,
  Languages,
  Kestro,
  BbsName,
  BbsHours,
  BbsMin,
  BbsMax,
  BbsPhone,
};

struct UserField {
  enum class Kind : std::uint8_t {
    Number,  // the 16-bit index
    Text,    // a length byte and `capacity` characters
    Flag,    // one byte, 0 false and anything else true
  };
  UserFieldId id;
  Kind kind;
  std::size_t at;            // offset in the record (of the length byte, for a text)
  std::size_t capacity;      // characters a text keeps; 0 for the number and the flag
  std::string_view screen;   // how the editor's screens and status lines name it; "" if none shows it
  std::string_view answer;   // its label in NEWUSER2.1 ("Voice" is the phone), and how /CONVERT's
                             // notes and /CHECK's findings name it; "" for the index and the flag
  std::string_view column;   // the CSV column; inside the JSON "bbs" object the key lacks "bbs_"
  bool board;                // part of the caller's own board: written only when he has one
  bool searched;             // Alt-S on the record screen looks in it

  constexpr bool isText() const { return kind == Kind::Text; }
  // The key of the field's JSON member: the column, without "bbs_" inside the "bbs" object.
  constexpr std::string_view jsonKey() const { return board ? column.substr(4) : column; }
  constexpr std::size_t end() const { return at + (kind == Kind::Number ? 2 : kind == Kind::Flag ? 1 : capacity + 1); }
};

namespace user_fields_detail {

template <std::size_t N>
constexpr std::size_t capacityOf(const BStr<N>&) {
  return N;
}
constexpr std::size_t kBbs = offsetof(usersrec, bbs);

}  // namespace user_fields_detail

// Offsets and capacities come from usersrec itself, so the two cannot disagree; the asserts below
// hold the table to the file's layout.
#define KOVA_TEXT_FIELD(id, member, at, screen, answer, column, board, searched)                          \
  UserField {                                                                                               \
    UserFieldId::id, UserField::Kind::Text, at, user_fields_detail::capacityOf(usersrec{}.member), screen, \
        answer, column, board, searched                                                                     \
  }
inline constexpr std::array<UserField, 17> kUserFields = {{
    {UserFieldId::Index, UserField::Kind::Number, offsetof(usersrec, index), 0, "", "", "index", false, false},
    KOVA_TEXT_FIELD(Completed, qcomplete, offsetof(usersrec, qcomplete), "", "Date", "completed", false, false),
    KOVA_TEXT_FIELD(Name, Name, offsetof(usersrec, Name), "User", "Name", "name", false, true),
    KOVA_TEXT_FIELD(Alias, Alias, offsetof(usersrec, Alias), "", "Alias", "alias", false, false),
    KOVA_TEXT_FIELD(Address, Address, offsetof(usersrec, Address), "Address", "Address", "address", false, true),
    KOVA_TEXT_FIELD(Suburb, Suburb, offsetof(usersrec, Suburb), "Suburb", "Suburb", "suburb", false, true),
    KOVA_TEXT_FIELD(Phone, Phone, offsetof(usersrec, Phone), "Phone", "Voice", "phone", false, true),
    KOVA_TEXT_FIELD(Computer, Computer, offsetof(usersrec, Computer), "Computer", "Computer", "computer", false, true),
    KOVA_TEXT_FIELD(Modem, Modem, offsetof(usersrec, Modem), "Modem", "Modem", "modem", false, true),
    KOVA_TEXT_FIELD(Comms, Comms, offsetof(usersrec, Comms), "Comms Program", "Comms Program", "comms", false, true),
    KOVA_TEXT_FIELD(Languages, Languages, offsetof(usersrec, Languages), "Languages", "Languages", "languages", false,
                    true),
    {UserFieldId::Kestro, UserField::Kind::Flag, offsetof(usersrec, KestroBBS), 0, "Kestro flag", "", "kestro", false,
     false},
    KOVA_TEXT_FIELD(BbsName, bbs.name, user_fields_detail::kBbs + offsetof(bbsrec, name), "BBS Name", "BBS Name",
                    "bbs_name", true, false),
    KOVA_TEXT_FIELD(BbsHours, bbs.hours, user_fields_detail::kBbs + offsetof(bbsrec, hours), "Hours", "BBS Hours",
                    "bbs_hours", true, false),
    KOVA_TEXT_FIELD(BbsMin, bbs.min, user_fields_detail::kBbs + offsetof(bbsrec, min), "Min Baud", "BBS Min Speed",
                    "bbs_min_speed", true, false),
    KOVA_TEXT_FIELD(BbsMax, bbs.max, user_fields_detail::kBbs + offsetof(bbsrec, max), "Max Baud", "BBS Max Speed",
                    "bbs_max_speed", true, false),
    KOVA_TEXT_FIELD(BbsPhone, bbs.phone, user_fields_detail::kBbs + offsetof(bbsrec, phone), "BBS Phone", "BBS Phone",
                    "bbs_phone", true, false),
}};
#undef KOVA_TEXT_FIELD

constexpr const UserField& userField(UserFieldId id) { return kUserFields[static_cast<std::size_t>(id)]; }

// The table is in record order and every field follows the one before it with no byte between:
// with the capacities of usersrec that puts each field where KOVA.DAT has it (Name at 15, the
// flag at 379, the board's phone at 524) and ends the record at exactly 545 bytes.
constexpr bool userFieldsTileTheRecord() {
  std::size_t next = 0;
  for (std::size_t k = 0; k < kUserFields.size(); ++k) {
    const UserField& f = kUserFields[k];
    if (static_cast<std::size_t>(f.id) != k || f.at != next) return false;
    if (f.isText() != (f.capacity > 0)) return false;
    next = f.end();
  }
  return next == kRecordSize;
}
static_assert(userFieldsTileTheRecord());
static_assert(userField(UserFieldId::Name).at == 15 && userField(UserFieldId::Kestro).at == 379 &&
              userField(UserFieldId::BbsPhone).at == 524);

// The parts of an answer set, as spans of the table: the header line holds the date and the name
// (unlabelled), eight labelled lines follow, then the BBS block of the caller's board.
inline constexpr std::span<const UserField> kAnswerLineFields{kUserFields.data() + 3, 8};
inline constexpr std::span<const UserField> kBoardFields{kUserFields.data() + 12, 5};
static_assert(kAnswerLineFields.front().id == UserFieldId::Alias && kAnswerLineFields.back().id == UserFieldId::Languages);
static_assert(kBoardFields.front().id == UserFieldId::BbsName && kBoardFields.back().id == UserFieldId::BbsPhone);

// The field whose CSV column (or, with `inBbs`, JSON key inside the "bbs" object) is `name`,
// exactly; null for any other name.
constexpr const UserField* userFieldByColumn(std::string_view name, bool inBbs = false) {
  for (const UserField& f : kUserFields) {
    if (inBbs ? (f.board && f.jsonKey() == name) : f.column == name) return &f;
  }
  return nullptr;
}

// A text field of a record read and written in place, by its table entry.
inline std::string_view fieldText(const usersrec& u, const UserField& f) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&u) + f.at;
  return std::string_view(reinterpret_cast<const char*>(p + 1), p[0] > f.capacity ? f.capacity : p[0]);
}
// Keeps the first `capacity` characters of `s`; the bytes behind the new value stay as they were.
inline void setFieldText(usersrec& u, const UserField& f, std::string_view s) {
  auto* p = reinterpret_cast<std::uint8_t*>(&u) + f.at;
  const std::size_t n = s.size() < f.capacity ? s.size() : f.capacity;
  if (n) std::memcpy(p + 1, s.data(), n);
  p[0] = static_cast<std::uint8_t>(n);
}

}  // namespace kova
