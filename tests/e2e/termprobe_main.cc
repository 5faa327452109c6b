// Test-only program: drives the real terminal back end through the console and the video unit, so
// the end-to-end tests can look at glyphs, colours, cursor shapes and decoded keys on a real pty.
//
//   kova_termprobe xy          coloured XYstring runs, all 256 glyphs, a Z in the last cell;
//                              keys: b s h (cursor big, small, hidden), c (change one cell), q (quit)
//   kova_termprobe keys FILE   shows and appends to FILE the DOS bytes of every key until a plain q
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "platform/terminal/console.h"
#include "platform/terminal/curses_terminal.h"
#include "platform/errors.h"
#include "platform/signals.h"
#include "video/video.h"

namespace {

using kova::Console;
using kova::Str255;
using kova::Video;

void xyMode(Console& crt, Video& video) {
  crt.beginFullScreen();
  crt.ClrScr();
  video.XYstring(10, 5, Str255("\xB0\xC4\xFA\xFE white on cyan"), 15, 3);
  video.XYstring(10, 7, Str255("yellow on magenta"), 14, 5);
  video.XYstring(10, 9, Str255("red on blue"), 4, 1);
  // Every code once, from row 12 on: 0-79, 80-159, 160-239, 240-255.
  kova::ScreenChars all[256];
  for (int i = 0; i < 256; ++i) all[i] = {static_cast<std::uint8_t>(i), 0x07};
  video.ShowScreen(all, 11 * 80, 256);
  video.XYstring(80, 25, Str255("Z"), 10, 0);  // the last cell, which may not scroll the screen
  crt.GotoXY(20, 10);
  video.CursorBig();
  int changes = 0;
  for (;;) {
    int k = crt.ReadKey();
    if (k == 'q') break;
    if (k == 'b') video.CursorBig();
    if (k == 's') video.CursorSmall();
    if (k == 'h') video.CursorOff();
    if (k == 'c') video.XYstring(1, 20, Str255(std::string(1, static_cast<char>('A' + changes++ % 26))), 7, 0);
  }
  crt.endFullScreen();
  video.CursorSmall();
  crt.WriteLn("termprobe done");
}

void keysMode(Console& crt, const char* path) {
  FILE* log = std::fopen(path, "w");
  if (!log) throw kova::RunError(5, path);
  crt.beginFullScreen();
  crt.ClrScr();
  std::string recent;
  long count = 0;
  bool scanNext = false;  // the byte after a 0 is a scan code, never the sentinel
  for (;;) {
    crt.GotoXY(1, 1);
    crt.Write(std::string("count=") + std::to_string(count) + "; last:" + recent);
    crt.ClrEol();
    int k = crt.ReadKey();
    ++count;
    std::fprintf(log, "%d\n", k);
    std::fflush(log);
    recent += ' ';
    recent += std::to_string(k);
    if (recent.size() > 60) recent.erase(0, recent.size() - 60);
    if (!scanNext && k == 'q') break;
    scanNext = !scanNext && k == 0;
  }
  std::fclose(log);
  crt.endFullScreen();
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  kova::installTerminationHandlers();
  kova::installJobControlHandlers();
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode != "xy" && !(mode == "keys" && argc > 2)) {
    std::fprintf(stderr, "usage: kova_termprobe xy | keys FILE\n");
    return 2;
  }
  kova::TextScreen screen;
  Console::Options options;
  options.outIsTerminal = ::isatty(STDOUT_FILENO) == 1;
  options.interactive = true;
  Console crt(screen, [] { return kova::makeCursesTerminal(); }, options);
  Video video(crt, kova::queryVideoMode(crt));
  try {
    if (mode == "xy") {
      xyMode(crt, video);
    } else {
      keysMode(crt, argv[2]);
    }
  } catch (const kova::RunError& e) {
    crt.restore();
    std::fprintf(stderr, "%s\n", e.report().c_str());
    return e.code();
  } catch (const kova::ProgramExit& e) {
    crt.restore();
    std::fprintf(stderr, "%s\n", e.line().c_str());
    return e.code();
  } catch (const kova::Interrupted& e) {
    crt.restore();
    return 128 + e.signal();
  }
  crt.restore();
  return 0;
}
