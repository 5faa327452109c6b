#!/usr/bin/env bash
# Checks that the edges between the program's layers point one way, by reading the sources:
#  - every #include of a program file goes to the file's own group or to a group of a lower rank;
#  - the terminal back end's header is included by shell/main.cc alone (the screens draw through the
#    console and never see which terminal is behind it);
#  - no escape sequence, terminfo call or curses header outside src/platform/terminal/;
#  - shell/shell.h declares none of the modes: each mode has its own header.
# Usage: check_layers.sh SRC_DIR. Prints every breach and exits 1 if there is one.
set -u
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 SRC_DIR" >&2
  exit 2
fi
cd "$1" || exit 2

# The layers, lowest first: "group rank path-pattern...". A file may include its own group and any
# group of a lower rank; groups of one rank know nothing of each other (the store never draws, one
# mode never reaches into another).
layers=(
  "runtime 0 platform/errors.* platform/signals.* platform/bstring.h"
  "files 1 platform/files/*"
  "terminal 1 platform/terminal/*"
  "store 2 store/*"
  "units 2 video/* keybrd2/* screens/*"
  "answers 3 answers/*"
  "app 4 app/*"
  "import 5 import/*"
  "export 5 export/*"
  "editor 5 editor/*"
  "shell 6 shell/*"
)

group_of() {  # prints "group rank" of a path below SRC_DIR, nothing for a file in no layer
  local entry name rank pat pats
  for entry in "${layers[@]}"; do
    read -r name rank pats <<<"$entry"
    for pat in $pats; do
      # shellcheck disable=SC2053  # the pattern is meant to match as a glob
      if [[ $1 == $pat ]]; then
        echo "$name $rank"
        return
      fi
    done
  done
}

breaches=0
breach() {
  printf '%s\n' "$*"
  breaches=$((breaches + 1))
}

mapfile -t files < <(find . -type f \( -name '*.h' -o -name '*.cc' \) | sed 's|^\./||' | LC_ALL=C sort)

for f in "${files[@]}"; do
  read -r g r <<<"$(group_of "$f")"
  if [ -z "${g:-}" ]; then
    breach "$f: in no layer (add its place to the table in $0)"
    continue
  fi
  dir=$(dirname "$f")
  while IFS= read -r inc; do
    # Looked up as the compiler does: beside the including file first, then from src/
    # ("platform/files/files.h").
    if [ -f "$dir/$inc" ]; then
      target=$dir/$inc
    elif [ -f "$inc" ]; then
      target=$inc
    else
      continue  # a test or system header, not part of the program's layers
    fi
    # "../x.h" and "./x.h" name the same file as "x.h" does: judge it by where it is.
    target=$(realpath -m --relative-to=. "$target")
    read -r tg tr <<<"$(group_of "$target")"
    [ -n "${tg:-}" ] || continue  # reported as a file in no layer
    if [ "$tg" != "$g" ] && [ "$tr" -ge "$r" ]; then
      breach "$f: includes $inc ($g, rank $r -> $tg, rank $tr)"
    fi
    if [ "$target" = platform/terminal/curses_terminal.h ] && [ "$f" != shell/main.cc ] && [ "$g" != terminal ]; then
      breach "$f: includes the terminal back end ($inc); only main.cc chooses it"
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]\([^">]*\)[">].*/\1/p' "$f")
done

# Escapes written by hand and terminfo or curses calls belong to the platform.
terminal_words='\\x1[bB]|\\033|\\e\[|\\u001[bB]|\\x9[bB]|\\[xX]0*1[bB]|<n?cursesw?\.h>|<ncursesw?/|<term\.h>|\b(tigetstr|tigetnum|tigetflag|tputs|tparm|tiparm|putp|setupterm|newterm|initscr|endwin|curs_set|set_curterm)[[:space:]]*\('
for f in "${files[@]}"; do
  case $f in platform/terminal/*) continue ;; esac
  while IFS= read -r hit; do
    breach "$f:$hit: terminal control outside platform/terminal/"
  done < <(grep -nE "$terminal_words" "$f")
done

# The modes' entry points live in their own headers, which the shell includes; shell.h knows none.
if [ -f shell/shell.h ]; then
  while IFS= read -r hit; do
    breach "shell/shell.h:$hit: a mode declared or included in the shell's header"
  done < <(grep -nE '\b(displayrecord|readfromanswerfile|converttotext)\b|#[[:space:]]*include[[:space:]]*"(editor/|import/|export/)' shell/shell.h)
fi

if [ "$breaches" -gt 0 ]; then
  echo "$breaches breach(es) of the layer rules" >&2
  exit 1
fi
echo "layers: ${#files[@]} files, every edge points down"
