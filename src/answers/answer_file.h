// The questionnaire answer text NEWUSER2.1: the line rules of the reader and the answer set the writer writes.
#pragma once

#include <string>
#include <string_view>

#include "platform/bstring.h"
#include "store/user_fields.h"

namespace kova {

class TextReader;
class TextWriter;

// The line that opens every answer set.
inline constexpr std::string_view newrecord = "<---New User--->";

// The three line rules, read in place: each returns a view into the line, so that an import of
// many answer sets copies no line, and the caller cuts it to the width of the field it stores it in.
//
// The value of a labelled line: everything after the first colon and the one character behind it
// (the writer's blank). A line without a colon loses only its first character. The label itself is
// never looked at: the reader knows each line by its position.
std::string_view getinfo(const Str255& info);

// The name in a header line ("*** " name " completed questionnaire on " date " ***"): the text
// after the first four characters up to the last " completed questionnaire on ", so that a name
// holding " on " or "completed" comes back whole. A header without that text (written by hand,
// say "*** Bob completed on 12/12/93 ***") is cut just before the blank in front of the first
// "completed".
std::string_view getname(const Str255& name);

// The date in a header line as the 12-character field keeps it: what follows the last
// " completed questionnaire on ", else the first " on " (or the line less its first three
// characters when there is neither), without the characters at positions 12 to 16, cut to 12. So
// an 11-character date followed by " ***" comes back as it was written. The date joins two pieces
// of the line, so it is put together in `buf`.
std::string_view grabdate(const Str255& date, char (&buf)[12]);

// How the BBS block that starts with `first` is laid out.
enum class BbsForm {
  Kestro,  // five lines, the first marked with "+": a Kestro board
  NoBbs,   // one line whose value is "None" (the questionnaire) or "none" (our own export), unless
           // its label is "BBS Name"
  Plain,   // five lines, a board of another kind; a first line "BBS Name: ..." always
};
BbsForm bbsform(const Str255& first);

// Reads the BBS block into u.KestroBBS and u.bbs. `info` holds the block's first line; for a
// five-line block the next four lines are read from `in`, and `info` is left holding the last line
// read. Every field is assigned; the bytes behind each new value stay as the buffer had them.
void readbbsblock(TextReader& in, Str255& info, usersrec& u);

// Writes one record as an answer set: separator, header, the eight labelled lines and the BBS
// block ("BBS: none" for a bbs.name of exactly "none", else five lines, with "+" for a Kestro
// board). Every value goes out whole, as stored, but for a carriage return, line feed or Ctrl-Z in
// it (from a KOVA.DAT written by another program): such a byte would end the line or the text for
// the reader and put every later user out of step, so it goes out as a blank. Returns the names
// of the fields where that happened, as "Address, Suburb", or "" (nearly always).
std::string writeanswerset(TextWriter& out, const usersrec& u);

}  // namespace kova
