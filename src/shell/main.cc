// kova: keeps a bulletin board's new-user answers as records and edits them full screen.
#include <unistd.h>

#include <clocale>
#include <csignal>

#include "app/app.h"
#include "platform/files/file_system.h"
#include "platform/terminal/console.h"
#include "platform/terminal/curses_terminal.h"
#include "platform/signals.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  kova::openClosedStandardDescriptors();
  // A full disk or a file-size limit must come back as a write error, not kill the process.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  std::setlocale(LC_ALL, "");
  kova::installTerminationHandlers();
  kova::installJobControlHandlers();

  kova::TextScreen screen;
  kova::Console::Options options;
  options.outIsTerminal = ::isatty(STDOUT_FILENO) == 1;
  options.interactive = options.outIsTerminal && ::isatty(STDIN_FILENO) == 1;
  options.charset = kova::lineCharsetOfLocale();
  kova::Console crt(screen, [] { return kova::makeCursesTerminal(); }, options);
  kova::Video video(crt, kova::queryVideoMode(crt));
  kova::Keyboard kbd;
  kova::UserStore users;
  kova::SystemServices sys;
  kova::App app{crt, video, kbd, users, sys};
  return kova::runGuarded(app, kova::splitParameters(argc, argv));
}
