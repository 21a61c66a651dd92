# Sourced by the test scripts (and by hand: `source scripts/wine-env.sh`):
# one Xvfb and one Wine prefix of the project's own for a test run.
#
#   tessra_wine_prefix DIR   exports WINEPREFIX=DIR, WINEDEBUG=-all, and
#                            initialises the prefix once with a virtual desktop
#   tessra_xvfb_start [WxHxD] starts Xvfb on a free display (1280x1024x24
#                            unless told), exports DISPLAY
#   tessra_test_env_stop     stops the prefix's wineserver and the Xvfb

# The mono and gecko installers would ask with a dialog that no one answers.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all

tessra_xvfb_pid=""

tessra_xvfb_start() {
  local fifo display screen=${1:-1280x1024x24}
  fifo=$(mktemp -u /tmp/tessra-xvfb.XXXXXX)
  mkfifo "$fifo"
  # -displayfd lets the server itself pick a display no one holds.
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  tessra_xvfb_pid=$!
  if ! read -r -t 30 display <"$fifo"; then
    rm -f "$fifo"
    echo "wine-env: Xvfb did not start" >&2
    return 1
  fi
  rm -f "$fifo"
  export DISPLAY=":$display"
  echo "wine-env: Xvfb on $DISPLAY (pid $tessra_xvfb_pid)" >&2
}

tessra_wine_prefix() {
  export WINEPREFIX=$1
  if [ ! -f "$WINEPREFIX/.tessra-ready" ]; then
    echo "wine-env: initialising the Wine prefix $WINEPREFIX" >&2
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    # Without a window manager Wine waits about two seconds after each
    # message box closes; a virtual desktop acts as one.
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 /f >/dev/null 2>&1
    wineserver -w
    if ! grep -q '"Default"="1280x1024"' "$WINEPREFIX/user.reg"; then
      echo "wine-env: the prefix did not take the virtual desktop setting" >&2
      return 1
    fi
    touch "$WINEPREFIX/.tessra-ready"
  fi
  # A persistent server spares every test program the server's start-up,
  # and keeps Wine's service processes and the desktop running between them.
  wineserver -p >/dev/null 2>&1 || true
  # Those processes inherit the standard output of the program that starts
  # them: were it a test under ctest, ctest would wait on its pipe until the
  # timeout. Start them here, on nothing.
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

tessra_test_env_stop() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    wineserver -k >/dev/null 2>&1 || true
  fi
  if [ -n "$tessra_xvfb_pid" ]; then
    kill "$tessra_xvfb_pid" 2>/dev/null || true
    wait "$tessra_xvfb_pid" 2>/dev/null || true
    tessra_xvfb_pid=""
  fi
}
