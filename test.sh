#!/usr/bin/env bash
# Installs what is missing (Debian packages, where apt-get exists), builds with warnings as errors,
# and runs every test with CTest; the fuzz targets; then the quick benchmark run. The unit tests
# run again in a Release build, with the product's vector paths off, and in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer; the end-to-end tests run again against the
# Release build's program.
#
# The four trees are built side by side under one make job server (as many jobs as cores in all),
# each with only what it runs: build/ everything (and the unit tests once more against the product
# without its vector paths), build-release/ the program, its terminal probe and the unit test
# binaries, build-sanitize/ the unit test binaries, build-fuzz/ the fuzz targets, which start as
# soon as they are built. Compiles go through ccache, so that the package check's build of the
# product takes the objects build/ made. The test passes follow the builds; the benchmark runs
# last, alone. Each step's whole output goes to build/test-logs/STEP.log; the terminal gets a line
# as each step starts and ends, and a summary of what failed.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/scripts/deps.sh"
kova_ensure build test

jobs="$(nproc)"
cd "$here"
# One compile cache for every tree. -Werror is no part of a compile's key (it changes no object,
# only whether a warning stops the build), nor is the build directory, so trees that differ only
# in those share their objects; precompiled headers are cached too.
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_IGNOREOPTIONS="-Werror" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime"
logs="$here/build/test-logs"
mkdir -p "$logs"
rm -f "$logs"/*.log "$logs"/*.status
started=$(date +%s)

# run_step NAME CMD...: CMD with its output in $logs/NAME.log; "STATUS SECONDS" in NAME.status.
run_step() {
  local name="$1" t0 status=0
  shift
  t0=$(date +%s)
  printf '  start   %-20s        (%s)\n' "$name" "$(date +%T)"
  "$@" >"$logs/$name.log" 2>&1 || status=$?
  echo "$status $(($(date +%s) - t0))" >"$logs/$name.status"
  if [ "$status" -eq 0 ]; then
    printf '  ok      %-20s %4d s\n' "$name" "$(($(date +%s) - t0))"
  else
    printf '  FAILED  %-20s %4d s  (exit %s, %s)\n' "$name" "$(($(date +%s) - t0))" "$status" "$logs/$name.log"
  fi
  return "$status"
}
# passed STEP...: whether each of these steps ran and passed.
passed() {
  local s rc
  for s in "$@"; do
    rc=1
    [ -f "$logs/$s.status" ] && read -r rc _ <"$logs/$s.status"
    [ "$rc" -eq 0 ] || return 1
  done
}
export -f run_step passed
export logs here jobs

# The steps and what each waits for. "+" hands make's job server to the builds below; the test
# passes wait for all three g++ builds, so that no compile takes the processor from the
# end-to-end tests' timings. A step whose own prerequisite failed is not run; every other step
# still is, so that one failure does not hide the rest (no recipe fails make itself).
sanitize_env="ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
# The fuzz step is part of every run: a scripts/extra-checks.sh that is missing or has lost its
# run bit fails it, rather than leaving the fuzz targets out without a word.
extra_checks='[ -x scripts/extra-checks.sh ] || { echo "scripts/extra-checks.sh is missing or not executable: the fuzz targets cannot run" >&2; exit 1; }; exec scripts/extra-checks.sh'
cat >"$logs/steps.mk" <<EOF
SHELL := /bin/bash
.PHONY: all builds build build-release build-sanitize configure configure-release configure-sanitize \
  package fuzz tests tests-release tests-sanitize bench
all: bench

# KOVA_REQUIRE_E2E: a missing GoogleTest or libvterm stops the configure step instead of leaving
# layers of tests out with a warning nobody reads.
configure:
	@run_step configure cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVA_WERROR=ON -DKOVA_REQUIRE_E2E=ON -DKOVA_SCALAR_TESTS=ON || true
build: configure
	+@passed configure && run_step build cmake --build build || true

# Release as a packager builds it (-O3): some of g++'s warnings appear only with its inlining.
configure-release:
	@run_step configure-release cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DKOVA_WERROR=ON || true
build-release: configure-release
	+@passed configure-release && run_step build-release cmake --build build-release --target kova kova_termprobe kova_unit_tests kova_store_tests || true

# Every binary that holds unit tests (label unit) must be built here and in the Release tree.
configure-sanitize:
	@run_step configure-sanitize cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKOVA_SANITIZE=ON -DKOVA_WERROR=ON || true
build-sanitize: configure-sanitize
	+@passed configure-sanitize && run_step build-sanitize cmake --build build-sanitize --target kova_unit_tests kova_store_tests || true

# The package check configures and builds a tree of its own; after build/, whose objects of the
# product it then takes from the compile cache.
package: build
	@passed configure && run_step package bash -c 'cd build && ctest --output-on-failure -L package' || true

# The fuzz targets (scripts/extra-checks.sh): clang's build in build-fuzz, then each target for
# 30 seconds, all at once.
fuzz:
	+@run_step fuzz bash -c '$extra_checks' || true

builds: build build-release build-sanitize
tests: builds
	@passed build && run_step tests bash -c 'cd build && ctest --output-on-failure -j$jobs -LE package --timeout 300' || true
# The Release build's unit tests, then build/'s end-to-end tests against the Release program.
tests-release: builds
	@passed build-release build && run_step tests-release bash -c 'cd build-release && ctest --output-on-failure -j$jobs -L unit --timeout 300 && cd ../build && KOVA_E2E_BINARY=$here/build-release/kova KOVA_E2E_TERMPROBE=$here/build-release/tests/kova_termprobe ctest --output-on-failure -j$jobs -L e2e --timeout 300' || true
tests-sanitize: builds
	@passed build-sanitize && run_step tests-sanitize env $sanitize_env bash -c 'cd build-sanitize && ctest --output-on-failure -j$jobs -L unit --timeout 300' || true

# The timing ratios on a small data set, alone so that no other step takes the machine from under
# them; it fails only when a ratio is more than twice its target (bench/RESULTS.md).
bench: tests tests-release tests-sanitize package fuzz
	@passed build && run_step bench bench/run.sh --quick --build "$here/build" || true
EOF

echo "./test.sh: $jobs jobs; the whole output of each step in $logs/"
status=0
make -k -j"$jobs" --no-print-directory -f "$logs/steps.mk" || status=$?

# The summary: every step, how long it took, the test counts; what failed, and where to look.
steps=(configure configure-release configure-sanitize build build-release build-sanitize package fuzz)
steps+=(tests tests-release tests-sanitize bench)
echo
echo "== summary ($(($(date +%s) - started)) s in all, load average $(cut -d' ' -f1-3 /proc/loadavg))"
failed=()
for s in "${steps[@]}"; do
  if [ ! -f "$logs/$s.status" ]; then
    printf '  %-7s %-20s %6s\n' "not run" "$s" "-"
    failed+=("$s")
    continue
  fi
  read -r rc secs <"$logs/$s.status"
  note=""
  case "$s" in
    tests-release) note="$(grep -E '^[0-9]+% tests passed' "$logs/$s.log" | sed 's/^/unit: /;2s/^unit/e2e/' | paste -sd';' - || true)" ;;
    tests*|package) note="$(grep -E '^[0-9]+% tests passed' "$logs/$s.log" | tail -1 || true)" ;;
    fuzz) note="$(grep -cE '^[a-z_0-9]+ +ok ' "$logs/$s.log" || true) targets ok" ;;
    bench) note="$(grep -E '^over target' "$logs/$s.log" | tail -1 || true)" ;;
  esac
  if [ "$rc" -eq 0 ]; then
    printf '  %-7s %-20s %4d s  %s\n' ok "$s" "$secs" "$note"
  else
    printf '  %-7s %-20s %4d s  %s\n' FAILED "$s" "$secs" "$note"
    failed+=("$s")
  fi
done
for s in "${failed[@]}"; do
  [ -f "$logs/$s.status" ] || continue
  echo
  echo "== $s failed ($logs/$s.log):"
  case "$s" in
    tests*|package)
      sed -n '/^The following tests FAILED:/,$p' "$logs/$s.log" | head -40 ;;
    build*|configure*)
      grep -E 'error|Error' "$logs/$s.log" | head -30 ;;
    *)
      tail -n 30 "$logs/$s.log" ;;
  esac
done
if [ ${#failed[@]} -gt 0 ] || [ "$status" -ne 0 ]; then
  echo
  echo "./test.sh: FAILED: ${failed[*]:-make}"
  exit 1
fi
echo "./test.sh: every step passed"
