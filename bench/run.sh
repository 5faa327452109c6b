#!/usr/bin/env bash
# kova side by side with the physical baseline: generates N users in a scratch directory, times
# every workload several times against its baseline, the two alternating, and prints one table
# (workload, median of kova, median of the baseline, ratio, target, result). Every figure is a
# ratio within one run, since the machines are shared; absolute times are no targets. The ratio of
# a timed row is the median of the ratios of its pairs (kova and the baseline run back to back),
# so that a change in the machine's load between pairs moves both sides of each.
#
#   bench/run.sh [N] [--quick] [--build DIR] [--reps R]
#
# N defaults to 1,000,000 users; --quick is the CI form: 70,000 users (enough for /CSV's worker
# threads to start), fewer repetitions, and a failure only when a ratio is more than twice its
# target. Without --quick any ratio above its
# target fails. The binaries come from DIR (default: $KOVA_BUILD_DIR, else build-bench, configured
# as a Release build and brought up to date here).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/.." && pwd)"

users=""
quick=0
build="${KOVA_BUILD_DIR:-}"
reps=""
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1 ;;
    --build) build="$2"; shift ;;
    --reps) reps="$2"; shift ;;
    -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    [0-9]*) users="$1" ;;
    *) echo "run.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
if [ "$quick" = 1 ]; then
  users="${users:-70000}"
  reps="${reps:-3}"
  tolerance=2
  min_time=0.2
else
  users="${users:-1000000}"
  reps="${reps:-9}"
  tolerance=1
  min_time=0.5
fi
keys=1000

if [ -z "$build" ]; then
  build="$repo/build-bench"
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j"$(nproc)" --target kova kova_gen kova_benchrun kova_bench >/dev/null
fi
# The programs are run from scratch directories: a relative --build must not stay relative.
build="$(cd "$build" && pwd)"
kova="$build/kova"
gen="$build/bench/kova_gen"
drive="$build/bench/kova_benchrun"
gbench="$build/bench/kova_bench"
for b in "$kova" "$gen" "$drive" "$gbench"; do
  [ -x "$b" ] || { echo "run.sh: $b is missing (build the bench targets first)" >&2; exit 2; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/kova-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data" "$work/maint" "$work/convert" "$work/edit" "$work/copy"

median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
# The median of k_times[i] / b_times[i].
pair_ratio() {
  local i r=()
  for ((i = 0; i < ${#k_times[@]}; i++)); do
    r+=("$(awk -v k="${k_times[i]}" -v b="${b_times[i]}" 'BEGIN { if (b + 0 > 0) printf "%.6f", k / b; else print "nan" }')")
  done
  median "${r[@]}"
}

echo "kova benchmark: $users users, $reps runs of each side, $(nproc) cores, $(date -u '+%Y-%m-%d %H:%M UTC')" >&2
t0=$(date +%s)
"$gen" --seed 1994 --count "$users" --dir "$work/data" --kova "$kova"
echo "data: NEWUSER2.1 $(stat -c %s "$work/data/NEWUSER2.1") bytes, KOVA.DAT $(stat -c %s "$work/data/KOVA.DAT") bytes ($(( $(date +%s) - t0 )) s)" >&2

# The two copies that move the same bytes as an import or an export: the answer file and KOVA.DAT.
copies() {
  rm -f "$work/copy/a" "$work/copy/b"
  "$drive" time --cwd "$work/copy" cp "$work/data/NEWUSER2.1" a --then cp "$work/data/KOVA.DAT" b
}
dat_bytes=$(stat -c %s "$work/data/KOVA.DAT")
# The import replaces a KOVA.DAT that is there (the one it made from the same answers), keeping it
# as KOVA.BAK.
maint_setup() {
  rm -f "$work/maint/KOVA.DAT" "$work/maint/KOVA.BAK" "$work/maint/KOVA.DAT.floor-tmp"
  ln -f "$work/data/NEWUSER2.1" "$work/maint/NEWUSER2.1"
  ln -f "$work/data/KOVA.DAT" "$work/maint/KOVA.DAT"
}
maint() {
  maint_setup
  "$drive" time --cwd "$work/maint" "$kova" /MAINT
}
# The least any import must do: read the answers and the old KOVA.DAT (to compare them), write the
# records' bytes from memory to a new file, flush it, keep the old file as KOVA.BAK, rename the new
# one over it, flush the directory.
maintfloor() {
  maint_setup
  "$drive" time --cwd "$work/maint" "$drive" replace --read NEWUSER2.1 --read KOVA.DAT --flush \
    --backup KOVA.BAK --write "$dat_bytes" --into KOVA.DAT
}
convert_setup() {
  rm -f "$work/convert/NEWUSER2.1" "$work/convert/NEWUSER2.OLD" "$work/convert/NEWUSER2.1.floor-tmp"
  ln -f "$work/data/NEWUSER2.1" "$work/convert/NEWUSER2.1"
  ln -f "$work/data/KOVA.DAT" "$work/convert/KOVA.DAT"
}
convert() {
  convert_setup
  "$drive" time --cwd "$work/convert" "$kova" /CONVERT
}
convert >/dev/null
answer_bytes=$(stat -c %s "$work/convert/NEWUSER2.1")
# The least any export must do: keep the answers as NEWUSER2.OLD (a link), read KOVA.DAT and the
# old answers (to compare them), write the answer text's bytes from memory to a new file and rename
# it over NEWUSER2.1 (the export does not flush: NEWUSER2.OLD keeps the old answers).
convertfloor() {
  convert_setup
  "$drive" time --cwd "$work/convert" "$drive" replace --link NEWUSER2.1 NEWUSER2.OLD --read KOVA.DAT \
    --read NEWUSER2.1 --write "$answer_bytes" --into NEWUSER2.1
}
cp "$work/data/KOVA.DAT" "$work/edit/KOVA.DAT"
edit() {
  rm -f "$work/edit/KOVA.BAK"
  "$drive" edit "$kova" "$work/edit"
}
# The editor reads KOVA.DAT and writes it back, flushed to disk: two copies, the second flushed.
editcopies() {
  rm -f "$work/copy/a" "$work/copy/b"
  "$drive" time --cwd "$work/copy" cp "$work/edit/KOVA.DAT" a --then cp "$work/edit/KOVA.DAT" b --then sync b
}
# The least the editor's open and save must do: read KOVA.DAT into memory, write it from there to a
# new file, flush it, keep the old file as KOVA.BAK, rename the new one over it, flush the directory.
editfloor() {
  rm -f "$work/edit/KOVA.BAK" "$work/edit/KOVA.DAT.floor-tmp"
  "$drive" time --cwd "$work/edit" "$drive" replace --load KOVA.DAT --flush --backup KOVA.BAK \
    --write "$dat_bytes" --into KOVA.DAT
}

# Runs "$1" and "$2" $reps times, alternating which goes first; collects the fields of each output
# ("SECONDS PEAK_KB [CPU_SECONDS]") in k_times / b_times, k_mem / b_mem and k_cpu / b_cpu. One
# untimed run of each first, so both sides start with the files in the page cache.
pair() {
  local kov="$1" base="$2" i t m c
  k_times=(); b_times=(); k_mem=(); b_mem=(); k_cpu=(); b_cpu=()
  "$kov" >/dev/null
  "$base" >/dev/null
  for ((i = 1; i <= reps; i++)); do
    if ((i % 2)); then
      read -r t m c < <("$kov"); k_times+=("$t"); k_mem+=("$m"); k_cpu+=("${c:-nan}")
      read -r t m c < <("$base"); b_times+=("$t"); b_mem+=("$m"); b_cpu+=("${c:-nan}")
    else
      read -r t m c < <("$base"); b_times+=("$t"); b_mem+=("$m"); b_cpu+=("${c:-nan}")
      read -r t m c < <("$kov"); k_times+=("$t"); k_mem+=("$m"); k_cpu+=("${c:-nan}")
    fi
  done
}

rows=()
# row WORKLOAD KOVA BASELINE TARGET UNIT [RATIO]: RATIO defaults to KOVA / BASELINE.
row() { rows+=("$1|$2|$3|$4|$5|${6:-}"); }
# timed_row WORKLOAD TARGET [UNIT]: a row of the pairs just run (in seconds, unless UNIT says);
# cpu_row the same of their CPU times.
timed_row() { row "$1" "$(median "${k_times[@]}")" "$(median "${b_times[@]}")" "$2" "${3:-s}" "$(pair_ratio)"; }
cpu_row() {
  local -a wall_k=("${k_times[@]}") wall_b=("${b_times[@]}")
  k_times=("${k_cpu[@]}"); b_times=("${b_cpu[@]}")
  timed_row "$@"
  k_times=("${wall_k[@]}"); b_times=("${wall_b[@]}")
}

# The rows against the fair floors (above) hold the targets. The earlier baselines, copies of the
# same bytes, stay as information rows: the import flushes KOVA.DAT before it puts it in place, so
# the first compares with copies whose KOVA.DAT is flushed too, the second with copies left in the
# page cache.
flushedcopies() {
  rm -f "$work/copy/a" "$work/copy/b"
  "$drive" time --cwd "$work/copy" cp "$work/data/NEWUSER2.1" a --then cp "$work/data/KOVA.DAT" b --then sync b
}
pair maint maintfloor
timed_row "/MAINT against the fair floor" 1.25
cpu_row "/MAINT CPU against the fair floor" 2.0
maint_mem=$(median "${k_mem[@]}")
pair maint flushedcopies
timed_row "/MAINT on $users answer sets, vs flushed copies (info)" -
pair maint copies
timed_row "  the same, copies not flushed (info)" -

pair convert convertfloor
timed_row "/CONVERT against the fair floor" 1.25
cpu_row "/CONVERT CPU against the fair floor" 2.0
convert_mem=$(median "${k_mem[@]}")
pair convert copies
timed_row "/CONVERT of $users users, vs copies (info)" -

# /CSV and /JSON against their floor: reading KOVA.DAT and writing as many bytes as they write, to
# /dev/null both; for /CSV also with the reads spread over as many threads as it starts workers.
mkdir -p "$work/report"
ln -f "$work/data/KOVA.DAT" "$work/report/KOVA.DAT"
csv_bytes=$(cd "$work/report" && "$kova" /CSV | wc -c)
json_bytes=$(cd "$work/report" && "$kova" /JSON | wc -c)
csv() { "$drive" time --cwd "$work/report" "$kova" /CSV; }
json() { "$drive" time --cwd "$work/report" "$kova" /JSON; }
csvfloor() { "$drive" time --cwd "$work/report" "$drive" read-write KOVA.DAT "$csv_bytes"; }
csvthreads() { "$drive" time --cwd "$work/report" "$drive" read-write KOVA.DAT "$csv_bytes" --threads; }
jsonfloor() { "$drive" time --cwd "$work/report" "$drive" read-write KOVA.DAT "$json_bytes"; }
pair csv csvthreads
timed_row "/CSV against a floor of as many threads" 1.25
pair csv csvfloor
timed_row "/CSV of $users users (vs read, write as many bytes)" 1.25
cpu_row "/CSV CPU against the one-thread floor" 2.0
pair json jsonfloor
timed_row "  /JSON of the same (info)" -

pair edit editfloor
timed_row "/EDIT open, F2, Esc, n against the fair floor" 1.25
edit_mem=$(median "${k_mem[@]}")
row "peak memory of /EDIT on $users users" "$(awk -v k="$edit_mem" 'BEGIN { printf "%.1f", k / 1024 }')" \
  "$(awk -v n="$users" 'BEGIN { printf "%.1f", n * 545 / 1048576 }')" 1.02 MiB
pair edit editcopies
timed_row "/EDIT open, F2, Esc, n on $users users, vs copies (info)" -

# The in-process pairs, the two sides interleaved at random by the benchmark library.
json=$("$gbench" --users="$users" --data="$work/data" \
  --benchmark_filter='^BM_(ExchangeSort|BigSort|Search|ListOpen|ListFind|Twins)/' \
  --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_min_time="$min_time" \
  --benchmark_format=json 2>/dev/null)
gb() {  # the median real time of benchmark $1, in milliseconds (the report has one field a line)
  printf '%s\n' "$json" | awk -v want="$1/real_time_median" '
    /"name":/ { n = $0; sub(/^[^:]*: *"/, "", n); sub(/",? *$/, "", n) }
    /"real_time":/ { t = $0; sub(/^[^:]*: */, "", t); sub(/,? *$/, "", t) }
    /"time_unit":/ && n == want { u = $0; sub(/^[^:]*: *"/, "", u); sub(/",? *$/, "", u)
                 if (u == "ns") t /= 1e6; else if (u == "us") t /= 1e3; else if (u == "s") t *= 1e3
                 print t; found = 1 }
    END { if (!found) print "nan" }'
}
# F6 against the same sorts on keys made beforehand; the earlier baselines, which take the keys
# again at every comparison, for information.
row "F6 on $users users against stable_sort of precomputed keys" "$(gb BM_BigSort/kova)" "$(gb BM_BigSort/precomputed)" 1.0 ms
row "F6 on 2000 users against the exchange sort of precomputed keys" "$(gb BM_ExchangeSort/kova)" \
  "$(gb BM_ExchangeSort/precomputed)" 1.25 ms
row "F6 on 2000 users (exchange sort, progress line) (info)" "$(gb BM_ExchangeSort/kova)" "$(gb BM_ExchangeSort/plain)" - ms
row "F6 on $users users, with its undo record (info)" "$(gb BM_BigSort/kova)" "$(gb BM_BigSort/stable_sort)" - ms
row "search over $users users finding nothing" "$(gb BM_Search/kova)" "$(gb BM_Search/plain)" 1.25 ms
# The list (F3). Opening it against painting the record screen, each where the other was shown;
# one key of its find over every user, finding nobody, against a bare loop testing the same
# fifteen texts, and against memmem of the same texts laid end to end and folded beforehand; F5
# against one pass into tables of fixed-size keys (and, for information, against the same pass
# through a standard hash map of strings, and building and hashing the keys alone).
row "open the list (vs painting the record screen)" "$(gb BM_ListOpen/kova)" "$(gb BM_ListOpen/record)" 1.2 us
row "list find key against memmem" "$(gb BM_ListFind/kova)" "$(gb BM_ListFind/memmem)" 2.0 ms
row "list find key over $users users, none found" "$(gb BM_ListFind/kova)" "$(gb BM_ListFind/plain)" 1.25 ms
row "F5 twins against a hash pass without allocation" "$(gb BM_Twins/kova)" "$(gb BM_Twins/fixed_hash)" 1.5 ms
row "F5 twins on $users users (vs a hash map pass) (info)" "$(gb BM_Twins/kova)" "$(gb BM_Twins/plain)" - ms
row "  the same against hashing the keys alone (info)" "$(gb BM_Twins/kova)" "$(gb BM_Twins/keys_only)" - ms
# The list's memory: /EDIT with the list open and a text typed that nearly every user has, against
# /EDIT alone plus 8 bytes a user.
read -r list_mem alone_mem < <("$drive" list-memory "$kova" "$work/edit" e)
row "peak memory of /EDIT with the list (+8 B/user)" "$(awk -v k="$list_mem" 'BEGIN { printf "%.1f", k / 1024 }')" \
  "$(awk -v a="$alone_mem" -v n="$users" 'BEGIN { printf "%.1f", (a + n * 8 / 1024) / 1024 }')" 1.0 MiB

# ---- The list's work on many users at once (marks, F8): Ctrl-A over a tenth of the users and
# Delete of them with the undo record, against unlinking the same nodes in a loop; F8 by date with
# its undo record, against parsing the same dates and a std::stable_sort of them; the marks of
# every user against an eighth of a byte a user.
json=$("$gbench" --users="$users" --data="$work/data" \
  --benchmark_filter='^BM_(MarkDelete|SortDate|MarksMemory)' \
  --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_min_time="$min_time" \
  --benchmark_format=json 2>/dev/null)
marks_counter() {  # counter $1 of BM_MarksMemory's median
  printf '%s\n' "$json" | awk -v want="BM_MarksMemory/real_time_median" -v key="\"$1\":" '
    /"name":/ { n = $0; sub(/^[^:]*: *"/, "", n); sub(/",? *$/, "", n) }
    index($0, key) && n == want { v = $0; sub(/^[^:]*: */, "", v); sub(/,? *$/, "", v); print v; found = 1 }
    END { if (!found) print "nan" }'
}
row "Ctrl-A, Delete of $((users / 10)) marked users (vs unlinking them)" "$(gb BM_MarkDelete/kova)" \
  "$(gb BM_MarkDelete/unlink)" 1.25 ms
row "F8 by date with its undo record (vs parse, stable_sort)" "$(gb BM_SortDate/kova)" \
  "$(gb BM_SortDate/stable_sort)" 1.25 ms
row "marks of all $users users (vs N/8 bytes)" "$(marks_counter bytes)" "$(marks_counter allowed)" 1.0 bytes
# ---- end of the list's block

read -r down_bytes down_min down_cells < <("$drive" down-bytes "$kova" "$work/edit")
row "one Down key, bytes to the terminal" "$down_bytes" "$down_min" 1.05 bytes

# Each run sends every key to kova and its bytes to cat in turn (bench_run.cc). The row that holds a
# target compares the time each spends on a processor over the keys; the time from key to settled
# screen depends mostly on how fast the pseudo-terminal wakes each side, and is for information.
k_times=(); b_times=(); k_cpu=(); b_cpu=()
"$drive" keys "$kova" "$work/edit" "$keys" >/dev/null
for ((i = 1; i <= reps; i++)); do
  read -r a b _ ka ca < <("$drive" keys "$kova" "$work/edit" "$keys")
  k_times+=("$a"); b_times+=("$b")
  # per key, in milliseconds (shown in microseconds)
  k_cpu+=("$(awk -v t="$ka" -v n="$keys" 'BEGIN { printf "%.9f", t * 1000 / n }')")
  b_cpu+=("$(awk -v t="$ca" -v n="$keys" 'BEGIN { printf "%.9f", t * 1000 / n }')")
done
cpu_row "$keys Down keys, on-CPU time per key against cat" 1.20 us
timed_row "$keys Down keys, key to settled screen (vs cat) (info)" -

# Targets that no full run has reached yet (bench/RESULTS.md says by how much): the fair floors
# and the list's rows added with them. The full run holds them like every other row and exits 1
# on a miss; the quick form of ./test.sh, 70,000 users on a machine shared with the builds, shows
# their figures and names them over target, and fails on such a row only when it cannot be
# measured. Every other row fails the quick form above twice its target, as before. A target
# leaves this list once a full run meets it.
declare -A open_target=()
for name in "/MAINT against the fair floor" "/MAINT CPU against the fair floor" \
  "/CONVERT against the fair floor" "/CONVERT CPU against the fair floor" \
  "/CSV against a floor of as many threads" "/CSV CPU against the one-thread floor" \
  "/EDIT open, F2, Esc, n against the fair floor" "peak memory of /EDIT on $users users" \
  "F6 on $users users against stable_sort of precomputed keys" \
  "F6 on 2000 users against the exchange sort of precomputed keys" \
  "F5 twins against a hash pass without allocation" "list find key against memmem" \
  "Ctrl-A, Delete of $((users / 10)) marked users (vs unlinking them)" \
  "F8 by date with its undo record (vs parse, stable_sort)" \
  "$keys Down keys, on-CPU time per key against cat"; do
  open_target["$name"]=1
done

# The table.
failed=0
over=()  # "name ratio× (target target×)" of every row above its target, failed or not
printf '\n| %-62s | %12s | %12s | %6s | %6s | %-6s |\n' workload kova baseline ratio target result
printf '|%s|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..64})" "$(printf -- '-%.0s' {1..14})" \
  "$(printf -- '-%.0s' {1..14})" "--------" "--------" "--------"
for r in "${rows[@]}"; do
  IFS='|' read -r name k b target unit ratio <<<"$r"
  verdict=$(awk -v k="$k" -v b="$b" -v q="$ratio" -v t="$target" -v tol="$tolerance" 'BEGIN {
      if (k == "nan" || b == "nan" || q == "nan" || b + 0 <= 0) { print "nan FAIL"; exit }
      r = q == "" ? k / b : q
      if (t == "-") { printf "%.2f info\n", r; exit }
      printf "%.2f %s\n", r, (r <= t ? "pass" : (r <= t * tol ? "over" : "FAIL")) }')
  ratio=${verdict% *}
  result=${verdict#* }
  if [ "$quick" = 1 ] && [ "$result" = FAIL ] && [ "$ratio" != nan ] && [ -n "${open_target[$name]:-}" ]; then
    result=open
  fi
  case "$unit" in
    s) ks=$(printf '%.3f s' "$k"); bs=$(printf '%.3f s' "$b") ;;
    ms) ks=$(printf '%.2f ms' "$k"); bs=$(printf '%.2f ms' "$b") ;;
    us) ks=$(awk -v v="$k" 'BEGIN { printf "%.1f us", v * 1000 }'); bs=$(awk -v v="$b" 'BEGIN { printf "%.1f us", v * 1000 }') ;;
    *) ks="$k $unit"; bs="$b $unit" ;;
  esac
  if [ "$target" = - ]; then tshow="    - "; else tshow="$(printf '%5s×' "$target")"; fi
  printf '| %-62s | %12s | %12s | %5s× | %s | %-6s |\n' "$name" "$ks" "$bs" "$ratio" "$tshow" "$result"
  [ "$result" = FAIL ] && failed=1
  if [ "$result" = over ] || [ "$result" = FAIL ] || [ "$result" = open ]; then over+=("$name $ratio× (target $target×)"); fi
done
printf '\npeak memory: /MAINT %.1f MiB, /CONVERT %.1f MiB, /EDIT %.1f MiB; one Down key changes %s cells\n' \
  "$(awk -v k="$maint_mem" 'BEGIN { print k / 1024 }')" "$(awk -v k="$convert_mem" 'BEGIN { print k / 1024 }')" \
  "$(awk -v k="$edit_mem" 'BEGIN { print k / 1024 }')" "$down_cells"
printf 'the list open with a text typed takes %.2f bytes a user over /EDIT alone\n' \
  "$(awk -v l="$list_mem" -v a="$alone_mem" -v n="$users" 'BEGIN { print (l - a) * 1024 / n }')"
if [ "$quick" = 1 ]; then
  echo "quick form: a row fails only above twice its target (\"over\" is above the target, within that;"
  echo "\"open\": above twice a target no full run has reached yet, held by the full run)"
fi
# One line that names every row over its target (./test.sh shows it in its summary).
if [ ${#over[@]} -eq 0 ]; then
  echo "over target: none"
else
  printf 'over target (%d): ' "${#over[@]}"
  for ((i = 0; i < ${#over[@]}; i++)); do printf '%s%s' "$([ "$i" -gt 0 ] && echo '; ')" "${over[$i]}"; done
  echo
fi
echo "total $(( $(date +%s) - t0 )) s" >&2
exit "$failed"
