#include "shell/shell.h"

#include <unistd.h>

#include <new>

#include "check/file_check.h"
#include "convert/answer_export.h"
#include "import/answer_import.h"
#include "import/answer_merge.h"
#include "app/console_util.h"
#include "editor/record_screen.h"
#include "platform/errors.h"
#include "platform/files/mode_lock.h"
#include "platform/signals.h"
#include "csv_json/user_load.h"
#include "csv_json/user_report.h"

namespace kova {

void commandhelp(Console& crt) {
  crt.WriteLn("KOVA <options>");
  crt.WriteLn("");
  crt.WriteLn(" all options must be preceeded by a '-' or a '/'");
  crt.WriteLn("");
  crt.WriteLn("   /MAINT    - Miscellaneous Internal Maintenance Tasks");
  crt.WriteLn("   /EDIT     - Edit/View User Records");
  crt.WriteLn("   /CONVERT  - Convert KOVA.DAT (binary) to NEWUSER2.1 (text)");
  crt.WriteLn("   /HELP, /? - This Screen");
  crt.WriteLn("");
}

std::vector<std::string> splitParameters(int argc, const char* const* argv) {
  std::vector<std::string> params;
  for (int i = 1; i < argc; ++i) {
    std::string cur;
    for (const char* p = argv[i]; *p; ++p) {
      auto c = static_cast<unsigned char>(*p);
      if (c <= 32) {
        if (!cur.empty()) params.push_back(std::move(cur));
        cur.clear();
      } else {
        cur.push_back(static_cast<char>(c));
      }
    }
    if (!cur.empty()) params.push_back(std::move(cur));
  }
  return params;
}

namespace {

// Every switch of the command line, in the order its words are compared. `lock` is the mode's hold
// on the user file: exclusive for a mode that replaces KOVA.DAT or NEWUSER2.1, shared for one that
// only reads (Look), none for the usage text. A mode with `data` writes data to standard output, which then carries
// nothing else.
struct Switch {
  std::string_view word, abbreviation;
  // Look: shared, and the lock file is neither made nor removed (a mode that changes nothing).
  enum class Lock { None, Look, Exclusive } lock;
  bool data;
  void (*run)(App& app);
};

constexpr Switch kSwitches[] = {
    {"MAINT", "M", Switch::Lock::Exclusive, false, [](App& app) { readfromanswerfile(app); }},
    {"EDIT", "E", Switch::Lock::Exclusive, false, [](App& app) { displayrecord(app); }},
    {"CONVERT", "C", Switch::Lock::Exclusive, false, [](App& app) { converttotext(app); }},
    {"HELP", "H", Switch::Lock::None, false, [](App& app) { commandhelp(app.crt); }},
    {"?", "", Switch::Lock::None, false, [](App& app) { commandhelp(app.crt); }},
    {"CSV", "", Switch::Lock::Look, true, [](App& app) { writeusers(app, UserTextFormat::Csv); }},
    {"JSON", "", Switch::Lock::Look, true, [](App& app) { writeusers(app, UserTextFormat::Json); }},
    {"CHECK", "", Switch::Lock::Look, false, [](App& app) { checkfiles(app); }},
    {"MERGE", "", Switch::Lock::Exclusive, false, [](App& app) { mergeanswers(app); }},
    {"LOAD", "", Switch::Lock::Exclusive, false, [](App& app) { loadusers(app); }},
};

// The switch a parameter names, or null: too short, without the "/" or "-", or a word of none.
const Switch* switchOf(const std::string& param) {
  Str255 word(param);
  if (word.length() < 2 || (word.at(0) != '/' && word.at(0) != '-')) return nullptr;
  word.erase(1, 1);
  UpStr(word);
  for (const Switch& sw : kSwitches) {
    if (word.view() == sw.word || (!sw.abbreviation.empty() && word.view() == sw.abbreviation)) return &sw;
  }
  return nullptr;
}

}  // namespace

void processcommandline(App& app, const std::vector<std::string>& params) {
  const std::size_t count = params.size();
  for (std::size_t I = 0; I < count; ++I) {
    Str255 Param(params[I]);
    if (Param.length() < 2 || (Param.at(0) != '/' && Param.at(0) != '-')) {
      commandhelp(app.crt);
      continue;
    }
    const Switch* sw = switchOf(params[I]);
    if (!sw) {
      // A word that names no switch does nothing, as ever, and standard output stays silent; a
      // mistyped switch run from cron is said where its mail will show it.
      writeTextLine(app.crt.fileSystem(), app.errFd, "kova: " + params[I] + " is not a switch (see kova /HELP)", app.crt.lineCharset());
      continue;
    }
    // Each mode runs under its lock on the user file: a run that cannot have it ends there.
    if (sw->lock == Switch::Lock::None) {
      sw->run(app);
    } else {
      std::string mode = "/";  // appended: GCC 12 warns falsely (-Wrestrict) about "/" + std::string&& at -O3
      mode += sw->word;
      ModeLock lock(app.fs, mode, sw->lock == Switch::Lock::Exclusive, sw->lock == Switch::Lock::Look);
      const std::string kept = lock.clearLeftovers();
      if (!kept.empty()) writeTextLine(app.crt.fileSystem(), app.errFd, kept, app.crt.lineCharset());
      sw->run(app);
    }
  }
  if (count == 0) commandhelp(app.crt);
}

bool givesDataOnStandardOutput(const std::vector<std::string>& params) {
  for (const std::string& p : params) {
    if (const Switch* sw = switchOf(p); sw && sw->data) return true;
  }
  return false;
}

int runProgram(App& app, const std::vector<std::string>& params) {
  // The usual conventions of command-line tools, beside the DOS switches: alone on the command
  // line, --help gives the usage text and --version the first banner line.
  if (params.size() == 1 && params[0] == "--help") {
    commandhelp(app.crt);
    return 0;
  }
  if (params.size() == 1 && params[0] == "--version") {
    app.crt.WriteLn("Kestro User Editor " KOVA_VERSION_TEXT);
    return 0;
  }
  // Users as data on standard output: no banner, and every line of the run on standard error.
  if (givesDataOnStandardOutput(params)) {
    app.crt.giveStandardOutputToData();
  } else {
    app.crt.WriteLn("Kestro User Editor " KOVA_VERSION_TEXT);
    app.crt.WriteLn("Written by the Kestro User Editor developers");
    app.crt.WriteLn("");
  }
  app.users.setImported(0);
  app.video.CursorOff();
  processcommandline(app, params);
  app.video.CursorSmall();
  return app.exitStatus;
}

int runGuarded(App& app, const std::vector<std::string>& params, int errFd) {
  app.errFd = errFd;
  return runReporting(app, [&app, &params] { return runProgram(app, params); }, errFd);
}

int runReporting(App& app, const std::function<int()>& body, int errFd) {
  // Every line for standard error goes out as the lines on standard output do: the character
  // set of the terminal, and nothing from a file that a terminal would take as a command.
  auto toErr = [errFd, &app](const std::string& line) { writeTextLine(app.crt.fileSystem(), errFd, line, app.crt.lineCharset()); };
  auto reportToErr = [&toErr](const RunError& e) {
    for (const std::string& line : e.reportLines()) toErr(line);
  };
  // After a hang-up the terminal is gone and every write to it fails: what can no longer be
  // restored or said is let go, so that the exit code still tells what happened.
  auto restore = [&app] {
    try {
      app.crt.restore();
    } catch (...) {
    }
  };
  // A report starts on a line of its own, not behind a progress line that the pass left open.
  auto endProgressLine = [&app] {
    try {
      if (!app.crt.fullScreen() && app.crt.WhereX() > 1) app.crt.WriteLn();
    } catch (...) {
    }
  };
  int code = 0;
  try {
    code = body();
    // A signal that came after the last place that looks for one still ends the run as a signal.
    checkInterrupted();
  } catch (const ProgramExit& e) {
    restore();
    endProgressLine();
    if (e.line().empty()) {
      // ended on purpose with nothing to say (the reader of the data went away)
    } else if (e.stream() == ProgramExit::Stream::Out) {
      try {
        app.crt.WriteLn(e.line());
        if (!e.cause().empty()) app.crt.WriteLn(e.cause());
        for (const std::string& l : e.advice()) app.crt.WriteLn(l);
      } catch (...) {
      }
    } else {
      toErr(e.line());
      if (!e.cause().empty()) toErr(e.cause());
      for (const std::string& l : e.advice()) toErr(l);
    }
    code = e.code();
  } catch (const RunError& e) {
    restore();
    if (int sig = pendingSignal()) {
      // A write or an open cut short by a termination signal: the signal ends the run, not the
      // failure it caused.
      code = 128 + sig;
    } else {
      endProgressLine();
      reportToErr(e);
      code = e.code();
    }
  } catch (const Interrupted& e) {
    restore();
    for (const std::string& note : e.notes()) toErr(note);  // a failed write (the line is gone) is let go
    code = 128 + e.signal();
  } catch (const std::bad_alloc&) {
    restore();
    reportToErr(RunError(203, ""));
    code = 203;
  }
  restore();
  return code & 0xFF;
}

}  // namespace kova
