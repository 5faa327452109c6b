#!/usr/bin/env bash
# Builds kova when needed and runs it. Without arguments: a demo on the bundled sample answers in a
# fresh scratch directory (import, then the full-screen editor). With arguments: kova ARGS here.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/scripts/deps.sh"
kova_ensure build

build="$here/build"
# The first build takes a while and its output goes to a log: say so rather than sit silent.
[ -x "$build/kova" ] || echo "Building kova..."
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" >"$build.configure.log" 2>&1 || { cat "$build.configure.log" >&2; exit 1; }
  rm -f "$build.configure.log"
fi
log="$(mktemp)"
if ! cmake --build "$build" --target kova -j"$(nproc)" >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  exit 1
fi
rm -f "$log"

if [ $# -gt 0 ]; then
  exec "$build/kova" "$@"
fi
demo="$(mktemp -d "${TMPDIR:-/tmp}/kova-demo.XXXXXX")"
cp "$here/examples/NEWUSER2.1" "$demo/"
echo "Demo directory: $demo"
cd "$demo"
status=0
"$build/kova" /MAINT /EDIT || status=$?
echo "Demo directory: $demo (KOVA.DAT and NEWUSER2.1 are there)"
exit $status
