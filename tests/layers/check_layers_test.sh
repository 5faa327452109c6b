#!/usr/bin/env bash
# The layer check itself: it passes on the sources as they are, and each kind of breach planted in
# a copy of them makes it fail and name the file that holds the breach.
# Usage: check_layers_test.sh SRC_DIR SCRATCH_DIR
set -u
if [ $# -ne 2 ]; then
  echo "usage: $0 SRC_DIR SCRATCH_DIR" >&2
  exit 2
fi
src=$1 scratch=$2
check="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/check_layers.sh"
failures=0
fail() {
  printf 'FAIL: %s\n' "$*" >&2
  failures=$((failures + 1))
}

if ! out=$("$check" "$src" 2>&1); then
  fail "the sources as they are: $out"
fi

# file to change (made if new) | line appended to it | what the report must name ("-": no breach)
cases=(
  "store/user_store.cc|#include \"editor/frame.h\"|store/user_store.cc: includes editor/frame.h"
  "store/user_sort.h|#include \"video/video.h\"|store/user_sort.h: includes video/video.h"
  "platform/terminal/console.cc|#include \"store/user_record.h\"|platform/terminal/console.cc: includes store/user_record.h"
  "platform/terminal/console.cc|#include \"../../editor/frame.h\"|platform/terminal/console.cc: includes ../../editor/frame.h"
  "platform/files/files.cc|#include \"platform/terminal/console.h\"|platform/files/files.cc: includes platform/terminal/console.h"
  "store/user_file.cc|#include <editor/frame.h>|store/user_file.cc: includes editor/frame.h"
  "store/user_file.cc|#include \"answers/answer_file.h\"|store/user_file.cc: includes answers/answer_file.h"
  "line_edit/keyboard.cc|#include \"app/app.h\"|line_edit/keyboard.cc: includes app/app.h"
  "editor/frame.cc|#include \"import/answer_import.h\"|editor/frame.cc: includes import/answer_import.h"
  "editor/search.cc|#include \"shell/shell.h\"|editor/search.cc: includes shell/shell.h"
  "editor/frame.cc|#include \"platform/terminal/curses_terminal.h\"|editor/frame.cc: includes the terminal back end"
  "shell/shell.cc|#include \"platform/terminal/curses_terminal.h\"|shell/shell.cc: includes the terminal back end"
  "editor/frame.cc|static const char kHide[] = \"\\x1b[?25l\";|editor/frame.cc:"
  "video/video.cc|static const char kHide[] = \"\\033[?25l\";|video/video.cc:"
  "platform/files/files.cc|static const char kHide[] = \"\\033[?25l\";|platform/files/files.cc:"
  "app/app.cc|int colours() { return tigetnum(\"colors\"); }|app/app.cc:"
  "app/console_util.cc|#include <curses.h>|app/console_util.cc:"
  "shell/shell.h|void displayrecord(App& app);|shell/shell.h:"
  "shell/shell.h|#include \"editor/record_screen.h\"|shell/shell.h:"
  "store/user_list.cc|#include \"../../src/editor/frame.h\"|store/user_list.cc: includes ../../src/editor/frame.h"
  "store/user_list.cc|#include \"../store/./../editor//frame.h\"|store/user_list.cc: includes ../store/./../editor//frame.h"
  "store/user_list.cc|#include \"nowhere/../../editor/frame.h\"|-"
  "editor/stray.cc|#include \"editor/frame.h\"|-"
  "stray.cc|// a new file at the top|stray.cc: in no layer"
)
# The copy is named src, as the sources are, so that a path can leave it and come back in by name.
copy=$scratch/src
for c in "${cases[@]}"; do
  IFS='|' read -r file line expect <<<"$c"
  rm -rf "$scratch"
  mkdir -p "$copy"
  cp -R "$src/." "$copy/"
  printf '%s\n' "$line" >>"$copy/$file"
  if out=$("$check" "$copy" 2>&1); then
    [ "$expect" = - ] || fail "planted in $file: '$line' passed the check"
  elif [ "$expect" = - ]; then
    fail "planted in $file: '$line' was reported: $out"
  elif ! grep -qF "$expect" <<<"$out"; then
    fail "planted in $file: '$line': the report does not name '$expect': $out"
  fi
done
rm -rf "$scratch"

if [ "$failures" -gt 0 ]; then
  exit 1
fi
echo "check_layers: passes on the sources, and each of ${#cases[@]} planted changes is judged right"
