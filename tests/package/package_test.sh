#!/usr/bin/env bash
# The install rules, the Debian package and the manual page, checked the way an operator meets them:
# kova is configured and built in a scratch directory, installed with cmake --install, packaged
# with cpack -G DEB, unpacked with dpkg -x and run from there.
# Usage: package_test.sh SOURCE_DIR CMAKE CPACK SCRATCH_DIR
# Every failure is reported; the exit status is 1 if there was any, 77 (skipped) where the tools
# it needs are missing, as they are on a system that does not build Debian packages.
set -u
if [ $# -ne 4 ]; then
  echo "usage: $0 SOURCE_DIR CMAKE CPACK SCRATCH_DIR" >&2
  exit 2
fi
src=$1 cmake=$2 cpack=$3 scratch=$4

failures=0
fail() {
  printf 'FAIL: %s\n' "$*" >&2
  failures=$((failures + 1))
}
step() { printf -- '-- %s\n' "$*"; }
show() {  # the tail of a log after a failure
  sed 's/^/   | /' "$1" | tail -n 40 >&2
}

missing=()
for tool in groff dpkg dpkg-deb dpkg-shlibdeps file; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "SKIP: missing tools: ${missing[*]} (Debian packages groff-base, dpkg, dpkg-dev, file)" >&2
  exit 77
fi

rm -rf "$scratch"
mkdir -p "$scratch"

# An operator's build: no options but leaving the tests out.
step "configure and build in a scratch directory"
build=$scratch/build
if ! "$cmake" -S "$src" -B "$build" -DKOVA_TESTS=OFF >"$scratch/configure.log" 2>&1; then
  fail "configuring $src failed"
  show "$scratch/configure.log"
  exit 1
fi
if ! "$cmake" --build "$build" -j4 >"$scratch/build.log" 2>&1; then
  fail "building kova failed"
  show "$scratch/build.log"
  exit 1
fi

# What every install must hold, relative to its prefix: nothing more, nothing less.
expected_files="bin/kova
share/doc/kova/FORMATS.md
share/doc/kova/NEWUSER2.1
share/doc/kova/README.md
share/doc/kova/copyright
share/man/man1/kova.1"

# check_tree ROOT PREFIX WHAT: the files under ROOT are exactly the expected ones below PREFIX, the
# documents are the sources' own, and the program is executable.
check_tree() {
  local root=$1 prefix=$2 what=$3
  local want got
  local under=${prefix#/}
  [ -z "$under" ] || under="$under/"
  want=$(printf '%s\n' "$expected_files" | sed "s|^|$under|" | sort)
  got=$(cd "$root" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)
  if [ "$got" != "$want" ]; then
    fail "$what: installed files differ from the expected ones"
    diff <(printf '%s\n' "$want") <(printf '%s\n' "$got") | sed 's/^/   | /' >&2
  fi
  local base=$root${prefix}
  cmp -s "$src/man/kova.1" "$base/share/man/man1/kova.1" || fail "$what: kova.1 is not man/kova.1"
  cmp -s "$src/README.md" "$base/share/doc/kova/README.md" || fail "$what: README.md differs"
  cmp -s "$src/docs/FORMATS.md" "$base/share/doc/kova/FORMATS.md" || fail "$what: FORMATS.md differs"
  cmp -s "$src/examples/NEWUSER2.1" "$base/share/doc/kova/NEWUSER2.1" || fail "$what: NEWUSER2.1 differs"
  cmp -s "$src/LICENSE" "$base/share/doc/kova/copyright" || fail "$what: copyright is not LICENSE"
  [ -x "$base/bin/kova" ] || fail "$what: bin/kova is not executable"
}

# ---------------------------------------------------------------- manual page
step "manual page through groff -ww -z"
for dev in default utf8; do
  args=(-ww -z -man)
  [ "$dev" = default ] || args+=("-T$dev")
  if ! out=$(groff "${args[@]}" "$src/man/kova.1" 2>&1) || [ -n "$out" ]; then
    fail "groff ${args[*]} man/kova.1 warns:"
    printf '%s\n' "$out" | sed 's/^/   | /' >&2
  fi
done
page=$(groff -man -Tascii -P-cbou "$src/man/kova.1" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS" ENVIRONMENT NOTES; do
  grep -qx "$section" <<<"$page" || fail "manual page lacks the section $section"
done
for name in KOVA.DAT NEWUSER2.1 NEWUSER2.OLD KOVA.SAV TERM ESCDELAY; do
  grep -q "$name" <<<"$page" || fail "manual page does not mention $name"
done

# ---------------------------------------------------------------- cmake --install
step "cmake --install with DESTDIR and --prefix /opt/kova"
if DESTDIR="$scratch/destdir" "$cmake" --install "$build" --prefix /opt/kova >"$scratch/install1.log" 2>&1; then
  check_tree "$scratch/destdir" /opt/kova "DESTDIR install"
else
  fail "cmake --install with DESTDIR failed"
  show "$scratch/install1.log"
fi

step "cmake --install --prefix SCRATCH/prefix"
if "$cmake" --install "$build" --prefix "$scratch/prefix" >"$scratch/install2.log" 2>&1; then
  check_tree "$scratch/prefix" "" "prefix install"
  if command -v man >/dev/null 2>&1; then
    if ! out=$(MANPAGER=cat MANWIDTH=80 man -M "$scratch/prefix/share/man" kova 2>"$scratch/man.err") ||
       ! grep -q '^NAME' <<<"$out" || [ -s "$scratch/man.err" ]; then
      fail "man -M PREFIX/share/man kova does not show the installed page cleanly"
      show "$scratch/man.err"
    fi
  fi
else
  fail "cmake --install --prefix failed"
  show "$scratch/install2.log"
fi

# ---------------------------------------------------------------- Debian package
step "cpack -G DEB"
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/cpack" >"$scratch/cpack.log" 2>&1; then
  fail "cpack -G DEB failed"
  show "$scratch/cpack.log"
  echo "$failures failure(s)" >&2
  exit 1
fi
debs=("$scratch"/cpack/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  fail "cpack made ${#debs[@]} .deb files, not one"
  exit 1
fi
deb=${debs[0]}
step "package $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kova ] || fail "Package is '$(field Package)', not kova"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "Architecture is '$(field Architecture)', not $(dpkg --print-architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"

# The package version follows the banner's version text, which CMakeLists.txt sets in one place:
# "v0.01 beta 2" is 0.01~beta2, a pre-release that sorts before 0.01.
version_text=$(sed -n 's/^set(KOVA_VERSION_TEXT "\(.*\)")$/\1/p' "$src/CMakeLists.txt")
want_version=$(printf '%s' "$version_text" | tr 'A-Z' 'a-z' |
  sed -E 's/^v//; s/ +(alpha|beta|pre|rc) */~\1/; s/ /./g')
version=$(field Version)
if [ -z "$version_text" ] || [ "$version" != "$want_version" ]; then
  fail "Version is '$version'; the version text '$version_text' gives '$want_version'"
fi
if [[ $version == *"~"* ]] && ! dpkg --compare-versions "$version" lt "${version%%~*}"; then
  fail "Version $version does not sort before ${version%%~*}"
fi

depends=$(field Depends)
grep -q 'libc6' <<<"$depends" || fail "Depends lacks libc6: '$depends'"
grep -Eq 'libncursesw6|libtinfo6' <<<"$depends" || fail "Depends lacks the ncurses libraries: '$depends'"

description=$(field Description)
summary=$(head -n 1 <<<"$description")
body=$(tail -n +2 <<<"$description" | sed 's/^ //')
[ -n "$summary" ] || fail "Description has no summary line"
[ "$(wc -w <<<"$body")" -ge 20 ] || fail "Description has no paragraph: '$description'"

if dpkg-deb -c "$deb" | awk '$2 != "root/root"' | grep -q .; then
  fail "package entries not owned by root/root:"
  dpkg-deb -c "$deb" | awk '$2 != "root/root"' | sed 's/^/   | /' >&2
fi

root=$scratch/root
mkdir -p "$root"
if ! dpkg -x "$deb" "$root" 2>"$scratch/dpkg-x.log"; then
  fail "dpkg -x failed"
  show "$scratch/dpkg-x.log"
  exit 1
fi
check_tree "$root" /usr "package"
kova=$root/usr/bin/kova

# ---------------------------------------------------------------- the unpacked kova
step "unpacked kova /HELP, --help, --version"
help=$("$kova" /HELP 2>"$scratch/help.err")
rc=$?
[ $rc -eq 0 ] || fail "kova /HELP exits with $rc"
[ -s "$scratch/help.err" ] && fail "kova /HELP writes to standard error: $(cat "$scratch/help.err")"
banner=$(head -n 1 <<<"$help")
[[ $banner == *"$version_text" ]] || fail "the banner '$banner' does not end in the version text '$version_text'"

out=$("$kova" --version)
rc=$?
[ $rc -eq 0 ] || fail "kova --version exits with $rc"
[ "$out" = "$banner" ] || fail "kova --version prints '$out', not the first banner line '$banner'"

out=$("$kova" --help)
rc=$?
[ $rc -eq 0 ] || fail "kova --help exits with $rc"
usage=$(tail -n +4 <<<"$help")
[ -n "$usage" ] && [ "$out" = "$usage" ] || {
  fail "kova --help does not print the usage text of /HELP without the banner"
  diff <(printf '%s\n' "$usage") <(printf '%s\n' "$out") | sed 's/^/   | /' >&2
}

# Every switch the usage text names (the lines "   /WORD[, /WORD] - what it does") is in the manual
# page with its abbreviation.
switches=$(grep -E '^ +/' <<<"$usage" | sed 's/ - .*//' | grep -o '/[A-Z?]\+' | sort -u)
[ -n "$switches" ] || fail "no switches found in the usage text"
installed_page=$(groff -man -Tascii -P-cbou "$root/usr/share/man/man1/kova.1" 2>/dev/null)
options=$(sed -n '/^OPTIONS$/,/^[A-Z][A-Z ]*$/p' <<<"$installed_page")
for sw in $switches; do
  grep -qF -- "$sw" <<<"$options" || fail "OPTIONS of the manual page lacks $sw"
  [ "$sw" = "/?" ] && continue
  abbrev=${sw:0:2}
  grep -Eq -- "(^|[ ,])${abbrev}([ ,]|$)" <<<"$options" || fail "OPTIONS of the manual page lacks $abbrev"
done
for sw in --help --version; do
  grep -qF -- "$sw" <<<"$options" || fail "OPTIONS of the manual page lacks $sw"
done

step "unpacked kova: import of the packaged example, export, import again"
work=$scratch/work
mkdir -p "$work"
cp "$root/usr/share/doc/kova/NEWUSER2.1" "$work/"
users=$(grep -c -- '^<---New User--->' "$work/NEWUSER2.1")
[ "$users" -gt 0 ] || fail "the packaged NEWUSER2.1 holds no answer sets"

run() {  # run ARGS...: kova in the work directory, output to $scratch/run.out
  (cd "$work" && "$kova" "$@") >"$scratch/run.out" 2>&1
}
size() { stat -c %s "$1" 2>/dev/null || echo missing; }

run /MAINT
rc=$?
[ $rc -eq 0 ] || { fail "kova /MAINT exits with $rc"; show "$scratch/run.out"; }
[ "$(size "$work/KOVA.DAT")" = $((users * 545)) ] ||
  fail "KOVA.DAT is $(size "$work/KOVA.DAT") bytes, not $users records of 545"
grep -q "^$users users processed" "$scratch/run.out" || { fail "no '$users users processed'"; show "$scratch/run.out"; }

run /CONVERT
rc=$?
[ $rc -eq 0 ] || { fail "kova /CONVERT exits with $rc"; show "$scratch/run.out"; }
cmp -s "$work/NEWUSER2.OLD" "$root/usr/share/doc/kova/NEWUSER2.1" || fail "NEWUSER2.OLD is not the imported answer file"
grep -q "^$users users saved to NEWUSER2.1" "$scratch/run.out" ||
  { fail "no '$users users saved to NEWUSER2.1'"; show "$scratch/run.out"; }

# The exported text, "BBS: none" lines included, imports to as many records again.
run /MAINT
rc=$?
[ $rc -eq 0 ] || { fail "kova /MAINT of the exported text exits with $rc"; show "$scratch/run.out"; }
[ "$(size "$work/KOVA.DAT")" = $((users * 545)) ] ||
  fail "after the round trip KOVA.DAT is $(size "$work/KOVA.DAT") bytes, not $users records of 545"

# The worked example of FORMATS.md is what kova makes of the answer set shown beside it.
step "FORMATS.md worked example"
example=$scratch/example
mkdir -p "$example"
awk '/^### Worked example/ { on = 1 } on && /^```/ { n++; next } on && n == 1 { print } n >= 2 { exit }' \
  "$root/usr/share/doc/kova/FORMATS.md" | sed 's/$/\r/' >"$example/NEWUSER2.1"
awk '/^### Worked example/ { on = 1 } on && /^```/ { n++; next } on && n == 3 { print } n >= 4 { exit }' \
  "$root/usr/share/doc/kova/FORMATS.md" >"$example/documented.od"
if [ ! -s "$example/NEWUSER2.1" ] || [ ! -s "$example/documented.od" ]; then
  fail "FORMATS.md: no answer set and dump found under 'Worked example'"
elif ! (cd "$example" && "$kova" /MAINT) >"$scratch/run.out" 2>&1; then
  fail "kova /MAINT of the FORMATS.md answer set failed"
  show "$scratch/run.out"
else
  od -A d -t x1z -w16 -N 545 "$example/KOVA.DAT" >"$example/actual.od"
  if ! diff -u "$example/documented.od" "$example/actual.od" >"$example/od.diff"; then
    fail "the FORMATS.md dump differs from what kova writes for its answer set"
    show "$example/od.diff"
  fi
fi

if [ $failures -gt 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
step "all package checks passed ($users users imported by the packaged kova $version)"
