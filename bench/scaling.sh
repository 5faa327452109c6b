#!/usr/bin/env bash
# How the main workloads grow with the size of the file: /MAINT, /EDIT open+F2 (with Esc, n), F6
# and a search finding nothing, each at several sizes against the same baselines as bench/run.sh
# (a flushed copy, two copies and a flush, std::stable_sort, the bare loop), the two sides
# alternating. A cost that grows faster than the file shows as a rising time per user or ratio.
#
#   bench/scaling.sh [--build DIR] [--reps R] [N...]
#
# N defaults to 10000 100000 1000000 4000000; R to 3. The data of each size comes from kova_gen
# with the seed bench/run.sh uses, so every run sees the same users. The binaries come from DIR
# (default: build-bench, configured as a Release build and brought up to date here).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/.." && pwd)"
build=""
reps=3
sizes=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift ;;
    --reps) reps="$2"; shift ;;
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    [0-9]*) sizes+=("$1") ;;
    *) echo "scaling.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000 1000000 4000000)

if [ -z "$build" ]; then
  build="$repo/build-bench"
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j"$(nproc)" --target kova kova_gen kova_benchrun kova_bench >/dev/null
fi
build="$(cd "$build" && pwd)"
kova="$build/kova"
gen="$build/bench/kova_gen"
drive="$build/bench/kova_benchrun"
gbench="$build/bench/kova_bench"

work="$(mktemp -d "${TMPDIR:-/tmp}/kova-scaling.XXXXXX")"
trap 'rm -rf "$work"' EXIT

median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# pair KOVA BASELINE: $reps runs of each, alternating which goes first; prints "KOVA BASE RATIO",
# the medians of each side and of the ratios of the pairs.
pair() {
  local i k b ks=() bs=() rs=()
  "$1" >/dev/null
  "$2" >/dev/null
  for ((i = 1; i <= reps; i++)); do
    if ((i % 2)); then
      k=$("$1"); b=$("$2")
    else
      b=$("$2"); k=$("$1")
    fi
    k=${k%% *}; b=${b%% *}
    ks+=("$k"); bs+=("$b"); rs+=("$(awk -v k="$k" -v b="$b" 'BEGIN { printf "%.6f", k / b }')")
  done
  echo "$(median "${ks[@]}") $(median "${bs[@]}") $(median "${rs[@]}")"
}

echo "kova scaling: sizes ${sizes[*]}, $reps runs of each side, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), $(date -u '+%Y-%m-%d %H:%M UTC')" >&2
lines=()
for n in "${sizes[@]}"; do
  rm -rf "$work/data" "$work/maint" "$work/edit" "$work/copy"
  mkdir -p "$work/data" "$work/maint" "$work/edit" "$work/copy"
  "$gen" --seed 1994 --count "$n" --dir "$work/data" --kova "$kova"
  cp "$work/data/KOVA.DAT" "$work/edit/KOVA.DAT"

  maint() {
    rm -f "$work/maint/KOVA.DAT"
    ln -f "$work/data/NEWUSER2.1" "$work/maint/NEWUSER2.1"
    "$drive" time --cwd "$work/maint" "$kova" /MAINT
  }
  flushedcopies() {
    rm -f "$work/copy/a" "$work/copy/b"
    "$drive" time --cwd "$work/copy" cp "$work/data/NEWUSER2.1" a --then cp "$work/data/KOVA.DAT" b --then sync b
  }
  edit() { "$drive" edit "$kova" "$work/edit"; }
  editcopies() {
    rm -f "$work/copy/a" "$work/copy/b"
    "$drive" time --cwd "$work/copy" cp "$work/edit/KOVA.DAT" a --then cp "$work/edit/KOVA.DAT" b --then sync b
  }
  read -r mk mb mr < <(pair maint flushedcopies)
  read -r ek eb er < <(pair edit editcopies)

  json=$("$gbench" --users="$n" --data="$work/data" --benchmark_filter='^BM_(BigSort|Search)/' \
    --benchmark_repetitions="$((reps < 3 ? 3 : reps))" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_min_time=0.2 --benchmark_format=json 2>/dev/null)
  gb() {  # the median real time of benchmark $1, in milliseconds
    printf '%s\n' "$json" | awk -v want="$1/real_time_median" '
      /"name":/ { nm = $0; sub(/^[^:]*: *"/, "", nm); sub(/",? *$/, "", nm) }
      /"real_time":/ { t = $0; sub(/^[^:]*: */, "", t); sub(/,? *$/, "", t) }
      /"time_unit":/ && nm == want { u = $0; sub(/^[^:]*: *"/, "", u); sub(/",? *$/, "", u)
                   if (u == "ns") t /= 1e6; else if (u == "us") t /= 1e3; else if (u == "s") t *= 1e3
                   print t; found = 1 }
      END { if (!found) print "nan" }'
  }
  sk=$(gb BM_BigSort/kova); sb=$(gb BM_BigSort/stable_sort)
  qk=$(gb BM_Search/kova); qb=$(gb BM_Search/plain)
  lines+=("$(awk -v n="$n" -v mk="$mk" -v mr="$mr" -v ek="$ek" -v er="$er" -v sk="$sk" -v sb="$sb" \
    -v qk="$qk" -v qb="$qb" 'BEGIN {
      us = 1e6 / n
      printf "| %9d | %8.3f s %6.2f µs %5.2f× | %8.3f s %6.2f µs %5.2f× | %9.1f ms %6.3f µs %5.2f× | %8.2f ms %6.3f µs %5.2f× |\n",
        n, mk, mk * us, mr, ek, ek * us, er, sk, sk * us / 1000, sk / sb, qk, qk * us / 1000, qk / qb }')")
done

printf '\n| %9s | %-29s | %-29s | %-31s | %-30s |\n' users "/MAINT (vs flushed copy)" "/EDIT open, F2 (vs 2 copies)" \
  "F6 (vs std::stable_sort)" "search (vs bare loop)"
printf '|%s|%s|%s|%s|%s|\n' "-----------" "-------------------------------" "-------------------------------" \
  "---------------------------------" "--------------------------------"
printf '%s\n' "${lines[@]}"
echo
echo "each cell: kova's median time, the same per user, kova against its baseline"
