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

// The few things the program asks of the system besides files and the terminal: today's date and
// a pseudo-random number. Tests replace them.
class SystemServices {
 public:
  virtual ~SystemServices() = default;
  virtual DosDate GetDate();
  // A pseudo-random integer from 0 to n-1. Never seeded: every run draws the same sequence.
  virtual int Random(int n);
  // The running user's home directory: $HOME, else the user's entry in the password database;
  // empty when neither gives one.
  virtual std::string homeDirectory();

 private:
  std::uint32_t seed_ = 0;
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
};

}  // namespace kova
