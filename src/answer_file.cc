// The answer-file line rules and the answer set as the export writes it.
#include "answer_file.h"

#include "platform/files.h"

namespace kova {

Str255 getinfo(Str255 info) {
  // No colon gives x = 0, and the same delete then drops just the first character.
  std::size_t x = info.find(':');
  info.erase(1, x + 1);
  return info;
}

Str255 getname(Str255 name) {
  name.erase(1, 4);
  std::size_t x = name.find("completed");
  if (x >= 2) name.truncate(x - 2);  // also drops the blank in front of the word
  return name;
}

Str255 grabdate(Str255 date) {
  // Without " on " (x = 0) the same delete drops the first three characters.
  std::size_t x = date.find(" on ");
  date.erase(1, x + 3);
  date.erase(12, 5);  // nothing happens when fewer than 12 characters are left
  return date;
}

BbsForm bbsform(const Str255& first) {
  if (!first.empty() && first.at(1) == '+') return BbsForm::Kestro;
  // The questionnaire writes "None"; the export writes "none" and must read back the same way.
  Str255 v = getinfo(first);
  if (v == "None" || v == "none") return BbsForm::NoBbs;
  return BbsForm::Plain;
}

void readbbsblock(TextReader& in, Str255& info, usersrec& u) {
  BbsForm form = bbsform(info);
  if (form == BbsForm::NoBbs) {
    u.KestroBBS = 0;
    u.bbs.name = "none";
    u.bbs.hours = "none";
    u.bbs.min = "none";
    u.bbs.max = "none";
    u.bbs.phone = "none";
    return;
  }
  u.KestroBBS = form == BbsForm::Kestro ? 1 : 0;
  u.bbs.name = getinfo(info);
  in.readLine(info);
  u.bbs.hours = getinfo(info);
  in.readLine(info);
  u.bbs.min = getinfo(info);
  in.readLine(info);
  u.bbs.max = getinfo(info);
  in.readLine(info);
  u.bbs.phone = getinfo(info);
}

namespace {

void line(TextWriter& out, std::string_view label, std::string_view value) {
  out.write(label);
  out.write(value);
  out.write("\r\n");
}

}  // namespace

void writeanswerset(TextWriter& out, const usersrec& u) {
  line(out, newrecord, {});
  out.write("*** ");
  out.write(u.Name.view());
  out.write(" completed questionnaire on ");
  out.write(u.qcomplete.view());
  out.write(" ***\r\n");
  line(out, "Alias: ", u.Alias);
  line(out, "Address: ", u.Address);
  line(out, "Suburb: ", u.Suburb);
  line(out, "Voice: ", u.Phone);
  line(out, "Computer: ", u.Computer);
  line(out, "Modem: ", u.Modem);
  line(out, "Comms Program: ", u.Comms);
  line(out, "Languages: ", u.Languages);
  if (u.bbs.name == "none") {
    line(out, "BBS: none", {});
    return;
  }
  // Every line of a Kestro board's block carries the mark, though the reader looks at the first.
  std::string_view mark = u.KestroBBS ? "+" : "";
  out.write(mark);
  line(out, "BBS Name: ", u.bbs.name);
  out.write(mark);
  line(out, "BBS Hours: ", u.bbs.hours);
  out.write(mark);
  line(out, "BBS Min Speed: ", u.bbs.min);
  out.write(mark);
  line(out, "BBS Max Speed: ", u.bbs.max);
  out.write(mark);
  line(out, "BBS Phone: ", u.bbs.phone);
}

}  // namespace kova
