# What building and testing kova needs, checked by looking for the tools and libraries themselves
# (commands on PATH, pkg-config modules), so that any Linux with them installed just works.
# Sourced by run.sh and test.sh:
#
#   kova_ensure build        # what building kova needs
#   kova_ensure build test   # and what the tests, benchmarks and fuzz targets add
#
# When something is missing and the system has apt-get, the Debian packages that provide it are
# installed (the command is printed before it runs, through sudo when not root). Without apt-get,
# or when installing is not possible, the missing pieces are named and the function returns 1.

# One need per line: KIND NAME DEBIAN-PACKAGE WHAT
#   cmd      NAME is a command on PATH
#   cxx      a C++ compiler: $CXX when set, else c++ (what CMake picks by default)
#   pc       NAME is a pkg-config module
#   fuzzer   clang++ links a libFuzzer target (clang's run-time libraries)
#   dpkg-cmd NAME is a command on PATH, needed only where dpkg is (the Debian package checks)
KOVA_NEEDS_build="cmd cmake cmake CMake 3.25 or newer
cmd make make make
cxx c++ g++ a C++20 compiler
cmd pkg-config pkg-config pkg-config
pc ncursesw libncurses-dev the ncursesw development files"
KOVA_NEEDS_test="pc gtest libgtest-dev GoogleTest
cmd ccache ccache ccache (./test.sh keeps its compiles in a cache that its trees share)
cmd python3 python3 Python 3 (the end-to-end tests read /CSV and /JSON back with its csv and json modules)
pc vterm libvterm-dev libvterm (the end-to-end tests read the screen through it)
cmd strace strace strace (an end-to-end test holds one run at a call while a second one starts)
cmd setpriv util-linux setpriv (the end-to-end tests run kova as other accounts beside root)
pc benchmark libbenchmark-dev Google Benchmark
cmd clang++ clang clang (the fuzz targets)
fuzzer libFuzzer libclang-rt-dev clang's libFuzzer run time
dpkg-cmd dpkg-shlibdeps dpkg-dev dpkg-shlibdeps (the Debian package check)
dpkg-cmd file file file (the Debian package check)
dpkg-cmd groff groff-base groff (the manual page check)"

# kova_has KIND NAME: whether one need is met.
kova_has() {
  case "$1" in
    cmd) command -v "$2" >/dev/null 2>&1 ;;
    cxx) command -v "${CXX:-c++}" >/dev/null 2>&1 ;;
    pc) command -v pkg-config >/dev/null 2>&1 && pkg-config --exists "$2" ;;
    fuzzer)
      command -v clang++ >/dev/null 2>&1 || return 1
      local dir rc
      dir="$(mktemp -d "${TMPDIR:-/tmp}/kova-deps.XXXXXX")"
      printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$dir/f.cc"
      clang++ -fsanitize=fuzzer "$dir/f.cc" -o "$dir/f" >/dev/null 2>&1
      rc=$?
      rm -rf "$dir"
      return $rc ;;
    dpkg-cmd) ! command -v dpkg >/dev/null 2>&1 || command -v "$2" >/dev/null 2>&1 ;;
    *) echo "deps.sh: unknown kind $1" >&2; return 1 ;;
  esac
}

# kova_missing GROUP...: prints "PACKAGE<TAB>WHAT" for every need of the groups that is not met.
kova_missing() {
  local group kind name pkg what var
  for group in "$@"; do
    var="KOVA_NEEDS_$group"
    while read -r kind name pkg what; do
      [ -n "$kind" ] || continue
      kova_has "$kind" "$name" || printf '%s\t%s\n' "$pkg" "$what"
    done <<<"${!var}"
  done
}

# kova_run CMD...: says what it runs, then runs it.
kova_run() {
  echo "Running: $*" >&2
  "$@"
}

kova_ensure() {
  local missing
  missing="$(kova_missing "$@")"
  [ -z "$missing" ] && return 0

  local packages
  packages="$(cut -f1 <<<"$missing" | sort -u | tr '\n' ' ')"
  packages="${packages% }"
  echo "Missing:" >&2
  cut -f2 <<<"$missing" | sed 's/^/  - /' >&2

  if ! command -v apt-get >/dev/null 2>&1; then
    echo "Please install these with your system's package manager (on Debian: $packages), then run again." >&2
    return 1
  fi
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      sudo=(sudo)
    else
      echo "Installing needs root: run as root, or run: apt-get install $packages" >&2
      return 1
    fi
  fi
  echo "Installing the missing Debian packages: $packages" >&2
  # shellcheck disable=SC2086  # the package names are words
  if ! kova_run "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $packages; then
    # The package lists may be stale or absent (a fresh container): update them and try again.
    kova_run "${sudo[@]}" apt-get update -qq || true
    # shellcheck disable=SC2086
    if ! kova_run "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $packages; then
      echo "Could not install: $packages" >&2
      return 1
    fi
  fi
  missing="$(kova_missing "$@")"
  if [ -n "$missing" ]; then
    echo "Still missing after the install:" >&2
    cut -f2 <<<"$missing" | sed 's/^/  - /' >&2
    return 1
  fi
}
