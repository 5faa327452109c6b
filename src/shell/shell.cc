#include "shell/shell.h"

#include <unistd.h>

#include <new>

#include "export/answer_export.h"
#include "import/answer_import.h"
#include "app/console_util.h"
#include "editor/record_screen.h"
#include "platform/errors.h"
#include "store/mode_lock.h"
#include "platform/signals.h"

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

void processcommandline(App& app, const std::vector<std::string>& params) {
  const std::size_t count = params.size();
  for (std::size_t I = 0; I < count; ++I) {
    Str255 Param(params[I]);
    if (Param.length() < 2 || (Param.at(1) != '/' && Param.at(1) != '-')) {
      commandhelp(app.crt);
      continue;
    }
    Param.erase(1, 1);
    UpStr(Param);
    std::string_view word = Param.view();
    // Each mode runs under its lock on the user file: a run that cannot have it ends there.
    if (word == "MAINT" || word == "M") {
      ModeLock lock(app.fs, "/MAINT", true);
      readfromanswerfile(app);
    } else if (word == "EDIT" || word == "E") {
      ModeLock lock(app.fs, "/EDIT", true);
      displayrecord(app);
    } else if (word == "CONVERT" || word == "C") {
      ModeLock lock(app.fs, "/CONVERT", false);
      converttotext(app);
    } else if (word == "HELP" || word == "H" || word == "?") {
      commandhelp(app.crt);
    }
  }
  if (count == 0) commandhelp(app.crt);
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
  app.crt.WriteLn("Kestro User Editor " KOVA_VERSION_TEXT);
  app.crt.WriteLn("Written by the Kestro User Editor developers");
  app.crt.WriteLn("");
  app.users.setImported(0);
  app.video.CursorOff();
  processcommandline(app, params);
  app.video.CursorSmall();
  return 0;
}

int runGuarded(App& app, const std::vector<std::string>& params, int errFd) {
  return runReporting(app, [&app, &params] { return runProgram(app, params); }, errFd);
}

int runReporting(App& app, const std::function<int()>& body, int errFd) {
  // Every line for standard error goes out as the lines on standard output do: the character
  // set of the terminal, and nothing from a file that a terminal would take as a command.
  auto toErr = [errFd, &app](const std::string& line) { writeTextLine(errFd, line, app.crt.lineCharset()); };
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
    if (e.stream() == ProgramExit::Stream::Out) {
      try {
        app.crt.WriteLn(e.line());
        if (!e.cause().empty()) app.crt.WriteLn(e.cause());
      } catch (...) {
      }
    } else {
      toErr(e.line());
      if (!e.cause().empty()) toErr(e.cause());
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
