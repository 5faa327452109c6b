// The program's state, handed by reference to every mode and screen.
#pragma once

#include <cstdint>
#include <string>

#include "line_edit/keyboard.h"
#include "platform/files/file_system.h"
#include "platform/terminal/console.h"
#include "store/user_store.h"
#include "video/video.h"

namespace kova {

// The date as the platform gives it: month 1..12, day 1..31, dayOfWeek 0 (Sunday) .. 6.
struct DosDate {
  int year = 1994, month = 1, day = 1, dayOfWeek = 6;
};

// The time of day as the platform gives it, 24-hour.
struct DosTime {
  int hour = 0, minute = 0;
};

// The status line on row 25 of the editor's screens as the screens set it; the frame paints it
// from here (editor/frame.h), and a screen that needs to know what it says asks here, never the
// cells.
struct StatusLine {
  enum class Kind : std::uint8_t {
    Blank,     // nothing written since the screen was cleared
    Message,   // what an action did: also the line left on standard output at the end
    Prompt,    // a passing remark or a prompt (the random messages, "Press ESC to return")
    Question,  // a Y/N question
  } kind = Kind::Blank;
  std::string text;
  std::uint8_t blankAttr = 0;  // Blank: the colours the screen was cleared in
  // A progress line written over the start of it since (a sort's, which leaves no message after
  // it), in the colours it was written in; empty for none.
  std::string progress;
  std::uint8_t progressAttr = 0;
  // How many messages and progress lines were written so far: an action that changed it said
  // something there.
  std::uint64_t said = 0;
};

// The few things the program asks of the system besides files and the terminal: today's date and
// time and a pseudo-random number. Tests replace them.
class SystemServices {
 public:
  virtual ~SystemServices() = default;
  virtual DosDate GetDate();
  virtual DosTime GetTime();
  // A pseudo-random integer from 0 to n-1. Never seeded: every run draws the same sequence.
  virtual int Random(int n);
  // The running user's home directory: $HOME, else the user's entry in the password database;
  // empty when neither gives one.
  virtual std::string homeDirectory();

 private:
  std::uint32_t seed_ = 0;
};

// What the editor's strip says after the place in the list for a while: what the last save or
// sort did. A save's note holds while the list matches the file; a sort's while nothing else
// changed and the same user is current.
struct StripNote {
  enum class Kind { None, Saved, Sorted } kind = Kind::None;
  std::string text;              // "saved at 14:05", "sorted by surname"
  std::uint64_t changes = 0;     // Sorted: the store's changeSerial() after the sort
  const void* current = nullptr;  // Sorted: the user current after the sort
};

struct App {
  Console& crt;
  Video& video;
  Keyboard& kbd;
  UserStore& users;
  SystemServices& sys;
  // Every file the modes open goes through here; tests put an in-memory one in its place.
  FileSystem& fs = systemFileSystem();
  // The exit status of a run that ends normally: 0, or what a mode set (/CHECK: 1 for a finding).
  int exitStatus = 0;
  // Where a run's remarks for standard error go (a mistyped switch); tests put a pipe there.
  int errFd = 2;
  // Where the users go as data (/CSV, /JSON), written through `fs`.
  int outFd = 1;
  // Where /LOAD reads its users from; tests put a pipe there.
  int inFd = 0;
  StripNote stripNote = {};
  StatusLine status = {};
};

}  // namespace kova
