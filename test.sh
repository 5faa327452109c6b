#!/usr/bin/env bash
# Installs what is missing (Debian packages, where apt-get exists), builds with warnings as errors,
# and runs every test with CTest; then the quick benchmark run, and the unit tests again in a
# Release build and in a build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/scripts/deps.sh"
kova_ensure build test

jobs="$(nproc)"
cd "$here"

# KOVA_REQUIRE_E2E: a missing GoogleTest or libvterm stops the configure step instead of leaving
# layers of tests out with a warning nobody reads.
echo "== build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVA_WERROR=ON -DKOVA_REQUIRE_E2E=ON >/dev/null
cmake --build build -j"$jobs"

# Release as a packager builds it (-O3): some of g++'s warnings appear only with its inlining.
echo "== release build"
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DKOVA_WERROR=ON >/dev/null
cmake --build build-release -j"$jobs"

echo "== build with sanitizers"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKOVA_SANITIZE=ON -DKOVA_WERROR=ON >/dev/null
# Every binary that holds unit tests (label unit) must be built here.
cmake --build build-sanitize -j"$jobs" --target kova_unit_tests kova_store_tests

if [ -x scripts/extra-checks.sh ]; then
  echo "== extra checks"
  scripts/extra-checks.sh
fi

echo "== tests"
(cd build && ctest --output-on-failure -j"$jobs" --timeout 300)

# The timing ratios on a small data set, alone so that no other test takes the machine from under
# them; it fails only when a ratio is more than twice its target (bench/RESULTS.md).
echo "== quick benchmark"
bench/run.sh --quick --build "$here/build"

echo "== unit tests of the release build"
(cd build-release && ctest --output-on-failure -j"$jobs" -L unit --timeout 300)

echo "== unit tests with sanitizers"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-sanitize && ctest --output-on-failure -j"$jobs" -L unit --timeout 300)
