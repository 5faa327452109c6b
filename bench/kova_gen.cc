// kova_gen: writes a benchmark NEWUSER2.1 of N answer sets, and with --kova the matching KOVA.DAT.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "answer_gen.h"

namespace {

void usage() {
  std::fprintf(stderr,
               "usage: kova_gen [--seed S] [--count N] [--dir DIR] [--kova PATH]\n"
               "  writes DIR/NEWUSER2.1 with N answer sets (default 1000, seed 1994, DIR .);\n"
               "  with --kova, runs PATH /MAINT in DIR to write the matching KOVA.DAT.\n");
}

// Accepts only a whole, non-negative decimal: "12x" stops at the x, "" consumes nothing, and both
// fail. `out` is written only on success, so a rejected value leaves the default standing.
bool parseNumber(const char* s, long long& out) {
  char* end = nullptr;
  // strtoll sets errno on overflow but never clears it, so a stale value would reject a good
  // number.
  errno = 0;
  long long v = std::strtoll(s, &end, 10);
  if (errno != 0 || end == s || *end != '\0' || v < 0) return false;
  out = v;
  return true;
}

// Runs `kova /MAINT` in `dir` with its console output thrown away; true when it ends with 0.
bool runImport(const std::string& kova, const std::string& dir) {
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // From here the child leaves only through _exit, which skips the parent's copied stdio buffers
    // and exit handlers.
    if (chdir(dir.c_str()) != 0) _exit(127);
    int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      // Standard error stays connected, so messages written there still show.
      dup2(devnull, 0);
      dup2(devnull, 1);
    }
    // Resolved after the chdir and without a PATH search: a relative `kova` is taken from `dir`.
    execl(kova.c_str(), kova.c_str(), "/MAINT", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    // A signal can interrupt the wait while the child still runs, so only EINTR retries.
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// Returns 2 for a bad command line, 1 when writing, importing or the size check fails.
int main(int argc, char** argv) {
  long long seed = 1994, count = 1000;
  std::string dir = ".", kova;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Advances the loop's own `i`, so the value is not parsed as an option next.
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "kova_gen: %s needs a value\n", name);
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--seed") {
      if (!parseNumber(value("--seed"), seed)) return usage(), 2;
    } else if (a == "--count") {
      if (!parseNumber(value("--count"), count)) return usage(), 2;
    } else if (a == "--dir") {
      dir = value("--dir");
    } else if (a == "--kova") {
      kova = value("--kova");
    } else if (a == "--help" || a == "-h") {
      usage();
      return 0;
    } else {
      usage();
      return 2;
    }
  }

  std::string path = dir + "/NEWUSER2.1";
  if (!kova::bench::writeAnswerFile(path, static_cast<std::uint64_t>(seed), static_cast<long>(count))) {
    std::fprintf(stderr, "kova_gen: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
  }
  if (kova.empty()) return 0;

  if (!runImport(kova, dir)) {
    std::fprintf(stderr, "kova_gen: %s /MAINT failed in %s\n", kova.c_str(), dir.c_str());
    return 1;
  }
  // One record per answer set: anything else means the text was not in the layout the import reads.
  struct stat st {};
  std::string dat = dir + "/KOVA.DAT";
  // 545 bytes per record: the default 1000 sets must give exactly 545000. If stat fails, the
  // zeroed `st` makes the message report 0 bytes.
  if (stat(dat.c_str(), &st) != 0 || st.st_size != static_cast<off_t>(count) * 545) {
    std::fprintf(stderr, "kova_gen: %s holds %lld bytes, expected %lld\n", dat.c_str(),
                 static_cast<long long>(st.st_size), count * 545);
    return 1;
  }
  return 0;
}
