// The whole program state around a terminal of the caller's choice: console, video unit,
// keyboard, user store and system services, wired the way main() wires them, with standard
// output captured in a string. The unit tests and the fuzz targets build on it; it needs no test
// framework.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "app/app.h"
#include "line_edit/keyboard.h"
#include "platform/terminal/console.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/text_screen.h"
#include "store/user_record.h"
#include "video/video.h"

namespace kova::harness {

struct ProgramOptions {
  bool interactive = true;          // the editor may run
  int videoMode = 3;                // what the video unit is told at start-up
  int progressIntervalMs = 0;       // 0: every progress rewrite reaches the output
  int refreshIntervalMs = 1 << 30;  // the screen reaches the terminal only when a key is read
  LineCharset charset = LineCharset::Utf8;  // of the lines on standard output and error
};

// `Term` is the terminal the console gets when it first asks for one (built from `termArgs`),
// `Services` the date and random draws.
template <class Term, class Services>
struct Program {
  TextScreen screen;
  std::string out;        // what went to standard output
  Term* term = nullptr;   // owned by the console once it has asked for it
  std::unique_ptr<Console> crt;
  std::unique_ptr<Video> video;
  Keyboard kbd;
  UserStore users;
  Services sys;
  std::unique_ptr<App> app;

  template <class... TermArgs>
  explicit Program(const ProgramOptions& options, TermArgs&&... termArgs) {
    Console::Options o;
    o.capture = &out;
    o.interactive = options.interactive;
    o.progressIntervalMs = options.progressIntervalMs;
    o.refreshIntervalMs = options.refreshIntervalMs;
    o.charset = options.charset;
    auto made = std::make_unique<Term>(std::forward<TermArgs>(termArgs)...);
    term = made.get();
    // The factory is copied around by the console: the terminal waits in a shared holder.
    auto holder = std::make_shared<std::unique_ptr<Term>>(std::move(made));
    crt = std::make_unique<Console>(screen, [holder]() -> std::unique_ptr<Terminal> { return std::move(*holder); }, o);
    video = std::make_unique<Video>(*crt, options.videoMode);
    app = std::make_unique<App>(App{*crt, *video, kbd, users, sys});
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
};

}  // namespace kova::harness
