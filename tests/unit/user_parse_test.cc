// /LOAD's reader: CSV and JSON Lines of /CSV's columns back into records, every fault named by
// its line and column.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "csv_json/user_parse.h"
#include "csv_json/user_text.h"
#include "record_builder.h"
#include "store/user_compare.h"
#include "store/user_fields.h"

namespace kova {
namespace {

using testing::RecordBuilder;

// These names fix the column order that kRow follows, and the 17 in the expected faults is their
// count. Many cases find a piece of this text and swap it, so a change here can break their search
// strings.
const std::string kHeader =
    "index,completed,name,alias,address,suburb,phone,computer,modem,comms,languages,kestro,bbs_name,bbs_hours,"
    "bbs_min_speed,bbs_max_speed,bbs_phone\r\n";
// The quotes around the languages keep their comma from starting a new column. The five commas
// after "yes" leave all five board columns empty, which the reader turns into "none" in the
// record. Cases that add or drop a column edit this run of commas at the end of the row.
const std::string kRow = "7,03-Jan-1994,Ann Lee,Annie,1 Sample Street,Testville,555-0101,386DX,14400,Term,\"C, Pascal\",yes,,,,,\r\n";

// Gives the same user as kRow in one JSON line, with null for the board. Only the first match of
// `replace` is swapped, and an empty `replace` leaves the line as it is. Text that does not occur
// makes std::string::replace throw, so a misspelt case fails instead of testing the unchanged
// line.
std::string jsonUser(const std::string& replace = "", const std::string& with = "") {
  std::string s =
      "{\"index\":7,\"completed\":\"03-Jan-1994\",\"name\":\"Ann Lee\",\"alias\":\"Annie\",\"address\":\"1 Sample "
      "Street\",\"suburb\":\"Testville\",\"phone\":\"555-0101\",\"computer\":\"386DX\",\"modem\":\"14400\",\"comms\":"
      "\"Term\",\"languages\":\"C, Pascal\",\"kestro\":true,\"bbs\":null}";
  if (!replace.empty()) s.replace(s.find(replace), replace.size(), with);
  return s + "\n";
}

// Works on its own copy, so the shared header and row stay intact. Only the first match changes:
// "7," in kRow hits the index at the very start of the row. As in jsonUser, text that is not found
// throws.
std::string replaced(std::string s, const std::string& what, const std::string& with) {
  s.replace(s.find(what), what.size(), with);
  return s;
}

TEST(ParseUsers, CsvAndJsonOfOneUserGiveTheSameRecord) {
  // The same user in four forms: CSV with CR LF, JSON, CSV behind a UTF-8 byte order mark, and CSV
  // with bare line feeds and two blank lines at the end. The call does not name the format, so the
  // reader has to tell it from the text, and the blank lines must not count as users.
  for (const std::string& text : {kHeader + kRow, jsonUser(), "\xEF\xBB\xBF" + kHeader + kRow,
                                  replaced(kHeader, "\r\n", "\n") + replaced(kRow, "\r\n", "\n") + "\n\n"}) {
    const ParsedUsers p = parseUsers(text);
    ASSERT_EQ(p.fault, "") << text;
    ASSERT_EQ(p.users.size(), 1u);
    const usersrec& u = p.users[0];
    EXPECT_EQ(u.index.get(), 7);
    EXPECT_EQ(u.qcomplete.view(), "03-Jan-1994");
    EXPECT_EQ(u.Name.view(), "Ann Lee");
    EXPECT_EQ(u.Languages.view(), "C, Pascal");
    EXPECT_EQ(u.KestroBBS, 1);
    EXPECT_EQ(u.bbs.name.view(), "none") << "no board, as the import stores it";
    EXPECT_EQ(u.bbs.phone.view(), "none");
    // The comparison covers the whole record, so a stray byte behind a short value would fail here
    // even though every view above reads correctly.
    const usersrec c = canonicalUser(u);
    EXPECT_EQ(std::memcmp(&c, &u, sizeof u), 0) << "the bytes behind every value are zero";
  }
}

TEST(ParseUsers, ColumnsInAnyOrderQuotesAndCodePage437) {
  // The exact reverse of kHeader's order, so a reader that went by position instead of by name
  // would put nearly every value in the wrong field.
  const std::string header = "bbs_phone,bbs_max_speed,bbs_min_speed,bbs_hours,bbs_name,kestro,languages,comms,modem,"
                             "computer,phone,suburb,address,alias,name,completed,index\n";
  // The six commas after the quoted languages leave five columns empty, comms to suburb, before
  // the address. In UTF-8 the address ends in U+00E9 and U+2591, which become the bytes 0x82 and
  // 0xB0, and the alias is U+263A, which becomes byte 1.
  const std::string row = "p,9600,2400,24h,\"The \"\"Best\"\" Board\",no,\"two\r\nlines\",,,,,,caf\xC3\xA9 \xE2\x96\x91,"
                          "\xE2\x98\xBA,\"a,b\",,-32768\n";
  // The row is given twice to show that the line end inside the quoted languages does not end the
  // row: two users must come out, not a broken third.
  const ParsedUsers p = parseUsers(header + row + row);
  ASSERT_EQ(p.fault, "");
  ASSERT_EQ(p.users.size(), 2u);
  const usersrec& u = p.users[0];
  EXPECT_EQ(u.index.get(), -32768);
  EXPECT_EQ(u.Name.view(), "a,b");
  EXPECT_EQ(u.Alias.view(), "\x01") << "the picture glyph of byte 1";
  EXPECT_EQ(u.Address.view(), "caf\x82 \xB0");
  EXPECT_EQ(u.Languages.view(), "two\r\nlines");
  EXPECT_EQ(u.KestroBBS, 0);
  EXPECT_EQ(u.bbs.name.view(), "The \"Best\" Board");
  EXPECT_EQ(u.bbs.phone.view(), "p");
  EXPECT_EQ(u.qcomplete.view(), "");
}

TEST(ParseUsers, EveryFaultNamesItsLineAndColumn) {
  struct Case {
    const char* what;
    std::string text, fault;
  };
  const std::string r = kRow;
  const Case cases[] = {
      {"empty", "", "line 1: no user (KOVA.DAT always keeps at least one)"},
      {"a header alone", kHeader, "line 1: no user (KOVA.DAT always keeps at least one)"},
      {"a column missing", replaced(kHeader, ",bbs_phone", "") + r, "line 1: no column bbs_phone"},
      {"an unknown column", replaced(kHeader, "alias", "nickname") + r, "line 1, column \"nickname\": no such column"},
      {"a column twice", replaced(kHeader, "alias", "name") + r, "line 1, column name: named twice"},
      {"too long", kHeader + r + replaced(r, "555-0101", std::string(30, '5')),
       "line 3, column phone: 30 characters, the field holds 20"},
      {"too long in characters, not bytes", kHeader + replaced(r, "Annie", std::string(41, 'x')),
       "line 2, column alias: 41 characters, the field holds 40"},
      {"no code page 437 byte", kHeader + replaced(r, "Annie", "\xE2\x82\xAC"),
       "line 2, column alias: the character U+20AC has no code page 437 byte"},
      {"not UTF-8", kHeader + replaced(r, "Annie", "\xFF"), "line 2, column alias: not UTF-8 (the byte 0xFF)"},
      {"an index too big", kHeader + replaced(r, "7,", "32768,"),
       "line 2, column index: \"32768\" is not a number from -32768 to 32767"},
      {"an index not a number", kHeader + replaced(r, "7,", "7a,"),
       "line 2, column index: \"7a\" is not a number from -32768 to 32767"},
      {"an empty index", kHeader + replaced(r, "7,", ","), "line 2, column index: \"\" is not a number from -32768 to 32767"},
      {"kestro", kHeader + replaced(r, ",yes,", ",maybe,"), "line 2, column kestro: \"maybe\" is neither yes nor no"},
      {"a column less", kHeader + replaced(r, ",,,,,\r\n", ",,,,\r\n"), "line 2: 16 columns, the header names 17"},
      {"a column more", kHeader + replaced(r, ",,,,,\r\n", ",,,,,,\r\n"),
       "line 2: more columns than the header names (17)"},
      {"a quote never closed", kHeader + replaced(r, ",,,,,\r\n", ",,,,,\"555\r\n"),
       "line 2, column bbs_phone: a quote that is never closed"},
      {"text after a quote", kHeader + replaced(r, "Annie", "\"Ann\"ie"), "line 2, column alias: text after the closing quote"},
      {"a quote inside", kHeader + replaced(r, "Annie", "An\"nie"),
       "line 2, column alias: a double quote in a value without quotes"},
      {"the line of a row after a quoted line end", kHeader + replaced(r, "Annie", "\"A\nB\"") + replaced(r, "7,", "x,"),
       "line 4, column index: \"x\" is not a number from -32768 to 32767"},
      {"JSON: too long", jsonUser("\"Ann Lee\"", "\"" + std::string(41, 'n') + "\""),
       "line 1, key name: 41 characters, the field holds 40"},
      {"JSON: a key missing", jsonUser(",\"alias\":\"Annie\"", ""), "line 1: no key alias"},
      {"JSON: no bbs", jsonUser(",\"bbs\":null", ""), "line 1: no key bbs"},
      {"JSON: a key twice", jsonUser("\"alias\":\"Annie\"", "\"alias\":\"Annie\",\"alias\":\"B\""),
       "line 1, key alias: given twice"},
      {"JSON: an unknown key", jsonUser("\"alias\"", "\"nick\""), "line 1, key \"nick\": no such key"},
      {"JSON: a board key outside bbs", jsonUser("\"alias\"", "\"bbs_name\""), "line 1, key \"bbs_name\": no such key"},
      {"JSON: kestro", jsonUser("true", "\"yes\""), "line 1, key kestro: true or false expected"},
      {"JSON: an index as a string", jsonUser("\"index\":7", "\"index\":\"7\""),
       "line 1, key index: \"\" is not a number from -32768 to 32767"},
      {"JSON: a fraction", jsonUser("\"index\":7", "\"index\":7.5"), "line 1: a comma or a closing brace expected at \".5,\"comple\""},
      {"JSON: a board key missing", jsonUser("null", "{\"name\":\"B\",\"hours\":\"\",\"min_speed\":\"\",\"max_speed\":\"\"}"),
       "line 1, key bbs: no key phone"},
      {"JSON: a lone surrogate", jsonUser("Annie", "\\ud800"), "line 1: a lone surrogate in a \\u escape"},
      {"JSON: an astral character", jsonUser("Annie", "\\ud83d\\ude00"),
       "line 1, key alias: the character U+01F600 has no code page 437 byte"},
      {"JSON: the second line", jsonUser() + "{\"index\":1}\n", "line 2: no key completed"},
      {"JSON: text after the object", replaced(jsonUser(), "}\n", "} x\n"), "line 1: text after the object"},
  };
  for (const Case& c : cases) {
    const ParsedUsers p = parseUsers(c.text);
    EXPECT_EQ(p.fault, c.fault) << c.what;
    // A fault gives no users at all, even when a good row or object came before it, as in the
    // cases that fail on a later line.
    EXPECT_TRUE(p.users.empty()) << c.what;
  }
}

TEST(ParseUsers, JsonEscapesAndABoard) {
  const ParsedUsers p = parseUsers(jsonUser("\"Annie\"", "\"q\\\"b\\\\s\\/\\b\\f\\n\\r\\t\\u0000\\u00e9\"") +
                                   jsonUser("null", "{\"name\":\"B\",\"hours\":\"h\",\"min_speed\":\"1\",\"max_speed\":\"2\","
                                                    "\"phone\":\"\"}"));
  ASSERT_EQ(p.fault, "");
  ASSERT_EQ(p.users.size(), 2u);
  // The length 13 is needed because the text holds a zero byte, at which a plain C string would
  // end. U+00E9 arrives as the single byte 0x82.
  EXPECT_EQ(p.users[0].Alias.view(), std::string("q\"b\\s/\b\f\n\r\t\0\x82", 13));
  EXPECT_EQ(p.users[1].bbs.name.view(), "B");
  EXPECT_EQ(p.users[1].bbs.phone.view(), "") << "one empty field of five is a board's empty field";
}

TEST(ParseUsers, ASpreadsheetsQuoteComesOffOnlyUnderTheSetting) {
  // The alias starts with one quote and the name with two. Both are set in the same row, so the
  // two calls below differ only in the setting.
  const std::string text = kHeader + replaced(replaced(kRow, "Annie", "'=1+2"), "Ann Lee", "''quoted");
  const ParsedUsers plain = parseUsers(text), sheet = parseUsers(text, ParseOptions{.spreadsheet = true});
  ASSERT_EQ(plain.fault, "");
  ASSERT_EQ(sheet.fault, "");
  EXPECT_EQ(plain.users[0].Alias.view(), "'=1+2");
  EXPECT_EQ(sheet.users[0].Alias.view(), "=1+2");
  EXPECT_EQ(sheet.users[0].Name.view(), "'quoted") << "one quote, not every one";
  EXPECT_EQ(sheet.users[0].index.get(), 7);
}

TEST(ParseUsers, DatesThatDoNotReadAsDatesAreLoadedAndCounted) {
  const ParsedUsers p = parseUsers(kHeader + kRow + replaced(kRow, "03-Jan-1994", "1994-01-03") +
                                   replaced(kRow, "03-Jan-1994", "3/1/94") + replaced(kRow, "03-Jan-1994", ""));
  ASSERT_EQ(p.fault, "");
  ASSERT_EQ(p.users.size(), 4u);
  EXPECT_EQ(p.users[1].qcomplete.view(), "1994-01-03");
  EXPECT_EQ(p.oddDates, 2) << "an empty date is no date rewritten";
  EXPECT_EQ(p.firstOddDate, "1994-01-03");
  EXPECT_EQ(p.firstOddDateLine, 3);
}

// Users of every byte /CSV and /JSON can write, out and back in: the same users field for field.
TEST(ParseUsers, RandomUsersComeBackFromCsvAndJson) {
  // The fixed seed gives the same users on every run, so a failure can be repeated.
  std::mt19937 rng(29);
  std::vector<usersrec> users;
  for (int k = 0; k < 300; ++k) {
    usersrec u = RecordBuilder::overNoise(static_cast<std::uint8_t>(k));
    // The cast to long comes before the subtraction because rng() is unsigned and would wrap below
    // zero. The result spans -32768 to 32767, the full range the reader accepts.
    u.index.set(static_cast<long>(rng() % 65536) - 32768);
    u.KestroBBS = static_cast<std::uint8_t>(rng() % 2);
    for (const UserField& f : kUserFields) {
      if (!f.isText()) continue;
      // The + 1 lets the length run from 0 up to the full capacity, so empty and completely filled
      // fields both occur. The bytes may be quotes, commas, line ends or zeros, which the writers
      // must escape and the reader restore.
      std::string v(rng() % (f.capacity + 1), ' ');
      for (char& c : v) c = static_cast<char>(rng() % 256);
      setFieldText(u, f, v);
    }
    // Every fifth user, 60 of the 300, has "none" in all the board fields, a state random bytes
    // would practically never produce.
    if (k % 5 == 0) {
      for (const UserField& f : kBoardFields) setFieldText(u, f, "none");
    }
    users.push_back(u);
  }
  // Only the CSV starts with a header; each JSON line carries its own keys.
  std::string csv = csvHeader(), json;
  for (const usersrec& u : users) {
    csv += csvRow(u);
    json += jsonLine(u);
  }
  for (const std::string* text : {&csv, &json}) {
    const ParsedUsers p = parseUsers(*text);
    ASSERT_EQ(p.fault, "");
    ASSERT_EQ(p.users.size(), users.size());
    // This count ignores order, so the loop below also compares the users place by place. It
    // compares keys, not raw bytes, because the bytes behind the values need not survive the trip.
    EXPECT_EQ(usersNotIn(p.users, users), 0);
    for (std::size_t i = 0; i < users.size(); ++i) EXPECT_EQ(userKey(p.users[i]), userKey(users[i])) << i;
  }
}

TEST(UserCompare, EqualUsersMatchOnceEachInAnyOrder) {
  const usersrec a = RecordBuilder::overNoise(1).name("Ann").date("x"), b = RecordBuilder().name("Bo");
  usersrec a2 = a;
  // XOR with 0xFF changes the byte whatever it held, so the two records are sure to differ in
  // memory.
  a2.Name.chars[20] ^= 0xFF;  // behind the name's three characters
  usersrec a3 = a;
  a3.KestroBBS = 1;
  EXPECT_EQ(userKey(a), userKey(a2)) << "the bytes behind the values do not count";
  EXPECT_EQ(usersNotIn(std::vector<usersrec>{a, b}, std::vector<usersrec>{b, a}), 0);
  // The first a uses up the only a on the other side, so the second finds no partner and the count
  // is 1. A plain membership check would give 0.
  EXPECT_EQ(usersNotIn(std::vector<usersrec>{a, a}, std::vector<usersrec>{a, b}), 1) << "each user counts once";
  EXPECT_EQ(usersNotIn(std::vector<usersrec>{a3}, std::vector<usersrec>{a}), 1);
}

}  // namespace
}  // namespace kova
