#!/usr/bin/env bash
# The program run from a folder that cannot be written, as /usr or Program
# Files is for an ordinary user: with the program's folder made immutable
# (chattr +i holds even for root), it deploys the viewer under the user's
# data folder and writes nothing beside itself. A Windows program runs under
# Wine and uses the local application data folder; the Linux program uses
# $XDG_DATA_HOME. Skipped (exit 77) where the file system takes no
# immutable flag.
#
#   readonly_folder_test.sh PROGRAM SOURCE_DIR
set -uo pipefail

program=$1
src=$2

tmp=$(mktemp -d)
trap 'chattr -i "$tmp/program" 2>/dev/null; rm -rf "$tmp"' EXIT
trap 'exit 130' INT TERM
mkdir "$tmp/program" "$tmp/caches"
name=$(basename "$program")
cp "$program" "$tmp/program/$name"
cp "$src/resources/sample.cache" "$tmp/caches/Мой район.cache"
if ! chattr +i "$tmp/program" 2>/dev/null || touch "$tmp/program/probe" 2>/dev/null; then
  echo "skipped: this file system cannot make a folder that root cannot write"
  exit 77
fi

if [[ $name == *.exe ]]; then
  local_app=$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
  home=$(winepath -u "$local_app\\TessraCacheView" 2>/dev/null)
  [ -n "$home" ] || { echo "FAIL: no local application data folder under Wine"; exit 1; }
  rm -rf "$home"
  timeout 120 wine "$(winepath -w "$tmp/program/$name")" \
    "$(winepath -w "$tmp/caches/Мой район.cache")" >"$tmp/out.txt" 2>&1
  status=$?
else
  home=$tmp/data/TessraCacheView
  # No display: a message would go to standard error.
  timeout 120 env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$tmp/data" \
    "$tmp/program/$name" "$tmp/caches/Мой район.cache" >"$tmp/out.txt" 2>"$tmp/said.txt"
  status=$?
fi
slot="$home/!Tessra/1"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
[ $status -eq 0 ] || fail "the program ended with $status (a message box left open?)"
[ -s "$tmp/said.txt" ] && fail "it said: $(cat "$tmp/said.txt")"
for _ in $(seq 1 300); do
  [ -s "$slot/standin-record.txt" ] && break
  sleep 0.1
done
if [ -s "$slot/standin-record.txt" ]; then
  grep -q "Мой район.cache" "$slot/standin-record.txt" ||
    fail "the viewer opened another cache: $(cat "$slot/standin-record.txt")"
  : >"$slot/quit"
  for _ in $(seq 1 300); do
    [ -e "$slot/quit" ] || break
    sleep 0.1
  done
else
  fail "no viewer deployed under $home"
fi
[ -f "$home/TessraCacheView_ViewCache.ini" ] || fail "no position file in $home"
[ "$(ls -A "$tmp/program")" = "$name" ] ||
  fail "written beside the program: $(ls -A "$tmp/program")"
rm -rf "$home"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "readonly_folder: all checks passed"
