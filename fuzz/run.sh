#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each one for a while on its seed
# corpus, side by side. Exits non-zero when any target finds a crash, a sanitizer report or a
# broken property; the input that did it is kept in build-fuzz/fuzz-artifacts/<target>/.
#
#   fuzz/run.sh [--seconds N] [--parallel P] [TARGET...]
#
# N defaults to 60 seconds per target, P to all of them at once (at most one per core). Without
# TARGETs every fuzz/*_fuzz.cc runs. The corpus grown in one run is kept in
# build-fuzz/fuzz-corpus/<target>/ and used by the next one. Run from a make job (./test.sh), the
# build takes its jobs from make's job server.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="$root/build-fuzz"

seconds=60
parallel=0
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --seconds=*) seconds="${1#*=}"; shift ;;
    --parallel) parallel="$2"; shift 2 ;;
    --parallel=*) parallel="${1#*=}"; shift ;;
    -h|--help) sed -n '2,11p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "fuzz/run.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$here"/*_fuzz.cc; do
    t="${f##*/}"
    targets+=("${t%_fuzz.cc}")
  done
fi
if [ "$parallel" -le 0 ]; then
  parallel=${#targets[@]}
  [ "$parallel" -le "$(nproc)" ] || parallel="$(nproc)"
fi

# The largest input each target is given: room for fifteen records or a long answer file where
# the input is a file, a few thousand keys elsewhere.
max_len() {
  case "$1" in
    import|user_file) echo 8192 ;;
    *) echo 4096 ;;
  esac
}

for tool in clang clang++; do
  command -v "$tool" >/dev/null 2>&1 || { echo "fuzz/run.sh: $tool is needed (apt-get install clang libclang-rt-dev)" >&2; exit 1; }
done

echo "== fuzz: building in $build"
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVA_FUZZ=ON -DKOVA_TESTS=OFF \
    >"$build.configure.log" 2>&1 || { cat "$build.configure.log" >&2; exit 1; }
  rm -f "$build.configure.log"
fi
# Under make (./test.sh builds its trees side by side) the inherited job server sets the pace;
# a -j here would leave it.
jobs=(-j"$(nproc)")
case " ${MAKEFLAGS:-} " in *jobserver*) jobs=() ;; esac
log="$(mktemp)"
if ! cmake --build "$build" "${jobs[@]}" --target fuzz_targets >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  exit 1
fi
rm -f "$log"

# The targets write and fsync their files on every input: on a memory file system that costs
# nothing.
scratch_base="${TMPDIR:-/tmp}"
if [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch_base=/dev/shm; fi
scratch="$(mktemp -d "$scratch_base/kova-fuzz-run.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

# One target: its grown corpus first (new inputs go there), the seeds second. The fuzzer's own
# files (the user file, the answer file) live in a directory of its own under $scratch.
run_target() {
  local t="$1"
  local corpus="$build/fuzz-corpus/$t" artifacts="$build/fuzz-artifacts/$t" tmp="$scratch/$t"
  mkdir -p "$corpus" "$artifacts" "$tmp"
  local status=0
  TMPDIR="$tmp" ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$build/fuzz/fuzz_$t" "$corpus" "$here/corpus/$t" \
    -max_total_time="$seconds" -max_len="$(max_len "$t")" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts/" -print_final_stats=1 >"$scratch/$t.log" 2>&1 || status=$?
  echo "$status" >"$scratch/$t.status"
}

echo "== fuzz: ${#targets[@]} targets, $seconds s each, $parallel at a time"
running=0
for t in "${targets[@]}"; do
  [ -x "$build/fuzz/fuzz_$t" ] || { echo "fuzz/run.sh: no target $t" >&2; exit 2; }
  run_target "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

failed=0
for t in "${targets[@]}"; do
  status="$(cat "$scratch/$t.status" 2>/dev/null || echo 1)"
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$t.log" | tail -1)"
  cov="$(grep -o 'cov: [0-9]*' "$scratch/$t.log" | tail -1 || true)"
  if [ "$status" -eq 0 ]; then
    printf '%-14s ok      %10s runs  %s\n' "$t" "${runs:-?}" "$cov"
  else
    failed=1
    printf '%-14s FAILED  %10s runs  (exit %s)\n' "$t" "${runs:-?}" "$status"
    grep -E 'kova fuzz:|ERROR: |SUMMARY: |runtime error|Test unit written to' "$scratch/$t.log" | head -20 | sed 's/^/    /'
  fi
done
exit "$failed"
