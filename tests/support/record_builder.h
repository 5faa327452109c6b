// User records for tests and fuzz inputs, built field by field: what a test does not name is zero,
// or a noise pattern for code that must go by the length bytes alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "store/user_record.h"

namespace kova::testing {

class RecordBuilder {
 public:
  RecordBuilder() = default;

  // Every byte a pattern (seed, seed + 7, seed + 14, ...) before any field is set: the bytes
  // behind each value, and the length bytes of the fields left unnamed, are then noise.
  static RecordBuilder overNoise(std::uint8_t seed) {
    RecordBuilder b;
    auto* p = reinterpret_cast<std::uint8_t*>(&b.u_);
    for (std::size_t i = 0; i < sizeof b.u_; ++i) p[i] = static_cast<std::uint8_t>(seed + i * 7);
    return b;
  }

  // A caller who answered every question with something plausible, the board named after them.
  static RecordBuilder sample(std::string_view name) {
    const std::string n(name);
    return RecordBuilder()
        .date("21-09-94")
        .name(n)
        .address(n + "'s Address")
        .suburb("Springfield")
        .phone("(555) 010-1234")
        .computer("68000 tower")
        .modem("14400 baud")
        .comms("SampleTerm")
        .languages("Pascal, C")
        .bbs(n + " BBS", "24 hours", "2400", "14400", "(555) 010-9876");
  }

  RecordBuilder& index(long i) { return u_.index.set(i), *this; }
  RecordBuilder& date(std::string_view s) { return u_.qcomplete.assign(s), *this; }
  RecordBuilder& name(std::string_view s) { return u_.Name.assign(s), *this; }
  RecordBuilder& alias(std::string_view s) { return u_.Alias.assign(s), *this; }
  RecordBuilder& address(std::string_view s) { return u_.Address.assign(s), *this; }
  RecordBuilder& suburb(std::string_view s) { return u_.Suburb.assign(s), *this; }
  RecordBuilder& phone(std::string_view s) { return u_.Phone.assign(s), *this; }
  RecordBuilder& computer(std::string_view s) { return u_.Computer.assign(s), *this; }
  RecordBuilder& modem(std::string_view s) { return u_.Modem.assign(s), *this; }
  RecordBuilder& comms(std::string_view s) { return u_.Comms.assign(s), *this; }
  RecordBuilder& languages(std::string_view s) { return u_.Languages.assign(s), *this; }
  RecordBuilder& kestro(std::uint8_t flag) { return u_.KestroBBS = flag, *this; }
  RecordBuilder& bbsName(std::string_view s) { return u_.bbs.name.assign(s), *this; }
  // The five BBS details at once.
  RecordBuilder& bbs(std::string_view name, std::string_view hours, std::string_view min, std::string_view max,
                     std::string_view phone) {
    u_.bbs.name.assign(name);
    u_.bbs.hours.assign(hours);
    u_.bbs.min.assign(min);
    u_.bbs.max.assign(max);
    u_.bbs.phone.assign(phone);
    return *this;
  }

  usersrec build() const { return u_; }
  operator usersrec() const { return u_; }  // NOLINT: a builder stands where a record goes

 private:
  usersrec u_{};
};

// KOVA.DAT with one user per name, numbered from 1, every other byte zero.
inline std::string namedUserFile(std::initializer_list<std::string_view> names) {
  std::string dat;
  long k = 0;
  for (std::string_view name : names) {
    const usersrec u = RecordBuilder().index(++k).name(name);
    dat.append(reinterpret_cast<const char*>(&u), sizeof u);
  }
  return dat;
}

// KOVA.DAT with two users as no writer of ours leaves them: length bytes above their fields (the
// name 255 over its 40 characters, the suburb 26 over 25, the board's phone 200 over 20) and the
// flag bytes 2 and 255.
inline std::string oddUserFile() {
  std::string dat;
  for (std::uint8_t flag : {std::uint8_t{2}, std::uint8_t{255}}) {
    usersrec u = RecordBuilder()
                     .index(flag)
                     .date("03-Jan-1994")
                     .name(std::string(40, 'N'))
                     .suburb(std::string(25, 'S'))
                     .address("1 Sample Street")
                     .bbs("Odd Board", "", "2400", "9600", std::string(20, 'P'))
                     .kestro(flag);
    u.Name.len = 255;
    u.Suburb.len = 26;
    u.bbs.phone.len = 200;
    dat.append(reinterpret_cast<const char*>(&u), sizeof u);
  }
  return dat;
}

}  // namespace kova::testing
