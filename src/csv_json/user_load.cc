// /LOAD. The text is read whole and parsed before anything is touched; KOVA.DAT is then replaced
// as the import replaces it (a temporary file renamed into place, the old one kept as KOVA.BAK).
// The merge note is left alone: the users loaded came from KOVA.DAT by way of a spreadsheet, not
// from NEWUSER2.1.
#include "csv_json/user_load.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/console_util.h"
#include "csv_json/user_parse.h"
#include "platform/errors.h"
#include "platform/files/files.h"
#include "platform/signals.h"
#include "platform/terminal/line_text.h"
#include "store/user_compare.h"
#include "store/user_file.h"

namespace kova {

namespace {

// An absent KOVA.DAT gives an empty list and not an error, so a first load can go ahead. The
// division rounds down, which leaves a cut-off last record out of the comparison.
std::vector<usersrec> usersBefore(FileSystem& fs) {
  FileInfo info;
  if (fs.lstat(resolveName(fs, "KOVA.DAT"), info) == ENOENT) return {};
  RecordReader in(fs, "KOVA.DAT");
  std::vector<usersrec> users(static_cast<std::size_t>(in.size() / kRecordSize));
  if (!users.empty()) in.read(users.data(), users.size() * kRecordSize);
  in.close();
  return users;
}

// The value must be exactly "spreadsheet", in lower case; unset or anything else leaves the option
// off.
bool spreadsheetSetting() {
  const char* v = std::getenv("KOVA_CSV");
  return v != nullptr && std::strcmp(v, "spreadsheet") == 0;
}

}  // namespace

void loadusers(App& app) {
  Console& crt = app.crt;
  // A terminal is refused at once: the read below runs to the end of the input, so the run would
  // sit waiting for typed text.
  if (::isatty(app.inFd) == 1) {
    throw ProgramExit(1, "kova /LOAD reads the users from standard input: kova /LOAD < users.csv",
                      ProgramExit::Stream::Err);
  }
  const std::string text = readToEnd(app.fs, app.inFd, "standard input");
  checkInterrupted();
  ParsedUsers parsed = parseUsers(text, ParseOptions{.spreadsheet = spreadsheetSetting()});
  // Thrown before the writer below exists, so a faulty text ends the run with the file as it was.
  if (!parsed.fault.empty()) throw ProgramExit(1, "kova /LOAD: " + parsed.fault + "; KOVA.DAT is unchanged", ProgramExit::Stream::Err);
  // An odd date is no fault: the load goes on, and one line on the error output gives the count
  // and the first case.
  if (parsed.oddDates > 0) {
    writeTextLine(app.crt.fileSystem(), app.errFd,
                  std::to_string(parsed.oddDates) + (parsed.oddDates == 1 ? " completed value does" : " completed values do") +
                      " not read as dd-Mmm-yyyy and " + (parsed.oddDates == 1 ? "is" : "are") +
                      " loaded as written, the first on line " + std::to_string(parsed.firstOddDateLine) + ": \"" +
                      parsed.firstOddDate + "\"",
                  crt.lineCharset());
  }

  // Read before the commit below, after which this name holds the new users.
  const std::vector<usersrec> before = usersBefore(app.fs);
  const long differ = usersNotIn(parsed.users, before);
  checkInterrupted();

  ReplacingWriter usersdata(app.fs, "kova.dat",
                            ReplaceOptions()
                                .keepingBackupAs(std::string(kUserFileBackup))
                                .cancelledBySignal()
                                .sayingWhenNoBackup([&crt](const std::string& line) { crt.WriteLn(line); }));
  // The records go out as they lie in memory, so usersrec must take up exactly kRecordSize bytes.
  // parseUsers reports a fault when it has no user, so at least one is written.
  usersdata.write(parsed.users.data(), parsed.users.size() * kRecordSize);
  usersdata.commit();

  const auto n = static_cast<long>(parsed.users.size());
  crt.WriteLn(std::to_string(n) + (n == 1 ? " user" : " users") + " loaded, " + std::to_string(differ) +
              (differ == 1 ? " differs" : " differ") + " from the KOVA.DAT before");
  if (usersdata.oldHadOtherLinks()) crt.WriteLn("KOVA.DAT had other links; they keep the old contents");
  // Comes last, so the summary is out even when a signal arrived too late to stop the replacement.
  reportLateSignal(crt, "KOVA.DAT was replaced");
}

}  // namespace kova
