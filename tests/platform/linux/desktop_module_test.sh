#!/bin/sh
# GTK is loaded only when something is shown:
#   desktop_module_test.sh <program> without-display
#     the program links no GTK library, and a cache view that shows its
#     message without a display loads none: the message goes to standard
#     error.
#   desktop_module_test.sh <program> with-display   (under xvfb-run)
#     the same message on a display is a GTK dialog, from the module that the
#     program carries; Escape closes it and the program ends with 0.
set -u
program=$1
mode=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
toolkit='libgtk-3|libgdk-3|libglib-2|libgobject-2|libpango|libcairo|libatk'

# A copy, so that the run's failure log lands in the temporary folder.
cp "$program" "$work/program"
missing="$work/missing.cache"
title='Ошибка просмотра кэша'

if [ "$mode" = without-display ]; then
  if ldd "$work/program" | grep -E "$toolkit"; then fail "the program links the toolkit"; fi
  DISPLAY= WAYLAND_DISPLAY= LD_DEBUG=files LD_DEBUG_OUTPUT="$work/loads" \
    timeout 20 "$work/program" "$missing" >"$work/out" 2>"$work/err"
  rc=$?
  [ $rc -eq 0 ] || fail "the program ended with $rc"
  [ "$(head -n 1 "$work/err")" = "$title" ] || fail "no message on standard error: $(cat "$work/err")"
  cat "$work"/loads.* >"$work/loaded"
  grep -q 'libc.so' "$work/loaded" || fail "LD_DEBUG recorded no loads"
  if grep -E "$toolkit|/proc/self/fd" "$work/loaded"; then fail "the run loaded the toolkit"; fi
  echo "PASS"
  exit 0
fi

LD_DEBUG=files LD_DEBUG_OUTPUT="$work/loads" "$work/program" "$missing" >"$work/out" 2>"$work/err" &
pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name "^$title\$" | head -n 1)
[ -n "$window" ] || { kill $pid; fail "no message box titled $title"; }
xdotool windowfocus --sync "$window" key Escape
# Twenty seconds for the dialog to close and the program to end.
tries=0
while kill -0 $pid 2>/dev/null && [ $tries -lt 200 ]; do sleep 0.1; tries=$((tries + 1)); done
kill $pid 2>/dev/null
wait $pid
rc=$?
[ $rc -eq 0 ] || fail "after Escape the program ended with $rc"
cat "$work"/loads.* >"$work/loaded"
grep -q '/proc/self/fd/' "$work/loaded" || fail "the module was not loaded from memory"
grep -q 'libgtk-3' "$work/loaded" || fail "GTK was not loaded"
if grep -q "$title" "$work/err"; then fail "the message went to standard error"; fi
echo "PASS"
