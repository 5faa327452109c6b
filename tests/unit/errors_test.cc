// Run-time stop reports and the DOS numbers of the system's errors.
#include "platform/errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace kova {
namespace {

TEST(RunError, ReportNamesTheFileAndPutsAHintOnALineOfItsOwn) {
  EXPECT_EQ(RunError(101, "KOVA.DAT").report(), "Runtime error 101: disk write error (KOVA.DAT)");
  // With an empty file name the parentheses go too, so the report ends right after the error text.
  EXPECT_EQ(RunError(203, "").report(), "Runtime error 203: memory exhausted");
  // The third argument follows a newline, after the file name; without it the report stays on one
  // line.
  EXPECT_EQ(RunError(5, "NEWUSER2.OLD", "NEWUSER2.OLD already exists - move it away first").report(),
            "Runtime error 5: access denied (NEWUSER2.OLD)\nNEWUSER2.OLD already exists - move it away first");
}

TEST(DosError, MapsTheSystemsNumbers) {
  struct Case {
    int err;
    // Decides the number for EIO: 101 when writing, 100 when reading.
    bool writing;
    // Several errors share a number: EACCES, EPERM, EISDIR and EROFS all give 5.
    int want;
  } cases[] = {{ENOENT, false, 2}, {ENOTDIR, false, 3}, {EACCES, true, 5},   {EPERM, true, 5},
               {EISDIR, false, 5}, {ENOSPC, true, 101}, {EFBIG, true, 101},  {EIO, true, 101},
               {EIO, false, 100},  {ENOMEM, false, 203}, {EMFILE, false, 4}, {EROFS, true, 5}};
  for (const auto& c : cases) EXPECT_EQ(dosError(c.err, c.writing), c.want) << "errno " << c.err;
}

}  // namespace
}  // namespace kova
