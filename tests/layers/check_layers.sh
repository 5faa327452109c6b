#!/usr/bin/env bash
# Checks that the edges between the program's layers point one way, by reading the sources:
#  - every #include of a program file goes to the file's own group or to a group of a lower rank;
#  - the terminal back end's header is included by shell/main.cc alone (the screens draw through the
#    console and never see which terminal is behind it);
#  - no escape sequence, terminfo call or curses header outside src/platform/terminal/;
#  - shell/shell.h declares none of the modes: each mode has its own header.
# Usage: check_layers.sh SRC_DIR. Prints every breach and exits 1 if there is one.
# The includes of every file are read in one awk pass and the words in one grep, so the check
# takes a few processes however many files and includes there are.
set -u
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 SRC_DIR" >&2
  exit 2
fi
cd "$1" || exit 2

# The layers, lowest first: "group rank path-pattern...". A file may include its own group and any
# group of a lower rank; groups of one rank know nothing of each other (the store never draws, one
# mode never reaches into another). A pattern is a shell glob whose * also matches a /.
layers=(
  "runtime 0 platform/errors.* platform/signals.* platform/bstring.h platform/memory.* platform/ascii.h"
  "files 1 platform/files/*"
  "terminal 2 platform/terminal/*"
  "store 2 store/*"
  "units 3 video/* line_edit/* screens/*"
  "answers 3 answers/*"
  "app 4 app/*"
  "import 5 import/*"
  "convert 5 convert/*"
  "csv_json 5 csv_json/*"
  "check 5 check/*"
  "editor 5 editor/*"
  "shell 6 shell/*"
)

mapfile -t files < <(find . -type f \( -name '*.h' -o -name '*.cc' \) | sed 's|^\./||' | LC_ALL=C sort)

# The awk pass is given the table, then every path that exists ("f PATH" for a file, "d PATH" for
# a directory, so that an include is looked up as the compiler's open would find it), then the
# files to read ("c PATH"). It prints one breach a line.
include_breaches() {
  {
    printf 'l %s\n' "${layers[@]}"
    find . \( -type d -printf 'd %P\n' \) -o \( -type f -printf 'f %P\n' \)
    printf 'c %s\n' "${files[@]}"
  } | LC_ALL=C awk -v self="$0" -v root="$(pwd -P)" '
    function glob_re(pat,   re, i, c) {  # the glob as an anchored regular expression
      re = "^"
      for (i = 1; i <= length(pat); i++) {
        c = substr(pat, i, 1)
        if (c == "*") re = re ".*"
        else if (c == "?") re = re "."
        else if (index("\\^$.[]|()+{}", c)) re = re "\\" c
        else re = re c
      }
      return re "$"
    }
    function group_of(path,   i) {  # sets G and R; returns 0 for a file in no layer
      for (i = 1; i <= npat; i++)
        if (path ~ pat_re[i]) { G = pat_group[i]; R = pat_rank[i]; return 1 }
      return 0
    }
    # The program file "base/inc" reaches, named from SRC_DIR with "." and ".." taken out, or ""
    # where that is no program file. As the kernel walks it, every step below SRC_DIR goes through
    # a directory that exists; a path may leave SRC_DIR and come back into it through its name.
    function lookup(base, inc,   n, parts, i, out, m, at) {
      if (substr(inc, 1, 1) == "/") return ""
      n = split(root "/" (base == "." ? "" : base "/") inc, parts, "/")
      m = 0
      for (i = 1; i <= n; i++) {
        at = join(out, m)
        if (index(at "/", root "/") == 1 && !(at in is_dir)) return ""
        if (parts[i] == "" || parts[i] == ".") continue
        if (parts[i] == "..") { if (m > 0) m--; continue }
        out[++m] = parts[i]
      }
      at = join(out, m)
      if (index(at, root "/") != 1) return ""
      at = substr(at, length(root) + 2)
      return (at in is_file) ? at : ""
    }
    function join(a, m,   s, i) {  # "/a[1]/.../a[m]"
      s = ""
      for (i = 1; i <= m; i++) s = s "/" a[i]
      return s
    }
    {
      kind = substr($0, 1, 1); rest = substr($0, 3)
      if (kind == "l") {
        n = split(rest, w, " ")
        for (i = 3; i <= n; i++) {
          npat++; pat_group[npat] = w[1]; pat_rank[npat] = w[2] + 0; pat_re[npat] = glob_re(w[i])
        }
      } else if (kind == "d") is_dir[root (rest == "" ? "" : "/" rest)] = 1
      else if (kind == "f") is_file[rest] = 1
      else if (kind == "c") check(rest)
    }
    function check(f,   g, r, dir, line, inc, target) {
      if (!group_of(f)) { print f ": in no layer (add its place to the table in " self ")"; return }
      g = G; r = R
      dir = f; if (!sub(/\/[^\/]*$/, "", dir)) dir = "."
      while ((getline line < f) > 0) {
        if (!match(line, /^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]*[">]/)) continue
        inc = substr(line, RSTART, RLENGTH)
        sub(/^[^"<]*["<]/, "", inc); inc = substr(inc, 1, length(inc) - 1)
        # Looked up as the compiler does: beside the including file first, then from src/
        # ("platform/files/files.h"). "../x.h" and "./x.h" name the same file as "x.h" does:
        # it is judged by where it is.
        target = lookup(dir, inc)
        if (target == "") target = lookup(".", inc)
        if (target == "") continue  # a test or system header, not part of the program s layers
        if (!group_of(target)) continue  # reported as a file in no layer
        if (G != g && R >= r) print f ": includes " inc " (" g ", rank " r " -> " G ", rank " R ")"
        if (target == "platform/terminal/curses_terminal.h" && f != "shell/main.cc" && g != "terminal")
          print f ": includes the terminal back end (" inc "); only main.cc chooses it"
      }
      close(f)
    }'
}

breaches=()
mapfile -t breaches < <(include_breaches)

# Escapes written by hand and terminfo or curses calls belong to the platform.
terminal_words='\\x1[bB]|\\033|\\e\[|\\u001[bB]|\\x9[bB]|\\[xX]0*1[bB]|<n?cursesw?\.h>|<ncursesw?/|<term\.h>|\b(tigetstr|tigetnum|tigetflag|tputs|tparm|tiparm|putp|setupterm|newterm|initscr|endwin|curs_set|set_curterm)[[:space:]]*\('
outside=()
for f in "${files[@]}"; do
  case $f in platform/terminal/*) ;; *) outside+=("$f") ;; esac
done
if [ ${#outside[@]} -gt 0 ]; then
  while IFS= read -r hit; do
    breaches+=("$hit: terminal control outside platform/terminal/")
  done < <(grep -nHE "$terminal_words" -- "${outside[@]}")
fi

# The modes' entry points live in their own headers, which the shell includes; shell.h knows none.
if [ -f shell/shell.h ]; then
  while IFS= read -r hit; do
    breaches+=("shell/shell.h:$hit: a mode declared or included in the shell's header")
  done < <(grep -nE '\b(displayrecord|readfromanswerfile|converttotext)\b|#[[:space:]]*include[[:space:]]*"(editor/|import/|convert/)' shell/shell.h)
fi

if [ ${#breaches[@]} -gt 0 ]; then
  printf '%s\n' "${breaches[@]}"
  echo "${#breaches[@]} breach(es) of the layer rules" >&2
  exit 1
fi
echo "layers: ${#files[@]} files, every edge points down"
