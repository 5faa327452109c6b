// Users as CSV rows and JSON lines: quoting, escapes, code page 437 to UTF-8, users without a board,
// the bytes behind each length, and the vector paths against a byte-by-byte reading of the rules.
#include "csv_json/user_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/terminal/cp437.h"
#include "record_builder.h"

namespace kova {
namespace {

using testing::RecordBuilder;

TEST(UserText, HeaderNamesTheColumns) {
  EXPECT_EQ(csvHeader(),
            "index,completed,name,alias,address,suburb,phone,computer,modem,comms,languages,kestro,"
            "bbs_name,bbs_hours,bbs_min_speed,bbs_max_speed,bbs_phone\r\n");
}

TEST(UserText, AUserWithABoardAndOneWithout) {
  const usersrec board = RecordBuilder::sample("Ann Lee").index(7).date("03-Jan-1994").alias("annie").kestro(1);
  EXPECT_EQ(csvRow(board),
            "7,03-Jan-1994,Ann Lee,annie,Ann Lee's Address,Springfield,(555) 010-1234,68000 tower,14400 baud,"
            "SampleTerm,\"Pascal, C\",yes,Ann Lee BBS,24 hours,2400,14400,(555) 010-9876\r\n");
  EXPECT_EQ(jsonLine(board),
            "{\"index\":7,\"completed\":\"03-Jan-1994\",\"name\":\"Ann Lee\",\"alias\":\"annie\","
            "\"address\":\"Ann Lee's Address\",\"suburb\":\"Springfield\",\"phone\":\"(555) 010-1234\","
            "\"computer\":\"68000 tower\",\"modem\":\"14400 baud\",\"comms\":\"SampleTerm\","
            "\"languages\":\"Pascal, C\",\"kestro\":true,\"bbs\":{\"name\":\"Ann Lee BBS\",\"hours\":\"24 hours\","
            "\"min_speed\":\"2400\",\"max_speed\":\"14400\",\"phone\":\"(555) 010-9876\"}}\n");

  // "none" alone means no board: the five columns empty and bbs null, whatever the other four hold.
  const usersrec none = RecordBuilder().index(-3).name("Bo").bbs("none", "none", "x", "y", "z");
  EXPECT_EQ(csvRow(none), "-3,,Bo,,,,,,,,,no,,,,,\r\n");
  EXPECT_EQ(jsonLine(none),
            "{\"index\":-3,\"completed\":\"\",\"name\":\"Bo\",\"alias\":\"\",\"address\":\"\",\"suburb\":\"\","
            "\"phone\":\"\",\"computer\":\"\",\"modem\":\"\",\"comms\":\"\",\"languages\":\"\",\"kestro\":false,"
            "\"bbs\":null}\n");
  // Another case is another name; any flag byte but 0 is yes, as on the BBS screen.
  const usersrec other = RecordBuilder().index(32767).bbs("None", "", "", "", "").kestro(2);
  EXPECT_EQ(csvRow(other), "32767,,,,,,,,,,,yes,None,,,,\r\n");
  EXPECT_NE(jsonLine(other).find("\"kestro\":true,\"bbs\":{\"name\":\"None\",\"hours\":\"\""), std::string::npos);
}

// One value in a field as CSV and JSON write it.
struct ValueCase {
  std::string value, csv, json;
};

TEST(UserText, QuotingEscapesAndCharacters) {
  const ValueCase cases[] = {
      {"plain text", "plain text", "\"plain text\""},
      {"", "", "\"\""},
      {"a,b", "\"a,b\"", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\"", "\"say \\\"hi\\\"\""},
      {"\"", "\"\"\"\"", "\"\\\"\""},
      {"back\\slash", "back\\slash", "\"back\\\\slash\""},
      {"two\r\nlines", "\"two\r\nlines\"", "\"two\\r\\nlines\""},
      {"lf\nonly", "\"lf\nonly\"", "\"lf\\nonly\""},
      {"tab\there", "\"tab\there\"", "\"tab\\there\""},
      {std::string("nul\0", 4), std::string("\"nul\0\"", 6), "\"nul\\u0000\""},
      {"\x01\x1a\x1b\x1f", "\"\x01\x1a\x1b\x1f\"", "\"\\u0001\\u001a\\u001b\\u001f\""},
      {"\b\f", "\"\b\f\"", "\"\\b\\f\""},
      {"del\x7f", "\"del\x7f\"", "\"del\\u007f\""},
      // Code page 437 to UTF-8: é è, the umlauts, a box line, the no-break space of 255.
      {"\x82t\x8a", "\xc3\xa9t\xc3\xa8", "\"\xc3\xa9t\xc3\xa8\""},
      {"M\x81ller, \x8e", "\"M\xc3\xbcller, \xc3\x84\"", "\"M\xc3\xbcller, \xc3\x84\""},
      {"\xc4\xff", "\xe2\x94\x80\xc2\xa0", "\"\xe2\x94\x80\xc2\xa0\""},
      {"\"\x82\",", "\"\"\"\xc3\xa9\"\",\"", "\"\\\"\xc3\xa9\\\",\""},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.value));
    // In the first field of the row, in the widest one and in the record's very last bytes.
    const usersrec named = RecordBuilder().index(1).name(c.value);
    EXPECT_EQ(csvRow(named), "1,," + c.csv + ",,,,,,,,,no,,,,,\r\n");
    EXPECT_NE(jsonLine(named).find(",\"name\":" + c.json + ",\"alias\""), std::string::npos) << jsonLine(named);
    const usersrec languages = RecordBuilder().index(1).languages(c.value);
    EXPECT_EQ(csvRow(languages), "1,,,,,,,,,," + c.csv + ",no,,,,,\r\n");
    const usersrec last = RecordBuilder().index(1).bbs("B", "", "", "", c.value);
    EXPECT_EQ(csvRow(last), "1,,,,,,,,,,,no,B,,,," + c.csv + "\r\n");
    EXPECT_NE(jsonLine(last).find(",\"phone\":" + c.json + "}}\n"), std::string::npos) << jsonLine(last);
  }
}

TEST(UserText, OnlyTheBytesUpToEachLengthCount) {
  // Over noise: every byte behind each value is a pattern, the length bytes of unnamed fields too.
  usersrec u = RecordBuilder::overNoise(3).index(2).date("").name("Ann").alias("").address("1 Road").suburb("")
                   .phone("").computer("").modem("").comms("").languages("").bbs("none", "", "", "", "").kestro(0);
  EXPECT_EQ(csvRow(u), "2,,Ann,,1 Road,,,,,,,no,,,,,\r\n");
  // A length byte above the field's room reads as the whole field, and no further.
  u.Suburb.assign(std::string(25, 's'));
  u.Suburb.len = 200;
  u.bbs.name.assign("B");
  u.bbs.phone.assign(std::string(20, '9'));
  u.bbs.phone.len = 255;
  u.bbs.hours.len = u.bbs.min.len = u.bbs.max.len = 0;
  EXPECT_EQ(csvRow(u), "2,,Ann,,1 Road," + std::string(25, 's') + ",,,,,,no,B,,,," + std::string(20, '9') + "\r\n");
}

// The rules byte by byte, as plainly as they can be put, to hold the writers' vector paths to.
std::string utf8(std::uint8_t b) {
  if (b < 0x80) return std::string(1, static_cast<char>(b));
  const auto c = static_cast<std::uint32_t>(cp437ToUnicode(b));
  std::string s;
  if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
  } else {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  }
  s += static_cast<char>(0x80 | (c & 0x3F));
  return s;
}
template <std::size_t N>
std::string csvCell(const BStr<N>& f) {
  std::string s;
  bool quote = false;
  for (unsigned char c : f.view()) {
    quote |= c < 32 || c == 127 || c == ',' || c == '"';
    s += c == '"' ? std::string("\"\"") : utf8(c);
  }
  return quote ? "\"" + s + "\"" : s;
}
template <std::size_t N>
std::string jsonString(const BStr<N>& f) {
  std::string s = "\"";
  for (unsigned char c : f.view()) {
    if (c == '"' || c == '\\') {
      s += '\\';
      s += static_cast<char>(c);
    } else if (c < 32 || c == 127) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      const std::string shortForm = c == 8 ? "\\b" : c == 9 ? "\\t" : c == 10 ? "\\n" : c == 12 ? "\\f" : c == 13 ? "\\r" : "";
      s += shortForm.empty() ? std::string(b) : shortForm;
    } else {
      s += utf8(c);
    }
  }
  return s + "\"";
}

TEST(UserText, EveryByteInEveryFieldAsTheRulesSay) {
  std::mt19937 rng(545);
  for (int n = 0; n < 3000; ++n) {
    SCOPED_TRACE(n);
    usersrec u = RecordBuilder::overNoise(static_cast<std::uint8_t>(rng()));
    auto* raw = reinterpret_cast<std::uint8_t*>(&u);
    // Mostly printable text with now and then any byte at all; lengths from 0 to over the room.
    for (std::size_t i = 0; i < sizeof u; ++i) {
      const unsigned r = rng() % 100;
      raw[i] = static_cast<std::uint8_t>(r < 80 ? 'a' + rng() % 26 : r < 90 ? " ,\"\\"[rng() % 4] : rng() % 256);
    }
    auto len = [&](auto& f) { f.len = static_cast<std::uint8_t>(rng() % 8 == 0 ? rng() % 256 : rng() % (f.kCapacity + 1)); };
    len(u.qcomplete), len(u.Name), len(u.Alias), len(u.Address), len(u.Suburb), len(u.Phone), len(u.Computer);
    len(u.Modem), len(u.Comms), len(u.Languages), len(u.bbs.name), len(u.bbs.hours), len(u.bbs.min), len(u.bbs.max);
    len(u.bbs.phone);
    if (n % 5 == 0) u.bbs.name = "none";
    const bool board = u.bbs.name.view() != "none";
    const std::string yes = u.KestroBBS ? "yes" : "no";
    std::string csv = std::to_string(u.index.get()) + "," + csvCell(u.qcomplete) + "," + csvCell(u.Name) + "," +
                      csvCell(u.Alias) + "," + csvCell(u.Address) + "," + csvCell(u.Suburb) + "," + csvCell(u.Phone) +
                      "," + csvCell(u.Computer) + "," + csvCell(u.Modem) + "," + csvCell(u.Comms) + "," +
                      csvCell(u.Languages) + "," + yes;
    // Appended one by one: GCC 12 warns falsely (-Wrestrict) about "," + std::string&& at -O3.
    if (board) {
      auto add = [&csv](const auto& f) {
        csv += ',';
        csv += csvCell(f);
      };
      add(u.bbs.name), add(u.bbs.hours), add(u.bbs.min), add(u.bbs.max), add(u.bbs.phone);
    } else {
      csv += ",,,,,";
    }
    ASSERT_EQ(csvRow(u), csv + "\r\n");
    std::string json = "{\"index\":" + std::to_string(u.index.get()) + ",\"completed\":" + jsonString(u.qcomplete) +
                       ",\"name\":" + jsonString(u.Name) + ",\"alias\":" + jsonString(u.Alias) +
                       ",\"address\":" + jsonString(u.Address) + ",\"suburb\":" + jsonString(u.Suburb) +
                       ",\"phone\":" + jsonString(u.Phone) + ",\"computer\":" + jsonString(u.Computer) +
                       ",\"modem\":" + jsonString(u.Modem) + ",\"comms\":" + jsonString(u.Comms) +
                       ",\"languages\":" + jsonString(u.Languages) + ",\"kestro\":" + (u.KestroBBS ? "true" : "false");
    json += board ? ",\"bbs\":{\"name\":" + jsonString(u.bbs.name) + ",\"hours\":" + jsonString(u.bbs.hours) +
                        ",\"min_speed\":" + jsonString(u.bbs.min) + ",\"max_speed\":" + jsonString(u.bbs.max) +
                        ",\"phone\":" + jsonString(u.bbs.phone) + "}}\n"
                  : ",\"bbs\":null}\n";
    ASSERT_EQ(jsonLine(u), json);
    ASSERT_LE(json.size(), kMaxUserText);
  }
}

// The two styles, each alone and both at once; the plain style is the test above. On a terminal a
// value's line ends and tabs are shown; for a spreadsheet a value that would start a formula gets
// a ', and one that starts with ' gets another, so that one ' taken off gives the value back.
TEST(UserText, TheTerminalAndSpreadsheetStyles) {
  const CsvStyle terminal{true, false}, spreadsheet{false, true}, both{true, true};
  struct Case {
    std::string value;
    CsvStyle style;
    std::string csv;
  } cases[] = {
      {"two\r\nlines", terminal, "\"two^M^Jlines\""},
      {"tab\there", terminal, "\"tab^Ihere\""},
      {"lf\nonly, \"q\"", terminal, "\"lf^Jonly, \"\"q\"\"\""},
      {"\x01\x82", terminal, "\"\x01\xc3\xa9\""},  // other control bytes: the terminal output shows them
      {"=HYPERLINK(\"http://x\",\"click\")", spreadsheet, "\"'=HYPERLINK(\"\"http://x\"\",\"\"click\"\")\""},
      {"+cmd|' /C calc'!A0", spreadsheet, "'+cmd|' /C calc'!A0"},
      {"-2", spreadsheet, "'-2"},
      {"@SUM(A1)", spreadsheet, "'@SUM(A1)"},
      {"\tx", spreadsheet, "\"'\tx\""},
      {"\rx", spreadsheet, "\"'\rx\""},
      {"'quoted", spreadsheet, "''quoted"},
      {"a=b", spreadsheet, "a=b"},
      {"", spreadsheet, ""},
      {"\tx", both, "\"'^Ix\""},
      {"plain", both, "plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.value));
    const usersrec u = RecordBuilder().index(-5).name(c.value).kestro(1);
    EXPECT_EQ(csvRow(u, c.style), "-5,," + c.csv + ",,,,,,,,,yes,,,,,\r\n");
    const usersrec languages = RecordBuilder().index(1).languages(c.value);
    EXPECT_EQ(csvRow(languages, c.style), "1,,,,,,,,,," + c.csv + ",no,,,,,\r\n");
  }
  // The number and the flag stay as they are: only text values take the mark.
  const usersrec negative = RecordBuilder().index(-1).name("x");
  EXPECT_EQ(csvRow(negative, spreadsheet), "-1,,x,,,,,,,,,no,,,,,\r\n");
}

TEST(UserText, TheLongestUserFitsItsRoom) {
  // Every byte of every field a control character: six bytes of JSON each.
  usersrec u{};
  auto* raw = reinterpret_cast<std::uint8_t*>(&u);
  for (std::size_t i = 0; i < sizeof u; ++i) raw[i] = 1;
  u.qcomplete.len = 12, u.Name.len = u.Alias.len = u.Address.len = u.Computer.len = u.Modem.len = 40;
  u.Suburb.len = 25, u.Phone.len = 20, u.Comms.len = 30, u.Languages.len = u.bbs.name.len = 80;
  u.bbs.hours.len = 40, u.bbs.min.len = u.bbs.max.len = 10, u.bbs.phone.len = 20;
  u.index.set(-32768);
  EXPECT_LE(jsonLine(u).size() + 16, kMaxUserText);  // 16: what a vector store may write past the end
  EXPECT_LE(csvRow(u).size() + 16, kMaxUserText);
  for (std::size_t i = 0; i < sizeof u; ++i) raw[i] = '\r';  // two bytes each on a terminal
  u.qcomplete.len = 12, u.Name.len = u.Alias.len = u.Address.len = u.Computer.len = u.Modem.len = 40;
  u.Suburb.len = 25, u.Phone.len = 20, u.Comms.len = 30, u.Languages.len = u.bbs.name.len = 80;
  u.bbs.hours.len = 40, u.bbs.min.len = u.bbs.max.len = 10, u.bbs.phone.len = 20;
  EXPECT_LE(csvRow(u, CsvStyle{true, true}).size() + 16, kMaxUserText);
}

}  // namespace
}  // namespace kova
