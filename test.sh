#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test with CTest; then the unit tests again in a
# build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/scripts/deps.sh"
ensure_packages "${KOVA_BUILD_PACKAGES[@]}" "${KOVA_TEST_PACKAGES[@]}"

jobs="$(nproc)"
cd "$here"

echo "== build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVA_WERROR=ON >/dev/null
cmake --build build -j"$jobs"

echo "== build with sanitizers"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKOVA_SANITIZE=ON -DKOVA_WERROR=ON >/dev/null
cmake --build build-sanitize -j"$jobs" --target kova_unit_tests

if [ -x scripts/extra-checks.sh ]; then
  echo "== extra checks"
  scripts/extra-checks.sh
fi

echo "== tests"
(cd build && ctest --output-on-failure -j"$jobs" --timeout 300)

echo "== unit tests with sanitizers"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-sanitize && ctest --output-on-failure -j"$jobs" -L unit --timeout 300)
