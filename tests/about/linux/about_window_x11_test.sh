#!/bin/sh
# The real program's About window on an X server (run under xvfb-run):
#   about_window_x11_test.sh <program>
# Started with no argument it shows "О программе" centred at 920 x 570; a
# click on "Закрыть" ends it with exit code 0. Without a display it ends at
# once, also with 0.
set -u
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

DISPLAY= WAYLAND_DISPLAY= timeout 20 "$program" >"$work/nodisplay.out" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "without a display the program ended with $rc"

"$program" >"$work/out" 2>&1 &
pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^О программе$' | head -n 1)
[ -n "$window" ] || { kill $pid; fail "no window titled О программе"; }

eval "$(xdotool getwindowgeometry --shell "$window")"
eval "$(xdotool getdisplaygeometry | awk '{print "SCREEN_W=" $1 "; SCREEN_H=" $2}')"
[ "$WIDTH" -eq 920 ] && [ "$HEIGHT" -eq 570 ] || { kill $pid; fail "inner size ${WIDTH}x$HEIGHT"; }
[ "$X" -eq $(((SCREEN_W - 920) / 2)) ] && [ "$Y" -eq $(((SCREEN_H - 570) / 2)) ] ||
  { kill $pid; fail "not centred: $X,$Y on ${SCREEN_W}x$SCREEN_H"; }

# The middle of CloseButton after the first layout: 800 + 50, 530 + 12.
xdotool mousemove --window "$window" 850 542 click 1
# The watchdog's sleep outlives its shell when that is killed; it must not
# keep the test's output open, or the run waits the full 20 s for it.
( sleep 20; kill $pid 2>/dev/null ) >/dev/null 2>&1 &
watchdog=$!
wait $pid
rc=$?
kill $watchdog 2>/dev/null
[ $rc -eq 0 ] || fail "after Закрыть the program ended with $rc"
echo "PASS"
